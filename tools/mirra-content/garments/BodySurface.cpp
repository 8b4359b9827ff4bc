/*
 * Turns a body mesh into a surface that garments can be cut against and fitted to. The constructor
 * sums per-vertex normals and stores a normal and a bounding sphere for each triangle. readCharts
 * then sorts each chart's texture corners into a row/column grid, fills the holes along each row,
 * accumulates arc lengths s and t, and reads the landmark heights. buildIndex buckets the
 * triangles into a uniform cell grid. torsoRowAt is called from inside readCharts, so the torso
 * grid's meanY must already be filled at that point. nearest walks the cells around a point,
 * rejects triangles by region mask and bounding sphere, and interpolates the vertex normals at the
 * closest point.
 */
#include "BodySurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace mirra::garmentgen {

using bodygen::BodyMesh;
using bodygen::Girth;

namespace {

// Maps a body region tag to the chart it is read into. Every other region, kNeckJoin among them,
// yields kNoChart, and its triangles go into no grid.
int ChartOfRegion(int region) {
    switch (region) {
        case bodygen::kTorso:
            return kTorsoChart;
        case bodygen::kLegLeft:
            return kLegLeftChart;
        case bodygen::kLegRight:
            return kLegRightChart;
        case bodygen::kArmLeft:
            return kArmLeftChart;
        case bodygen::kArmRight:
            return kArmRightChart;
        default:
            return kNoChart;
    }
}

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5), with the
// barycentric weights of the result.
osg::Vec3d ClosestOnTriangle(const osg::Vec3d& p, const osg::Vec3d& a, const osg::Vec3d& b,
                             const osg::Vec3d& c, double w[3]) {
    // Tests the feature regions in turn: vertex a, vertex b, edge ab, vertex c, edge ac, edge bc,
    // and finally the face interior. Each return writes weights that sum to 1 for the feature it
    // chose.
    const osg::Vec3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab * ap, d2 = ac * ap;
    // p projects before a along both ab and ac, so a itself is the nearest point.
    if (d1 <= 0 && d2 <= 0) {
        w[0] = 1, w[1] = 0, w[2] = 0;
        return a;
    }
    const osg::Vec3d bp = p - b;
    const double d3 = ab * bp, d4 = ac * bp;
    if (d3 >= 0 && d4 <= d3) {
        w[0] = 0, w[1] = 1, w[2] = 0;
        return b;
    }
    // vc is zero or negative when p lies outside edge ab. Together with d1 >= 0 and d3 <= 0 this
    // puts the answer on ab at fraction v. For example, d1 = 2 and d3 = -2 give v = 0.5, the
    // midpoint.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double v = d1 / (d1 - d3);
        w[0] = 1 - v, w[1] = v, w[2] = 0;
        return a + ab * v;
    }
    const osg::Vec3d cp = p - c;
    const double d5 = ab * cp, d6 = ac * cp;
    if (d6 >= 0 && d5 <= d6) {
        w[0] = 0, w[1] = 0, w[2] = 1;
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double v = d2 / (d2 - d6);
        w[0] = 1 - v, w[1] = 0, w[2] = v;
        return a + ac * v;
    }
    const double va = d3 * d6 - d5 * d4;
    // The same edge test for bc, with v measured from b towards c.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double v = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        w[0] = 0, w[1] = 1 - v, w[2] = v;
        return b + (c - b) * v;
    }
    // Inside the face, va, vb and vc are proportional to the barycentric weights, so dividing by
    // their sum normalises them.
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, u = vc * denom;
    w[0] = 1 - v - u, w[1] = v, w[2] = u;
    return a + ab * v + ac * u;
}

}  // namespace

// sAt(r, 0) is 0. When b comes before a, the path runs from a to the seam copy at cols and then
// from 0 to b. For example, with cols 64, a 60 and b 4 the result is s(60..64) plus s(0..4).
double BodyGrid::arc(int r, int a, int b) const {
    if (b >= a) return sAt(r, b) - sAt(r, a);
    return (sAt(r, cols) - sAt(r, a)) + sAt(r, b);
}

osg::Vec3d BodyGrid::axis(int r) const {
    // Uses a central difference of the ring centres, with one-sided differences at the first and
    // last rows.
    const int a = std::max(0, r - 1), b = std::min(rows - 1, r + 1);
    osg::Vec3d d = centre[static_cast<size_t>(b)] - centre[static_cast<size_t>(a)];
    d.normalize();
    return d;
}

