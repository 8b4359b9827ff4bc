/*
 * Builds and queries a signed distance field of a triangle mesh. build() copies the mesh and drops
 * triangles whose indices fall outside the positions. It then derives face, angle-weighted vertex
 * and per-edge pseudo-normals and sizes a padded grid, coarsening the cells until the grid fits
 * the node cap. Several threads find each node's nearest triangle within the band; band nodes get
 * exact signed distances, and a flood fill from the border marks every node it reaches as outside.
 * A bucket grid stored as prefix-sum offsets serves exact(), while sample() reads only the node
 * grid. testTriangle() and signedFrom() are shared by build(), exact() and bruteForce(), so every
 * query relies on build() having run.
 */
#include "tryon/cloth/SignedDistanceField.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>
#include <unordered_map>

namespace mirra::cloth {

namespace {

// The part of a triangle that a closest point lies on; signedFrom() picks a pseudo-normal by this
// value, and the three edge values correspond to edgeNormal_ slots 0, 1, 2 for edges ab, bc and
// ca.
enum Feature { kFace = 0, kVertexA, kVertexB, kVertexC, kEdgeAB, kEdgeBC, kEdgeCA };

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5) and the
// feature it lies on.
osg::Vec3d closestOnTriangle(const osg::Vec3d& p, const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& c,
                             int& feature) {
    // d1 and d2 project ap onto the two edges leaving a; when both are non-positive, p lies behind
    // a along both edges, so a itself is closest.
    const osg::Vec3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab * ap, d2 = ac * ap;
    if (d1 <= 0 && d2 <= 0) return feature = kVertexA, a;
    const osg::Vec3d bp = p - b;
    const double d3 = ab * bp, d4 = ac * bp;
    // d3 and d4 are the same projections measured from b; p past b along ab, and no further along
    // ac than along ab, lies in b's vertex region.
    if (d3 >= 0 && d4 <= d3) return feature = kVertexB, b;
    // vc is the barycentric term of c; a non-positive vc, with p between a and b along ab, puts p
    // in edge ab's region, where d1 / (d1 - d3) runs from 0 at a to 1 at b. A zero denominator (a
    // equal to b) falls back to a.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double den = d1 - d3;
        return feature = kEdgeAB, a + ab * (den > 0 ? d1 / den : 0);
    }
    const osg::Vec3d cp = p - c;
    const double d5 = ab * cp, d6 = ac * cp;
    // Mirrors the checks for a and b: p beyond c along ac, and no further along ab than along ac,
    // lies in c's vertex region.
    if (d6 >= 0 && d5 <= d6) return feature = kVertexC, c;
    // vb is the barycentric term of b; when it is non-positive, the closest point lies on edge ca
    // at parameter d2 / (d2 - d6) from a.
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double den = d2 - d6;
        return feature = kEdgeCA, a + ac * (den > 0 ? d2 / den : 0);
    }
    // va is the barycentric term of a; when it is non-positive, the closest point lies on edge bc
    // at parameter (d4 - d3) / den from b.
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double den = (d4 - d3) + (d5 - d6);
        return feature = kEdgeBC, b + (c - b) * (den > 0 ? (d4 - d3) / den : 0);
    }
    // Otherwise p projects inside the face, and vb / sum and vc / sum are the weights of b and c.
    // A zero, negative or NaN sum (collinear or repeated corners) lands on a instead.
    const double sum = va + vb + vc;
    if (!(sum > 0)) return feature = kVertexA, a;  // degenerate
    feature = kFace;
    return a + ab * (vb / sum) + ac * (vc / sum);
}

// A zero vector stays zero, so degenerate triangles and isolated sums add nothing rather than
// spreading NaN through the normals.
osg::Vec3d unit(osg::Vec3d v) {
    const double l = v.length();
    return l > 0 ? v / l : osg::Vec3d();
}

// Upper bound on grid nodes; the layout loop in build() grows the cell size until the count is at
// or below it.
constexpr double kMaxNodes = 12e6;

// A zero or negative request means the hardware count, taken as 1 when the count is unknown; the
// result is held to 1 .. 16.
int runThreads(int requested) {
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(requested > 0 ? requested : hw, 1, 16);
}

}  // namespace

