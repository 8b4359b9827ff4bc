/*
 * Drives speech from the GUI thread, with synthesis on one worker thread. bsClick splits the text
 * into sentences and queues one Job per sentence, tagged with the current generation. workerLoop
 * synthesises each job and posts the result back with a queued call to onSentence, which appends
 * the samples to output_ and merges the visemes into timeline_. tick runs every 10 ms, reads the
 * output's position, emits the visemes that are due, and finishes once no sentence is pending and
 * the playhead has reached the end. Stopping bumps generation_ so stale jobs and results are
 * dropped, and sets cancel_ so a running synthesis ends early.
 */
#include "expression/SpeechController.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace mirra {

SpeechController::SpeechController(QObject* parent, std::unique_ptr<SpeechOutput> output, Synthesizer synthesizer)
    : QObject(parent), output_(output ? std::move(output) : MakeAudioSpeechOutput()),
      synthesize_(synthesizer ? std::move(synthesizer) : Synthesizer(&SpeechEngine::Synthesize)) {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SpeechController::tick);
    // The thread starts only after output_ and synthesize_ are set, because the worker uses
    // synthesize_.
    worker_ = std::thread([this] { workerLoop(); });
}

SpeechController::~SpeechController() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    // Setting cancel_ ends a synthesis already in progress, so join() does not wait for the rest
    // of that sentence.
    cancel_ = true;
    wake_.notify_all();
    worker_.join();
}

void SpeechController::FillVoiceList() {
    voices_ = SpeechEngine::Voices();
    // With an empty list the index stays -1, and voiceId() falls back to the Mandarin id.
    voiceIndex_ = -1;
    if (!voices_.empty()) cbVoicesChange(0);
}

void SpeechController::cbVoicesChange(int index) {
    if (index >= 0 && index < int(voices_.size())) voiceIndex_ = index;
}

QString SpeechController::voiceId() const {
    return voiceIndex_ >= 0 ? voices_[size_t(voiceIndex_)].id : QString::fromLatin1(kMandarinVoiceId);
}

void SpeechController::setRate(int rate) { rate_ = std::clamp(rate, kSpeechRateMin, kSpeechRateMax); }

void SpeechController::bsClick(const QString& text) {
    // While paused, the click only resumes playback; the text passed in is ignored.
    if (paused_) {
        paused_ = false;
        output_->resume();
        timer_.start();
        return;
    }
    const QStringList sentences = SpeechEngine::SplitSentences(text);
    if (sentences.isEmpty()) return;
    emit speakStarted();
    const uint64_t generation = generation_;
    // If speech is already running, the timeline and sample count are kept, so the new sentences
    // play after the queued ones on the same timeline.
    if (!speaking_) {
        speaking_ = true;
        timeline_.clear();
        nextSpan_ = 0;
        timelineEndMs_ = 0;
        samples_ = 0;
        sampleRate_ = 0;
        mouthOpen_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        // Each job captures the voice and rate at queue time, so later changes apply only to text
        // queued afterwards.
        for (const QString& s : sentences) jobs_.push_back({generation, voiceId(), rate_, s});
    }
    // Counts sentences whose audio has not yet arrived; tick will not finish while this is above
    // zero.
    pendingSentences_ += int(sentences.size());
    wake_.notify_one();
    timer_.start();
}

void SpeechController::bpClick() {
    if (!speaking_ || paused_) return;  // pausing nothing would leave the next 发言 dead
    paused_ = true;
    output_->pause();
    timer_.stop();
    closeMouth();
}

void SpeechController::bstClick() {
    if (!speaking_) {
        paused_ = false;
        return;
    }
    // Bumping the generation makes the worker skip jobs already queued and makes onSentence ignore
    // results still in flight.
    ++generation_;
    cancel_ = true;
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    output_->stop();
    paused_ = false;  // a stop while paused must not leave the next 发言 resuming nothing
    closeMouth();
    finish();
}

void SpeechController::bRateChange(int rate) {
    bstClick();
    setRate(rate);
}

