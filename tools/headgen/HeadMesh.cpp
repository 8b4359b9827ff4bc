/*
 * Builds a closed triangle head mesh from a HeadShape by casting rays outward from a vertical
 * axis. Columns are angles around that axis: face columns sit at equal x steps on the eye row, are
 * mirrored to the other side with negated indices, and ear rows get extra columns. Horizontal
 * rings at chosen heights cover the face, the slit rows of the eyes and mouth get two vertices per
 * slit column so they can open, and spherical crown rings rise to a single pole. Adjacent rings
 * are stitched into bands, the mouth gets an inner pocket, each eye gets an eyeball, and paint
 * tags lips and brows. build must run makeColumns first, because the rings read halfA_, setA_,
 * setB_ and phiFace_.
 */
#include "HeadMesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace headgen {

namespace {

constexpr int kNoCol = kNoColumn;
// Degrees to radians.
constexpr double kDeg = kPi / 180.0;

// Horizontal unit direction at angle phi around the y axis: phi 0 points along +z and pi/2 along
// +x.
V3 dirH(double phi) { return {std::sin(phi), 0, std::cos(phi)}; }

// Parallel arrays of equal length, one entry per column of a ring.
struct ColumnSet {
    std::vector<double> phis;  // ascending in (-pi, pi]
    std::vector<int> cols;     // signed face column index or kNoCol
};

// Mirrors a half set [0, pi] (ascending, starting at 0 and ending at pi) to a full ring.
ColumnSet mirrorHalf(const std::vector<double>& half, const std::vector<int>& halfCols) {
    // Needs at least two entries; 0 and pi appear once, every other angle twice. For example {0,
    // a, b, pi} becomes {-b, -a, 0, a, b, pi}, and the mirrored column indices are negated so
    // their sign tells the side.
    ColumnSet s;
    // The unsigned index stops once it reaches 0, so index 0 is left for the second loop.
    for (size_t i = half.size() - 2; i >= 1; --i) {  // negative side, excluding 0 and pi
        s.phis.push_back(-half[i]);
        s.cols.push_back(halfCols[i] == kNoCol ? kNoCol : -halfCols[i]);
    }
    for (size_t i = 0; i < half.size(); ++i) {
        s.phis.push_back(half[i]);
        s.cols.push_back(halfCols[i]);
    }
    return s;
}

// Resamples a half set to `n` columns (n >= 2), halfway between its density and an even
// spread, so the crown is finer at the front without starving the back.
std::vector<double> resampleHalf(const std::vector<double>& half, int n) {
    std::vector<double> out;
    const double last = double(half.size() - 1);
    for (int i = 0; i < n; ++i) {
        // s maps output i onto a fractional index of half. k is clamped to size - 2, so the last
        // output uses f = 1 on the final pair rather than reading past the end.
        double s = last * i / (n - 1);
        size_t k = std::min(size_t(s), half.size() - 2);
        double f = s - double(k);
        // Linear interpolation of half, then 45% of the way toward the even spacing pi*i/(n-1).
        out.push_back(mix(mix(half[k], half[k + 1], f), kPi * i / (n - 1), 0.45));
    }
    // The ends are forced exactly so that mirrorHalf gets a set that starts at 0 and ends at pi.
    out.front() = 0;
    out.back() = kPi;
    return out;
}

// Holds the mesh while it grows; build appends to m_, so each instance builds once.
class Builder {
public:
    Builder(const HeadShape& shape, BuildReport& report) : s_(shape), lm_(shape.lm), report_(report) {}

