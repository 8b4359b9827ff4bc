#pragma once
// The compiled table of Mandarin readings (generated at build time from Unihan kMandarin).

namespace mirra::pinyin {

// Numbered pinyin of a Han character ("yi1"), or nullptr when the table has no reading.
const char* ReadingOf(char32_t c);
int ReadingCount();

}  // namespace mirra::pinyin
