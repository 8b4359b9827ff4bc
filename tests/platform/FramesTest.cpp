// Drawing on demand: tickers step in fixed steps, redraw requests are coalesced, and a view
// draws only when something changed or a ticker runs.

#include "platform/Frames.h"
#include "platform/SceneObject.h"
#include "platform/SceneView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "../support/SceneFrames.h"

using namespace mirra;

TEST(Ticker, StepsInFixedStepsWithACappedCatchUp) {
    struct Case {
        const char* what;
        double step;
        int cap;
        std::vector<double> elapsed;  // one wake-up each
        std::vector<int> steps;       // steps run at each wake-up
    };
    const Case cases[] = {
        // Binary fractions, so that the sums are exact.
        {"whole steps", 0.25, 5, {0.25, 0.5}, {1, 2}},
        {"remainders carry over", 0.25, 5, {0.125, 0.375, 0.375, 0.125}, {0, 2, 1, 1}},
        {"a stall catches up at most the cap, then drops the rest", 0.25, 3, {10.125, 0.125}, {3, 1}},
        {"time running backwards counts as none", 0.25, 5, {-1.0, 0.25}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> seen;
        Ticker t(c.step, [&](double dt) { seen.push_back(dt); }, c.cap);
        t.start();
        int total = 0;
        for (size_t i = 0; i < c.elapsed.size(); ++i) {
            const int n = t.advance(c.elapsed[i]);
            EXPECT_EQ(n, c.steps[i]) << c.what << ", wake-up " << i;
            total += n;
        }
        EXPECT_EQ(int(seen.size()), total) << c.what;
        for (double dt : seen) EXPECT_DOUBLE_EQ(dt, c.step) << c.what;
        EXPECT_EQ(t.steps(), quint64(total)) << c.what;
    }

    // A step that stops its own ticker ends the catch-up there.
    int n = 0;
    Ticker* self = nullptr;
    Ticker stopper(0.01, [&](double) {
        if (++n == 2) self->stop();
    });
    self = &stopper;
    stopper.start();
    EXPECT_EQ(stopper.advance(0.05), 2);
    EXPECT_FALSE(stopper.running());
    EXPECT_FALSE(FrameTicker::instance().active());
}

TEST(RedrawHub, ManyRequestsGiveOneRedraw) {
    QSignalSpy spy(&RedrawHub::instance(), &RedrawHub::redrawRequested);
    for (int i = 0; i < 100; ++i) RequestRedraw();
    EXPECT_TRUE(RedrawHub::instance().pending());
    QTest::qWait(30);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(RedrawHub::instance().pending());
}

TEST(SceneView, DrawsOnlyWhenSomethingChangedOrATickerRuns) {
    SceneView view;
    view.resize(160, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FreeFormMesh mesh("m");
    view.root()->addChild(mesh.node());
    ASSERT_TRUE(WaitForIdleView(&view));

    const quint64 idle = view.framesDrawn();
    WaitPumping(600);
    EXPECT_EQ(view.framesDrawn(), idle) << "an idle view draws";

    // Each kind of change asks for a frame; a burst of changes gives one or two.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"hidden", [&] { mesh.setVisible(false); }},
        {"shown", [&] { mesh.setVisible(true); }},
        {"moved", [&] { mesh.setPosition({1, 2, 3}); }},
        {"turned", [&] { mesh.turn(10); }},
        {"camera", [&] { view.lookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0}); }},
        {"lens", [&] { view.setLens(40, 0.5, 100); }},
        {"burst", [&] {
             for (int i = 0; i < 50; ++i) mesh.turn(1);
         }},
    };
    for (const auto& [what, change] : changes) {
        const quint64 before = view.framesDrawn();
        change();
        ASSERT_TRUE(WaitForIdleView(&view)) << what;
        EXPECT_GE(view.framesDrawn(), before + 1) << what;
        EXPECT_LE(view.framesDrawn(), before + 2) << what;
        const quint64 after = view.framesDrawn();
        WaitPumping(200);
        EXPECT_EQ(view.framesDrawn(), after) << what << ": frames go on after the change";
    }

    // A setter that changes nothing asks for nothing.
    {
        const quint64 before = view.framesDrawn();
        mesh.setVisible(true);
        WaitPumping(200);
        EXPECT_EQ(view.framesDrawn(), before);
    }

    // A running ticker keeps frames coming; once it stops they stop.
    Ticker spin(0.02, [&](double) { mesh.turn(1); });
    const quint64 beforeTicker = view.framesDrawn();
    spin.start();
    WaitPumping(500);
    EXPECT_GT(spin.steps(), 0u);
    EXPECT_GE(view.framesDrawn(), beforeTicker + 3) << "frames while a ticker runs";
    spin.stop();
    ASSERT_TRUE(WaitForIdleView(&view));
    const quint64 stopped = view.framesDrawn();
    const quint64 stepsAtStop = spin.steps();
    WaitPumping(500);
    EXPECT_EQ(view.framesDrawn(), stopped) << "frames after the ticker stopped";
    EXPECT_EQ(spin.steps(), stepsAtStop);
}

TEST(WaitPumping, KeepsTheEventLoopRunningForTheWholeWait) {
    int fired = 0;
    QTimer::singleShot(20, [&] { ++fired; });
    QTimer::singleShot(60, [&] { ++fired; });
    QElapsedTimer t;
    t.start();
    WaitPumping(150);
    EXPECT_EQ(fired, 2);
    EXPECT_GE(t.elapsed(), 149);
    // Re-entered: a wait inside a wait returns to the outer one.
    int inner = 0;
    QTimer::singleShot(10, [&] {
        WaitPumping(30);
        ++inner;
    });
    WaitPumping(100);
    EXPECT_EQ(inner, 1);
}

int main(int argc, char** argv) {
    UseTestSurfaceFormat();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
