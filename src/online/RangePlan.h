#pragma once
// How a download of a known length is cut into ranged requests.

#include <cstdint>
#include <vector>

namespace mirra {

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;  // inclusive
    int64_t size() const { return last - first + 1; }
};

// The pieces of a download: `parts` ranges covering 0 … total − 1 exactly, the last one taking
// the remainder. Empty when the length is unknown (< 0) or smaller than `parts`: such a file is
// fetched with one plain GET.
std::vector<ByteRange> PlanRanges(int64_t total, int parts = 5);

}  // namespace mirra
