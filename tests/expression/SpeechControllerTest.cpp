// The speech controller on a fake clock and a fake synthesiser: visemes follow the clock, pause
// freezes them, pause and stop close the mouth, and 发言 after stop or pause speaks again.

#include "expression/SpeechController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace mirra {
namespace {

struct Reported {
    int viseme, duration, next;
    bool operator==(const Reported&) const = default;
};

// Each sentence "x" gives 100 ms of audio at 1000 samples/s: lips closed 0..40, open 40..100.
SpeechAudio FakeSentence(const QString&, int, const QString&, const std::atomic_bool*) {
    SpeechAudio a;
    a.sampleRate = 1000;
    a.samples.assign(100, 0);
    a.events = {{0, "b"}, {40, "a"}};
    return a;
}

class SpeechControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<ClockSpeechOutput>([this] { return now; });
        controller = std::make_unique<SpeechController>(nullptr, std::move(output), &FakeSentence);
        QObject::connect(controller.get(), &SpeechController::viseme,
                         [this](int v, int d, int n) { reported.push_back({v, d, n}); });
        QObject::connect(controller.get(), &SpeechController::finished, [this] { ++finished; });
    }
    // Lets the worker's sentences arrive (waits for the event, not for a time).
    void WaitForAudio(size_t visemes) {
        QElapsedTimer guard;
        guard.start();
        while (reported.size() < visemes && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void At(int64_t ms) {
        now = ms;
        controller->tick();
    }

    int64_t now = 0;
    std::unique_ptr<SpeechController> controller;
    std::vector<Reported> reported;
    int finished = 0;
};

TEST_F(SpeechControllerTest, VisemesFollowTheClockAcrossSentences) {
    controller->bsClick("one. two.");
    WaitForAudio(1);
    ASSERT_EQ(reported, (std::vector<Reported>{{21, 40, 2}}));
    At(39);
    EXPECT_EQ(reported.size(), 1u);
    At(40);
    At(120);  // second sentence: its own closed lips at 100
    while (controller->speaking() && reported.size() < 3) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    At(120);
    EXPECT_EQ(reported, (std::vector<Reported>{{21, 40, 2}, {2, 60, 21}, {21, 40, 2}}));
    At(200);
    EXPECT_EQ(reported.back(), (Reported{0, 0, 0}));  // the end closes the mouth
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(controller->speaking());
}

TEST_F(SpeechControllerTest, PauseFreezesAndClosesTheMouthResumeGoesOn) {
    controller->bsClick("one.");
    WaitForAudio(1);
    At(50);
    ASSERT_EQ(reported.back().viseme, 2);
    controller->bpClick();
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(reported.back(), (Reported{0, 0, 0}));
    const size_t frozen = reported.size();
    At(5000);
    EXPECT_EQ(reported.size(), frozen);
    EXPECT_TRUE(controller->speaking());
    controller->bsClick("ignored while paused: this resumes");
    EXPECT_FALSE(controller->paused());
    At(5049);  // 99 ms on the utterance's clock: still speaking
    EXPECT_TRUE(controller->speaking());
    At(5051);
    EXPECT_FALSE(controller->speaking());
    EXPECT_EQ(finished, 1);
}

TEST_F(SpeechControllerTest, StopClosesTheMouthAndTheNextSpeakStartsAfresh) {
    for (bool pauseFirst : {false, true}) {
        reported.clear();
        now = 0;
        controller->bsClick("one. two. three.");
        WaitForAudio(1);
        At(50);
        if (pauseFirst) controller->bpClick();
        controller->bstClick();
        EXPECT_EQ(reported.back(), (Reported{0, 0, 0})) << pauseFirst;
        EXPECT_FALSE(controller->speaking());
        EXPECT_FALSE(controller->paused());
        // 发言 after 停止 (also after 暂停, 停止) speaks the new text from its start.
        reported.clear();
        now = 1000;
        controller->bsClick("again.");
        WaitForAudio(1);
        EXPECT_EQ(reported, (std::vector<Reported>{{21, 40, 2}})) << pauseFirst;
        controller->bstClick();
    }
}

TEST_F(SpeechControllerTest, PauseWhenIdleDoesNotSwallowTheNextSpeak) {
    controller->bpClick();
    EXPECT_FALSE(controller->paused());
    controller->bsClick("one.");
    WaitForAudio(1);
    EXPECT_EQ(reported.size(), 1u);
    controller->bRateChange(-20);  // stops, then the clamped rate
    EXPECT_EQ(controller->rate(), kSpeechRateMin);
    EXPECT_FALSE(controller->speaking());
}

TEST_F(SpeechControllerTest, PauseBeforeTheAudioArrivesHoldsItBack) {
    controller->bsClick("one.");
    controller->bpClick();  // the sentence is still being synthesised
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    At(500);
    EXPECT_TRUE(reported.empty());
    controller->bsClick("one.");
    At(500);
    EXPECT_EQ(reported, (std::vector<Reported>{{21, 40, 2}}));
}

TEST(SpeechControllerAudio, WithTheDefaultOutputSpeechRunsToItsEnd) {
    // Audio device or not (then the silent clock), the utterance plays and finishes.
    SpeechController controller(nullptr, nullptr, &FakeSentence);
    std::vector<int> visemes;
    bool done = false;
    QObject::connect(&controller, &SpeechController::viseme, [&](int v, int, int) { visemes.push_back(v); });
    QObject::connect(&controller, &SpeechController::finished, [&] { done = true; });
    controller.bpClick();
    controller.bsClick("one.");
    controller.bpClick();
    controller.bsClick("");
    QElapsedTimer guard;
    guard.start();
    while (!done && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(done);
    EXPECT_EQ(visemes, (std::vector<int>{21, 2, 0}));
}

}  // namespace
}  // namespace mirra

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
