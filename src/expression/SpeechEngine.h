#pragma once
// espeak-ng behind a small synchronous API: the program's voice list (a Mandarin voice first, then
// espeak's voices by name), the rate scale, and synthesis of a text into 16-bit mono samples with
// the phoneme events that go with them. espeak is process-global: calls are serialised here, and
// its own audio playback is never used. Text is plain text (no markup is interpreted).

#include "expression/Viseme.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

namespace mirra {

struct SpeechVoice {
    QString id;    // what --voice and SpeechController::cbVoicesChange take
    QString name;  // shown in the voice list
};

struct SpeechAudio {
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    std::vector<PhonemeEvent> events;  // ms from the start of `samples`
    int audioMs() const { return sampleRate > 0 ? int(int64_t(samples.size()) * 1000 / sampleRate) : 0; }
};

// The rate slider's range and start value.
inline constexpr int kSpeechRateMin = -15;
inline constexpr int kSpeechRateMax = 1;
inline constexpr int kSpeechRateDefault = -5;
// The Mandarin voice: Han text is turned into numbered pinyin and spoken by cmn-Latn-pinyin.
inline constexpr const char* kMandarinVoiceId = "cmn";
// The longest piece the speech worker synthesises at once.
inline constexpr int kMaxSpeechPiece = 48;

class SpeechEngine {
public:
    // Voices in the program's order; empty when espeak cannot start.
    static std::vector<SpeechVoice> Voices();
    // Rate -15 ... 1 (a step of 10 triples the speed, 0 is espeak's normal 175 words per minute)
    // onto espeak's words per minute, within espeak's 80 ... 450.
    static int WordsPerMinute(int rate);
    // The text cut after each sentence end (。！？.!? and line breaks), and pieces longer than
    // kMaxSpeechPiece characters cut again at a pause or a space; pieces keep their punctuation;
    // blank pieces are dropped.
    static QStringList SplitSentences(const QString& text);
    // The text the voice is given (the Mandarin voice's pinyin, or the text itself).
    static QString VoiceText(const QString& voiceId, const QString& text);
    // Speaks `text` into samples. An unknown voice id throws std::runtime_error, as does an espeak
    // failure. `cancel`, when set, ends the synthesis early (what was made so far is returned).
    static SpeechAudio Synthesize(const QString& voiceId, int rate, const QString& text,
                                  const std::atomic_bool* cancel = nullptr);
};

}  // namespace mirra
