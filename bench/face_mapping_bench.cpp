// Mapping a face picture onto the head (ApplyFaceImage: decode, projection of the 2926 vertices
// with the shared coordinates, the neck fade, the texture and both head meshes rebuilt) beside
// decoding the same picture alone. Ends with "ratio apply_face_vs_decode X" (our time / decode
// time, the median of the ratios of turns that alternate the two).

#include "BenchSupport.h"
#include "expression/HeadDisplay.h"
#include "face/FaceMapping.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kTurns = 9;
constexpr int kRepeats = 20;

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // A face picture of the cut-out's size with some detail, stored as the editor stores faces.
    QImage face(kFacePictureSize, QImage::Format_RGB32);
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) face.setPixel(x, y, qRgb(180 + (x * 7 + y) % 60, 140 + (x ^ y) % 50, 120 + (y * 3) % 40));
    const QString path = dir.filePath(QStringLiteral("face.bmp"));
    if (!face.save(path, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    HeadModel model;
    model.BuildStandardHeadTables();
    HeadDisplay display(model);

    std::vector<double> ratios, decodeMs, applyMs;
    for (int turn = 0; turn < kTurns; ++turn) {
        QElapsedTimer t;
        t.start();
        qint64 pixels = 0;
        for (int i = 0; i < kRepeats; ++i) pixels += QImageReader(path).read().width();
        const double decode = double(t.nsecsElapsed()) / kRepeats;
        t.restart();
        for (int i = 0; i < kRepeats; ++i)
            if (!ApplyFaceImage(model, display, path)) return 1;
        const double apply = double(t.nsecsElapsed()) / kRepeats;
        if (pixels == 0) return 1;
        decodeMs.push_back(decode / 1e6);
        applyMs.push_back(apply / 1e6);
        ratios.push_back(apply / decode);
    }
    std::printf("decode %.3f ms, ApplyFaceImage %.3f ms (medians of %d turns of %d)\n", Median(decodeMs), Median(applyMs), kTurns, kRepeats);
    std::printf("ratio apply_face_vs_decode %.2f\n", Median(ratios));
    return 0;
}
