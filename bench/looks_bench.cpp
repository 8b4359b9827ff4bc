// Garment looks: a frame of the person with the sundress drawn by the garment shader beside the
// same garment plain-textured, in the main window at its start-up size.
// Prints "ratio shader_vs_plain_frame X".
// Needs a display (run under xvfb-run) and the demo program folder (MIRRA_HOME or the build's).

#include "BenchSupport.h"
#include "catalog/TileWidgets.h"
#include "platform/Frames.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTest>

#include <cstdio>

using namespace mirra;
using namespace mirra::bench;

namespace {

bool WaitIdle(SceneView* view) {
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(2);
    } while ((view->framesDrawn() == 0 || view->framePending()) && t.elapsed() < 30000);
    return !view->framePending();
}

// One frame of the view, from the request to the picture reaching the window.
double FrameMs(SceneView* view) {
    return TimedMs([&] {
        bool swapped = false;
        const auto c = QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] { swapped = true; });
        view->requestFrame();
        QElapsedTimer t;
        t.start();
        while (!swapped && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(c);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
    Application app(argc, argv);
    const int turns = argc > 1 ? std::max(3, atoi(argv[1])) : 5;

    Tmain_form form;
    form.show();
    SceneView* view = form.viewer();
    if (!QTest::qWaitForWindowExposed(&form) || !WaitIdle(view)) {
        std::fprintf(stderr, "looks_bench: the view does not draw\n");
        return 1;
    }
    TFrameCloth* dress = nullptr;
    for (TFrameCloth* t : form.findChildren<TFrameCloth*>())
        if (t->tile().record.keyname == QLatin1String("sundress")) dress = t;
    if (!dress) {
        std::fprintf(stderr, "looks_bench: no sundress in the demo catalog\n");
        return 1;
    }
    dress->click();
    Wardrobe& wardrobe = form.wardrobe();
    const auto plain = [&] { wardrobe.ChooseGarmentColour(dress->tile(), 0); };
    const auto shaded = [&] { wardrobe.ChooseRenderColour(dress->tile(), 1); };
    std::vector<double> plainMs, shadedMs;
    for (int turn = 0; turn < turns; ++turn) {
        plain();
        for (int k = 0; k < 3; ++k) FrameMs(view);  // textures uploaded
        for (int k = 0; k < 5; ++k) plainMs.push_back(FrameMs(view));
        shaded();
        for (int k = 0; k < 3; ++k) FrameMs(view);
        for (int k = 0; k < 5; ++k) shadedMs.push_back(FrameMs(view));
    }
    if (!form.scene().RenderDirectGL().built()) {
        std::fprintf(stderr, "looks_bench: the garment shader did not build: %s\n",
                     qPrintable(form.scene().RenderDirectGL().errorText()));
        return 1;
    }
    const double p = Median(plainMs), s = Median(shadedMs);
    std::printf("sundress %dx%d: plain-textured frame %.2f ms, shader frame %.2f ms\n", view->width(), view->height(), p, s);
    std::printf("ratio shader_vs_plain_frame %.3f\n", p > 0 ? s / p : 0.0);
    return 0;
}