void SignedDistanceField::build(const std::vector<osg::Vec3d>& positions, const std::vector<std::array<int, 3>>& triangles,
                                const SdfOptions& options) {
    // Every kept triangle has three non-negative indices below pos_.size(), so later code indexes
    // pos_ without checks.
    pos_ = positions;
    tris_.clear();
    for (const auto& t : triangles)
        if (t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && size_t(std::max({t[0], t[1], t[2]})) < pos_.size()) tris_.push_back(t);
    // band_ always covers at least one cell, because bandCells of 0 or less counts as 1; the
    // defaults (0.005 and 3 cells) give a band of 0.015.
    h_ = options.cellSize;
    band_ = h_ * std::max(1, options.bandCells);
    // Results are cleared before the early return, so an empty mesh or a zero, negative or NaN
    // cell size leaves dist_ empty, and sample() then answers band_.
    dist_.clear();
    nearest_.clear();
    if (tris_.empty() || !(h_ > 0)) return;

    // Pseudo-normals.
    const size_t nt = tris_.size();
    faceNormal_.assign(nt, {});
    vertexNormal_.assign(pos_.size(), {});
    edgeNormal_.assign(nt, {});
    std::unordered_map<uint64_t, osg::Vec3d> edgeSum;
    edgeSum.reserve(nt * 2);
    // Undirected edge key, with the smaller index in the high 32 bits: edges (7, 3) and (3, 7)
    // both become 3 << 32 | 7, so neighbouring triangles add into one sum.
    auto edgeKey = [](int a, int b) { return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b)); };
    for (size_t t = 0; t < nt; ++t) {
        const auto& tr = tris_[t];
        // Unit normal by the right-hand rule over a, b, c; a degenerate triangle gets a zero
        // normal.
        const osg::Vec3d n = unit((pos_[size_t(tr[1])] - pos_[size_t(tr[0])]) ^ (pos_[size_t(tr[2])] - pos_[size_t(tr[0])]));
        faceNormal_[t] = n;
        for (int k = 0; k < 3; ++k) {
            const osg::Vec3d& p = pos_[size_t(tr[k])];
            const osg::Vec3d e1 = unit(pos_[size_t(tr[(k + 1) % 3])] - p), e2 = unit(pos_[size_t(tr[(k + 2) % 3])] - p);
            // The corner angle weights the face normal into the vertex normal; the clamp keeps
            // acos inside its domain when rounding pushes the dot product past ±1.
            const double angle = std::acos(std::clamp(e1 * e2, -1.0, 1.0));
            vertexNormal_[size_t(tr[k])] += n * angle;
            // Each edge collects the face normals of every kept triangle that shares it, two on a
            // manifold edge.
            edgeSum[edgeKey(tr[k], tr[(k + 1) % 3])] += n;
        }
    }
    for (auto& n : vertexNormal_) n = unit(n);
    for (size_t t = 0; t < nt; ++t) {
        const auto& tr = tris_[t];
        // Slot k holds the edge from corner k to corner k + 1: slot 0 is ab, slot 1 is bc and slot
        // 2 is ca.
        for (int k = 0; k < 3; ++k) edgeNormal_[t][size_t(k)] = unit(edgeSum[edgeKey(tr[k], tr[(k + 1) % 3])]);
    }

    // Grid around the mesh with room for the band and a border of far nodes.
    osg::Vec3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    // The box covers only vertices used by kept triangles, so unused positions do not enlarge the
    // grid.
    for (const auto& t : tris_)
        for (int k : t)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], pos_[size_t(k)][a]);
                hi[a] = std::max(hi[a], pos_[size_t(k)][a]);
            }
    // A body far larger than the cell size asks for (a mesh in other units) gets coarser cells
    // rather than a grid beyond memory.
    auto layout = [&] {
        // band_ is recomputed because h_ may have grown, and the margin is the band plus two
        // cells. The count is returned as a double so it cannot overflow. Example: a 1.8 × 0.6 ×
        // 0.4 box at 0.005 with a 0.015 band gives 371 · 131 · 91 ≈ 4.4 million nodes, so no
        // coarsening happens.
        band_ = h_ * std::max(1, options.bandCells);
        const double margin = band_ + 2 * h_;
        origin_ = lo - osg::Vec3d(margin, margin, margin);
        const osg::Vec3d n = (hi - lo + osg::Vec3d(2 * margin, 2 * margin, 2 * margin)) / h_;
        return std::ceil(n.x() + 1) * std::ceil(n.y() + 1) * std::ceil(n.z() + 1);
    };
    // Each round scales h_ by the cube root of the excess, but by at least 1 %. For example, 96
    // million nodes doubles the cell size, which brings the count close to 12 million.
    for (double count = layout(); count > kMaxNodes; count = layout()) h_ *= std::max(1.01, std::cbrt(count / kMaxNodes));
    // Uses the same expression as layout(), because ceil(x + 1) equals ceil(x) + 1, so the node
    // count matches the one that passed the cap.
    nx_ = int(std::ceil((hi.x() - lo.x() + 2 * (band_ + 2 * h_)) / h_)) + 1;
    ny_ = int(std::ceil((hi.y() - lo.y() + 2 * (band_ + 2 * h_)) / h_)) + 1;
    nz_ = int(std::ceil((hi.z() - lo.z() + 2 * (band_ + 2 * h_)) / h_)) + 1;
    const size_t nodes = size_t(nx_) * size_t(ny_) * size_t(nz_);
    // Squared distances are stored as floats; the float maximum means no triangle has reached the
    // node yet.
    std::vector<float> d2(nodes, std::numeric_limits<float>::max());
    nearest_.assign(nodes, -1);

    // Each thread owns a slab of z layers and visits every triangle's neighbourhood within it;
    // ties go to the lower triangle index, so the result does not depend on the split.
    const int threads = std::min(runThreads(options.threads), nz_);
    auto slab = [&](int z0, int z1) {
        for (size_t t = 0; t < nt; ++t) {
            const auto& tr = tris_[t];
            osg::Vec3d tlo = pos_[size_t(tr[0])], thi = tlo;
            for (int k = 1; k < 3; ++k)
                for (int a = 0; a < 3; ++a) {
                    tlo[a] = std::min(tlo[a], pos_[size_t(tr[k])][a]);
                    thi[a] = std::max(thi[a], pos_[size_t(tr[k])][a]);
                }
            // Covers the nodes within the band of the triangle's bounding box: ceil on the low
            // side and floor on the high side, clamped to the grid and to this slab's layers.
            int i0 = std::max(0, int(std::ceil((tlo.x() - band_ - origin_.x()) / h_)));
            int i1 = std::min(nx_ - 1, int(std::floor((thi.x() + band_ - origin_.x()) / h_)));
            int j0 = std::max(0, int(std::ceil((tlo.y() - band_ - origin_.y()) / h_)));
            int j1 = std::min(ny_ - 1, int(std::floor((thi.y() + band_ - origin_.y()) / h_)));
            int k0 = std::max(z0, int(std::ceil((tlo.z() - band_ - origin_.z()) / h_)));
            int k1 = std::min(z1 - 1, int(std::floor((thi.z() + band_ - origin_.z()) / h_)));
            const osg::Vec3d &a = pos_[size_t(tr[0])], &b = pos_[size_t(tr[1])], &c = pos_[size_t(tr[2])];
            const osg::Vec3d& fn = faceNormal_[t];
            for (int k = k0; k <= k1; ++k)
                for (int j = j0; j <= j1; ++j)
                    for (int i = i0; i <= i1; ++i) {
                        const osg::Vec3d p = origin_ + osg::Vec3d(i * h_, j * h_, k * h_);
                        // Nodes beyond the band from the triangle's plane are beyond it from the triangle.
                        if (std::abs(fn * (p - a)) > band_) continue;
                        int f;
                        const float dd = float((closestOnTriangle(p, a, b, c, f) - p).length2());
                        const size_t n = node(i, j, k);
                        // Strict < keeps the first triangle found, which has the lowest index
                        // because t only increases. Each thread writes only nodes in its own
                        // layers, so no locking is needed.
                        if (dd < d2[n]) {
                            d2[n] = dd;
                            nearest_[n] = int32_t(t);
                        }
                    }
        }
    };
    {
        std::vector<std::thread> pool;
        // Slab s covers layers nz_·s/threads up to nz_·(s+1)/threads, and the calling thread takes
        // slab 0; for example, nz_ = 10 with 3 threads gives [0,3), [3,6) and [6,10).
        for (int s = 1; s < threads; ++s) pool.emplace_back(slab, nz_ * s / threads, nz_ * (s + 1) / threads);
        slab(0, nz_ / threads);
        for (auto& th : pool) th.join();
    }

    // Band nodes get their sign from the pseudo-normals; the rest are far inside or outside.
    dist_.assign(nodes, 0.f);
    std::vector<uint8_t> state(nodes, 0);  // 0 far unknown, 1 band, 2 far outside
    const double band2 = band_ * band_;
    for (int k = 0; k < nz_; ++k)
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i) {
                const size_t n = node(i, j, k);
                // Only nodes within the band keep a triangle; all others get -1, so nearest_ is
                // non-negative only in the band, as exact() expects.
                if (nearest_[n] < 0 || d2[n] > band2) {
                    nearest_[n] = -1;
                    continue;
                }
                Hit hit;
                // The distance is recomputed in double through signedFrom(), so band values carry
                // the same sign rule as exact().
                testTriangle(origin_ + osg::Vec3d(i * h_, j * h_, k * h_), nearest_[n], hit);
                dist_[n] = float(signedFrom(origin_ + osg::Vec3d(i * h_, j * h_, k * h_), hit, nullptr, nullptr));
                state[n] = 1;
            }
    std::deque<size_t> queue;
    auto seed = [&](int i, int j, int k) {
        const size_t n = node(i, j, k);
        // Only unknown nodes are claimed, and each node is queued at most once; band nodes (state
        // 1) stop the fill, so space enclosed by the band stays 0.
        if (state[n] == 0) state[n] = 2, queue.push_back(n);
    };
    // Border nodes lie band_ + 2·h_ beyond the mesh's box, so none of them is a band node, and the
    // fill starts from every face of the grid.
    for (int k = 0; k < nz_; ++k)
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i)
                if (i == 0 || j == 0 || k == 0 || i == nx_ - 1 || j == ny_ - 1 || k == nz_ - 1) seed(i, j, k);
    // Breadth-first fill over the six axis neighbours; the index is decoded from n = (k·ny_ +
    // j)·nx_ + i.
    while (!queue.empty()) {
        const size_t n = queue.front();
        queue.pop_front();
        const int i = int(n % size_t(nx_)), j = int((n / size_t(nx_)) % size_t(ny_)), k = int(n / (size_t(nx_) * size_t(ny_)));
        if (i > 0) seed(i - 1, j, k);
        if (i < nx_ - 1) seed(i + 1, j, k);
        if (j > 0) seed(i, j - 1, k);
        if (j < ny_ - 1) seed(i, j + 1, k);
        if (k > 0) seed(i, j, k - 1);
        if (k < nz_ - 1) seed(i, j, k + 1);
    }
    // Nodes the fill could not reach are enclosed by the band and get -band_. An opening in the
    // mesh lets the fill reach the interior, which is then marked outside.
    for (size_t n = 0; n < nodes; ++n)
        if (state[n] != 1) dist_[n] = float(state[n] == 2 ? band_ : -band_);

    // Buckets of four cells for exact queries.
    bucketSize_ = 4 * h_;
    bucketOrigin_ = origin_;
    bx_ = nx_ / 4 + 1, by_ = ny_ / 4 + 1, bz_ = nz_ / 4 + 1;
    const size_t buckets = size_t(bx_) * size_t(by_) * size_t(bz_);
    bucketStart_.assign(buckets + 1, 0);
    // Calls f for every bucket that overlaps the triangle's bounding box, clamped to the bucket
    // grid, so one triangle may be listed in several buckets.
    auto forBuckets = [&](size_t t, auto&& f) {
        const auto& tr = tris_[t];
        int r0[3], r1[3];
        for (int a = 0; a < 3; ++a) {
            const double mn = std::min({pos_[size_t(tr[0])][a], pos_[size_t(tr[1])][a], pos_[size_t(tr[2])][a]});
            const double mx = std::max({pos_[size_t(tr[0])][a], pos_[size_t(tr[1])][a], pos_[size_t(tr[2])][a]});
            const int dim = a == 0 ? bx_ : a == 1 ? by_ : bz_;
            r0[a] = std::clamp(int(std::floor((mn - bucketOrigin_[a]) / bucketSize_)), 0, dim - 1);
            r1[a] = std::clamp(int(std::floor((mx - bucketOrigin_[a]) / bucketSize_)), 0, dim - 1);
        }
        for (int k = r0[2]; k <= r1[2]; ++k)
            for (int j = r0[1]; j <= r1[1]; ++j)
                for (int i = r0[0]; i <= r1[0]; ++i) f((size_t(k) * size_t(by_) + size_t(j)) * size_t(bx_) + size_t(i));
    };
    // The counting pass stores each count at b + 1; the prefix sum then makes bucketStart_[b] ..
    // bucketStart_[b+1] the range of bucket b. For example, counts 2, 0, 3 give starts 0, 2, 2, 5.
    for (size_t t = 0; t < nt; ++t) forBuckets(t, [&](size_t b) { ++bucketStart_[b + 1]; });
    for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    bucketTris_.assign(bucketStart_[buckets], -1);
    // The cursors start at each bucket's first slot; the second pass fills each bucket in
    // ascending triangle order.
    std::vector<uint32_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (size_t t = 0; t < nt; ++t) forBuckets(t, [&](size_t b) { bucketTris_[fill[b]++] = int32_t(t); });
}

