// Photo loading and the face cut-out on a 12-megapixel JPEG (the shared portrait enlarged).
// Prints "ratio load_detect_vs_decode X": LoadPhoto with face detection beside decoding the same
// file alone; "ratio cut_vs_copy X": CutOutFace beside a plain copy of the same photo rectangle
// scaled to 466 x 565. Each is the median of the ratios of turns that alternate baseline and ours.

#include "BenchSupport.h"
#include "face/PhotoAlign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kTurns = 7;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QImage portrait(QStringLiteral(MIRRA_SHARED_FIXTURES "/portrait-frontal.png"));
    if (portrait.isNull()) {
        std::fprintf(stderr, "no portrait fixture\n");
        return 1;
    }
    // 4000 x 3000, the portrait enlarged to 3000 x 3000 in the middle.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(200, 198, 195));
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(500, 0, 3000, 3000), portrait);
    }
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    if (!photo.save(path, "JPEG", 90)) return 1;

    auto decode = [&] {
        QImageReader r(path);
        r.setAutoTransform(true);
        return r.read();
    };
    LoadedPhoto loaded = LoadPhoto(path);  // warms the cascades and the file cache
    if (!loaded.face.found) {
        std::fprintf(stderr, "no face on the bench photo\n");
        return 1;
    }
    std::vector<double> load;
    double tDecode = 0, tLoad = 0;
    for (int i = 0; i < kTurns; ++i) {
        const double a = TimedMs([&] { decode(); });
        const double b = TimedMs([&] { loaded = LoadPhoto(path); });
        tDecode += a;
        tLoad += b;
        load.push_back(b / a);
    }
    std::printf("decode %.1f ms, load with detection %.1f ms (mean of %d)\n", tDecode / kTurns, tLoad / kTurns, kTurns);

    const QSize templ(kFacePictureWidth, kFacePictureHeight);
    const PhotoPlacement pl = PlacePhoto(loaded.face, loaded.image.size(), templ, 1, 1000);
    const QRect rect = PhotoToFacePicture(loaded.image.size(), pl.exactLayer, templ)
                           .inverted()
                           .mapRect(QRectF(0, 0, kFacePictureWidth, kFacePictureHeight))
                           .toAlignedRect();
    std::vector<double> cut;
    double tCopy = 0, tCut = 0;
    for (int i = 0; i < kTurns * 3; ++i) {
        QImage x, y;
        const double a = TimedMs([&] {
            x = loaded.image.copy(rect).scaled(kFacePictureWidth, kFacePictureHeight, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
        });
        const double b = TimedMs([&] { y = CutOutFace(loaded.image, pl.exactLayer, templ); });
        tCopy += a;
        tCut += b;
        cut.push_back(b / a);
    }
    std::printf("copy and scale %.2f ms, cut-out %.2f ms (source rectangle %d x %d)\n", tCopy / (kTurns * 3),
                tCut / (kTurns * 3), rect.width(), rect.height());
    std::printf("ratio load_detect_vs_decode %.3f\n", Median(load));
    std::printf("ratio cut_vs_copy %.3f\n", Median(cut));
    return 0;
}