    HeadMesh build(double ring1Y, double ring2Y);

private:
    void makeColumns();
    std::vector<double> ringHeights(double ring1Y, double ring2Y) const;
    // Ray from the axis point at height y, aimed horizontally at angle phi.
    V3 castRing(double phi, double y) const {
        return s_.castOut({0, y, lm_.axisZ}, dirH(phi));
    }
    // Ray from the crown centre; elev 0 is horizontal and pi/2 points straight up along y.
    V3 castCap(double phi, double elev) const {
        V3 d{std::cos(elev) * std::sin(phi), std::sin(elev), std::cos(elev) * std::cos(phi)};
        return s_.castOut({0, lm_.capY, lm_.axisZ}, d);
    }
    void warp(int ring, int col, int side, double& phi, double& y) const;
    // Returns the index of the new vertex, which the rings store in ids and up.
    int addVertex(const V3& p, int ring, int col, int side) {
        Vertex vx;
        vx.p = p;
        vx.ring = ring;
        vx.col = col;
        vx.side = side;
        m_.v.push_back(vx);
        return int(m_.v.size()) - 1;
    }
    void tri(int a, int b, int c) { m_.t.push_back({a, b, c}); }
    void stitch(const std::vector<int>& lo, const std::vector<double>& loPhi,
                const std::vector<int>& hi, const std::vector<double>& hiPhi);
    void pocket(const std::vector<int>& loop);
    void eyeball(int side);
    void paint();

