#include "expression/HeadTables.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace mirra::head {

std::vector<std::vector<int>> BoundaryLoops() {
    // Edges that only one triangle runs, in the direction it runs them.
    std::set<std::pair<int, int>> directed;
    for (const auto& t : kTriangleTable)
        for (int e = 0; e < 3; ++e) directed.insert({t[e], t[(e + 1) % 3]});
    std::map<int, int> next;
    for (const auto& [a, b] : directed)
        if (!directed.count({b, a})) next[a] = b;
    std::vector<std::vector<int>> loops;
    std::set<int> seen;
    for (const auto& [start, unused] : next) {
        if (seen.count(start)) continue;
        std::vector<int> loop;
        for (int v = start; !seen.count(v) && next.count(v); v = next[v]) {
            seen.insert(v);
            loop.push_back(v);
        }
        loops.push_back(loop);
    }
    std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return loops;
}

}  // namespace mirra::head
