/*
 * Collects the directed edges of every built-in triangle, deduplicated by the set, and returns the
 * loops mirra::BoundaryLoops builds from them, longest first.
 */
#include "expression/HeadTables.h"

#include "platform/BoundaryLoops.h"

#include <algorithm>
#include <set>
#include <utility>

namespace mirra::head {

std::vector<std::vector<int>> BoundaryLoops() {
    std::set<std::pair<int, int>> edges;
    for (const auto& t : kTriangleTable)
        for (int e = 0; e < 3; ++e) edges.insert({t[e], t[(e + 1) % 3]});
    std::vector<std::vector<int>> loops = mirra::BoundaryLoops(edges);
    std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return loops;
}

}  // namespace mirra::head
