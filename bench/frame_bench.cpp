// Frame time of the dressed person after start-up on the demo program folder (MIRRA_HOME, or the
// build's own), beside a frame of the same view with nothing but the background colour.
// Ends with "ratio frame_vs_empty VALUE". Needs a display (run under xvfb-run).

#include "BenchWindow.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;
using namespace mirra::bench;

namespace {

// Median time of `n` frames drawn one after the other, each asked for and waited for.
double medianFrameMs(SceneView* view, int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        view->requestFrame();
        WaitIdle(view);
        ms.push_back(view->lastFrameMs());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    UseBenchSurfaceFormat(4);
    Application app(argc, argv);
    const int frames = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    Tmain_form form;
    if (!StartWindow(form, "frame_bench")) return 1;
    SceneView* view = form.viewer();
    medianFrameMs(view, 2);  // warm-up: textures and buffers uploaded

    // Turns alternate so that a busy moment of the shared machine falls on both sides.
    std::vector<double> dressed, empty;
    for (int turn = 0; turn < 3; ++turn) {
        view->root()->setNodeMask(~0u);
        dressed.push_back(medianFrameMs(view, frames));
        view->root()->setNodeMask(0);
        empty.push_back(medianFrameMs(view, frames));
    }
    view->root()->setNodeMask(~0u);
    std::sort(dressed.begin(), dressed.end());
    std::sort(empty.begin(), empty.end());
    const double d = dressed[1], e = empty[1];
    std::printf("dressed person frame %.2f ms, empty frame %.2f ms (%dx%d)\n", d, e, view->width(), view->height());
    std::printf("ratio frame_vs_empty %.2f\n", e > 0 ? d / e : 0.0);
    return 0;
}
