// Phoneme -> viseme table, the viseme timeline, the mouth player a viseme starts, and the text the
// Mandarin voice is given.

#include "expression/Pinyin.h"
#include "expression/PinyinTable.h"
#include "expression/Viseme.h"

#include <gtest/gtest.h>

namespace mirra {
namespace {

TEST(SpeechViseme, PhonemeNamesMapExactThenLongestPrefixThenVowelOrConsonant) {
    struct Case { const char* phoneme; int viseme; };
    const Case cases[] = {
        {"p", 21}, {"b", 21}, {"m", 21},          // lips closed
        {"f", 18}, {"v", 18}, {"D", 17}, {"T", 19},
        {"tS", 16}, {"dZ", 16}, {"S", 16},       // exact two-letter names beat their prefixes
        {"aI", 11}, {"aU", 9}, {"OI", 10}, {"oU", 8},
        {"i:", 6}, {"u:", 7}, {"r", 13}, {"l", 14}, {"w", 7}, {"h", 12}, {"N", 20}, {"k", 20},
        {"aI3", 11},                              // longest prefix "aI", not "a"
        {"ts.h", 16},                             // Mandarin retroflex: prefix "ts."
        {"X", 12}, {"Au", 9}, {"tS;h", 16}, {"kh", 20}, {"@r", 5}, {"i.", 6},  // Mandarin (h, ao, q, k, er)
        {"'a", 2},                                // stress marks are not part of the name
        {"_", 0}, {"_:", 0}, {"", 0},             // pauses are silence
        {"9", 19}, {"Q", 19},                     // unknown consonant-like names
        {"ø", 19}, {"Ex", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(VisemeForPhoneme(c.phoneme), c.viseme) << c.phoneme;
    // every name maps inside 0..21
    for (const char* name : {"@", "3:", "A@", "e@", "U@", "x", "z.", "tc", "#", "j"}) {
        const int v = VisemeForPhoneme(name);
        EXPECT_GE(v, 0) << name;
        EXPECT_LT(v, kVisemeCount) << name;
    }
}

TEST(SpeechViseme, TimelineTilesTheAudioAndLinksEachVisemeToTheNext) {
    // Recorded from espeak for "bob" (en-us): a leading pause, b, the vowel, b, a trailing pause.
    const std::vector<PhonemeEvent> bob = {{0, "_:"}, {20, "b"}, {98, "0"}, {580, "b"}, {665, "_"}};
    const std::vector<VisemeSpan> t = BuildVisemeTimeline(bob, 682);
    const std::vector<VisemeSpan> expected = {
        {0, 20, 0, 21}, {20, 78, 21, 3}, {98, 482, 3, 21}, {580, 85, 21, 0}, {665, 17, 0, 0}};
    EXPECT_EQ(t, expected);
}

TEST(SpeechViseme, TimelineEdgeCases) {
    // Silence before the first event; equal neighbours merge (b and m are both lips closed).
    EXPECT_EQ(BuildVisemeTimeline({{30, "b"}, {50, "m"}, {80, "a"}}, 100),
              (std::vector<VisemeSpan>{{0, 30, 0, 21}, {30, 50, 21, 2}, {80, 20, 2, 0}}));
    // Events out of order or past the end of the audio are clamped, never negative or beyond it.
    const auto clamped = BuildVisemeTimeline({{50, "a"}, {40, "p"}, {500, "s"}}, 100);
    int end = 0;
    for (const VisemeSpan& s : clamped) {
        EXPECT_EQ(s.startMs, end);
        EXPECT_GT(s.durationMs, 0);
        end = s.startMs + s.durationMs;
    }
    EXPECT_EQ(end, 100);
    // No audio, no spans; no events, one silent span.
    EXPECT_TRUE(BuildVisemeTimeline({{0, "a"}}, 0).empty());
    EXPECT_EQ(BuildVisemeTimeline({}, 40), (std::vector<VisemeSpan>{{0, 40, 0, 0}}));
}

TEST(SpeechViseme, VisemeStartsTheMouthPlayerOfItsTable) {
    struct Case { int duration, next, current, stepTime; MouthPlayer want; };
    const Case cases[] = {
        {300, 0, 7, 40, {2, 5, 0}},     // round(300 / 50) - 1 = 5, silence next: no hold
        {20, 4, 7, 40, {2, 1, 10}},     // round(0.4) - 1 = -1 raised to 1; hold = next's expression
        {300, 0, 0, 40, {0, 0, 0}},     // silence starts nothing
        {318, 0, 21, 149, {1, 1, 0}},   // step time 149 used as is: round(318 / 159) - 1 = 1
        {300, 0, 21, 150, {1, 5, 0}},   // 150 and -1 are "not measured": 40
        {300, 0, 21, -1, {1, 5, 0}},
        {125, 0, 21, 40, {1, 1, 0}},    // 2.5 rounds to even: 2 - 1
        {175, 0, 21, 40, {1, 3, 0}},    // 3.5 rounds to even: 4 - 1
        {300, 99, 22, 40, {0, 0, 0}},   // numbers outside 0..21 are silence
        {300, -3, 1, 40, {11, 5, 0}},
    };
    for (const Case& c : cases) {
        const MouthPlayer p = SpVoiceViseme(c.duration, c.next, c.current, c.stepTime);
        EXPECT_EQ(p.facIndex, c.want.facIndex) << c.duration << " " << c.current;
        EXPECT_EQ(p.steps, c.want.steps) << c.duration << " " << c.current;
        EXPECT_EQ(p.hold, c.want.hold) << c.duration << " " << c.current;
    }
    for (int v : {1, 2, 3, 5, 11}) EXPECT_EQ(VisemeMouthTable[size_t(v)], 11);
}

TEST(SpeechPinyin, HanTextBecomesNumberedPinyin) {
    ASSERT_GT(pinyin::ReadingCount(), 20000);
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"你好", "ni3 hao3"},
        {"真不错", "zhen1 bu4 cuo4"},
        {"绿", "lv4"},                                  // ü as v
        {"你好，世界。", "ni3 hao3, shi4 jie4."},         // punctuation kept as pauses
        {"Mirra这款软件", "Mirra zhe4 kuan3 ruan3 jian4"}, // Latin text passed through
        {"nǐ hǎo ma", "ni3 hao3 ma"},                   // tone marks to digits; unmarked Latin kept
        {"<b>好</b>", "<b> hao3 </b>"},                  // markup is text, not interpreted
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToNumberedPinyin(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

}  // namespace
}  // namespace mirra