// Each face's cross product is added to its three vertices before normalisation, so larger
// triangles weigh more in the smooth normal. nearest needs the unit face normal and a sphere
// around the centroid that reaches the farthest corner.
BodySurface::BodySurface(BodyMesh mesh) : mesh_(std::move(mesh)) {
    normals_.assign(mesh_.positions.size(), osg::Vec3d());
    faceNormals_.reserve(mesh_.triangles.size());
    for (const auto& t : mesh_.triangles) {
        const osg::Vec3d n = (mesh_.positions[t.v[1]] - mesh_.positions[t.v[0]]) ^
                             (mesh_.positions[t.v[2]] - mesh_.positions[t.v[0]]);
        for (int k = 0; k < 3; ++k) normals_[t.v[k]] += n;
        osg::Vec3d u = n;
        u.normalize();
        faceNormals_.push_back(u);
        const osg::Vec3d c =
            (mesh_.positions[t.v[0]] + mesh_.positions[t.v[1]] + mesh_.positions[t.v[2]]) / 3.0;
        double r = 0;
        for (int k = 0; k < 3; ++k) r = std::max(r, (mesh_.positions[t.v[k]] - c).length());
        faceBounds_.emplace_back(c, r);
    }
    // Normalised only after every face has added its contribution.
    for (auto& n : normals_) n.normalize();
    readCharts();
    buildIndex();
}