    const HeadShape& s_;
    const Landmarks& lm_;
    BuildReport& report_;
    HeadMesh m_;
    // setA_ is used by ordinary rings and setB_ by rings inside the ear band.
    ColumnSet setA_, setB_;
    std::vector<double> halfA_;
    // Holds entries 0..K_, where K_ is 11.
    double phiFace_[32] = {};
    int K_ = 0;
    // Rings whose height lies in this range take setB_.
    double earY0_ = -3.8, earY1_ = 6.6;
    int eyeA_ = 0, eyeB_ = 0;  // corner columns of the left eye
    // Lid lift and drop for the five interior eye columns, indexed from inner to outer.
    double eyeUp_[5] = {}, eyeDown_[5] = {};
};

void Builder::makeColumns() {
    // Face columns: equal steps in x on the eye row.
    const double y = lm_.slitY;
    std::vector<std::pair<double, double>> samples;  // phi, x
    // Samples the x of the cast surface point on the eye row every 0.05 degrees up to 88. The
    // search below assumes x grows with phi.
    for (double phi = 0; phi < 88 * kDeg; phi += 0.05 * kDeg) samples.push_back({phi, castRing(phi, y).x});
    K_ = 11;
    phiFace_[0] = 0;
    size_t si = 0;
    for (int k = 1; k <= K_; ++k) {
        double target = lm_.columnStep * k;
        while (si + 1 < samples.size() && samples[si + 1].second < target) ++si;
        // Thrown when the surface at 88 degrees is still short of the target x.
        if (si + 1 >= samples.size()) throw std::runtime_error("face column out of reach");
        auto [p0, x0] = samples[si];
        auto [p1, x1] = samples[si + 1];
        // Linear interpolation between the bracketing samples. For example, samples (10°, 1.9) and
        // (10.05°, 2.02) with a target of 2.0 give 10° + 0.05° × 0.1/0.12.
        phiFace_[k] = p0 + (p1 - p0) * (target - x0) / (x1 - x0);
    }
    // Beyond the face: steps growing to 12 degrees, ending exactly at pi.
    std::vector<double> half(phiFace_, phiFace_ + K_ + 1);
    std::vector<int> halfCols;
    for (int k = 0; k <= K_; ++k) halfCols.push_back(k);
    // Back steps start at the last face spacing and grow by 1.3 each time, up to 12.5 degrees.
    double step = phiFace_[K_] - phiFace_[K_ - 1];
    std::vector<double> tail;
    double phi = phiFace_[K_];
    while (true) {
        step = std::min(step * 1.3, 12.5 * kDeg);
        // Stops once the next step would pass pi minus half a step, so a final gap of at least
        // about one step remains before pi.
        if (phi + step > kPi - 0.5 * step) break;
        phi += step;
        tail.push_back(phi);
    }
    // Stretch the tail so that it ends at pi.
    double scale = (kPi - phiFace_[K_]) / (tail.empty() ? 1 : (tail.back() + step - phiFace_[K_]));
    for (double& t : tail) t = phiFace_[K_] + (t - phiFace_[K_]) * scale;
    for (double t : tail) { half.push_back(t); halfCols.push_back(kNoCol); }
    half.push_back(kPi);
    halfCols.push_back(kNoCol);
    // Kept for ring 0 and for resampling the crown.
    halfA_ = half;
    setA_ = mirrorHalf(half, halfCols);

    // Ear rows: extra columns over the ear.
    const double e0 = 78 * kDeg, e1 = 118 * kDeg, maxStep = 4.2 * kDeg;
    std::vector<double> halfB;
    std::vector<int> halfBCols;
    for (size_t i = 0; i < half.size(); ++i) {
        if (i > 0) {
            double a = half[i - 1], b = half[i];
            double lo = std::max(a, e0), hi = std::min(b, e1);
            if (hi > lo) {
                // Each gap that overlaps 78–118 degrees is split so that no piece exceeds 4.2
                // degrees; a 12° gap gives n = 3 and two inserted points at its thirds. Every set
                // A angle stays in set B, so stitch can pair those columns as quads.
                int n = int(std::ceil((b - a) / maxStep));
                for (int j = 1; j < n; ++j) {
                    halfB.push_back(a + (b - a) * j / n);
                    halfBCols.push_back(kNoCol);
                }
            }
        }
        halfB.push_back(half[i]);
        halfBCols.push_back(halfCols[i]);
    }
    setB_ = mirrorHalf(halfB, halfBCols);
}

std::vector<double> Builder::ringHeights(double ring1Y, double ring2Y) const {
    // The first three heights are given; each segment then fills from the previous height to its
    // own end.
    std::vector<double> ys{lm_.yCut, ring1Y, ring2Y};
    struct Seg { double end, spacing; };
    const Seg segs[] = {{-11.4, 0.5}, {-6.6, 0.55}, {lm_.mouthY, 0.43}, {-3.9, 0.45},
                        {1.5, 0.55},  {lm_.slitY, 0.42}, {6.0, 0.42}, {lm_.capY, 0.6}};
    for (const Seg& sg : segs) {
        double start = ys.back();
        // About one row per spacing, and at least one. The last row is written as the exact end,
        // so mouthY and slitY match exactly in build. For example, going from -5.0 to -3.9 at 0.45
        // gives n = 2 and rows at -4.45 and -3.9.
        int n = std::max(1, int(std::lround((sg.end - start) / sg.spacing)));
        for (int i = 1; i <= n; ++i) ys.push_back(i == n ? sg.end : start + (sg.end - start) * i / n);
    }
    return ys;
}

// Opens the eye slits into almonds: the upper lid arches up, the lower lid down, the rows
// above and below make room. Columns of the upper lid draw towards the eye's middle so that
// closing the lid moves each margin vertex onto its partner of the lower lid.
void Builder::warp(int ring, int col, int side, double& phi, double& y) const {
    const Ring& r = m_.rings[ring];
    // Crown rings and non-face columns are never moved.
    if (col == kNoCol || r.spherical) return;
    const int sgn = col < 0 ? -1 : 1;
    const int c = std::abs(col);
    // Outside the eye columns, only the doubled mouth slit vertices have a side other than 0, so
    // only they shift.
    if (c < eyeA_ || c > eyeB_) {
        // Mouth slit: the lips part by a hair so the line between them shows.
        if (side != 0) y += 0.025 * side;
        return;
    }
    // The corner columns give k = -1 and 5, get no lift and no pull, and so stay fixed.
    const int k = c - eyeA_ - 1;  // 0..4 on interior columns, inner to outer
    const double dy = r.y - lm_.slitY;
    // On the slit row dy is 0, so the side of the copy decides between the lids; other rows go by
    // the sign of dy.
    const bool upper = dy > 1e-9 || side > 0;
    const bool lower = dy < -1e-9 || side < 0;
    // Midpoint between the eye corners, mirrored by sgn for the negative columns.
    const double phiC = sgn * 0.5 * (phiFace_[eyeA_] + phiFace_[eyeB_]);
    if (upper) {
        const double D = 2.4;
        // The effect fades linearly with distance from the slit. For example, dy = 1.2 gives g =
        // 0.5, so the middle column rises by 0.9 × 0.5 = 0.45.
        double g = std::max(0.0, 1.0 - std::abs(dy) / D);
        double lift = (k >= 0 && k < 5) ? eyeUp_[k] : 0.0;
        y += lift * g;
        // The upper margin spans 0.643 of the lower one.
        if (k >= 0 && k < 5) phi = phiC + (phi - phiC) * (1.0 - 0.357 * g);
    } else if (lower) {
        const double D = 1.9;
        double g = std::max(0.0, 1.0 - std::abs(dy) / D);
        double drop = (k >= 0 && k < 5) ? eyeDown_[k] : 0.0;
        y -= drop * g;
    }
}

void Builder::stitch(const std::vector<int>& lo, const std::vector<double>& loPhi,
                     const std::vector<int>& hi, const std::vector<double>& hiPhi) {
    // Both rings end at phi = pi; the walk starts there and goes once around.
    const size_t n = lo.size(), m = hi.size();
    // Both rings must be ascending and end at pi; their last vertices serve as the previous pair,
    // so the walk wraps around the ring.
    int pl = lo[n - 1], pu = hi[m - 1];
    // pi and -pi are the same direction, so the lower ring's previous angle starts at -pi.
    double fl = -kPi;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        double nl = i < n ? loPhi[i] : 1e9;
        double nu = j < m ? hiPhi[j] : 1e9;
        // Equal angles make a quad; otherwise the ring whose next angle is smaller advances with a
        // single triangle.
        if (std::abs(nl - nu) < 1e-9) {
            // A quad; its diagonal rises towards the midline on either side, so the two halves
            // of the head mirror each other.
            int a = pl, b = lo[i], c = hi[j], d = pu;
            double mid = 0.5 * (fl + nl);
            // The diagonal is chosen by the side of the quad's middle angle.
            if (mid > 0) { tri(a, b, c); tri(a, c, d); }
            else { tri(a, b, d); tri(b, c, d); }
            pl = b; pu = c; fl = nl; ++i; ++j;
        } else if (nl < nu) {
            tri(pl, lo[i], pu);
            pl = lo[i]; fl = nl; ++i;
        } else {
            tri(pl, hi[j], pu);
            pu = hi[j]; ++j;
        }
    }
}

