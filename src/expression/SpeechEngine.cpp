/*
 * Wraps espeak-ng behind one process-wide mutex. espeak is initialised lazily in synchronous mode
 * with phoneme events. Synthesize picks the voice and rate, registers OnSynth, and passes a
 * SynthState pointer as user data. espeak then calls OnSynth with chunks of samples and events,
 * which it appends to the SpeechAudio being built; a set cancel flag makes it ask espeak to stop.
 * Voices builds a cached list with Mandarin first, and SplitSentences cuts text into short pieces
 * for the worker.
 */
#include "expression/SpeechEngine.h"

#include "expression/Pinyin.h"

#include <espeak-ng/speak_lib.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <cstring>
#include <stdexcept>

namespace mirra {
namespace {

std::mutex& EspeakMutex() {
    static std::mutex m;
    return m;
}

// Must be called with the mutex held. Returns the sample rate, or 0 when espeak cannot start.
int EnsureEspeak() {
    // -1 means not tried yet. A failure is stored as 0, so later calls return 0 without trying to
    // initialise again.
    static int rate = -1;
    if (rate < 0) {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        rate = r > 0 ? r : 0;
    }
    return rate;
}

struct SynthState {
    SpeechAudio* audio;
    const std::atomic_bool* cancel;
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    // user_data is the pointer handed to espeak_Synth as its last argument.
    auto* state = static_cast<SynthState*>(events ? events->user_data : nullptr);
    if (!state) return 0;
    if (wav && count > 0) state->audio->samples.insert(state->audio->samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_PHONEME) continue;
        const char* s = e->id.string;
        // id.string is a fixed-size field that need not end in a NUL, so its length is bounded by
        // the field's size.
        std::string name(s, strnlen(s, sizeof(e->id.string)));
        state->audio->events.push_back({e->audio_position, std::move(name)});
    }
    // A nonzero return tells espeak to stop synthesising. Samples gathered so far stay in the
    // audio.
    return (state->cancel && state->cancel->load()) ? 1 : 0;
}

// The language code espeak lists first for a voice ("en-gb").
std::string FirstLanguage(const espeak_VOICE* v) {
    // The languages field starts with a priority byte before the language name, so the name starts
    // one byte in.
    return v->languages && v->languages[0] ? std::string(v->languages + 1) : std::string();
}

}  // namespace

std::vector<SpeechVoice> SpeechEngine::Voices() {
    std::lock_guard lock(EspeakMutex());
    if (EnsureEspeak() == 0) return {};
    // espeak reads its voice folder on every listing; the installed voices do not change while we run.
    static std::vector<SpeechVoice> cached;
    if (!cached.empty()) return cached;
    // The keys are the name, a NUL, then the id. Voices that share a name stay distinct and sort
    // by name, then by id.
    std::map<QString, QString> byName;  // name -> id
    std::map<QString, bool> seen;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const QString id = QString::fromStdString(FirstLanguage(*v));
        const QString identifier = QString::fromUtf8((*v)->identifier ? (*v)->identifier : "");
        // Skips voices with no language, mb/ identifiers, the Mandarin code (it is added first,
        // separately), and a second voice for a language already seen.
        if (id.isEmpty() || identifier.startsWith(QLatin1String("mb/")) || id == QLatin1String(kMandarinVoiceId) || seen[id])
            continue;
        seen[id] = true;
        byName.emplace(QString::fromUtf8((*v)->name ? (*v)->name : (*v)->identifier) + QChar(0) + id, id);
    }
    std::vector<SpeechVoice> out;
    out.push_back({QString::fromLatin1(kMandarinVoiceId), QStringLiteral("中文（普通话）")});
    // section() takes the text before the NUL, which is the display name.
    for (const auto& [key, id] : byName) out.push_back({id, key.section(QChar(0), 0, 0)});
    cached = out;
    return out;
}

int SpeechEngine::WordsPerMinute(int rate) {
    rate = std::clamp(rate, kSpeechRateMin, kSpeechRateMax);
    // Worked examples: rate -5 gives 175 / √3 ≈ 101 wpm, and rate 1 gives 175 × 3^0.1 ≈ 195. Rate
    // -15 gives about 34, which the clamp raises to 80.
    const double wpm = 175.0 * std::pow(3.0, rate / 10.0);
    return std::clamp(int(std::lround(wpm)), 80, 450);
}

