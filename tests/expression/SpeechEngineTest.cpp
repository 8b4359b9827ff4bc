// espeak-ng checked by properties of what it speaks, and the mirra-speech command line.

#include "expression/SpeechEngine.h"
#include "expression/Viseme.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace mirra {
namespace {

// Keeps only the spans with a nonzero viseme, in order, so checks look at the mouth shapes spoken
// and skip the silent spans at the start, the end and between words.
std::vector<VisemeSpan> Spoken(const std::vector<VisemeSpan>& t) {
    std::vector<VisemeSpan> out;
    std::copy_if(t.begin(), t.end(), std::back_inserter(out), [](const VisemeSpan& s) { return s.viseme != 0; });
    return out;
}

TEST(SpeechEngine, VoiceListStartsWithMandarinAndIsSortedByName) {
    const auto voices = SpeechEngine::Voices();
    ASSERT_GT(voices.size(), 2u);
    EXPECT_EQ(voices[0].id, QString::fromLatin1(kMandarinVoiceId));
    // Starts at i = 2, so pairs are compared from index 1 onward and the Mandarin entry at index 0
    // is left out of the name order.
    for (size_t i = 2; i < voices.size(); ++i) EXPECT_LE(voices[i - 1].name, voices[i].name);
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const SpeechVoice& v) { return v.id == "en-us"; }));
}

TEST(SpeechEngine, BobStartsAndEndsWithClosedLipsAndTheTimelineEndsWithTheAudio) {
    for (const char* voice : {"en-us", "en-gb"}) {
        const SpeechAudio a = SpeechEngine::Synthesize(QString::fromLatin1(voice), kSpeechRateDefault, "bob");
        ASSERT_GT(a.audioMs(), 100) << voice;
        const auto timeline = BuildVisemeTimeline(a.events, a.audioMs());
        const auto spoken = Spoken(timeline);
        ASSERT_GE(spoken.size(), 3u) << voice;
        EXPECT_EQ(spoken.front().viseme, kVisemeLipsClosed) << voice;
        EXPECT_EQ(spoken.back().viseme, kVisemeLipsClosed) << voice;
        // The last span ends exactly at the audio's length, so the timeline leaves no gap and runs
        // past no end of the sound.
        EXPECT_EQ(timeline.back().startMs + timeline.back().durationMs, a.audioMs()) << voice;
    }
}

TEST(SpeechEngine, MandarinVoiceSpeaksHanTextAsPinyin) {
    // 爸爸妈妈 = ba4 ba5 ma1 ma5: four syllables opening on closed lips.
    const SpeechAudio a = SpeechEngine::Synthesize(kMandarinVoiceId, kSpeechRateDefault, QString::fromUtf8("爸爸妈妈"));
    const auto spoken = Spoken(BuildVisemeTimeline(a.events, a.audioMs()));
    // Each of the four syllables opens on b or m, and the vowel between them keeps those
    // closed-lip spans from merging, giving a count of four.
    EXPECT_EQ(std::count_if(spoken.begin(), spoken.end(), [](const VisemeSpan& s) { return s.viseme == kVisemeLipsClosed; }), 4);
    // VoiceText is the text the Mandarin voice is given, with Han characters turned into numbered
    // pinyin syllables separated by spaces.
    EXPECT_EQ(SpeechEngine::VoiceText(kMandarinVoiceId, QString::fromUtf8("爸爸")), "ba4 ba4");
}

TEST(SpeechEngine, RateSlowsAndQuickensTheSpeech) {
    const QString text = "The quick brown fox";
    const int slow = SpeechEngine::Synthesize("en-us", kSpeechRateMin, text).audioMs();
    const int normal = SpeechEngine::Synthesize("en-us", kSpeechRateDefault, text).audioMs();
    const int fast = SpeechEngine::Synthesize("en-us", kSpeechRateMax, text).audioMs();
    EXPECT_GT(slow, normal);
    EXPECT_GT(normal, fast);
    // A rate below the minimum gives the same words per minute as the minimum, and rate 0 maps to
    // 175.
    EXPECT_EQ(SpeechEngine::WordsPerMinute(-100), SpeechEngine::WordsPerMinute(kSpeechRateMin));
    EXPECT_EQ(SpeechEngine::WordsPerMinute(0), 175);
}

