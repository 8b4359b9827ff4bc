#include "tryon/cloth/ClothSolver.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <map>

namespace mirra::cloth {

namespace {
constexpr double kReach = 0.005;  // m
}

ClothSolver::ClothSolver(const ClothPackage& settings, double unitsPerMetre) : s_(settings), scale_(unitsPerMetre) {}

void ClothSolver::setBody(const std::vector<Vec3>& positions, const std::vector<std::array<int, 3>>& triangles,
                          const SdfOptions& options) {
    std::vector<osg::Vec3d> p(positions.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = osg::Vec3d(positions[i].x, positions[i].y, positions[i].z) / scale_;
    sdf_.build(p, triangles, options);
}

void ClothSolver::setGarment(const std::vector<Vec3>& positions, const std::vector<std::array<int, 3>>& triangles) {
    const size_t n = positions.size();
    x_.resize(n);
    for (size_t i = 0; i < n; ++i) x_[i] = osg::Vec3d(positions[i].x, positions[i].y, positions[i].z) / scale_;
    prev_ = x_;
    v_.assign(n, {});
    pushed_.assign(n, 0.0);
    contact_.assign(n, {});
    std::vector<double> mass(n, 0.0);
    // Edges with the triangles beside them, in a fixed order.
    std::map<std::pair<int, int>, std::vector<int>> edgeTris;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const auto& tr = triangles[t];
        if (std::max({tr[0], tr[1], tr[2]}) >= int(n) || std::min({tr[0], tr[1], tr[2]}) < 0) continue;
        if (tr[0] == tr[1] || tr[1] == tr[2] || tr[0] == tr[2]) continue;
        const double area = 0.5 * ((x_[size_t(tr[1])] - x_[size_t(tr[0])]) ^ (x_[size_t(tr[2])] - x_[size_t(tr[0])])).length();
        for (int k = 0; k < 3; ++k) {
            mass[size_t(tr[k])] += area * s_.density / 3;
            const int a = tr[k], b = tr[(k + 1) % 3];
            edgeTris[{std::min(a, b), std::max(a, b)}].push_back(int(t));
        }
    }
    w_.resize(n);
    for (size_t i = 0; i < n; ++i) w_[i] = mass[i] > 0 ? 1.0 / mass[i] : 0.0;
    edges_.clear();
    bends_.clear();
    auto opposite = [&](int t, int a, int b) {
        for (int v : triangles[size_t(t)])
            if (v != a && v != b) return v;
        return -1;
    };
    for (const auto& [e, ts] : edgeTris) {
        edges_.push_back({e.first, e.second, (x_[size_t(e.first)] - x_[size_t(e.second)]).length()});
        if (ts.size() == 2) {
            const int c = opposite(ts[0], e.first, e.second), d = opposite(ts[1], e.first, e.second);
            if (c >= 0 && d >= 0 && c != d) bends_.push_back({c, d, (x_[size_t(c)] - x_[size_t(d)]).length()});
        }
    }
}

void ClothSolver::pushOut(int& moved) {
    // A vertex pushed out of one part of the body may land in another (in a crease such as the
    // armpit); such vertices are pushed again from where they landed, a few rounds at most.
    const double keep = s_.thickness / 1000.0;
    std::vector<uint8_t> touched(x_.size(), 0);
    std::vector<size_t> todo(x_.size());
    for (size_t i = 0; i < todo.size(); ++i) todo[i] = i;
    for (int round = 0; round < 8 && !todo.empty(); ++round) {
        std::vector<size_t> again;
        for (size_t i : todo) {
            // The sampled field is within a cell of the truth: a vertex it puts a cell beyond
            // the thickness needs no exact look.
            if (sdf_.sample(x_[i]) >= keep + sdf_.cellSize()) continue;
            osg::Vec3d n;
            const double d = sdf_.exact(x_[i], nullptr, &n);
            if (d >= keep) continue;
            // Later rounds aim closer to the surface, so that a crease narrower than twice the
            // thickness still holds the vertex.
            const double target = round < 4 ? keep * (4 - round) / 4 : std::min(keep, 1e-4);
            if (d >= target) continue;
            x_[i] += n * (target - d);
            touched[i] = 1;
            if (sdf_.exact(x_[i]) < 0) again.push_back(i);
        }
        todo.swap(again);
    }
    for (uint8_t t : touched) moved += t;
    prev_ = x_;
}

void ClothSolver::project(std::vector<osg::Vec3d>& x, const std::vector<double>& w, const std::vector<Pair>& pairs,
                          std::vector<double>& lambda, double alphaTilde, bool backwards) {
    const size_t count = pairs.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t at = backwards ? count - 1 - k : k;
        const Pair& c = pairs[at];
        const double wsum = w[size_t(c.a)] + w[size_t(c.b)];
        if (wsum <= 0) continue;
        osg::Vec3d d = x[size_t(c.a)] - x[size_t(c.b)];
        const double len = d.length();
        if (len < 1e-12) continue;
        d /= len;
        // XPBD: the multiplier gathers over the substep's passes.
        const double dl = (-(len - c.rest) - alphaTilde * lambda[at]) / (wsum + alphaTilde);
        lambda[at] += dl;
        x[size_t(c.a)] += d * (dl * w[size_t(c.a)]);
        x[size_t(c.b)] -= d * (dl * w[size_t(c.b)]);
    }
}