// Gathers each chart's triangle corners with their texture coordinates. The distinct u values
// become columns and the distinct v values become rows, then every corner is placed in the grid.
void BodySurface::readCharts() {
    const size_t nv = mesh_.positions.size();
    corners_.assign(mesh_.triangles.size(), {});
    struct UvCorner {
        size_t tri;
        int k;
        double u, v;
    };
    std::array<std::vector<UvCorner>, kGridCharts> byChart;
    for (size_t i = 0; i < mesh_.triangles.size(); ++i) {
        const auto& t = mesh_.triangles[i];
        const int chart = ChartOfRegion(t.region);
        if (chart == kNoChart) continue;
        // Limb regions also hold the toes, the fingers and the thumbs, charted apart below u 0.4.
        double uMin = 1;
        for (int k = 0; k < 3; ++k) uMin = std::min(uMin, mesh_.uvs[t.t[k]].x());
        if (chart != kTorsoChart && uMin < 0.4) continue;
        for (int k = 0; k < 3; ++k)
            byChart[chart].push_back({i, k, mesh_.uvs[t.t[k]].x(), mesh_.uvs[t.t[k]].y()});
    }
    // Texture coordinates closer than eps count as the same grid line, both in the de-duplication
    // and in the row search.
    const double eps = 1e-6;
    for (int chart = 0; chart < kGridCharts; ++chart) {
        auto& list = byChart[chart];
        if (list.empty()) throw std::runtime_error("body chart " + std::to_string(chart) + " is empty");
        std::vector<double> us, vs;
        for (const auto& c : list) {
            us.push_back(c.u);
            vs.push_back(c.v);
        }
        const auto unique = [&](std::vector<double>& x) {
            std::sort(x.begin(), x.end());
            std::vector<double> out;
            for (double a : x)
                if (out.empty() || a - out.back() > eps) out.push_back(a);
            x = out;
        };
        unique(us);
        unique(vs);
        // The torso chart runs up from the crotch; the limb charts run down from the trunk.
        if (chart != kTorsoChart) std::reverse(vs.begin(), vs.end());
        BodyGrid& g = grids_[chart];
        // The largest u is the seam copy of the smallest, so there is one column fewer than there
        // are distinct u values. For example, 65 distinct u values give cols 64, and a corner at
        // u1 lands on col 64, which is stored at column 0.
        g.cols = static_cast<int>(us.size()) - 1;
        g.rows = static_cast<int>(vs.size());
        g.vertex.assign(static_cast<size_t>(g.rows * g.cols), -1);
        rowOf_[chart].assign(nv, -1);
        colOf_[chart].assign(nv, -1);
        const double u0 = us.front(), u1 = us.back();
        for (const auto& c : list) {
            // The column comes from rounding the corner's position over an evenly spaced u range.
            // The row comes from searching the distinct v values.
            const int col = static_cast<int>(std::lround((c.u - u0) / (u1 - u0) * g.cols));
            int row = -1;
            for (int r = 0; r < g.rows; ++r)
                if (std::abs(vs[static_cast<size_t>(r)] - c.v) <= eps) {
                    row = r;
                    break;
                }
            if (row < 0 || col < 0 || col > g.cols)
                throw std::runtime_error("body chart corner off its grid");
            const int v = mesh_.triangles[c.tri].v[c.k];
            // col % cols folds the seam copy onto column 0, so the corners on either side of the
            // seam must name the same vertex.
            int& slot = g.vertex[static_cast<size_t>(row * g.cols + col % g.cols)];
            if (slot >= 0 && slot != v)
                throw std::runtime_error("body chart grid holds two vertices in one place");
            slot = v;
            rowOf_[chart][static_cast<size_t>(v)] = row;
            colOf_[chart][static_cast<size_t>(v)] = col % g.cols;
            // corners_ keeps the unfolded column, so a corner on the seam copy records cols rather
            // than 0.
            corners_[c.tri][static_cast<size_t>(c.k)] = {chart, row, col};
        }
        // Positions with the holes (arm holes, the thumb) filled along their rows.
        std::vector<osg::Vec3d> filled(static_cast<size_t>(g.rows * g.cols));
        // Each ring centre is the mean of the vertices actually present in that row; holes are not
        // counted.
        g.centre.assign(static_cast<size_t>(g.rows), osg::Vec3d());
        g.meanY.assign(static_cast<size_t>(g.rows), 0.0);
        for (int r = 0; r < g.rows; ++r) {
            std::vector<int> have;
            for (int c = 0; c < g.cols; ++c)
                if (g.at(r, c) >= 0) have.push_back(c);
            if (have.empty()) throw std::runtime_error("body chart row without vertices");
            for (int c : have) g.centre[static_cast<size_t>(r)] += position(g.at(r, c));
            g.centre[static_cast<size_t>(r)] /= static_cast<double>(have.size());
            g.meanY[static_cast<size_t>(r)] = g.centre[static_cast<size_t>(r)].y();
            for (int c = 0; c < g.cols; ++c) {
                if (g.at(r, c) >= 0) {
                    filled[static_cast<size_t>(r * g.cols + c)] = position(g.at(r, c));
                    continue;
                }
                // Nearest existing columns either way round the ring.
                int a = c, b = c, da = 0, db = 0;
                while (g.at(r, a) < 0) a = (a - 1 + g.cols) % g.cols, ++da;
                while (g.at(r, b) < 0) b = (b + 1) % g.cols, ++db;
                // Weights by column distance. With da 1 and db 3 the hole gets 0.75 of column a
                // plus 0.25 of column b. Both loops stop because the row holds at least one
                // vertex.
                const double w = static_cast<double>(da) / (da + db);
                filled[static_cast<size_t>(r * g.cols + c)] =
                    position(g.at(r, a)) * (1 - w) + position(g.at(r, b)) * w;
            }
        }
        // s has cols+1 entries per row. The last step, through c % cols, closes the ring back to
        // column 0, so sAt(r, cols) is the full circumference of the ring.
        g.s.assign(static_cast<size_t>(g.rows * (g.cols + 1)), 0.0);
        g.t.assign(static_cast<size_t>(g.rows * g.cols), 0.0);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 1; c <= g.cols; ++c)
                g.s[static_cast<size_t>(r * (g.cols + 1) + c)] =
                    g.s[static_cast<size_t>(r * (g.cols + 1) + c - 1)] +
                    (filled[static_cast<size_t>(r * g.cols + c % g.cols)] -
                     filled[static_cast<size_t>(r * g.cols + c - 1)])
                        .length();
        // t accumulates straight up each column from row 0, using the hole-filled positions.
        for (int c = 0; c < g.cols; ++c)
            for (int r = 1; r < g.rows; ++r)
                g.t[static_cast<size_t>(r * g.cols + c)] = g.t[static_cast<size_t>((r - 1) * g.cols + c)] +
                                                           (filled[static_cast<size_t>(r * g.cols + c)] -
                                                            filled[static_cast<size_t>((r - 1) * g.cols + c)])
                                                               .length();
    }
    // triangleChart reads only corner 0, so a triangle whose first corner has no chart gets all
    // three corners cleared.
    for (size_t i = 0; i < corners_.size(); ++i)
        if (corners_[i][0].chart == kNoChart) corners_[i] = {};

    // Landmarks.
    Landmarks& L = landmarks_;
    // Most landmark heights are the y of the mesh's girth plane points. Nape, crotch, sole and
    // crown come straight from the mesh.
    const auto planeY = [&](Girth g) { return mesh_.girthPlanes[static_cast<size_t>(g)].point.y(); };
    L.neck = planeY(Girth::Neck);
    L.nape = mesh_.nape.y();
    L.bust = planeY(Girth::Bust);
    L.underbust = planeY(Girth::Underbust);
    L.waist = planeY(Girth::Waist);
    L.abdomen = planeY(Girth::Abdomen);
    L.hip = planeY(Girth::Hip);
    L.crotch = mesh_.crotchHeight;
    L.thigh = planeY(Girth::Thigh);
    L.knee = planeY(Girth::Knee);
    L.calf = planeY(Girth::Calf);
    L.ankle = planeY(Girth::Ankle);
    L.sole = mesh_.soleHeight;
    L.crown = mesh_.crownHeight;
    const BodyGrid& arm = grids_[kArmLeftChart];
    // Finds the left arm row whose ring centre is nearest the given point and returns that row's
    // mean t, which is its length down the arm from the arm hole.
    const auto armT = [&](const osg::Vec3d& at) {
        int best = 0;
        double bd = 1e18;
        for (int r = 0; r < arm.rows; ++r) {
            const double d = (arm.centre[static_cast<size_t>(r)] - at).length2();
            if (d < bd) bd = d, best = r;
        }
        double t = 0;
        for (int c = 0; c < arm.cols; ++c) t += arm.tAt(best, c);
        return t / arm.cols;
    };
    L.armLength = armT(mesh_.girthPlanes[static_cast<size_t>(Girth::Wrist)].point);
    const double tb = armT(mesh_.girthPlanes[static_cast<size_t>(Girth::UpperArm)].point);
    const double tf = armT(mesh_.girthPlanes[static_cast<size_t>(Girth::Forearm)].point);
    // The elbow sits 70% of the way from the upper-arm row to the forearm row. For example, tb 20
    // and tf 40 give 34.
    L.elbow = tb + (tf - tb) * 0.7;
    const BodyGrid& torso = grids_[kTorsoChart];
    const int bustRow = torsoRowAt(L.bust);
    double bestZ = -1e9;
    // Columns 33 to 47 lie between the front centre (32) and the left side (48). The vertex with
    // the largest z, the most forward one, sets bustApexX. If none is found, the value stays 0
    // from landmarks_{}.
    for (int c = 33; c < 48; ++c) {
        const int v = torso.at(bustRow, c);
        if (v >= 0 && position(v).z() > bestZ)
            bestZ = position(v).z(), L.bustApexX = std::abs(position(v).x());
    }
}

