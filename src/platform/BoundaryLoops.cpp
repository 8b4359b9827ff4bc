/*
 * Finds surface openings: edges lacking their reverse form a successor map keyed by start vertex,
 * and each chain is walked from its lowest unvisited vertex until it reaches a visited vertex or
 * runs out.
 */
#include "platform/BoundaryLoops.h"

#include <map>

namespace mirra {

std::vector<std::vector<int>> BoundaryLoops(const std::set<std::pair<int, int>>& edges) {
    std::map<int, int> next;
    for (const auto& [a, b] : edges)
        if (!edges.count({b, a})) next[a] = b;
    std::vector<std::vector<int>> loops;
    std::set<int> seen;
    for (const auto& [start, unused] : next) {
        if (seen.count(start)) continue;
        std::vector<int> loop;
        for (auto it = next.find(start); it != next.end() && !seen.count(it->first); it = next.find(it->second)) {
            seen.insert(it->first);
            loop.push_back(it->first);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

}  // namespace mirra