QStringList SpeechEngine::SplitSentences(const QString& text) {
    // The split is zero-width and placed after the end mark, so each piece keeps its punctuation.
    // A period counts only before whitespace or the end of the text, so "3.5" stays whole.
    static const QRegularExpression end(QStringLiteral("(?<=[。！？!?\\n]|[.](?=\\s|$))"));
    QStringList out;
    for (QString piece : text.split(end)) {
        // A long run without a sentence end is cut at a pause (or a space, else anywhere), so the
        // first audio never waits for a whole long text.
        while (piece.size() > kMaxSpeechPiece) {
            qsizetype cut = -1;
            // Cut positions from 48 down to 25 are tried, first just after a pause mark, then just
            // after a space.
            for (qsizetype i = kMaxSpeechPiece; i > kMaxSpeechPiece / 2 && cut < 0; --i)
                if (QStringView(u"，、；：,;:").contains(piece[i - 1])) cut = i;
            for (qsizetype i = kMaxSpeechPiece; i > kMaxSpeechPiece / 2 && cut < 0; --i)
                if (piece[i - 1].isSpace()) cut = i;
            // With no such cut, the piece is cut at 48, or at 47 when character 47 would split a
            // surrogate pair.
            if (cut < 0) cut = piece[kMaxSpeechPiece - 1].isHighSurrogate() ? kMaxSpeechPiece - 1 : kMaxSpeechPiece;
            if (!piece.left(cut).trimmed().isEmpty()) out.append(piece.left(cut));
            piece = piece.mid(cut);
        }
        if (!piece.trimmed().isEmpty()) out.append(piece);
    }
    return out;
}

QString SpeechEngine::VoiceText(const QString& voiceId, const QString& text) {
    return voiceId == QLatin1String(kMandarinVoiceId) ? ToNumberedPinyin(text) : text;
}

SpeechAudio SpeechEngine::Synthesize(const QString& voiceId, int rate, const QString& text, const std::atomic_bool* cancel) {
    // The voice list is fetched before taking the lock, because Voices() takes the same
    // non-recursive mutex.
    const std::vector<SpeechVoice> voices = Voices();
    if (std::none_of(voices.begin(), voices.end(), [&](const SpeechVoice& v) { return v.id == voiceId; }))
        throw std::runtime_error(voices.empty() ? std::string("espeak-ng cannot start (is espeak-ng-data installed?)")
                                                : "no voice '" + voiceId.toStdString() + "'");
    std::lock_guard lock(EspeakMutex());
    const int sampleRate = EnsureEspeak();
    if (sampleRate == 0) throw std::runtime_error("espeak-ng cannot start (is espeak-ng-data installed?)");
    const bool mandarin = voiceId == QLatin1String(kMandarinVoiceId);
    espeak_VOICE wanted{};
    // The Mandarin id is sent to espeak as the cmn-latn-pinyin language, which reads the numbered
    // pinyin VoiceText produces.
    const std::string lang = mandarin ? std::string("cmn-latn-pinyin") : voiceId.toStdString();
    wanted.languages = lang.c_str();
    if (espeak_SetVoiceByProperties(&wanted) != EE_OK)
        throw std::runtime_error("no voice '" + voiceId.toStdString() + "'");
    espeak_SetParameter(espeakRATE, WordsPerMinute(rate), 0);
    espeak_SetSynthCallback(OnSynth);
    SpeechAudio audio;
    audio.sampleRate = sampleRate;
    SynthState state{&audio, cancel};
    const QByteArray utf8 = VoiceText(voiceId, text).toUtf8();
    // Blank text skips synthesis and returns no samples, with the sample rate still set.
    if (!utf8.trimmed().isEmpty()) {
        // The size includes the terminating NUL. &state comes back to OnSynth as user_data.
        const espeak_ERROR err = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                              espeakCHARS_UTF8, nullptr, &state);
        if (err != EE_OK) throw std::runtime_error("espeak-ng failed to speak");
    }
    return audio;
}

}  // namespace mirra