// A linear scan over the rows. On a tie the lower row wins, because only a strictly smaller
// distance replaces best.
int BodySurface::torsoRowAt(double y) const {
    const BodyGrid& g = grids_[kTorsoChart];
    int best = 0;
    for (int r = 1; r < g.rows; ++r)
        if (std::abs(g.meanY[static_cast<size_t>(r)] - y) < std::abs(g.meanY[static_cast<size_t>(best)] - y))
            best = r;
    return best;
}

// Compares t against each row's mean t over all of its columns. On a tie the first row found is
// kept.
int BodySurface::limbRowAt(int chart, double t) const {
    const BodyGrid& g = grids_[static_cast<size_t>(chart)];
    int best = 0;
    double bd = 1e18;
    for (int r = 0; r < g.rows; ++r) {
        double tr = 0;
        for (int c = 0; c < g.cols; ++c) tr += g.tAt(r, c);
        tr /= g.cols;
        if (std::abs(tr - t) < bd) bd = std::abs(tr - t), best = r;
    }
    return best;
}

// The bounding box is padded by one cell on every side, so triangle boxes map to cells inside the
// grid. For example, a 180 cm extent plus 2 × 2 cm of padding gives ceil(184 / 2) = 92 cells.
void BodySurface::buildIndex() {
    osg::Vec3d lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (const auto& p : mesh_.positions)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    lo -= osg::Vec3d(1, 1, 1) * cell_;
    hi += osg::Vec3d(1, 1, 1) * cell_;
    lo_ = lo;
    nx_ = static_cast<int>(std::ceil((hi.x() - lo.x()) / cell_));
    ny_ = static_cast<int>(std::ceil((hi.y() - lo.y()) / cell_));
    nz_ = static_cast<int>(std::ceil((hi.z() - lo.z()) / cell_));
    cells_.assign(static_cast<size_t>(nx_) * ny_ * nz_, {});
    for (size_t i = 0; i < mesh_.triangles.size(); ++i) {
        const auto& t = mesh_.triangles[i];
        osg::Vec3d a(1e9, 1e9, 1e9), b(-1e9, -1e9, -1e9);
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d)
                a[d] = std::min(a[d], mesh_.positions[t.v[k]][d]),
                b[d] = std::max(b[d], mesh_.positions[t.v[k]][d]);
        // Truncation acts as floor here because every coordinate minus lo_ is positive. Each
        // triangle is listed in every cell its axis-aligned box touches.
        const int x0 = static_cast<int>((a.x() - lo_.x()) / cell_),
                  x1 = static_cast<int>((b.x() - lo_.x()) / cell_);
        const int y0 = static_cast<int>((a.y() - lo_.y()) / cell_),
                  y1 = static_cast<int>((b.y() - lo_.y()) / cell_);
        const int z0 = static_cast<int>((a.z() - lo_.z()) / cell_),
                  z1 = static_cast<int>((b.z() - lo_.z()) / cell_);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    cells_[static_cast<size_t>((x * ny_ + y) * nz_ + z)].push_back(static_cast<int>(i));
    }
}