// The hit is replaced only when the new point is strictly closer, or equally close with a lower
// triangle index, so the winner does not depend on the order of visits.
void SignedDistanceField::testTriangle(const osg::Vec3d& p, int t, Hit& hit) const {
    const auto& tr = tris_[size_t(t)];
    int f;
    const osg::Vec3d c = closestOnTriangle(p, pos_[size_t(tr[0])], pos_[size_t(tr[1])], pos_[size_t(tr[2])], f);
    const double dd = (c - p).length2();
    if (dd < hit.d2 || (dd == hit.d2 && t < hit.tri)) hit = {dd, t, f, c};
}

// Requires hit.tri to be a valid triangle. The sign is the side of the feature's pseudo-normal on
// which p lies. The normal is the unit offset, flipped when inside, or the pseudo-normal itself
// when p lies within 1e-12 of the surface.
double SignedDistanceField::signedFrom(const osg::Vec3d& p, const Hit& hit, osg::Vec3d* closest, osg::Vec3d* normal) const {
    const auto& tr = tris_[size_t(hit.tri)];
    osg::Vec3d pn;
    switch (hit.feature) {
    case kFace: pn = faceNormal_[size_t(hit.tri)]; break;
    case kVertexA: pn = vertexNormal_[size_t(tr[0])]; break;
    case kVertexB: pn = vertexNormal_[size_t(tr[1])]; break;
    case kVertexC: pn = vertexNormal_[size_t(tr[2])]; break;
    case kEdgeAB: pn = edgeNormal_[size_t(hit.tri)][0]; break;
    case kEdgeBC: pn = edgeNormal_[size_t(hit.tri)][1]; break;
    default: pn = edgeNormal_[size_t(hit.tri)][2]; break;
    }
    const osg::Vec3d away = p - hit.point;
    const double d = std::sqrt(hit.d2);
    const bool inside = away * pn < 0;
    if (closest) *closest = hit.point;
    if (normal) *normal = d > 1e-12 ? away / d * (inside ? -1.0 : 1.0) : pn;
    return inside ? -d : d;
}