void Builder::pocket(const std::vector<int>& loop) {
    // Inner mouth: oval loops going back from the lips into a rounded cavity, closed by a fan.
    // Loop vertices keep their x; upper-lip vertices open upwards, lower-lip ones downwards.
    const size_t n = loop.size();
    // half is the widest |x| of the lip loop and front its most forward z; the cavity is placed
    // relative to both.
    double half = 0, front = -1e9;
    for (int id : loop) {
        half = std::max(half, std::abs(m_.v[id].p.x));
        front = std::max(front, m_.v[id].p.z);
    }
    const double depth[] = {0.5, 1.4};
    const double open[] = {0.35, 0.6};
    const double narrow[] = {0.9, 0.7};
    std::vector<int> prev = loop;
    for (int L = 0; L < 2; ++L) {
        std::vector<int> cur;
        for (size_t i = 0; i < n; ++i) {
            const Vertex& src = m_.v[loop[i]];
            // t runs from 0 at the midline to 1 at the widest point, so sqrt(1 - t²) opens the
            // loop into an oval. The corner vertices have side 0 and stay on mouthY.
            const double t = std::min(1.0, std::abs(src.p.x) / half);
            const double side = src.side;
            V3 q{src.p.x * narrow[L], lm_.mouthY + side * open[L] * std::sqrt(std::max(0.0, 1.0 - t * t)),
                 src.p.z - depth[L] - 0.3 * t};
            Vertex vx;
            vx.p = q;
            vx.part = Part::MouthInside;
            m_.v.push_back(vx);
            cur.push_back(int(m_.v.size()) - 1);
        }
        // Joins the previous loop to the new one with two triangles per loop edge, wrapping from
        // the last vertex to the first.
        for (size_t i = 0; i < n; ++i) {
            size_t k = (i + 1) % n;
            tri(prev[k], prev[i], cur[i]);
            tri(prev[k], cur[i], cur[k]);
        }
        prev = cur;
    }
    Vertex c;
    // Centre of the closing fan, 2.6 behind the lips' front.
    c.p = {0, lm_.mouthY, front - 2.6};
    c.part = Part::MouthInside;
    m_.v.push_back(c);
    int ci = int(m_.v.size()) - 1;
    for (size_t i = 0; i < n; ++i) tri(prev[(i + 1) % n], prev[i], ci);
}

