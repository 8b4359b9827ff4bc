#pragma once
// The openings of a surface: loops of the edges that only one of its faces runs.

#include <set>
#include <utility>
#include <vector>

namespace mirra {

// `edges` holds every face edge as (from, to) in the direction its face runs it. The result holds
// the loops of the edges whose reverse is not there, as vertex numbers in that direction; each
// loop starts at its lowest number, and loops come in the order of those numbers. A chain that
// does not close ends where its edges end.
std::vector<std::vector<int>> BoundaryLoops(const std::set<std::pair<int, int>>& edges);

}  // namespace mirra