void ClothSolver::collide(double keep, bool friction) {
    for (const uint32_t i : near_) {
        osg::Vec3d nrm;
        const double d = sdf_.sample(x_[i], &nrm);
        if (d < keep && nrm.length2() > 0) {
            x_[i] += nrm * (keep - d);
            pushed_[i] += keep - d;
            contact_[i] = nrm;
        }
        if (!friction || pushed_[i] == 0) continue;
        // Coulomb friction on the sliding part of this substep's move, bounded by all the pushing
        // the body did on this vertex in the substep (the normal impulse).
        if (nrm.length2() == 0) continue;
        const osg::Vec3d move = x_[i] - prev_[i];
        const osg::Vec3d slide = move - nrm * (move * nrm);
        const double sl = slide.length(), hold = s_.friction * pushed_[i];
        if (sl > 0) x_[i] -= sl <= hold ? slide : slide * (hold / sl);
    }
}

void ClothSolver::findNear(double frame) {
    // Only vertices that can reach the body within the frame are tested against it in its
    // substeps: those within their move over the frame plus a margin for what the constraints add.
    const double keep = s_.thickness / 1000.0;
    near_.clear();
    for (size_t i = 0; i < x_.size(); ++i)
        if (w_[i] > 0 && sdf_.sample(x_[i]) < keep + v_[i].length() * frame + kReach) near_.push_back(uint32_t(i));
}

void ClothSolver::substep(double dt) {
    const size_t n = x_.size();
    const osg::Vec3d g(0, 0, -s_.gravity);
    const double keepV = std::max(0.0, 1.0 - s_.damping * dt);
    std::fill(pushed_.begin(), pushed_.end(), 0.0);
    lambdaEdges_.assign(edges_.size(), 0.0);
    lambdaBends_.assign(bends_.size(), 0.0);
    for (size_t i = 0; i < n; ++i) {
        prev_[i] = x_[i];
        if (w_[i] == 0) continue;
        v_[i] = (v_[i] + g * dt) * keepV;
        x_[i] += v_[i] * dt;
    }
    const double dt2 = dt * dt;
    const double keep = s_.thickness / 1000.0;

    for (int it = 0; it < s_.iterations; ++it) {
        // Alternate sweeps, so that no direction of the mesh is favoured.
        const bool backwards = it % 2 == 1;
        project(x_, w_, edges_, lambdaEdges_, 1.0 / (s_.stretch * dt2), backwards);
        if (s_.bend > 0) project(x_, w_, bends_, lambdaBends_, 1.0 / (s_.bend * dt2), backwards);
        collide(keep, false);
    }
    // Strain limit: a hard projection onto the allowed band of lengths.
    if (s_.strainLimit > 0)
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < edges_.size(); ++k) {
                const Pair& c = edges_[pass == 0 ? k : edges_.size() - 1 - k];
                osg::Vec3d d = x_[size_t(c.a)] - x_[size_t(c.b)];
                const double len2 = d.length2();
                const double shortest = c.rest * (1 - s_.strainLimit), longest = c.rest * (1 + s_.strainLimit);
                if (len2 >= shortest * shortest && len2 <= longest * longest) continue;
                const double wsum = w_[size_t(c.a)] + w_[size_t(c.b)];
                const double len = std::sqrt(len2);
                if (wsum <= 0 || len < 1e-12) continue;
                const double target = std::clamp(len, shortest, longest);
                d *= (len - target) / (len * wsum);
                x_[size_t(c.a)] -= d * w_[size_t(c.a)];
                x_[size_t(c.b)] += d * w_[size_t(c.b)];
            }
    collide(keep, true);
    for (size_t i = 0; i < n; ++i) v_[i] = (x_[i] - prev_[i]) / dt;
    // No bounce: what the body's pushing added to a vertex's speed away from it is not kept
    // (otherwise a vertex caught in a crease gains speed from every push).
    for (const uint32_t i : near_)
        if (pushed_[i] > 0)
            if (const double away = v_[i] * contact_[i]; away > 0) v_[i] -= contact_[i] * away;
}