void Builder::eyeball(int side) {
    // A sphere whose front pole is the pupil; ring 1 is the edge of the iris.
    const V3 C = s_.eyeCentre(side);
    const double R = lm_.eyeR;
    const double theta[] = {0, 21, 50, 95, 140, 180};
    // 1+5+10+10+6+1 = 33 vertices, which matches eyeVerts in build.
    const int count[] = {1, 5, 10, 10, 6, 1};
    std::vector<std::vector<int>> rings;
    std::vector<std::vector<double>> angles;
    for (int k = 0; k < 6; ++k) {
        std::vector<std::pair<double, int>> ring;
        for (int i = 0; i < count[k]; ++i) {
            double th = theta[k] * kDeg;
            double psi = kPi / 2 + 2 * kPi * i / count[k];  // slot 0 at the top
            // Rings from the third on are turned by half a slot.
            if (k >= 2) psi += kPi / count[k];
            double cx = std::sin(th) * std::cos(psi), cy = std::sin(th) * std::sin(psi);
            Vertex vx;
            // x uses eyeRX and is mirrored by side; y and z use R.
            vx.p = C + V3{side * cx * lm_.eyeRX, cy * R, std::cos(th) * R};
            vx.part = k == 0 ? Part::Pupil : (k == 1 ? Part::Iris : Part::EyeWhite);
            vx.eye = side;
            vx.eyeRing = k;
            vx.eyeSlot = i;
            m_.v.push_back(vx);
            // atan2 wraps psi into (-pi, pi], so the ring can be sorted by angle for the merge
            // walk.
            double a = std::atan2(std::sin(psi), std::cos(psi));
            ring.push_back({a, int(m_.v.size()) - 1});
        }
        std::sort(ring.begin(), ring.end());
        std::vector<int> ids;
        std::vector<double> ang;
        for (auto& [a, id] : ring) { ids.push_back(id); ang.push_back(a); }
        rings.push_back(ids);
        angles.push_back(ang);
    }
    auto emit = [&](int a, int b, int c) {
        V3 n = cross(m_.v[b].p - m_.v[a].p, m_.v[c].p - m_.v[a].p);
        V3 mid = (m_.v[a].p + m_.v[b].p + m_.v[c].p) / 3.0;
        // Flips the winding whenever the normal points toward the centre, so every triangle faces
        // outward.
        if (dot(n, mid - C) < 0) std::swap(b, c);
        tri(a, b, c);
    };
    for (int k = 0; k + 1 < 6; ++k) {
        const auto& A = rings[k];
        const auto& B = rings[k + 1];
        if (A.size() == 1) {
            for (size_t i = 0; i < B.size(); ++i) emit(A[0], B[i], B[(i + 1) % B.size()]);
        } else if (B.size() == 1) {
            for (size_t i = 0; i < A.size(); ++i) emit(B[0], A[i], A[(i + 1) % A.size()]);
        } else {
            const auto& aa = angles[k];
            const auto& ba = angles[k + 1];
            int pa = A.back(), pb = B.back();
            size_t i = 0, j = 0;
            while (i < A.size() || j < B.size()) {
                double na = i < A.size() ? aa[i] : 1e9;
                double nb = j < B.size() ? ba[j] : 1e9;
                // A tie advances ring A.
                if (na <= nb) { emit(pa, A[i], pb); pa = A[i]; ++i; }
                else { emit(pa, B[j], pb); pb = B[j]; ++j; }
            }
        }
    }
}

