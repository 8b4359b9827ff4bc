// Garment looks: a frame of the person with the sundress drawn by the garment shader beside the
// same garment plain-textured, in the main window at its start-up size.
// Recolouring: tinting a 2048 x 2048 picture with alpha beside one format conversion of it, and
// the time from a pick in the colour box to the preview painted beside a frame of the 3D view.
// Prints "ratio shader_vs_plain_frame X", "ratio tint_vs_convert X" and "ratio preview_vs_frame X".
// Needs a display (run under xvfb-run) and the demo program folder (MIRRA_HOME or the build's).

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "catalog/Recolour.h"
#include "catalog/TileWidgets.h"
#include "platform/Frames.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace mirra;
using namespace mirra::bench;

namespace {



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
        for (int k = 0; k < 3; ++k) SwappedFrameMs(view);  // textures uploaded
        for (int k = 0; k < 5; ++k) plainMs.push_back(SwappedFrameMs(view));
        shaded();
        for (int k = 0; k < 3; ++k) SwappedFrameMs(view);
        for (int k = 0; k < 5; ++k) shadedMs.push_back(SwappedFrameMs(view));
    }
    if (!form.scene().RenderDirectGL().built()) {
        std::fprintf(stderr, "looks_bench: the garment shader did not build: %s\n",
                     qPrintable(form.scene().RenderDirectGL().errorText()));
        return 1;
    }
    const double p = Median(plainMs), s = Median(shadedMs);
    std::printf("sundress %dx%d: plain-textured frame %.2f ms, shader frame %.2f ms\n", view->width(), view->height(), p, s);
    std::printf("ratio shader_vs_plain_frame %.3f\n", p > 0 ? s / p : 0.0);

    // Tinting the full picture beside one conversion of it.
    QImage big(2048, 2048, QImage::Format_ARGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) row[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, (x + y) & 255);
    }
    std::vector<double> tint, convert;
    qint64 sink = 0;
    for (int i = 0; i < 3 * turns; ++i) {
        convert.push_back(TimedMs([&] { sink += big.convertToFormat(QImage::Format_RGBA8888).constBits()[7]; }));
        tint.push_back(TimedMs([&] { sink += TintImage(big, 30, 60, 90).constBits()[7]; }));
    }
    const double t = Median(tint), c = Median(convert);
    std::printf("2048x2048 with alpha: tint %.2f ms, conversion to RGBA8888 %.2f ms (%lld)\n", t, c, static_cast<long long>(sink & 1));
    std::printf("ratio tint_vs_convert %.3f\n", c > 0 ? t / c : 0.0);

    // A pick in the colour box until the preview has painted it.
    auto* panel = form.findChild<RecolourPanel*>(QStringLiteral("pColor"));
    QToolButton* open = form.findChild<QToolButton*>(QStringLiteral("bbColor"));
    if (!panel || !open) {
        std::fprintf(stderr, "looks_bench: no recolouring panel\n");
        return 1;
    }
    open->click();
    QTest::qWait(50);
    std::vector<double> preview;
    int missed = 0;
    for (int i = 0; i < 10 * turns; ++i) {
        const quint64 before = panel->Icolor->paints();
        const QColor colour = QColor::fromHsv((i * 37) % 360, 200, 120);
        preview.push_back(TimedMs([&] {
            emit panel->scolor->picked(colour);
            QElapsedTimer w;
            w.start();
            while (panel->Icolor->paints() == before && w.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }));
        missed += panel->Icolor->paints() == before + 1 ? 0 : 1;
    }
    const double pv = Median(preview);
    std::printf("preview after a pick %.2f ms (%dx%d shown, %d picks not painted exactly once), 3D frame %.2f ms\n", pv,
                panel->Icolor->width(), panel->Icolor->height(), missed, p);
    std::printf("ratio preview_vs_frame %.3f\n", p > 0 ? pv / p : 0.0);
    return 0;
}