SolveReport ClothSolver::solve(const std::function<void(int)>& progress, const std::atomic_bool* cancel) {
    SolveReport report;
    QElapsedTimer clock;
    clock.start();
    int lastPercent = -1;
    auto tell = [&](int p) {
        if (progress && p != lastPercent) progress(p);
        lastPercent = p;
    };
    tell(0);
    if (!sdf_.empty()) pushOut(report.pushedOut);
    double totalMass = 0;
    for (double w : w_)
        if (w > 0) totalMass += 1 / w;
    const int steps = std::max(1, s_.substeps);
    const double dt = kFrame / steps;
    const int quietFramesNeeded = int(std::ceil(0.2 / kFrame));
    int quiet = 0;
    const int maxFrames = std::max(1, int(std::ceil(s_.duration / kFrame - 1e-9)));
    std::vector<osg::Vec3d> frameStart;
    for (int f = 0; f < maxFrames; ++f) {
        findNear(kFrame);
        frameStart = x_;
        for (int s = 0; s < steps; ++s) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                report.end = SolveReport::End::Cancelled;
                return report;
            }
            substep(dt);
        }
        ++report.frames;
        report.simulatedSeconds = report.frames * kFrame;
        // Kinetic energy of each vertex's move over the frame: a vertex that only trembles within
        // the frame (held between body and neighbours) counts as still.
        double ke = 0;
        for (size_t i = 0; i < x_.size(); ++i)
            if (w_[i] > 0) ke += (x_[i] - frameStart[i]).length2() / (kFrame * kFrame) / w_[i];
        report.rmsSpeed = totalMass > 0 ? std::sqrt(ke / totalMass) : 0;
        quiet = report.rmsSpeed < s_.settle ? quiet + 1 : 0;
        const double wall = clock.nsecsElapsed() / 1e9;
        tell(std::min(99, int(100 * std::max(report.simulatedSeconds / s_.duration, wall / s_.timeLimit))));
        if (quiet >= quietFramesNeeded && report.simulatedSeconds >= 0.3) {
            report.end = SolveReport::End::Settled;
            break;
        }
        if (wall >= s_.timeLimit) {
            report.end = SolveReport::End::TimeLimit;
            break;
        }
    }
    // The field is sampled between its nodes during the steps; the result is held to the exact surface.
    if (!sdf_.empty()) pushOut(report.finalPushOut);
    tell(100);
    return report;
}

std::vector<Vec3> ClothSolver::positions() const {
    std::vector<Vec3> out(x_.size());
    for (size_t i = 0; i < x_.size(); ++i) {
        const osg::Vec3d p = x_[i] * scale_;
        out[i] = {float(p.x()), float(p.y()), float(p.z())};
    }
    return out;
}

}  // namespace mirra::cloth