HeadMesh Builder::build(double ring1Y, double ring2Y) {
    makeColumns();
    // Column nearest the eye's inner corner, with eyeB_ six columns further out. For example, a
    // ratio of 3.4 gives columns 3 and 9 and interior columns 4..8.
    eyeA_ = int(std::lround((lm_.eyeX - lm_.eyeHalfWidth) / lm_.columnStep));
    eyeB_ = eyeA_ + 6;
    // Margin shapes, interior columns 0..4 of the eye, inner to outer.
    const double up[5] = {0.80, 0.875, 0.9, 0.875, 0.80};
    const double down[5] = {0.34, 0.50, 0.55, 0.50, 0.34};
    for (int i = 0; i < 5; ++i) { eyeUp_[i] = up[i]; eyeDown_[i] = down[i]; }
    m_.faceColumns = K_;

    // Rings.
    const std::vector<double> ys = ringHeights(ring1Y, ring2Y);
    // Ring 0 holds 44 vertices: set A with back columns added or removed in mirrored pairs.
    {
        std::vector<double> half = halfA_;
        std::vector<int> halfCols;
        for (size_t i = 0; i < half.size(); ++i) halfCols.push_back(i <= size_t(K_) ? int(i) : kNoCol);
        // Mirroring keeps 0 and pi once, which gives 2·size − 2. Each change below adds or removes
        // a mirrored pair.
        int total = int(2 * half.size() - 2);
        while (total > 44) {
            // drop the back column with the smallest gap sum
            size_t best = 0;
            double bestGap = 1e9;
            // Only back columns, never the first or last back column, are removed: the one whose
            // removal leaves the smallest merged gap.
            for (size_t i = K_ + 1; i + 1 < half.size(); ++i) {
                double g = half[i + 1] - half[i - 1];
                if (g < bestGap) { bestGap = g; best = i; }
            }
            half.erase(half.begin() + long(best));
            halfCols.erase(halfCols.begin() + long(best));
            total -= 2;
        }
        while (total < 44) {
            size_t best = 0;
            double bestGap = 0;
            // Splits the widest gap from the last face column onward.
            for (size_t i = K_; i + 1 < half.size(); ++i) {
                double g = half[i + 1] - half[i];
                if (g > bestGap) { bestGap = g; best = i; }
            }
            half.insert(half.begin() + long(best) + 1, 0.5 * (half[best] + half[best + 1]));
            halfCols.insert(halfCols.begin() + long(best) + 1, kNoCol);
            total += 2;
        }
        ColumnSet s0 = mirrorHalf(half, halfCols);
        Ring r;
        r.y = ys[0];
        r.phis = s0.phis;
        r.cols = s0.cols;
        m_.rings.push_back(r);
    }
    for (size_t i = 1; i < ys.size(); ++i) {
        Ring r;
        r.y = ys[i];
        const ColumnSet& cs = (r.y >= earY0_ && r.y <= earY1_) ? setB_ : setA_;
        r.phis = cs.phis;
        r.cols = cs.cols;
        m_.rings.push_back(r);
    }
    const int faceRings = int(m_.rings.size());
    for (int i = 0; i < faceRings; ++i) {
        const double y = m_.rings[i].y;
        // Slit rows are found by exact height, which ringHeights guarantees by writing segment
        // ends exactly.
        if (std::abs(y - lm_.slitY) < 1e-9) {
            // Slit column ranges are open intervals in ascending column order, so the negative
            // side runs from -eyeB_ to -eyeA_.
            m_.eyeSlit[0] = {i, -eyeB_, -eyeA_};
            m_.eyeSlit[1] = {i, eyeA_, eyeB_};
        }
        if (std::abs(y - lm_.mouthY) < 1e-9) m_.mouthSlit.ring = i;
    }
    if (m_.eyeSlit[1].ring < 0 || m_.mouthSlit.ring < 0) throw std::runtime_error("slit rows missing");
    // Mouth corners: the face columns nearest the sculpted corners.
    {
        const double cornerX = 3.42;
        int best = 1;
        double bestD = 1e9;
        for (int k = 1; k <= K_; ++k) {
            // Picks the face column whose cast point on the mouth row lies closest to cornerX.
            double x = castRing(phiFace_[k], lm_.mouthY).x;
            if (std::abs(x - cornerX) < bestD) { bestD = std::abs(x - cornerX); best = k; }
        }
        m_.mouthSlit.colFirst = -best;
        m_.mouthSlit.colLast = best;
    }

    // Vertices of the face rings.
    for (int ri = 0; ri < faceRings; ++ri) {
        Ring& r = m_.rings[ri];
        r.ids.resize(r.phis.size());
        r.up.resize(r.phis.size());
        for (size_t c = 0; c < r.phis.size(); ++c) {
            const int col = r.cols[c];
            bool slit = false;
            const Slit* sl[3] = {&m_.eyeSlit[0], &m_.eyeSlit[1], &m_.mouthSlit};
            for (const Slit* s : sl)
                if (s->ring == ri && col != kNoCol && col > s->colFirst && col < s->colLast) slit = true;
            if (!slit) {
                double phi = r.phis[c], y = r.y;
                warp(ri, col, 0, phi, y);
                int id = addVertex(castRing(phi, y), ri, col, 0);
                // Off the slits, the lower and upper copies are the same vertex.
                r.ids[c] = r.up[c] = id;
            } else {
                for (int side : {-1, 1}) {
                    double phi = r.phis[c], y = r.y;
                    warp(ri, col, side, phi, y);
                    int id = addVertex(castRing(phi, y), ri, col, side);
                    (side < 0 ? r.ids[c] : r.up[c]) = id;
                }
            }
        }
    }

    // Count what the rest needs, then give the crown rings what remains of 2925.
    const int pocketN = 2 * (m_.mouthSlit.colLast - m_.mouthSlit.colFirst);
    const int pocketVerts = 2 * pocketN + 1;
    const int eyeVerts = 2 * 33;
    const int target = 2925;
    // Whatever the face, pocket, eyes and pole leave of the budget goes to the crown, so the
    // finished mesh has exactly 2925 vertices.
    int remaining = target - int(m_.v.size()) - pocketVerts - eyeVerts - 1 /*pole*/;
    const int capRings = 16;
    std::vector<double> elev;
    // Elevations crowd toward the lower crown and stay below pi/2; the pole is added separately.
    for (int i = 1; i <= capRings; ++i) elev.push_back(0.5 * kPi * std::pow(double(i) / (capRings + 1), 1.25));
    std::vector<int> counts;
    double wsum = 0;
    for (double a : elev) wsum += std::pow(std::cos(a), 0.85);
    int sum = 0;
    for (double a : elev) {
        // Weights of cos^0.85 give higher rings fewer vertices. Each count is even and at least 6,
        // because mirrorHalf of count/2 + 1 half entries yields 2(count/2 + 1) − 2 = count.
        int c = 2 * std::max(3, int(std::lround(remaining * std::pow(std::cos(a), 0.85) / wsum / 2.0)));
        counts.push_back(c);
        sum += c;
    }
    // Counts are all even, so an odd remainder could never be reached.
    if ((remaining - sum) % 2 != 0) throw std::runtime_error("vertex budget parity");
    for (int guard = 0; sum != remaining && guard < 10000; ++guard) {
        // adjust the ring whose count is furthest from its share, in steps of 2
        int k = guard % capRings;
        if (sum < remaining) { counts[k] += 2; sum += 2; }
        else if (counts[capRings - 1 - k] > 6) { counts[capRings - 1 - k] -= 2; sum -= 2; }
    }
    if (sum != remaining) throw std::runtime_error("crown budget");
    { std::string cs; for (int c : counts) cs += " " + std::to_string(c); report_.notes.push_back("face vertices " + std::to_string(m_.v.size()) + ", crown" + cs); }
    for (int i = 0; i < capRings; ++i) {
        Ring r;
        r.spherical = true;
        r.elev = elev[i];
        std::vector<double> half = resampleHalf(halfA_, counts[i] / 2 + 1);
        std::vector<int> hc(half.size(), kNoCol);
        ColumnSet cs = mirrorHalf(half, hc);
        r.phis = cs.phis;
        r.cols = cs.cols;
        for (double phi : r.phis) {
            // The ring index is the position this ring is about to take; kNoCol keeps these
            // vertices out of warp and paint.
            int id = addVertex(castCap(phi, r.elev), int(m_.rings.size()), kNoCol, 0);
            r.ids.push_back(id);
            r.up.push_back(id);
        }
        m_.rings.push_back(r);
    }
    // Ring -1 keeps the pole out of paint.
    m_.pole = addVertex(castCap(0, 0.5 * kPi), -1, kNoCol, 0);

    // Bands.
    for (size_t i = 0; i + 1 < m_.rings.size(); ++i)
        stitch(m_.rings[i].up, m_.rings[i].phis, m_.rings[i + 1].ids, m_.rings[i + 1].phis);
    {
        const Ring& top = m_.rings.back();
        const size_t n = top.ids.size();
        // Fan from the last ring to the pole, wrapping around.
        for (size_t c = 0; c < n; ++c) tri(top.ids[c], top.ids[(c + 1) % n], m_.pole);
    }

    // Mouth pocket: the loop as the skin runs it (upper lip left to right, lower lip back).
    {
        const Slit& ms = m_.mouthSlit;
        std::vector<int> loop;
        // Corner, upper copies left to right, other corner, lower copies back: a closed loop that
        // pocket walks with wraparound.
        loop.push_back(m_.at(ms.ring, ms.colFirst));
        for (int c = ms.colFirst + 1; c < ms.colLast; ++c) loop.push_back(m_.at(ms.ring, c, +1));
        loop.push_back(m_.at(ms.ring, ms.colLast));
        for (int c = ms.colLast - 1; c > ms.colFirst; --c) loop.push_back(m_.at(ms.ring, c, -1));
        pocket(loop);
    }
    eyeball(-1);
    eyeball(+1);
    // Runs after every vertex exists; it only changes skin vertices that have a ring and a face
    // column.
    paint();

    char buf[256];
    std::snprintf(buf, sizeof buf, "rings %d face + %d crown, set A %zu, set B %zu, vertices %zu, triangles %zu",
                  faceRings, capRings, setA_.phis.size(), setB_.phis.size(), m_.v.size(), m_.t.size());
    report_.notes.push_back(buf);
    return m_;
}

