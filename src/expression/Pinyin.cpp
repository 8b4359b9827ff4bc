/*
 * Turns text into input for the Mandarin voice in one pass over its code points. Each Han
 * character that has a table reading becomes its numbered syllable followed by a space. Chinese
 * punctuation drops any trailing spaces and becomes an ASCII pause plus a space. A Latin run
 * passes through unchanged unless it carries a tone mark, in which case it is rewritten as
 * numbered pinyin. An ideographic space becomes one ASCII space, anything else is copied as UTF-8,
 * and trailing spaces are trimmed at the end.
 */
#include "expression/Pinyin.h"

#include "expression/PinyinTable.h"
#include "expression/PinyinTones.h"

namespace mirra {
namespace {

char PauseFor(char32_t c) {
    switch (c) {
    case U'，': case U'、': case U'；': case U'：': case U'·': case U'—': case U'…': return ',';
    case U'。': case U'．': return '.';
    case U'！': return '!';
    case U'？': return '?';
    default: return 0;
    }
}

bool IsLatinLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'ü' || c == U'Ü' ||
           pinyin::HasToneMark(c);
}

}  // namespace

QString ToNumberedPinyin(const QString& text) {
    const std::u32string in = text.toStdU32String();
    std::string out;
    auto space = [&] {
        // Adds a separator only after real text, so the output never starts with a space and never
        // doubles one.
        if (!out.empty() && out.back() != ' ' && out.back() != '\n') out.push_back(' ');
    };
    for (size_t i = 0; i < in.size();) {
        const char32_t c = in[i];
        if (const char* reading = pinyin::ReadingOf(c)) {
            space();
            out += reading;
            out.push_back(' ');
            ++i;
        } else if (const char p = PauseFor(c)) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            // Trailing spaces were just removed, so the pause sits against the word before it: a
            // character read as yi1 followed by ！ gives "yi1! ", and the final trim leaves "yi1!".
            out.push_back(p);
            out.push_back(' ');
            ++i;
        } else if (IsLatinLetter(c)) {
            // A Latin word; when it carries tone marks it is pinyin and gets its tone digit.
            size_t j = i;
            bool marked = false;
            // A digit 1..5 joins the word only after a tone mark was seen. NumberedSyllable then
            // keeps that existing digit instead of adding a second one.
            while (j < in.size() && (IsLatinLetter(in[j]) || (in[j] >= U'1' && in[j] <= U'5' && marked))) {
                if (pinyin::HasToneMark(in[j])) marked = true;
                ++j;
            }
            const std::u32string word = in.substr(i, j - i);
            if (marked)
                out += pinyin::NumberedSyllable(word);
            else
                out += QString::fromStdU32String(word).toStdString();
            // The scan resumes at the first character that is not part of the word, so that
            // character goes through the other branches.
            i = j;
        } else if (c == U'\u3000') {
            space();
            ++i;
        } else {
            out += QString::fromStdU32String(std::u32string(1, c)).toStdString();
            ++i;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return QString::fromStdString(out);
}

}  // namespace mirra
