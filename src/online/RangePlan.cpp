/*
 * Cuts a download of known length into equal inclusive byte ranges, the last taking the remainder:
 * 10 bytes in 3 parts gives 0–2, 3–5 and 6–9.
 */
#include "online/RangePlan.h"

namespace mirra {

std::vector<ByteRange> PlanRanges(int64_t total, int parts) {
    std::vector<ByteRange> out;
    if (parts < 1 || total < parts) return out;
    const int64_t size = total / parts;
    for (int n = 0; n < parts; ++n)
        out.push_back({n * size, n + 1 == parts ? total - 1 : (n + 1) * size - 1});
    return out;
}

}  // namespace mirra
