#pragma once
// The line substitution tables of ".mz" containers. Fixed for good: every container that exists
// was written with these values, and `mirra-pack tables` publishes them for other producers.

#include <array>
#include <cstdint>
#include <string_view>

namespace mirra {

// 93 printable ASCII characters (space included); backtick and tilde are the two left out.
// Position of a character = its index here + 1.
inline constexpr std::string_view ScrambleAlphabet =
    R"~(".Ng/SJM:H1uGVQj5|]6*PK^xZ=W>b2c?y7_L@d+BTa\ zA<-)(iRY[onwps0%3U'!f#l4O}&Eke9Iv,rm;FqXht{8CD$)~";

inline constexpr int ScrambleAlphabetSize = 93;
inline constexpr int ScrambleKeyCount = 16;
inline constexpr int ScrambleKeyWidth = 6;

// Row k-1 is key index k; element j-1 is the shift of positions j, j+6, j+12, ...
inline constexpr std::array<std::array<int32_t, ScrambleKeyWidth>, ScrambleKeyCount> ScrambleKeys{{
    {3, 225, 82, 143, 142, 192},
    {37, -154, -108, 129, -35, -152},
    {211, -153, 169, -207, 2, 181},
    {181, 179, 240, 155, 145, -164},
    {-239, 194, -191, -15, 231, -154},
    {131, 147, -1, -4, 53, 188},
    {-70, -114, 56, 144, 27, -26},
    {69, 177, 203, -178, 166, 100},
    {76, -5, 225, -225, -120, -80},
    {-222, -40, 231, 69, 240, 213},
    {-67, -59, 83, 15, -84, 179},
    {-201, 187, -213, 143, 202, 103},
    {54, 92, -219, -5, 188, 12},
    {-49, 39, -109, -12, -99, 53},
    {141, -100, -94, 226, -72, -106},
    {-107, 60, -160, 75, -184, -131},
}};

static_assert(ScrambleAlphabet.size() == ScrambleAlphabetSize);

namespace detail {
constexpr bool AlphabetIsValid() {
    for (size_t i = 0; i < ScrambleAlphabet.size(); ++i) {
        const char c = ScrambleAlphabet[i];
        if (c < 0x20 || c > 0x7e) return false;
        for (size_t j = i + 1; j < ScrambleAlphabet.size(); ++j)
            if (ScrambleAlphabet[j] == c) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::AlphabetIsValid(), "alphabet must hold 93 distinct printable ASCII characters");

}  // namespace mirra
