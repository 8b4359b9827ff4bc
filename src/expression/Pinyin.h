#pragma once
// Text for the Mandarin voice: Han characters become numbered pinyin syllables, tone-marked pinyin
// becomes numbered, Chinese punctuation becomes the matching ASCII pause, anything else (Latin text,
// digits) passes through. The result is plain text for espeak's cmn-Latn-pinyin voice.

#include <QString>

namespace mirra {

QString ToNumberedPinyin(const QString& text);

}  // namespace mirra
