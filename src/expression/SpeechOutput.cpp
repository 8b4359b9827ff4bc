/*
 * Provides the playback clock for speech. ClockSpeechOutput computes the position as base_ plus
 * the clock time since startedAt_, capped by the length of audio appended so far.
 * AudioSpeechOutput feeds samples into an in-memory QIODevice that a QAudioSink pulls from, and
 * reports what the sink has processed. It keeps a ClockSpeechOutput in step through begin, append
 * and stop. On a device error it hands the sink's position to that clock, so the same timeline
 * continues silently.
 */
#include "expression/SpeechOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirra {

ClockSpeechOutput::ClockSpeechOutput(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // The timer is held through a shared_ptr so the capturing lambda can be copied into the
        // std::function.
        clock_ = [timer] { return int64_t(timer->elapsed()); };
    }
}

// For example, 33075 samples at 22050 Hz give 1500 ms.
int64_t ClockSpeechOutput::appendedMs() const { return sampleRate_ > 0 ? samples_ * 1000 / sampleRate_ : 0; }

void ClockSpeechOutput::begin(int sampleRate) {
    sampleRate_ = sampleRate;
    samples_ = 0;
    startAt(0, false);
}

void ClockSpeechOutput::startAt(int64_t ms, bool paused) {
    base_ = ms;
    startedAt_ = clock_();
    running_ = true;
    paused_ = paused;
}

void ClockSpeechOutput::append(const int16_t*, size_t count) {
    // Audio arriving after the clock waited at the end starts it again from there.
    const int64_t pos = positionMs();
    samples_ += int64_t(count);
    base_ = pos;
    startedAt_ = clock_();
}

void ClockSpeechOutput::pause() {
    if (!running_ || paused_) return;
    // The current position is frozen into base_. resume keeps base_ and restarts the clock
    // reading.
    base_ = positionMs();
    paused_ = true;
}

void ClockSpeechOutput::resume() {
    if (!running_ || !paused_) return;
    paused_ = false;
    startedAt_ = clock_();
}

void ClockSpeechOutput::stop() {
    running_ = false;
    paused_ = false;
    samples_ = 0;
    base_ = 0;
}

int64_t ClockSpeechOutput::positionMs() {
    if (!running_) return 0;
    const int64_t pos = paused_ ? base_ : base_ + (clock_() - startedAt_);
    // The position never passes the appended audio, unless startAt set base_ beyond it. In that
    // case it holds at base_ instead of going back.
    return std::min(pos, std::max(appendedMs(), base_));
}

namespace {

// Pull source for the sink: the utterance's samples as they arrive.
class SampleSource : public QIODevice {
public:
    void clearSamples() {
        data_.clear();
        read_ = 0;
    }
    void add(const int16_t* s, size_t n) {
        data_.append(reinterpret_cast<const char*>(s), qsizetype(n * sizeof(int16_t)));
    }
    qint64 bytesAvailable() const override { return data_.size() - read_ + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override {
        // Returns 0 when every sample has been read, so the sink underruns rather than waits.
        const qint64 n = std::min<qint64>(max, data_.size() - read_);
        if (n > 0) std::memcpy(out, data_.constData() + read_, size_t(n));
        read_ += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 read_ = 0;
};

class AudioSpeechOutput : public SpeechOutput {
public:
    AudioSpeechOutput() { source_.open(QIODevice::ReadOnly); }
    ~AudioSpeechOutput() override {
        if (sink_) sink_->stop();
    }

    void begin(int sampleRate) override {
        stopSink();
        // The fallback is started too, so it tracks the appended length even while the sink plays.
        fallback_.begin(sampleRate);
        failed_ = false;
        paused_ = false;
        source_.clearSamples();
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // With no usable device, the fallback clock serves the whole utterance.
        if (device.isNull() || !device.isFormatSupported(format)) {
            failed_ = true;
            return;
        }
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->start(&source_);
        if (sink_->error() != QAudio::NoError) fail();
    }
    void append(const int16_t* s, size_t n) override {
        fallback_.append(s, n);
        source_.add(s, n);
    }
    void pause() override {
        paused_ = true;
        if (failed_ || !sink_) return fallback_.pause();
        sink_->suspend();
    }
    void resume() override {
        paused_ = false;
        if (failed_ || !sink_) return fallback_.resume();
        sink_->resume();
    }
    void stop() override {
        stopSink();
        fallback_.stop();
        source_.clearSamples();
        paused_ = false;
    }
    int64_t positionMs() override {
        if (!failed_ && sink_) {
            const QAudio::Error e = sink_->error();
            // An underrun only means no new audio has arrived yet; any other sink error switches
            // to the fallback.
            if (e != QAudio::NoError && e != QAudio::UnderrunError) fail();
        }
        if (failed_ || !sink_) return fallback_.positionMs();
        // processedUSecs is in microseconds; dividing by 1000 gives milliseconds.
        return sink_->processedUSecs() / 1000;
    }

private:
    void stopSink() {
        if (sink_) sink_->stop();
        sink_.reset();
    }
    // The device is gone: the same timeline goes on silently from where the sink was.
    void fail() {
        // The sink's position is read before it is destroyed; without a sink the hand-over starts
        // at 0.
        const int64_t at = sink_ ? sink_->processedUSecs() / 1000 : 0;
        stopSink();
        failed_ = true;
        // The fallback continues from the sink's position, paused if playback was paused.
        fallback_.startAt(at, paused_);
    }

    SampleSource source_;
    std::unique_ptr<QAudioSink> sink_;
    ClockSpeechOutput fallback_;
    bool failed_ = false;
    bool paused_ = false;
};

}  // namespace

std::unique_ptr<SpeechOutput> MakeAudioSpeechOutput() { return std::make_unique<AudioSpeechOutput>(); }

}  // namespace mirra
