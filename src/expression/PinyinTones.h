#pragma once
// Pinyin syllables written with tone marks turned into numbered pinyin ("qiū" -> "qiu1",
// "lǜ" -> "lv4"; no mark -> tone 5). Header-only: the pinyin table generator uses it too.

#include <string>

namespace mirra::pinyin {

// The base letter and tone (1..4) of a tone-marked letter, or tone 0 when `c` carries no mark.
// 'ü' and its marked forms give 'v'.
inline char32_t StripToneMark(char32_t c, int& tone) {
    struct Mark { char32_t marked; char32_t base; int tone; };
    static constexpr Mark kMarks[] = {
        {U'ā', U'a', 1}, {U'á', U'a', 2}, {U'ǎ', U'a', 3}, {U'à', U'a', 4},
        {U'ē', U'e', 1}, {U'é', U'e', 2}, {U'ě', U'e', 3}, {U'è', U'e', 4},
        {U'ī', U'i', 1}, {U'í', U'i', 2}, {U'ǐ', U'i', 3}, {U'ì', U'i', 4},
        {U'ō', U'o', 1}, {U'ó', U'o', 2}, {U'ǒ', U'o', 3}, {U'ò', U'o', 4},
        {U'ū', U'u', 1}, {U'ú', U'u', 2}, {U'ǔ', U'u', 3}, {U'ù', U'u', 4},
        {U'ǖ', U'v', 1}, {U'ǘ', U'v', 2}, {U'ǚ', U'v', 3}, {U'ǜ', U'v', 4}, {U'ü', U'v', 0},
        {U'Ā', U'a', 1}, {U'Á', U'a', 2}, {U'Ǎ', U'a', 3}, {U'À', U'a', 4},
        {U'Ē', U'e', 1}, {U'É', U'e', 2}, {U'Ě', U'e', 3}, {U'È', U'e', 4},
        {U'Ō', U'o', 1}, {U'Ó', U'o', 2}, {U'Ǒ', U'o', 3}, {U'Ò', U'o', 4},
        {U'ń', U'n', 2}, {U'ň', U'n', 3}, {U'ǹ', U'n', 4}, {U'ḿ', U'm', 2},
        {U'ê', U'e', 0}, {U'ế', U'e', 2}, {U'ề', U'e', 4},
    };
    tone = 0;
    for (const Mark& m : kMarks)
        if (m.marked == c) {
            tone = m.tone;
            return m.base;
        }
    return c;
}

inline bool HasToneMark(char32_t c) {
    int tone = 0;
    return StripToneMark(c, tone) != c;
}

// One syllable with marks -> ASCII letters and a tone digit. Letters are lower-cased; a trailing
// tone digit already present is kept.
inline std::string NumberedSyllable(const std::u32string& syllable) {
    std::string out;
    int tone = 0;
    for (char32_t c : syllable) {
        int t = 0;
        char32_t b = StripToneMark(c, t);
        if (t) tone = t;
        if (b >= U'A' && b <= U'Z') b = b - U'A' + U'a';
        if (b < 0x80) out.push_back(char(b));
    }
    if (out.empty()) return out;
    if (out.back() >= '1' && out.back() <= '5') return out;
    out.push_back(char('0' + (tone ? tone : 5)));
    return out;
}

}  // namespace mirra::pinyin
