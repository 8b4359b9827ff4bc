// Frame time of the dressed person after start-up with rain, snow and fog, each beside the same
// view without weather; and the first frame after a one-minute stall of the cadencer beside a
// normal weather frame. A weather frame is one cadencer step and one drawn frame. Ends with
//   ratio rain_vs_clear X, ratio snow_vs_clear X, ratio fog_vs_clear X,
//   ratio first_after_pause_vs_weather X
// and prints the processor time the running weather takes (not a ratio). Needs a display.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "platform/Frames.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "stage/Weather.h"

#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace mirra;

namespace {

// One frame: `before` runs (the cadencer's work), then the view draws; milliseconds of both.
template <class F>
double frameMs(SceneView* view, F&& before) {
    const double work = bench::TimedMs(before);
    view->requestFrame();
    bench::WaitIdle(view);
    return work + view->lastFrameMs();
}

template <class F>
double medianFrameMs(SceneView* view, int n, F&& before) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) ms.push_back(frameMs(view, before));
    return bench::Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseBenchSurfaceFormat(4);
    Application app(argc, argv);
    const int frames = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    Tmain_form form;
    if (!bench::StartWindow(form, "weather_bench")) return 1;
    SceneView* view = form.viewer();
    Weather& weather = form.weather();
    const auto nothing = [] {};
    const auto step = [&] { weather.step(Weather::kStepSeconds); };
    // Switches one set of weathers on and runs them until they are in full flow; the steps of
    // the measurement are taken by hand, so the cadencer itself stays off.
    const auto only = [&](std::array<bool, 3> on, double seconds) {
        for (int n = 0; n < 3; ++n) weather.enable(n, on[size_t(n)]);
        for (int i = 0; i < int(seconds / Weather::kStepSeconds); ++i) weather.step(Weather::kStepSeconds);
        weather.setRendererVisible(on[0] || on[1] || on[2]);
    };
    medianFrameMs(view, 2, nothing);  // warm-up: textures and buffers uploaded
    only({true, true, true}, 1);
    medianFrameMs(view, 2, step);

    struct Kind {
        const char* name;
        std::array<bool, 3> on;
        double fill;
    };
    for (const Kind& k : {Kind{"rain", {true, false, false}, 3.5}, Kind{"snow", {false, true, false}, 3.5},
                          Kind{"fog", {false, false, true}, 15.5}}) {
        // Turns alternate so that a busy moment of the shared machine falls on both sides.
        std::vector<double> with, without;
        only(k.on, k.fill);
        for (int turn = 0; turn < 3; ++turn) {
            weather.setRendererVisible(true);
            with.push_back(medianFrameMs(view, frames, step));
            weather.setRendererVisible(false);
            without.push_back(medianFrameMs(view, frames, nothing));
        }
        const size_t particles = weather.particleCount();
        only({false, false, false}, 3.5);
        const double w = bench::Median(with), c = bench::Median(without);
        std::printf("%s frame %.2f ms (%zu particles), clear frame %.2f ms (%dx%d)\n", k.name, w, particles, c,
                    view->width(), view->height());
        std::printf("ratio %s_vs_clear %.2f\n", k.name, c > 0 ? w / c : 0.0);
    }

    // A one-minute stall: the cadencer catches up only its capped steps before the next frame.
    only({true, true, true}, 15.5);
    weather.setCadencerEnabled(true);
    std::vector<double> first, normal;
    for (int turn = 0; turn < frames; ++turn) {
        normal.push_back(frameMs(view, [&] { weather.GLCadencer1().advance(Weather::kStepSeconds); }));
        first.push_back(frameMs(view, [&] { weather.GLCadencer1().advance(60.0); }));
    }
    const double f = bench::Median(first), n = bench::Median(normal);
    std::printf("first frame after a one-minute pause %.2f ms, weather frame %.2f ms\n", f, n);
    std::printf("ratio first_after_pause_vs_weather %.2f\n", n > 0 ? f / n : 0.0);

    // The cadencer's own work: 40 steps a second with all three weathers in full flow.
    weather.setCadencerEnabled(false);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) steps.push_back(bench::TimedMs(step));
    std::printf("cadencer step %.3f ms with %zu particles: %.1f%% of one core at 40 steps a second\n",
                bench::Median(steps), weather.particleCount(), bench::Median(steps) * 40 / 10);
    weather.setCadencerEnabled(true);

    // Processor time: the weather running by itself, and the idle window with the weather off.
    const double running = bench::CpuShare(4000);
    only({false, false, false}, 3.5);
    weather.setCadencerEnabled(false);
    bench::WaitIdle(view);
    const double idle = bench::CpuShare(2000);
    std::printf("processor while all weather runs: %.0f%% of one core; weather off: %.1f%%\n", running * 100,
                idle * 100);
    return 0;
}