// Only the cells overlapping the cube of half-size maxDistance around p are visited, clamped to
// the grid. best starts at maxDistance squared, so no point farther away is ever accepted.
BodySurface::Hit BodySurface::nearest(const osg::Vec3d& p, double maxDistance, unsigned regions) const {
    Hit hit;
    double best = maxDistance * maxDistance;
    const auto clampi = [](int v, int n) { return std::clamp(v, 0, n - 1); };
    const int x0 = clampi(static_cast<int>((p.x() - maxDistance - lo_.x()) / cell_), nx_),
              x1 = clampi(static_cast<int>((p.x() + maxDistance - lo_.x()) / cell_), nx_);
    const int y0 = clampi(static_cast<int>((p.y() - maxDistance - lo_.y()) / cell_), ny_),
              y1 = clampi(static_cast<int>((p.y() + maxDistance - lo_.y()) / cell_), ny_);
    const int z0 = clampi(static_cast<int>((p.z() - maxDistance - lo_.z()) / cell_), nz_),
              z1 = clampi(static_cast<int>((p.z() + maxDistance - lo_.z()) / cell_), nz_);
    int bestTri = -1;
    double bestW[3] = {0, 0, 0};
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            for (int z = z0; z <= z1; ++z)
                for (int i : cells_[static_cast<size_t>((x * ny_ + y) * nz_ + z)]) {
                    const auto& t = mesh_.triangles[static_cast<size_t>(i)];
                    // Skips triangles whose region bit is not set in the mask.
                    if (!(regions & (1u << t.region))) continue;
                    const osg::Vec4d& fb = faceBounds_[static_cast<size_t>(i)];
                    // A triangle whose sphere centre lies farther than the current best distance
                    // plus its radius cannot come closer. The reach shrinks as best improves.
                    const double reach = std::sqrt(best) + fb.w();
                    if ((osg::Vec3d(fb.x(), fb.y(), fb.z()) - p).length2() > reach * reach) continue;
                    double w[3];
                    const osg::Vec3d q = ClosestOnTriangle(
                        p, mesh_.positions[t.v[0]], mesh_.positions[t.v[1]], mesh_.positions[t.v[2]], w);
                    const double d = (q - p).length2();
                    if (d < best) {
                        best = d;
                        bestTri = i;
                        hit.point = q;
                        std::copy(w, w + 3, bestW);
                    }
                }
    // If nothing lay within maxDistance in the masked regions, the result has found false and
    // default fields.
    if (bestTri < 0) return hit;
    const auto& t = mesh_.triangles[static_cast<size_t>(bestTri)];
    // Blends the vertex normals with the barycentric weights of the closest point. If they cancel
    // to nearly zero length, the unit face normal is used instead.
    osg::Vec3d n = normals_[t.v[0]] * bestW[0] + normals_[t.v[1]] * bestW[1] + normals_[t.v[2]] * bestW[2];
    if (n.normalize() < 1e-9) n = faceNormals_[static_cast<size_t>(bestTri)];
    hit.found = true;
    hit.normal = n;
    const double d = std::sqrt(best);
    // The distance is positive when p lies on the side the normal points to, and negative
    // otherwise.
    hit.signedDistance = (p - hit.point) * n >= 0 ? d : -d;
    return hit;
}

// A vertex on an arm is tested only against its own arm's region. Every other vertex is tested
// against the torso, both legs and the neck join.
unsigned BodySurface::clearOf(int v) const {
    const int r = region(v);
    if (r == bodygen::kArmLeft || r == bodygen::kArmRight) return 1u << r;
    return (1u << bodygen::kTorso) | (1u << bodygen::kLegLeft) | (1u << bodygen::kLegRight) |
           (1u << bodygen::kNeckJoin);
}

// Returns -1 for an empty candidate list. On equal distances the first candidate is kept.
int BodySurface::nearestVertex(const osg::Vec3d& p, const std::vector<int>& candidates) const {
    int best = -1;
    double bd = std::numeric_limits<double>::max();
    for (int v : candidates) {
        const double d = (position(v) - p).length2();
        if (d < bd) bd = d, best = v;
    }
    return best;
}

}  // namespace mirra::garmentgen
