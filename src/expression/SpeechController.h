#pragma once
// The speech panel's logic without a window. Voices, rate, speak / pause / resume / stop; while
// speaking it reports each viseme as its audio plays (`viseme`), on the GUI thread.
//
//   SpeechController speech;             // audio on the default device (silent clock without one)
//   speech.FillVoiceList();              // voices(); the first one is selected
//   connect(&speech, &SpeechController::viseme, ...);   // start the mouth player (SpVoiceViseme)
//   speech.bsClick(text);                // 发言: speak, or resume after a pause
//   speech.bpClick();  speech.bstClick();  speech.bRateChange(r);
//
// Synthesis runs on one worker thread, sentence by sentence, so the first viseme comes after the
// first sentence, not the whole text; a new bsClick while speaking queues its text behind.
// Viseme 0 with duration 0 is reported when pause or stop cuts a word: the mouth must close.

#include "expression/SpeechEngine.h"
#include "expression/SpeechOutput.h"
#include "expression/Viseme.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirra {

class SpeechController : public QObject {
    Q_OBJECT
public:
    // Turns one sentence into audio (the default is SpeechEngine::Synthesize). Runs on the worker.
    using Synthesizer = std::function<SpeechAudio(const QString& voiceId, int rate, const QString& sentence,
                                                  const std::atomic_bool* cancel)>;

    explicit SpeechController(QObject* parent = nullptr, std::unique_ptr<SpeechOutput> output = nullptr,
                              Synthesizer synthesizer = {});
    ~SpeechController() override;

    // Lists the voices (Mandarin first) and selects the first one. With none, nothing is selected.
    void FillVoiceList();
    const std::vector<SpeechVoice>& voices() const { return voices_; }
    // Selects voice `index` of voices(); out of range is ignored. Takes effect for the next text.
    void cbVoicesChange(int index);
    int voiceIndex() const { return voiceIndex_; }
    QString voiceId() const;

    int rate() const { return rate_; }
    void setRate(int rate);  // -15 ... 1, clamped; for the next text

    void bsClick(const QString& text);  // 发言
    void bpClick();                     // 暂停 (only while speaking)
    void bstClick();                    // 停止
    void bRateChange(int rate);         // stop, then the new rate

    bool speaking() const { return speaking_; }
    bool paused() const { return paused_; }

    // Reads the clock and reports the visemes that are due; a timer calls it every 10 ms while
    // speaking. Public for tests that drive a fake clock.
    void tick();

signals:
    void viseme(int viseme, int durationMs, int nextViseme);
    void speakStarted();   // a new text began (ends a looping expression action)
    void finished();       // everything queued has been spoken, or stop
    void failed(const QString& reason);

private:
    struct Job {
        uint64_t generation;
        QString voice;
        int rate;
        QString sentence;
    };
    void workerLoop();
    void onSentence(uint64_t generation, SpeechAudio audio, bool last);
    void closeMouth();
    void finish();

    std::unique_ptr<SpeechOutput> output_;
    Synthesizer synthesize_;
    std::vector<SpeechVoice> voices_;
    int voiceIndex_ = -1;
    int rate_ = kSpeechRateDefault;

    std::vector<VisemeSpan> timeline_;
    size_t nextSpan_ = 0;
    int64_t timelineEndMs_ = 0;
    int64_t samples_ = 0;
    int sampleRate_ = 0;
    int pendingSentences_ = 0;
    bool speaking_ = false;
    bool paused_ = false;
    bool mouthOpen_ = false;
    QTimer timer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::atomic<uint64_t> generation_{1};
    std::atomic_bool cancel_{false};
    std::thread worker_;
};

}  // namespace mirra
