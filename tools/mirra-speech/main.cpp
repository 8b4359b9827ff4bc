// mirra-speech: the speech voices, viseme timelines and audio of the expression panel, without a
// window.

#include "expression/SpeechEngine.h"
#include "expression/Viseme.h"

#include <QCoreApplication>
#include <QFile>

#include "../common/ToolMain.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The -15..1 range is spelled out here and in Parse's message, while the check uses the engine's
// constants. Changing those constants needs both texts changed by hand.
constexpr const char* kUsage = R"(usage:
  mirra-speech voices                                   prints  ID<TAB>NAME  per voice
  mirra-speech visemes [--voice ID] [--rate R] TEXT     prints  START_MS DURATION_MS VISEME NEXT
                                                        per viseme, then  audio_ms N
  mirra-speech wav [--voice ID] [--rate R] TEXT OUT.wav writes the audio (16-bit mono WAV)
  mirra-speech --help

Without --voice the first voice of the list speaks (Mandarin); the rate runs from -15 to 1
(default -5). Visemes are numbered 0 (silence) ... 21 (lips closed).
Exit status: 0 done, 1 failed (no voice, synthesis or write failed), 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

// command is the first word that is not an option, and args are the later words in order. An empty
// voice means the first voice the engine lists.
struct Options {
    std::string command;
    std::vector<std::string> args;
    QString voice;
    int rate = mirra::kSpeechRateDefault;
};

// Options may come before, between or after the words, and a later --voice or --rate overrides an
// earlier one. The value is always the next entry, even one starting with a dash. Example:
// "visemes --rate -3 hi" gives command "visemes", rate -3 and args {"hi"}. A word with a single
// dash is not treated as an option.
Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--voice" || arg == "--rate") {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            const std::string value = argv[++i];
            if (arg == "--voice") {
                o.voice = QString::fromStdString(value);
            } else {
                bool ok = false;
                o.rate = QString::fromStdString(value).toInt(&ok);
                // toInt rejects text such as "2x", and a number such as 3 fails the range check.
                // Both end as a usage error.
                if (!ok || o.rate < mirra::kSpeechRateMin || o.rate > mirra::kSpeechRateMax)
                    throw UsageError{"--rate takes a whole number from -15 to 1, got '" + value + "'"};
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            // A bare "--" also lands here, as an unknown option.
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.args.emplace_back(arg);
        }
    }
    return o;
}

// The count must match exactly, so both extra and missing words are usage errors (exit 2).
void Expect(const Options& o, size_t n, const char* what) {
    if (o.args.size() != n) throw UsageError{"'" + o.command + "' takes " + what};
}

// Engine errors become Failure, so a synthesis problem exits with 1 rather than 2.
mirra::SpeechAudio Speak(const Options& o, const std::string& text) {
    QString voice = o.voice;
    if (voice.isEmpty()) {
        const auto voices = mirra::SpeechEngine::Voices();
        if (voices.empty()) throw Failure{"no speech voice (espeak-ng cannot start)"};
        voice = voices.front().id;
    }
    try {
        return mirra::SpeechEngine::Synthesize(voice, o.rate, QString::fromStdString(text));
    } catch (const std::runtime_error& e) {
        throw Failure{e.what()};
    }
}

// Builds the whole 44-byte little-endian PCM header and the data in memory. It writes format 1,
// mono, a byte rate of sampleRate*2 and a block align of 2 for 16-bit samples. The RIFF size is 36
// plus the data size, i.e. the file length less 8. Example: 16000 samples give 32000 data bytes
// and a RIFF size of 32036.
void WriteWav(const mirra::SpeechAudio& a, const std::string& path) {
    QByteArray out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { out.append(char(v & 0xFF)); out.append(char(v >> 8)); };
    const uint32_t bytes = uint32_t(a.samples.size() * 2);
    out.append("RIFF");
    u32(36 + bytes);
    out.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(uint32_t(a.sampleRate)); u32(uint32_t(a.sampleRate * 2)); u16(2); u16(16);
    out.append("data");
    u32(bytes);
    // The uint16 cast keeps each sample's two's-complement bits, written low byte first.
    for (int16_t s : a.samples) u16(uint16_t(s));
    QFile f(QString::fromStdString(path));
    // A short write counts as a failure, just like an open or flush error.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.flush())
        throw Failure{"cannot write '" + path + "': " + f.errorString().toStdString()};
}

}  // namespace

int main(int argc, char** argv) {
    // Help is answered before the Qt application object is built.
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    return mirra::tool::Run("mirra-speech", kUsage, [&] {
        const Options o = Parse(argc, argv);
        if (o.command == "voices") {
            Expect(o, 0, "no argument");
            const auto voices = mirra::SpeechEngine::Voices();
            if (voices.empty()) throw Failure{"no speech voice (espeak-ng cannot start)"};
            for (const auto& v : voices) std::printf("%s\t%s\n", qPrintable(v.id), v.name.toUtf8().constData());
        } else if (o.command == "visemes") {
            Expect(o, 1, "one TEXT");
            const mirra::SpeechAudio a = Speak(o, o.args[0]);
            // The timeline is built from the engine's events and the total audio length. One line
            // is printed per segment, then the total.
            for (const auto& s : mirra::BuildVisemeTimeline(a.events, a.audioMs()))
                std::printf("%d %d %d %d\n", s.startMs, s.durationMs, s.viseme, s.next);
            std::printf("audio_ms %d\n", a.audioMs());
        } else if (o.command == "wav") {
            Expect(o, 2, "TEXT and OUT.wav");
            WriteWav(Speak(o, o.args[0]), o.args[1]);
        } else if (o.command.empty()) {
            throw UsageError{"no command given"};
        } else {
            throw UsageError{"unknown command '" + o.command + "'"};
        }
        return 0;
    });
}
