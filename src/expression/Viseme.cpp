/*
 * Maps espeak phoneme names to viseme numbers, turns a synthesiser's timed phoneme events into
 * spans of visemes, and turns one viseme into the parameters of a mouth player. VisemeForPhoneme
 * strips stress marks, then looks the name up in kPhonemes, first by exact name and then by
 * longest prefix. BuildVisemeTimeline calls it once per event and merges equal neighbours.
 * SpVoiceViseme maps visemes through VisemeMouthTable and sizes the step count from the span
 * length.
 */
#include "expression/Viseme.h"

#include <algorithm>
#include <cmath>

namespace mirra {
namespace {

// One table row: a phoneme name and the viseme it shows.
struct PhonemeViseme {
    std::string_view name;
    int viseme;
};

// espeak-ng phoneme mnemonics (English and the other Latin-script tables, Mandarin pinyin).
constexpr PhonemeViseme kPhonemes[] = {
    {"_", 0},
    // vowels
    {"a", 2},   {"a#", 1},  {"aa", 2},  {"A", 2},   {"A:", 2},  {"A@", 2},  {"aI", 11}, {"aI@", 11},
    {"aU", 9},  {"a:", 2},  {"@", 1},   {"@L", 1},  {"3", 5},   {"3:", 5},  {"V", 1},   {"&", 1},
    {"E", 4},   {"e", 4},   {"e@", 4},  {"eI", 4},  {"I", 6},   {"I2", 6},  {"i", 6},   {"i:", 6},
    {"i@", 6},  {"0", 3},   {"O", 3},   {"O:", 3},  {"O@", 3},  {"OI", 10}, {"o", 8},   {"oU", 8},
    {"o@", 8},  {"u", 7},   {"u:", 7},  {"U", 4},   {"U@", 4},  {"y", 7},   {"Y", 7},   {"W", 7},
    {"ai", 11}, {"au", 9},  {"ou", 8},  {"ei", 4},
    // consonants
    {"p", 21},  {"b", 21},  {"m", 21},  {"f", 18},  {"v", 18},  {"T", 19},  {"D", 17},  {"t", 19},
    {"d", 19},  {"n", 19},  {"N", 20},  {"k", 20},  {"g", 20},  {"x", 12},  {"h", 12},  {"s", 15},
    {"z", 15},  {"S", 16},  {"Z", 16},  {"tS", 16}, {"dZ", 16}, {"r", 13},  {"R", 13},  {"l", 14},
    {"L", 14},  {"w", 7},   {"j", 6},   {"J", 6},   {"C", 16},  {"?", 0},
    // Mandarin: affricates and retroflexes
    {"ts", 15}, {"ts.", 16}, {"s.", 16}, {"z.", 13}, {"tS;", 16}, {"S;", 16}, {"ts;", 16}, {"tc", 16},
    {"c", 16}, {"X", 12}, {"Au", 9}, {"o-", 8}, {"@r", 5},
};

bool IsVowelLetter(char c) {
    return std::string_view("aeiouyAEIOUVY@3&0").find(c) != std::string_view::npos;
}

}  // namespace

int VisemeForPhoneme(std::string_view name) {
    // A name such as "'a" is looked up as "a".
    while (!name.empty() && (name.front() == '\'' || name.front() == ',' || name.front() == '%' || name.front() == '='))
        name.remove_prefix(1);  // stress marks
    if (name.empty() || name.front() == '_') return kVisemeSilence;
    int best = -1;
    size_t bestLen = 0;
    for (const PhonemeViseme& p : kPhonemes) {
        // An exact name returns at once. Otherwise the longest matching prefix is kept: "tS#"
        // matches "t" (19) and "tS" (16), so 16 wins. Because the length test is strict, the first
        // of two equally long prefixes stays.
        if (p.name == name) return p.viseme;
        if (p.name.size() > bestLen && name.starts_with(p.name)) {
            best = p.viseme;
            bestLen = p.name.size();
        }
    }
    if (best >= 0) return best;
    // No prefix in the table: "q" is not a vowel letter here, so it becomes 19.
    return IsVowelLetter(name.front()) ? 1 : 19;
}

std::vector<VisemeSpan> BuildVisemeTimeline(const std::vector<PhonemeEvent>& events, int audioMs) {
    // A negative length counts as 0, which keeps the clamp bounds below in order.
    audioMs = std::max(audioMs, 0);
    std::vector<VisemeSpan> spans;
    // Empty intervals are dropped. A span whose viseme equals the last one is not added; the last
    // span is stretched to `end` instead, so the spans stay contiguous.
    auto add = [&](int start, int end, int viseme) {
        if (end <= start) return;
        if (!spans.empty() && spans.back().viseme == viseme) {
            spans.back().durationMs = end - spans.back().startMs;
            return;
        }
        spans.push_back({start, end - start, viseme, 0});
    };
    int cursor = 0;
    int current = kVisemeSilence;
    for (const PhonemeEvent& e : events) {
        // Clamping to [cursor, audioMs] keeps times rising. For events at 100 then 50 with 300 ms
        // of audio, the second lands at 100, so the first event's viseme gets no span.
        const int at = std::clamp(e.ms, cursor, audioMs);
        add(cursor, at, current);
        cursor = at;
        current = VisemeForPhoneme(e.name);
    }
    add(cursor, audioMs, current);
    // The last span keeps next = 0.
    for (size_t i = 0; i + 1 < spans.size(); ++i) spans[i].next = spans[i + 1].viseme;
    return spans;
}

MouthPlayer SpVoiceViseme(int durationMs, int nextViseme, int currentViseme, int stepTimeMs) {
    // Visemes outside 0..21 give expression 0.
    auto mouth = [](int v) { return (v >= 0 && v < kVisemeCount) ? int(VisemeMouthTable[size_t(v)]) : 0; };
    MouthPlayer p;
    p.facIndex = mouth(currentViseme);
    // Expression 0 returns with steps and hold left at 0.
    if (p.facIndex == 0) return p;
    const int t = (stepTimeMs >= 1 && stepTimeMs <= 149) ? stepTimeMs : 40;
    // round half to even, as the step count has always been rounded
    const int steps = int(std::nearbyint(double(durationMs) / double(t + 10))) - 1;
    // For 50 ms, 1 - 1 = 0, which is raised to 1.
    p.steps = std::max(steps, 1);
    p.hold = mouth(nextViseme);
    return p;
}

}  // namespace mirra