void SpeechController::workerLoop() {
    for (;;) {
        Job job;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            last = jobs_.empty();
        }
        // A job from an earlier generation is dropped without being synthesised.
        if (job.generation != generation_) continue;
        cancel_ = false;
        SpeechAudio audio;
        QString error;
        try {
            // If this throws, audio stays default (no samples). onSentence still runs, so the
            // pending count goes down and the text can finish.
            audio = synthesize_(job.voice, job.rate, job.sentence, &cancel_);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const uint64_t generation = job.generation;
        QMetaObject::invokeMethod(this, [this, generation, audio = std::move(audio), error, last]() mutable {
            if (!error.isEmpty() && generation == generation_) emit failed(error);
            onSentence(generation, std::move(audio), last);
        }, Qt::QueuedConnection);
    }
}

void SpeechController::onSentence(uint64_t generation, SpeechAudio audio, bool) {
    // Stale results return here without touching the count, because finish already reset it to 0.
    if (generation != generation_ || !speaking_) return;
    --pendingSentences_;
    if (sampleRate_ == 0 && audio.sampleRate > 0) {
        sampleRate_ = audio.sampleRate;
        output_->begin(sampleRate_);
        // The output starts with the first usable sample rate. A pause that came before any audio
        // is applied at once.
        if (paused_) output_->pause();
    }
    if (!audio.samples.empty() && sampleRate_ > 0) {
        // Sentence lengths come from the sample count so far, so rounding never lets the timeline
        // drift from the audio.
        const int64_t before = timelineEndMs_;
        samples_ += int64_t(audio.samples.size());
        // Worked example at 22050 Hz: 33075 samples give an end of 1500 ms. Another 22050 samples
        // make 55125, so the end is 2500 ms and the sentence spans 1000 ms.
        timelineEndMs_ = samples_ * 1000 / sampleRate_;
        for (VisemeSpan s : BuildVisemeTimeline(audio.events, int(timelineEndMs_ - before))) {
            s.startMs += int(before);
            // Neighbouring spans with the same viseme merge into one longer span, even across a
            // sentence boundary.
            if (!timeline_.empty() && timeline_.back().viseme == s.viseme) {
                timeline_.back().durationMs += s.durationMs;
                continue;
            }
            // The previous span records the viseme that follows it, which tick passes on as
            // nextViseme.
            if (!timeline_.empty()) timeline_.back().next = s.viseme;
            timeline_.push_back(s);
        }
        output_->append(audio.samples.data(), audio.samples.size());
    }
    tick();
}

void SpeechController::tick() {
    if (!speaking_) {
        timer_.stop();
        return;
    }
    if (paused_) return;
    const int64_t pos = output_->positionMs();
    // Spans already over are skipped; the one under the playhead is reported once.
    while (nextSpan_ < timeline_.size()) {
        const VisemeSpan& s = timeline_[nextSpan_];
        if (s.startMs > pos) break;
        ++nextSpan_;
        // A span that has already ended is skipped unless it is the last one. For example, at pos
        // 250 with spans starting at 0, 100 and 200, each 100 ms long, only the third is emitted.
        if (s.startMs + s.durationMs <= pos && nextSpan_ < timeline_.size()) continue;
        mouthOpen_ = s.viseme != kVisemeSilence;
        emit viseme(s.viseme, s.durationMs, s.next);
    }
    // All three conditions are needed: audio still being synthesised, spans not yet reported, or
    // audio not yet played.
    if (pendingSentences_ <= 0 && nextSpan_ >= timeline_.size() && pos >= timelineEndMs_) {
        closeMouth();
        output_->stop();
        finish();
    }
}

void SpeechController::closeMouth() {
    // Only a non-silent viseme opens the mouth, so a close is emitted once and only when needed.
    if (!mouthOpen_) return;
    mouthOpen_ = false;
    emit viseme(kVisemeSilence, 0, kVisemeSilence);
}

void SpeechController::finish() {
    const bool was = speaking_;
    speaking_ = false;
    paused_ = false;
    pendingSentences_ = 0;
    timeline_.clear();
    nextSpan_ = 0;
    timelineEndMs_ = 0;
    samples_ = 0;
    sampleRate_ = 0;
    timer_.stop();
    // finished is emitted only when speech was actually running, so a stop while idle stays
    // silent.
    if (was) emit finished();
}

}  // namespace mirra