void Builder::paint() {
    // Lips: skin vertices around the mouth on the lips' bulge.
    const Slit& ms = m_.mouthSlit;
    for (Vertex& vx : m_.v) {
        if (vx.part != Part::Skin || vx.ring < 0 || vx.col == kNoCol) continue;
        const V3& p = vx.p;
        const int dr = vx.ring - ms.ring;
        const int ac = std::abs(vx.col);
        // Lips are the slit row's copies plus up to two rings above and below, one column narrower
        // on the second ring.
        const bool upperLip = (dr == 0 && vx.side > 0) || (dr >= 1 && dr <= 2 && ac <= ms.colLast - 1 - (dr == 2 ? 1 : 0));
        const bool lowerLip = (dr == 0 && vx.side < 0) || (dr <= -1 && dr >= -2 && ac <= ms.colLast - 1 - (dr == -2 ? 1 : 0));
        if (upperLip || lowerLip) vx.part = Part::Lip;
        // Brows: a band along the brow curve.
        const double bx[] = {1.2, 2.6, 4.2, 5.7, 7.0};
        const double by[] = {5.2, 5.6, 5.95, 5.9, 5.45};
        double ax = std::abs(p.x);
        for (int i = 0; i + 1 < 5; ++i) {
            if (ax < bx[i] || ax > bx[i + 1]) continue;
            double f = (ax - bx[i]) / (bx[i + 1] - bx[i]);
            double yc = mix(by[i], by[i + 1], f);
            // The half height is 0.42 up to |x| = 4.5 and falls to 0.24 at 7.0; brow is set after
            // lip, so it wins where both hold.
            double halfH = 0.42 - 0.18 * std::max(0.0, (ax - 4.5) / 2.5);
            if (std::abs(p.y - yc) < halfH && p.z > 0) vx.part = Part::Brow;
        }
    }
}

}  // namespace

int HeadMesh::at(int ring, int col, int side) const {
    const Ring& r = rings[ring];
    for (size_t i = 0; i < r.cols.size(); ++i)
        if (r.cols[i] == col) return side > 0 ? r.up[i] : r.ids[i];
    // Thrown when the column is absent from that ring's set.
    throw std::runtime_error("no such column");
}

HeadMesh BuildHeadMesh(const HeadShape& shape, double ring1Y, double ring2Y, BuildReport& report) {
    // Each call uses a fresh Builder; the notes are appended to the caller's report.
    Builder b(shape, report);
    return b.build(ring1Y, ring2Y);
}

}  // namespace headgen