// The grid is only read, so this is a constant-time query; an unbuilt field answers band_ with a
// zero gradient.
double SignedDistanceField::sample(const osg::Vec3d& p, osg::Vec3d* gradient) const {
    if (dist_.empty()) {
        if (gradient) *gradient = {};
        return band_;
    }
    const osg::Vec3d g = (p - origin_) / h_;
    const double fx = std::floor(g.x()), fy = std::floor(g.y()), fz = std::floor(g.z());
    const int i = int(fx), j = int(fy), k = int(fz);
    // The sign is checked on g before the cast to int, so negative and NaN coordinates fail here.
    // The upper bound leaves room for the +1 neighbour of the cell.
    if (!(g.x() >= 0 && g.y() >= 0 && g.z() >= 0) || i >= nx_ - 1 || j >= ny_ - 1 || k >= nz_ - 1) {
        if (gradient) *gradient = {};
        return band_;
    }
    // u, v and w are the fractional position inside the cell, each in [0, 1).
    const double u = g.x() - fx, v = g.y() - fy, w = g.z() - fz;
    const size_t n0 = node(i, j, k), sx = 1, sy = size_t(nx_), sz = size_t(nx_) * size_t(ny_);
    const double c000 = dist_[n0], c100 = dist_[n0 + sx], c010 = dist_[n0 + sy], c110 = dist_[n0 + sx + sy];
    const double c001 = dist_[n0 + sz], c101 = dist_[n0 + sx + sz], c011 = dist_[n0 + sy + sz],
                 c111 = dist_[n0 + sx + sy + sz];
    // Interpolates along x first, then y, then z.
    const double x00 = c000 + (c100 - c000) * u, x10 = c010 + (c110 - c010) * u;
    const double x01 = c001 + (c101 - c001) * u, x11 = c011 + (c111 - c011) * u;
    const double y0 = x00 + (x10 - x00) * v, y1 = x01 + (x11 - x01) * v;
    // The partial derivatives are in grid units; normalising them removes the h_ scale, and a flat
    // cell yields a zero gradient.
    if (gradient) {
        const double dx0 = (c100 - c000) * (1 - v) + (c110 - c010) * v, dx1 = (c101 - c001) * (1 - v) + (c111 - c011) * v;
        const double dy0 = (x10 - x00), dy1 = (x11 - x01);
        *gradient = unit(osg::Vec3d(dx0 * (1 - w) + dx1 * w, dy0 * (1 - w) + dy1 * w, y1 - y0));
    }
    return y0 + (y1 - y0) * w;
}

