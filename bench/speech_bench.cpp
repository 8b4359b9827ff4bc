// Speech: how soon the first viseme is reported after 发言 (a short text and a text forty times
// longer) beside synthesising the whole long text at once; and where the viseme timeline ends
// beside the length of the audio, for one synthesis and for the controller's sentence-by-sentence
// utterance.
// Ends with the lines
//   ratio speech_first_viseme_long_vs_short X   (about 1: the wait does not grow with the text)
//   ratio speech_first_viseme_unbroken_vs_short X (the long text without sentence ends)
//   ratio speech_first_viseme_vs_whole X        (long text: first viseme / whole synthesis)
//   ratio speech_timeline_end_vs_audio X        (one synthesis; 1 +- 0.002)
//   ratio speech_controller_timeline_end_vs_audio X

#include "BenchSupport.h"
#include "expression/SpeechController.h"
#include "expression/SpeechEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

constexpr int kTurns = 5;

QString Repeat(const QString& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Milliseconds from bsClick to the first viseme, on the silent clock.
double FirstViseme(const QString& text) {
    SpeechController c(nullptr, std::make_unique<ClockSpeechOutput>());
    c.FillVoiceList();
    bool got = false;
    QObject::connect(&c, &SpeechController::viseme, [&] { got = true; });
    QElapsedTimer t;
    t.start();
    c.bsClick(text);
    while (!got) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    c.bstClick();
    return ms;
}

// Output that counts the audio it is given, on a clock the caller steps.
class CountingOutput : public ClockSpeechOutput {
public:
    explicit CountingOutput(const int64_t* now) : ClockSpeechOutput([now] { return *now; }) {}
    void begin(int rate) override {
        rate_ = rate;
        ClockSpeechOutput::begin(rate);
    }
    void append(const int16_t* s, size_t n) override {
        samples_ += int64_t(n);
        ClockSpeechOutput::append(s, n);
    }
    double audioMs() const { return rate_ ? double(samples_) * 1000.0 / rate_ : 0; }

private:
    int rate_ = 0;
    int64_t samples_ = 0;
};

// Plays the text through the controller on a clock stepped 1 ms at a time; the reported viseme
// durations add up to where its timeline ends.
double ControllerTimelineRatio(const QString& text) {
    int64_t now = 0;
    auto output = std::make_unique<CountingOutput>(&now);
    CountingOutput* counting = output.get();
    SpeechController c(nullptr, std::move(output));
    c.FillVoiceList();
    int64_t total = 0;
    QObject::connect(&c, &SpeechController::viseme, [&](int, int duration, int) { total += duration; });
    c.bsClick(text);
    for (int i = 0; c.speaking(); ++i) {
        ++now;
        c.tick();
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    return double(total) / counting->audioMs();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString sentence = QString::fromUtf8("Mirra这款软件还真不错。");
    const QString longText = Repeat(sentence, 40);
    const QString unbroken = Repeat(QString::fromUtf8("Mirra这款软件还真不错，"), 40);  // no sentence end

    FirstViseme(sentence);  // warm-up: espeak's data files
    std::vector<double> shortMs, longMs, unbrokenMs, wholeMs;
    for (int k = 0; k < kTurns; ++k) {
        shortMs.push_back(FirstViseme(sentence));
        longMs.push_back(FirstViseme(longText));
        unbrokenMs.push_back(FirstViseme(unbroken));
        wholeMs.push_back(TimedMs([&] { SpeechEngine::Synthesize(kMandarinVoiceId, kSpeechRateDefault, longText); }));
    }
    std::printf("first viseme: short text %.1f ms, long text %.1f ms, long text without sentence ends %.1f ms; "
                "whole long text synthesised in %.1f ms\n",
                Median(shortMs), Median(longMs), Median(unbrokenMs), Median(wholeMs));

    const SpeechAudio a = SpeechEngine::Synthesize(kMandarinVoiceId, kSpeechRateDefault, Repeat(sentence, 5));
    const auto timeline = BuildVisemeTimeline(a.events, a.audioMs());
    const double end = timeline.empty() ? 0 : timeline.back().startMs + timeline.back().durationMs;
    const double audio = double(a.samples.size()) * 1000.0 / a.sampleRate;

    std::printf("ratio speech_first_viseme_long_vs_short %.3f\n", Median(longMs) / Median(shortMs));
    std::printf("ratio speech_first_viseme_unbroken_vs_short %.3f\n", Median(unbrokenMs) / Median(shortMs));
    std::printf("ratio speech_first_viseme_vs_whole %.4f\n", Median(longMs) / Median(wholeMs));
    std::printf("ratio speech_timeline_end_vs_audio %.4f\n", end / audio);
    std::printf("ratio speech_controller_timeline_end_vs_audio %.4f\n", ControllerTimelineRatio(Repeat(sentence, 5)));
    return 0;
}
