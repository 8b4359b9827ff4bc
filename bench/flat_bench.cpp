// The side pictures of the flat try-on on the demo content: the four-view capture (a quarter
// turn between views) beside one offscreen render of the same graph at the same size. Ends with
// "ratio four_views_vs_one X" (median of alternating turns). Needs a display for OpenGL. The
// program folder is MIRRA_PROGRAM_DIR (the build's demo folder by default).

#include "BenchSupport.h"
#include "body/StandardFrame.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "tryon/BodyViewCapture.h"

#include <QApplication>
#include <cstdio>
#include <osg/Notify>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    osg::setNotifyLevel(osg::FATAL);
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("MIRRA_PROGRAM_DIR", QStringLiteral(MIRRA_DEMO_DIR));
    SetProgramFolder(folder);
    BodyViewCapture capture;
    QString why;
    if (!capture.loadPerson(StandardPersonOf(2), &why)) {
        std::fprintf(stderr, "flat_bench: %s\n", qPrintable(why));
        return 1;
    }
    const QSize size = FlatReferenceSize();
    BodyViewBackdrop backdrop;
    backdrop.colour = QColor(30, 32, 40);
    const osg::Vec4 clear(30 / 255.f, 32 / 255.f, 40 / 255.f, 1);
    auto one = [&] {
        return RenderOffscreen(capture.drawn(), CameraViewMatrix(kFullBodyView),
                               CameraProjection(kFullBodyView.focalLength, double(size.width()) / size.height()), size.width(),
                               size.height(), clear);
    };
    if (one().isNull()) {
        std::fprintf(stderr, "flat_bench: no offscreen OpenGL context (needs a display)\n");
        return 1;
    }
    constexpr int kTurns = 7;
    std::vector<double> ratios;
    double fourMs = 0, oneMs = 0;
    for (int t = 0; t < kTurns; ++t) {
        const double single = TimedMs([&] { (void)one(); });
        const double four = TimedMs([&] { (void)capture.render(backdrop, size); });
        ratios.push_back(four / single);
        fourMs += four;
        oneMs += single;
    }
    std::printf("four views %dx%d: %.1f ms, one render: %.1f ms (means)\n", size.width(), size.height(), fourMs / kTurns,
                oneMs / kTurns);
    std::printf("ratio four_views_vs_one %.2f\n", Median(ratios));
    return 0;
}
