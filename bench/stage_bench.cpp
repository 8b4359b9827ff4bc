// The stage: a frame of the dressed person in our view beside a plain osgViewer window drawing the
// same scene graph at the same size; showing a 2D background beside decoding and uploading the
// same picture alone; the CPU an idle stage uses with a 3D set and the lights on.
// Prints "ratio frame_vs_plain_osg X" and "ratio show_picture_vs_decode_upload X".
// Needs a display (run under xvfb-run) and the demo program folder (MIRRA_HOME or the build's).
// BENCH_SAMPLES sets the multisampling of both views (4 by default, as the program draws).

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "platform/Frames.h"
#include "platform/Materials.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "stage/BackgroundStage.h"

#include <QImageReader>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTest>
#include <osgViewer/Viewer>
#include <sys/resource.h>

#include <cstdio>

using namespace mirra;
using namespace mirra::bench;

namespace {



}  // namespace

int main(int argc, char** argv) {
    const int samples = qEnvironmentVariableIsSet("BENCH_SAMPLES") ? qEnvironmentVariableIntValue("BENCH_SAMPLES") : 4;
    UseBenchSurfaceFormat(samples);
    Application app(argc, argv);
    const int turns = argc > 1 ? std::max(3, atoi(argv[1])) : 5;

    Tmain_form form;
    if (!StartWindow(form, "stage_bench")) return 1;
    SceneView* view = form.viewer();
    const qreal r = view->devicePixelRatioF();
    const int w = int(view->width() * r), h = int(view->height() * r);

    // The plain viewer: its own window, the same scene graph, camera and lens, 4x multisampling.
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = w;
    traits->height = h;
    traits->windowDecoration = false;
    traits->doubleBuffer = true;
    traits->samples = samples;
    traits->sampleBuffers = samples > 0 ? 1 : 0;
    traits->depth = 24;
    traits->vsync = false;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc) {
        std::fprintf(stderr, "stage_bench: no window for the plain viewer\n");
        return 1;
    }
    osgViewer::Viewer plain;
    plain.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    plain.getCamera()->setGraphicsContext(gc.get());
    plain.getCamera()->setViewport(0, 0, w, h);
    plain.getCamera()->setClearColor(view->camera()->getClearColor());
    plain.getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    plain.setLightingMode(osg::View::NO_LIGHT);
    plain.setSceneData(view->root());
    plain.realize();
    auto plainFrame = [&] {
        plain.getCamera()->setViewMatrix(view->camera()->getViewMatrix());
        plain.getCamera()->setProjectionMatrix(view->camera()->getProjectionMatrix());
        return TimedMs([&] { plain.frame(); });
    };
    for (int i = 0; i < 3; ++i) {  // warm-up: buffers and textures in both contexts
        plainFrame();
        SwappedFrameMs(view);
    }
    std::vector<double> ours, theirs, paints;
    for (int turn = 0; turn < turns; ++turn) {
        for (int k = 0; k < 3; ++k) {
            ours.push_back(SwappedFrameMs(view));
            paints.push_back(view->lastFrameMs());
        }
        for (int k = 0; k < 3; ++k) theirs.push_back(plainFrame());
    }
    const double o = Median(ours), p = Median(theirs);
    std::printf("dressed person %dx%d: our frame %.2f ms (of which drawing the scene %.2f ms), plain osgViewer %.2f ms\n", w, h, o,
                Median(paints), p);
    std::printf("ratio frame_vs_plain_osg %.3f\n", p > 0 ? o / p : 0.0);

    // Showing a 2D background: the handler and its frame, beside reading the same picture, making
    // its texture and drawing a frame with it on the sprite.
    Backgrounds& b = form.backgrounds();
    if (b.BackList2D.size() >= 2) {
        std::vector<double> show, alone;
        MaterialLibrary plainLib(QStringLiteral("plain"));
        for (int turn = 0; turn < turns; ++turn) {
            const int i = turn % 2;
            b.ListBackgrounds();  // drops the decoded pictures
            show.push_back(TimedMs([&] {
                form.backgroundStage().V2ImageSelect(i);
                SwappedFrameMs(view);
            }));
            alone.push_back(TimedMs([&] {
                plainLib.clear();
                plainLib.addTextureMaterial(QStringLiteral("p"), QImageReader(b.BackList2D[i]).read());
                form.scene().Back().setMaterial(&plainLib, QStringLiteral("p"));
                SwappedFrameMs(view);
            }));
        }
        const double s = Median(show), a = Median(alone);
        std::printf("2D picture: shown %.2f ms, decoded and uploaded alone %.2f ms\n", s, a);
        std::printf("ratio show_picture_vs_decode_upload %.3f\n", a > 0 ? s / a : 0.0);
        form.backgroundStage().V2ImageSelect(0);
    }

    // An idle stage: a 3D set behind the person, the lights on, nothing moving.
    if (!b.BackList3D.isEmpty()) form.backgroundStage().V3ImageSelect(0);
    WaitIdle(view);
    std::printf("idle CPU with a 3D set and the lights on: %.1f %% of one core\n", 100.0 * CpuShare(3000));
    return 0;
}