TEST(SpeechEngine, UnknownVoiceAndBlankTextAreHandled) {
    EXPECT_THROW(SpeechEngine::Synthesize("xx-nowhere", 0, "bob"), std::runtime_error);
    EXPECT_EQ(SpeechEngine::Synthesize("en-us", 0, "   ").audioMs(), 0);
    std::atomic_bool cancel{true};
    // The cancel flag is already set when synthesis starts, yet a result comes back without
    // throwing, only shorter than the uncancelled run.
    const SpeechAudio cut = SpeechEngine::Synthesize("en-us", 0, "one. two. three. four. five. six.", &cancel);
    const SpeechAudio whole = SpeechEngine::Synthesize("en-us", 0, "one. two. three. four. five. six.");
    EXPECT_LT(cut.audioMs(), whole.audioMs());
}

TEST(SpeechEngine, SentencesSplitAfterTheirEnds) {
    EXPECT_EQ(SpeechEngine::SplitSentences(QString::fromUtf8("你好。再见！\nok? 3.5 m. ")),
              (QStringList{QString::fromUtf8("你好。"), QString::fromUtf8("再见！"), "ok?", " 3.5 m."}));
    // Input of only spaces and newlines gives no pieces at all.
    EXPECT_TRUE(SpeechEngine::SplitSentences(" \n ").isEmpty());
    // A long run without a sentence end: cut at its pauses, never losing or splitting a character.
    const QString longRun = QString::fromUtf8("这款软件还真不错，").repeated(40) + QString::fromUtf8("𠀀").repeated(300);
    const QStringList pieces = SpeechEngine::SplitSentences(longRun);
    ASSERT_GT(pieces.size(), 5);
    EXPECT_EQ(pieces.join(QString()), longRun);
    for (const QString& p : pieces) {
        EXPECT_LE(p.size(), kMaxSpeechPiece);
        // A piece ending on a high surrogate would mean a pair was split between two pieces, and
        // lengths here are counted in UTF-16 units.
        EXPECT_FALSE(p.back().isHighSurrogate());
    }
    EXPECT_TRUE(pieces[0].endsWith(QString::fromUtf8("，")));
}

struct ToolRun {
    int code;
    QString out;
    QString err;
};
// Runs the built tool with the given arguments, waits up to 120 s, and returns its exit code with
// stdout and stderr read as UTF-8.
ToolRun Tool(const QStringList& args) {
    QProcess p;
    p.start(MIRRA_SPEECH_TOOL, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(SpeechTool, PrintsVoicesVisemesAndWritesAudio) {
    const ToolRun voices = Tool({"voices"});
    EXPECT_EQ(voices.code, 0);
    EXPECT_TRUE(voices.out.startsWith(QString::fromUtf8("cmn\t中文（普通话）\n")));

    const ToolRun visemes = Tool({"visemes", "--voice", "en-us", "--rate", "-3", "bob"});
    ASSERT_EQ(visemes.code, 0) << visemes.err.toStdString();
    const QStringList lines = visemes.out.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    // The last output line must be "audio_ms N", and the line before it the last span with four
    // space-separated fields.
    const QStringList last = lines.back().split(' ');
    ASSERT_EQ(last.size(), 2);
    EXPECT_EQ(last[0], "audio_ms");
    const QStringList span = lines[lines.size() - 2].split(' ');
    ASSERT_EQ(span.size(), 4);
    // That span's first two fields, start and duration, add up to the audio length, so the printed
    // timeline ends with the audio.
    EXPECT_EQ(span[0].toInt() + span[1].toInt(), last[1].toInt());

    QTemporaryDir dir;
    const QString wav = dir.filePath("bob.wav");
    EXPECT_EQ(Tool({"wav", "--voice", "en-us", "bob", wav}).code, 0);
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    // the audio's length agrees with the timeline's end
    const int ms = int(qint64(bytes.size() - 44) / 2 * 1000 / 22050);
    // Allows 1 ms of difference, since the division above truncates.
    EXPECT_NEAR(ms, Tool({"visemes", "--voice", "en-us", "bob"}).out.trimmed().split('\n').back().split(' ')[1].toInt(), 1);
}

TEST(SpeechTool, ErrorsAndUsage) {
    struct Case { QStringList args; int code; };
    const Case cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"sing", "x"}, 2},
        {{"visemes"}, 2},
        {{"visemes", "--rate", "5", "x"}, 2},
        {{"visemes", "--rate"}, 2},
        {{"visemes", "--voice", "xx-nowhere", "bob"}, 1},
        {{"wav", "--voice", "en-us", "bob", "/nonexistent-dir/x.wav"}, 1},
    };
    // Help exits 0, usage mistakes such as a missing text, an unknown command or a bad --rate exit
    // 2, and a failure to speak or write (unknown voice, a path that can't be written) exits 1.
    for (const Case& c : cases) EXPECT_EQ(Tool(c.args).code, c.code) << c.args.join(' ').toStdString();
}

}  // namespace
}  // namespace mirra
