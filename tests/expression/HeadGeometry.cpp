/*
 * Derives the built-in head's test geometry from the raw tables. Position scales a table row into
 * head units, and RestPositions does this for every vertex. BoundaryLoops finds the mesh openings
 * as closed chains of directed edges that have no reverse twin. LoopAreaXY and InsideXY work on
 * such a loop together with a position vector indexed by vertex number. Find combines these into
 * one set of landmarks, built on its first call and shared by every later caller.
 */
#include "HeadGeometry.h"

#include "expression/HeadTables.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace headtest {

using namespace mirra::head;

// Example: row (0.1439, -0.7521, -0.0792) gives (1.8024, -13.4336, -1.2672).
P3 Position(int k) {
    const float* r = kVertexTable[k];
    return {16.0 * r[0] - 0.5, 16.0 * r[1] - 1.4, 16.0 * r[2]};
}

std::vector<P3> RestPositions() {
    std::vector<P3> p(kVertexCount);
    for (int k = 0; k < kVertexCount; ++k) p[k] = Position(k);
    return p;
}

// In a consistently wound mesh an interior edge appears once in each direction, so an edge with no
// reverse lies on an opening.
std::vector<std::vector<int>> BoundaryLoops() {
    std::set<std::pair<int, int>> directed;
    for (const auto& t : kTriangleTable)
        for (int e = 0; e < 3; ++e) directed.insert({t[e], t[(e + 1) % 3]});
    std::map<int, int> next;  // boundary edges run opposite to the missing neighbour
    for (const auto& [a, b] : directed)
        if (!directed.count({b, a})) {
            // next holds one successor per vertex, so a vertex where two openings touch cannot be
            // followed and is rejected.
            if (next.count(a)) throw std::runtime_error("boundary vertex with two outgoing edges");
            next[a] = b;
        }
    std::vector<std::vector<int>> loops;
    std::set<int> seen;
    // Each loop is walked from its lowest unvisited vertex until it returns to its start.
    // Revisiting a vertex, or hitting one with no successor before closing, throws.
    for (const auto& [start, unused] : next) {
        if (seen.count(start)) continue;
        std::vector<int> loop;
        int v = start;
        do {
            if (!seen.insert(v).second || !next.count(v)) throw std::runtime_error("open boundary");
            loop.push_back(v);
            v = next.at(v);
        } while (v != start);
        loops.push_back(loop);
    }
    return loops;
}

// Shoelace sum: the result is positive when the loop runs counterclockwise in x-y. Example:
// (0,0),(1,0),(1,1),(0,1) gives 1.
double LoopAreaXY(const std::vector<int>& loop, const std::vector<P3>& p) {
    double a = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const P3& u = p[loop[i]];
        const P3& w = p[loop[(i + 1) % loop.size()]];
        a += u.x * w.y - w.x * u.y;
    }
    return 0.5 * a;
}

bool InsideXY(double x, double y, const std::vector<int>& loop, const std::vector<P3>& p) {
    bool in = false;
    // j trails i, so the first edge checked is the closing one from the last vertex back to the
    // first.
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const P3& a = p[loop[i]];
        const P3& b = p[loop[j]];
        // The straddle test skips horizontal edges, so b.y - a.y is never zero in the division.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

const Landmarks& Find() {
    // The static is initialised once, so a throw here repeats on the next call rather than caching
    // a partial result.
    static const Landmarks lm = [] {
        Landmarks l{};
        const std::vector<P3> p = RestPositions();
        double x0 = 1e9, x1 = -1e9;
        int tip = 1;
        l.chinY = 1e9;
        // The scan starts at 1 so that vertex 0, a copy that is in no triangle, never becomes a
        // landmark. midX is the middle of the x extent, not the mean.
        for (int k = 1; k < kVertexCount; ++k) {
            x0 = std::min(x0, p[k].x);
            x1 = std::max(x1, p[k].x);
            if (p[k].z > p[tip].z) tip = k;
            l.chinY = std::min(l.chinY, p[k].y);
        }
        l.midX = 0.5 * (x0 + x1);
        l.noseTip = p[tip];
        auto loops = BoundaryLoops();
        // Loops are ranked by vertex count: the largest is taken as the neck, the next two as the
        // eyes, and any further ones are ignored.
        std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        if (loops.size() < 3) throw std::runtime_error("expected the neck and two eye openings");
        l.neckLoop = loops[0];
        for (int i = 1; i <= 2; ++i) {
            P3 c;
            for (int v : loops[i]) { c.x += p[v].x; c.y += p[v].y; c.z += p[v].z; }
            c.x /= loops[i].size(); c.y /= loops[i].size(); c.z /= loops[i].size();
            // An eye whose centroid x is at or below midX goes to slot 0.
            const int side = c.x > l.midX ? 1 : 0;
            l.eye[side] = c;
            l.eyeLoop[side] = loops[i];
        }
        return l;
    }();
    return lm;
}

}  // namespace headtest