double SignedDistanceField::exact(const osg::Vec3d& p, osg::Vec3d* closest, osg::Vec3d* normal) const {
    if (tris_.empty()) return band_;
    Hit hit;
    // A first bound from the triangles nearest to the corners of p's cell.
    const osg::Vec3d g = (p - origin_) / h_;
    const int i = int(std::floor(g.x())), j = int(std::floor(g.y())), k = int(std::floor(g.z()));
    // The nearest triangles of the cell's eight corners give an early bound, so the ring search
    // can often stop after a few rings.
    if (!dist_.empty() && i >= 0 && j >= 0 && k >= 0 && i < nx_ - 1 && j < ny_ - 1 && k < nz_ - 1)
        for (int c = 0; c < 8; ++c)
            if (const int t = nearest_[node(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1))]; t >= 0) testTriangle(p, t, hit);
    // Rings of buckets around p's (p clamped into the bucket grid): once rings 0 .. R-1 are done,
    // every other bucket lies at least (R - 1) bucket sizes away.
    const int dims[3] = {bx_, by_, bz_};
    int c[3];
    for (int a = 0; a < 3; ++a) c[a] = std::clamp(int(std::floor((p[a] - bucketOrigin_[a]) / bucketSize_)), 0, dims[a] - 1);
    // The furthest ring needed to reach every bucket of the grid from p's clamped bucket.
    const int maxRing = std::max({c[0], dims[0] - 1 - c[0], c[1], dims[1] - 1 - c[1], c[2], dims[2] - 1 - c[2]});
    auto visit = [&](int bi, int bj, int bk) {
        if (bi < 0 || bj < 0 || bk < 0 || bi >= bx_ || bj >= by_ || bk >= bz_) return;
        const size_t b = (size_t(bk) * size_t(by_) + size_t(bj)) * size_t(bx_) + size_t(bi);
        for (uint32_t e = bucketStart_[b]; e < bucketStart_[b + 1]; ++e) testTriangle(p, bucketTris_[e], hit);
    };
    for (int r = 0; r <= maxRing; ++r) {
        // Stops when the best distance is at most (r - 1) bucket sizes, because no unvisited
        // bucket can hold anything closer. At r = 0 and r = 1 only a zero distance stops the
        // search.
        if (hit.tri >= 0 && std::sqrt(hit.d2) <= (r - 1) * bucketSize_) break;
        for (int dk = -r; dk <= r; ++dk)
            for (int dj = -r; dj <= r; ++dj) {
                // Walks only the shell of ring r: on the faces where |dk| or |dj| equals r, every
                // di is visited; elsewhere only the two x ends are visited, and r = 0 visits the
                // centre bucket once.
                if (std::abs(dk) == r || std::abs(dj) == r) {
                    for (int di = -r; di <= r; ++di) visit(c[0] + di, c[1] + dj, c[2] + dk);
                } else {
                    visit(c[0] - r, c[1] + dj, c[2] + dk);
                    if (r > 0) visit(c[0] + r, c[1] + dj, c[2] + dk);
                }
            }
    }
    return signedFrom(p, hit, closest, normal);
}

// Tests every kept triangle with the same tie rule as exact(), with no grid or bucket pruning.
double SignedDistanceField::bruteForce(const osg::Vec3d& p) const {
    if (tris_.empty()) return band_;
    Hit hit;
    for (size_t t = 0; t < tris_.size(); ++t) testTriangle(p, int(t), hit);
    return signedFrom(p, hit, nullptr, nullptr);
}

}  // namespace mirra::cloth
