#pragma once
// Where speech audio goes and where the viseme clock comes from. The position is on the timeline of
// the current utterance, in milliseconds, and never runs ahead of the audio appended so far.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace mirra {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual void begin(int sampleRate) = 0;  // a new utterance; position 0
    virtual void append(const int16_t* samples, size_t count) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;              // drops the audio; position 0
    virtual int64_t positionMs() = 0;
};

// Silent output: the position runs on a monotonic clock (injected for tests; QElapsedTimer by
// default) and waits at the end of the audio appended so far.
class ClockSpeechOutput : public SpeechOutput {
public:
    using Clock = std::function<int64_t()>;
    explicit ClockSpeechOutput(Clock clock = {});
    void begin(int sampleRate) override;
    void append(const int16_t* samples, size_t count) override;
    void pause() override;
    void resume() override;
    void stop() override;
    int64_t positionMs() override;
    // Continue from `ms` (an audio output hands over its position when its device fails).
    void startAt(int64_t ms, bool paused);

private:
    int64_t appendedMs() const;
    Clock clock_;
    int sampleRate_ = 22050;
    int64_t samples_ = 0;
    int64_t base_ = 0;       // position when the clock last (re)started
    int64_t startedAt_ = 0;  // clock reading then
    bool running_ = false;
    bool paused_ = false;
};

// QAudioSink output on the default device; the position is what the sink has played. With no
// device, or once the sink reports an error, the same timeline runs on ClockSpeechOutput, silently.
std::unique_ptr<SpeechOutput> MakeAudioSpeechOutput();

}  // namespace mirra
