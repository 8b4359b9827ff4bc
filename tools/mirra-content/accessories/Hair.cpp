/*
 * Builds hair meshes and their strand texture for the standard head. HairStyles keeps one static
 * table of styles, built on first call; BuildHair takes one of them, lays strand roots along a
 * loop round the parting or whorl (RootsAlong), and walks each strand over the skull until it
 * reaches its length or the hairline. The strands are then resampled to a grid, and one shell is
 * emitted per layer, pushed out along the grid normals. A torus knot is added for bun styles.
 * PaintHairTexture paints the two-band picture whose rows the shells' v coordinates select, and
 * Hash gives the repeatable jitter both use.
 */
#include "Hair.h"

#include "Shaping.h"
#include "Skull.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirra::accessorygen {

namespace {

// Piecewise-linear in |azimuth| through (azimuth, value) knots.
double Knots(double azimuth, std::initializer_list<std::pair<double, double>> knots) {
    // The absolute azimuth makes every knot table mirror-symmetric left to right. Knots must be
    // non-empty and ascending in azimuth; below the first knot its value holds, and past the last
    // knot the last value holds.
    const double a = std::abs(azimuth);
    auto prev = *knots.begin();
    if (a <= prev.first) return prev.second;
    for (const auto& k : knots) {
        // Linear between the bracketing knots. For example, MaleHairline at azimuth 36 lies
        // between (28, 175.8) and (44, 175.0): 175.8 - 0.8 * 8 / 16 = 175.4.
        if (a <= k.first)
            return prev.second + (k.second - prev.second) * (a - prev.first) / (k.first - prev.first);
        prev = k;
    }
    return prev.second;
}

// The men's hairline height by azimuth, shared by the short styles.
double MaleHairline(double az) {
    return Knots(az, {{28, 175.8}, {44, 175.0}, {56, 173.0}, {66, 170.5}, {74, 165.8}, {88, 165.6}, {96, 169.2},
                      {106, 169.4}, {118, 166.0}, {138, 162.4}, {160, 160.9}, {180, 160.6}});
}

// Deterministic per-strand numbers in [0, 1).
double Hash(int a, int b) {
    // Both inputs are mixed into 64 bits, so the same (a, b) pair always gives the same number.
    // Negative ints wrap on the cast and still hash repeatably.
    uint64_t x =
        static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(b) + 0x632BE59BD9B4E019ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The top 53 bits over 2^53 give a double in [0, 1) with no rounding up to 1.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 53);
}

// One strand root; u is c / steps, so on a closed loop it runs from 0 up to just below 1.
struct Root {
    Vec3d dir;      // skull direction of the root
    Vec3d heading;  // first step, along the scalp
    double u;       // texture column
};

// Roots along a closed or open loop of skull directions, evenly spaced on the scalp.
std::vector<Root> RootsAlong(const SkullEnvelope& skull, const std::vector<Vec3d>& loop,
                             const std::vector<Vec3d>& away, bool closed, int count) {
    // `loop` and `away` must be the same length. The loop directions are projected onto the scalp,
    // and cumulative arc length is built in acc.
    std::vector<Vec3d> pts;
    for (const Vec3d& d : loop) pts.push_back(skull.surface(d, 0));
    const size_t n = pts.size();
    std::vector<double> acc(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        // An open loop does not join its last point back to its first, so the closing segment gets
        // zero length.
        if (i == n && !closed) {
            acc[i] = acc[i - 1];
            break;
        }
        // Where the heading turns (round the ends of a parting) the strands fan out over the
        // skull: count the turn as the distance it spreads them.
        const double turn = std::acos(std::clamp(away[i % n] * away[i - 1], -1.0, 1.0));
        // Each radian of heading turn adds 6 cm of spacing. A half turn round a parting end adds
        // about 18.8 cm, which gives the fanned strands there more roots.
        acc[i] = acc[i - 1] + (pts[i % n] - pts[i - 1]).length() + 6.0 * turn;
    }
    const double total = closed ? acc[n] : acc[n - 1];
    std::vector<Root> roots;
    // A closed loop divides by count so the last root does not repeat the first; an open loop
    // divides by count - 1 so its last root lands on the end point.
    const int steps = closed ? count : count - 1;
    for (int c = 0; c < count; ++c) {
        const double s = total * c / steps;
        // upper_bound finds the first cumulative length above s. Clamping and stepping back by one
        // leaves i at the start of the segment holding s, so i + 1 is always a valid index into
        // acc.
        size_t i = static_cast<size_t>(
            std::upper_bound(acc.begin(), acc.begin() + static_cast<long>(closed ? n + 1 : n), s) -
            acc.begin());
        i = std::clamp<size_t>(i, 1, closed ? n : n - 1) - 1;
        // The 1e-9 floor keeps a zero-length segment from dividing by zero; f is then clamped to
        // 0.
        const double f = std::clamp((s - acc[i]) / std::max(1e-9, acc[i + 1] - acc[i]), 0.0, 1.0);
        const size_t j = (i + 1) % n;
        // Directions and headings are blended linearly and renormalised rather than interpolated
        // on the sphere, which is close enough over one short segment.
        Vec3d d = loop[i] * (1 - f) + loop[j] * f;
        d.normalize();
        Vec3d h = away[i] * (1 - f) + away[j] * f;
        const Vec3d nrm = skull.normal(d);
        // Removing the component along the skull normal makes the first step run along the scalp.
        h -= nrm * (h * nrm);
        h.normalize();
        roots.push_back({d, h, static_cast<double>(c) / steps});
    }
    return roots;
}

}  // namespace

// Each entry gives the HairStyle fields in declaration order: name, sex, colour, parting, part
// azimuth and elevation, whorl azimuth and elevation, length, gravity, onScalp, layers, thickness,
// hairline, then optionally tipCurl, wave, backSweep, lengthJitter and bun. Fields left off keep
// their defaults of zero or false.
const std::vector<HairStyle>& HairStyles() {
    // Heights of the standard head (see Figure): brows 170.1, eyes 168.6, ear top about 169.5,
    // lobes 165, mouth 162.2, chin 157.4, crown 180.4.
    static const std::vector<HairStyle> styles = [] {
        std::vector<HairStyle> s;
        // Female: a chin-length bob with a side parting and a swept fringe.
        s.push_back({"bob", 2, QColor(86, 52, 34), true, 26, 44, 180, 70, 30, 0.45, false, 6,
                     [](double az, double el) {
                         // The shell is thickest on top and towards the back, and thinnest low at
                         // the front.
                         return 1.1 + 0.5 * Smooth(10, 60, el) + 0.3 * Smooth(60, 150, std::abs(az));
                     },
                     [](double az) {
                         return Knots(az, {{22, 171.2}, {38, 170.6}, {52, 158.5}, {90, 156.6}, {180, 158.8}});
                     },
                     0.5, 0, 0, 0.05});
        // Female: long waves with a middle parting, laid behind the shoulders.
        s.push_back({"longwave", 2, QColor(122, 84, 50), true, 0, 44, 180, 68, 58, 0.40, false, 6,
                     [](double az, double el) {
                         // Combed flat at the front hairline, full at the sides and back.
                         return (1.3 + 0.5 * Smooth(0, 60, el) + 0.2 * Smooth(60, 150, std::abs(az))) *
                                (0.35 + 0.65 * Smooth(15, 60, std::abs(az)));
                     },
                     [](double az) {
                         // Past azimuth 56 the hairline drops to 120, well below the head, so
                         // strands at the sides and back end at their length instead. At azimuth
                         // 50 it is 172.5 - 52.5 * 6 / 12 = 146.25.
                         return Knots(az, {{0, 176.2}, {18, 175.6}, {32, 174.4}, {44, 172.5}, {56, 120.0}});
                     },
                     0, 0.9, 0.55, 0.07});
        // Female: drawn back into a low knot.
        s.push_back({"chignon", 2, QColor(40, 28, 24), false, 0, 0, 180, 18, 36, 0.03, true, 3,
                     [](double, double) { return 0.45; },
                     [](double az) {
                         // A low whorl at the back (elevation 18) with no parting, so the strands
                         // radiate from a point near the nape and end at this hairline under the
                         // bun.
                         return Knots(az, {{30, 175.4},
                                           {44, 174.6},
                                           {56, 172.6},
                                           {66, 170.0},
                                           {74, 166.4},
                                           {88, 166.2},
                                           {96, 169.2},
                                           {106, 169.4},
                                           {118, 165.8},
                                           {135, 161.0},
                                           {160, 159.4},
                                           {180, 159.0}});
                     },
                     0, 0, 0, 0, true});
        // Male: a short crop.
        s.push_back({"crop", 1, QColor(34, 26, 22), false, 0, 0, 180, 64, 32, 0.02, true, 3,
                     [](double, double el) { return 0.35 + 0.25 * Smooth(20, 60, el); },
                     MaleHairline});
        // Male: a side parting, fuller on top, short at the sides.
        s.push_back({"sidepart", 1, QColor(70, 48, 32), true, 38, 46, 180, 66, 32, 0.02, true, 5,
                     [](double, double el) { return 0.5 + 1.3 * Smooth(10, 45, el); },
                     MaleHairline});
        // Male: a quiff, lifted at the front.
        s.push_back({"quiff", 1, QColor(98, 66, 40), false, 0, 0, 180, 60, 32, 0.0, true, 6,
                     [](double az, double el) {
                         // `front` fades as the azimuth moves away from 0, so the extra 2.6 of
                         // lift rises only over the forehead.
                         const double front = 1 - Smooth(20, 75, std::abs(az));
                         return 0.45 + 0.9 * Smooth(15, 45, el) + 2.6 * front * Smooth(20, 40, el);
                     },
                     MaleHairline});
        return s;
    }();
    return styles;
}

ItemMesh BuildHair(const HairStyle& style) {
    const Figure& figure = StandardFigure(style.sex);
    const Anchors& A = figure.anchors();
    const SkullEnvelope& skull = StandardSkull();
    const Vec3d C = skull.centre();
    std::unique_ptr<SurfaceIndex> torso;
    // Only styles longer than 35 cm (here only longwave) hang past the neck. For those, torso,
    // neck and arm triangles whose first vertex is above napeY - 45 are indexed so strands can be
    // pushed out of the body.
    if (style.length > 35) {
        std::vector<int> tris;
        for (int i :
             figure.triangles({bodygen::kTorso, bodygen::kNeckJoin, bodygen::kArmLeft, bodygen::kArmRight})) {
            const auto& t = figure.mesh().triangles[static_cast<size_t>(i)];
            if (figure.mesh().positions[t.v[0]].y() > A.napeY - 45) tris.push_back(i);
        }
        torso = std::make_unique<SurfaceIndex>(figure, tris);
    }

    // Root loop: a thin loop round the parting, or a small circle about the whorl.
    const Vec3d whorl = Direction(style.whorlAzimuth, style.whorlElevation);
    std::vector<Vec3d> loop, away;
    // The loop runs this angle either side of the parting line, so the roots leave a narrow bare
    // line.
    const double gap = Rad(0.7);  // half the parting's width, as an angle
    if (style.parting) {
        const Vec3d front = Direction(style.partAzimuth, style.partElevation);
        const int n = 24;
        std::vector<Vec3d> line;
        // omega is the angle from the parting's front end to the whorl. The 25 points of `line`
        // are spherical interpolation between them, so they stay at unit length.
        const double omega = std::acos(std::clamp(front * whorl, -1.0, 1.0));
        for (int i = 0; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            line.push_back((front * std::sin((1 - t) * omega) + whorl * std::sin(t * omega)) /
                           std::sin(omega));
        }
        const auto sideAt = [&](int i) {
            // A central difference, one-sided at the two ends, gives the parting's tangent.
            // Crossed with the point it gives the sideways direction across the parting.
            const Vec3d t =
                line[static_cast<size_t>(std::min(n, i + 1))] - line[static_cast<size_t>(std::max(0, i - 1))];
            Vec3d side = t ^ line[static_cast<size_t>(i)];
            side.normalize();
            return side;
        };
        const auto arc = [&](const Vec3d& centre, const Vec3d& from, const Vec3d& via) {
            // Seven points at k·π/8 for k = 1 to 7 make a half circle of radius gap from `from`
            // round through `via`. The endpoints are left out because the side runs already hold
            // them.
            for (int k = 1; k < 8; ++k) {
                const double a = kPi * k / 8;
                const Vec3d dir = from * std::cos(a) + via * std::sin(a);
                loop.push_back(centre + dir * gap);
                away.push_back(dir);
            }
        };
        // Left side from the front to the whorl, round the whorl, right side forward, round the
        // front end.
        for (int i = 0; i <= n; ++i) {
            loop.push_back(line[static_cast<size_t>(i)] + sideAt(i) * gap);
            away.push_back(sideAt(i));
        }
        Vec3d back = line[static_cast<size_t>(n)] - line[static_cast<size_t>(n - 1)];
        back.normalize();
        arc(whorl, sideAt(n), back);
        for (int i = n; i >= 0; --i) {
            loop.push_back(line[static_cast<size_t>(i)] - sideAt(i) * gap);
            away.push_back(-sideAt(i));
        }
        Vec3d forward = line[0] - line[1];
        forward.normalize();
        arc(front, -sideAt(0), forward);
    } else {
        // The ring axis must be perpendicular to the whorl; the x axis is used when the whorl is
        // almost parallel to z.
        Vec3d a = whorl ^ Vec3d(0, 0, 1);
        if (a.length2() < 1e-6) a = Vec3d(1, 0, 0);
        a.normalize();
        const Vec3d b = whorl ^ a;
        // 48 roots round a small ring about the whorl, each heading straight out from it.
        for (int k = 0; k < 48; ++k) {
            const double t = 2 * kPi * k / 48;
            const Vec3d dir = a * std::cos(t) + b * std::sin(t);
            loop.push_back(whorl + dir * Rad(2.0));
            away.push_back(dir);
        }
    }
    // 128 strands for hanging styles, 112 for the others. The loop is closed either way, so the
    // last root sits just before the first.
    const int strandCount = style.length > 35 ? 128 : 112;
    const std::vector<Root> roots = RootsAlong(skull, loop, away, true, strandCount);

    // About one grid row per 0.9 cm of length, kept within 14 to 48 rows. The bob's 30 cm gives 33
    // rows; longwave's 58 cm gives 64, clamped to 48.
    const int rows = std::clamp(static_cast<int>(style.length / 0.9), 14, 48);
    const double ds = 0.2;
    const auto azimuthAt = [&](const Vec3d& p) { return AzimuthOf(p - C); };
    const bool hug = style.onScalp;
    const double scalpGap = 0.15;

    // The inner shell: one strand per root, walked over the scalp.
    std::vector<std::vector<Vec3d>> strands(static_cast<size_t>(strandCount));
    std::vector<bool> stopped(static_cast<size_t>(strandCount), false);
    for (int c = 0; c < strandCount; ++c) {
        const Root& root = roots[static_cast<size_t>(c)];
        // Hash * 2 - 1 lies in [-1, 1). With longwave's jitter of 0.07, its 58 cm strands range
        // from 53.94 up to just under 62.06 cm.
        const double length = style.length * (1 + style.lengthJitter * (Hash(c, 1) * 2 - 1));
        Vec3d p = skull.surface(root.dir, scalpGap);
        Vec3d dir = root.heading;
        std::vector<Vec3d> pts{p};
        double along = 0;
        while (along < length) {
            // Gravity is added per 0.2 cm step before renormalising, so the strand bends gradually
            // downwards.
            if (style.gravity > 0) dir += Vec3d(0, -1, 0) * (style.gravity * ds);
            const double aboveEnd = p.y() - style.hairline(azimuthAt(p));
            // Within 4 cm above the hairline the tip bends horizontally towards the head's
            // vertical axis, which tucks the ends under.
            if (style.tipCurl > 0 && aboveEnd < 4) {
                Vec3d in(C.x() - p.x(), 0, C.z() - p.z());
                in.normalize();
                dir += in * (style.tipCurl * ds * Smooth(4, 0, aboveEnd));
            }
            if (style.backSweep > 0 && p.y() < A.chinY + 4) {
                // Below chin height plus 4 the strand is turned towards -z, and 0.045·x pulls it
                // towards x = 0, laying long hair behind the shoulders.
                const Vec3d sweep(-0.45 * p.x() / 10.0, 0, -1);
                dir += sweep * (style.backSweep * ds * Smooth(A.chinY + 4, A.chinY - 6, p.y()));
            }
            dir.normalize();
            // Hanging hair never climbs once it has left the parting.
            if (!hug && along > 3 && dir.y() > -0.05) {
                dir.y() = -0.05;
                dir.normalize();
            }
            Vec3d q = p + dir * ds;
            const Vec3d dq = q - C;
            const double r = skull.radius(dq);
            // Where the envelope gives a radius over 3, a hugging strand is snapped to exactly
            // radius + gap so it follows the scalp. A hanging strand is only pushed out when it
            // has sunk inside. A hugging strand ends where the radius is 3 or less.
            if (r > 3) {
                const double rmin = r + scalpGap;
                if (hug || dq.length() < rmin) q = C + dq / dq.length() * rmin;
            } else if (hug) {
                break;
            }
            if (torso && q.y() < A.napeY + 4) q = torso->pushOut(q, 0.9);
            // A strand that reaches the hairline is marked stopped. Its texture then has a short
            // tip and its outer shells thin towards the end.
            if (q.y() < style.hairline(azimuthAt(q))) {
                stopped[static_cast<size_t>(c)] = true;
                break;
            }
            // The length and the heading follow the actual move after the snapping and pushing, so
            // the next step carries on from the corrected path.
            along += (q - p).length();
            dir = q - p;
            dir.normalize();
            p = q;
            pts.push_back(p);
        }
        // Resampling needs at least two points, so a strand stopped on its first step gets a stub
        // 0.05 cm long.
        if (pts.size() < 2) pts.push_back(p + root.heading * 0.05);
        strands[static_cast<size_t>(c)] = std::move(pts);
    }
    // Resample each strand to rows + 1 points, evenly along it; add the waves.
    std::vector<Vec3d> base(static_cast<size_t>(strandCount) * (rows + 1));
    // toEnd stays at 1e9 for strands that ended at their length, so only strands stopped at a
    // hairline thin at their ends.
    std::vector<double> alongAt(base.size()), toEnd(base.size(), 1e9);
    const auto idx = [&](int c, int r) {
        return static_cast<size_t>(c) * (rows + 1) + static_cast<size_t>(r);
    };
    for (int c = 0; c < strandCount; ++c) {
        const auto& pts = strands[static_cast<size_t>(c)];
        std::vector<double> acc(pts.size(), 0.0);
        for (size_t i = 1; i < pts.size(); ++i) acc[i] = acc[i - 1] + (pts[i] - pts[i - 1]).length();
        const double total = acc.back();
        for (int r = 0; r <= rows; ++r) {
            const double s = total * r / rows;
            size_t i = static_cast<size_t>(std::upper_bound(acc.begin(), acc.end(), s) - acc.begin());
            // Same segment search as in RootsAlong; every strand has at least two points, so i + 1
            // stays in range.
            i = std::clamp<size_t>(i, 1, pts.size() - 1) - 1;
            const double f = std::clamp((s - acc[i]) / std::max(1e-9, acc[i + 1] - acc[i]), 0.0, 1.0);
            Vec3d p = pts[i] * (1 - f) + pts[i + 1] * f;
            if (style.wave > 0 && p.y() < A.eyeLeft.y()) {
                // S-waves: neighbouring strands wave together, sideways and a little outwards.
                Vec3d out(p.x() - C.x(), 0, p.z() - C.z());
                out.normalize();
                const Vec3d side = Vec3d(0, 1, 0) ^ out;
                // u·6π gives three wave cycles round the loop, so neighbouring strands wave in
                // phase. w repeats every 11 cm along the strand.
                const double phase = roots[static_cast<size_t>(c)].u * 2 * kPi * 3;
                const double ramp = Smooth(A.eyeLeft.y(), A.chinY - 6, p.y());
                const double w = s * 2 * kPi / 11.0 + phase;
                // The outward term 0.5 + 0.5·cos(w) is never negative, so the waves only ever push
                // hair away from the head.
                p += (side * (0.9 * std::sin(w)) + out * (0.5 + 0.5 * std::cos(w))) * (style.wave * ramp);
                if (torso) p = torso->pushOut(p, 0.9);
            }
            base[idx(c, r)] = p;
            alongAt[idx(c, r)] = s;
            if (stopped[static_cast<size_t>(c)]) toEnd[idx(c, r)] = total - s;
        }
    }
    // Outward normals of the inner shell, from its grid.
    std::vector<Vec3d> normal(base.size());
    for (int c = 0; c < strandCount; ++c)
        for (int r = 0; r <= rows; ++r) {
            // du runs across the neighbouring strands, wrapping round the loop; dv runs along the
            // strand, one-sided at the root and tip rows.
            const Vec3d du =
                base[idx((c + 1) % strandCount, r)] - base[idx((c + strandCount - 1) % strandCount, r)];
            const Vec3d dv = base[idx(c, std::min(rows, r + 1))] - base[idx(c, std::max(0, r - 1))];
            Vec3d n = du ^ dv;
            const Vec3d out = base[idx(c, r)] - C;
            // A degenerate cross product falls back to the direction out from the skull centre,
            // and every normal is then turned to point away from it.
            if (n.normalize() < 1e-9) n = out / out.length();
            if (n * out < 0) n = -n;
            normal[idx(c, r)] = n;
        }

    ItemMesh mesh;
    mesh.beginObject("hair");
    // The inner shell samples the v band 0.51–0.99 and the outer shells 0.01–0.49, with a margin
    // between the bands.
    const UvRect baseBand{0, 0.51, 1, 0.99}, strandBand{0, 0.01, 1, 0.49};
    const double uRepeat = 6;
    for (int layer = 0; layer < style.layers; ++layer) {
        const UvRect& band = layer == 0 ? baseBand : strandBand;
        // Each layer's u is offset so the shells do not show the same strands over one another.
        const double shift = layer * 0.37;
        const int first = static_cast<int>(mesh.positions.size());
        // Column strandCount repeats strand 0, so u can run up to uRepeat at the seam without
        // wrapping back to 0.
        for (int c = 0; c <= strandCount; ++c) {
            const int cc = c % strandCount;
            // Texture along the strand: the tips (the last fifth of the picture) take the last
            // centimetre where the strand ends at a hairline, a few centimetres at a free end.
            // Outer strands end at their own lengths: their tips come sooner.
            const double length = alongAt[idx(cc, rows)];
            // A strand stopped at a hairline gets a 0.9 cm tip and a free end gets 3.5 cm, capped
            // at half its length.
            const double tip = std::min(0.5 * length, stopped[static_cast<size_t>(cc)] ? 0.9 : 3.5);
            const double early =
                layer == 0 ? 1.0 : 1.0 + 0.35 * Hash(cc, layer + 7) * Hash(cc / 3, layer + 11);
            for (int r = 0; r <= rows; ++r) {
                const size_t i = idx(cc, r);
                Vec3d p = base[i];
                if (layer > 0) {
                    const Vec3d d = p - C;
                    double t = style.thickness(AzimuthOf(d), std::max(-25.0, ElevationOf(d)));
                    // Thin at the parting and where strands end at a hairline.
                    t *= Smooth(0.0, 2.2, alongAt[i]) * Smooth(0.0, 2.5, toEnd[i]);
                    // Layer k sits k / (layers - 1) of the thickness out. With 6 layers and a
                    // thickness of 1.5 that is 0.3, 0.6 and so on up to 1.5. A single-layer style
                    // never enters this branch.
                    p += normal[i] * (t * layer / (style.layers - 1));
                }
                const double s = alongAt[idx(cc, r)];
                const double knee = length - tip;
                const double along = std::min(
                    1.0, early * (s < knee ? 0.8 * s / std::max(1e-6, knee) : 0.8 + 0.2 * (s - knee) / tip));
                mesh.vertex(p, {static_cast<double>(c) / strandCount * uRepeat + shift,
                                band.v1 - (band.v1 - band.v0) * along});
            }
        }
        const size_t firstTriangle = mesh.triangles.size();
        // Vertices are laid out column by column with rows + 1 per column, so each quad joins
        // strands c and c + 1 over rows r and r + 1.
        const auto at = [&](int c, int r) { return first + c * (rows + 1) + r; };
        for (int c = 0; c < strandCount; ++c)
            for (int r = 0; r < rows; ++r) mesh.quad(at(c, r), at(c + 1, r), at(c + 1, r + 1), at(c, r + 1));
        // Face the shell outwards.
        {
            double sum = 0;
            for (size_t t = firstTriangle; t < mesh.triangles.size(); ++t) {
                const auto& tri = mesh.triangles[t];
                const Vec3d a = mesh.positions[static_cast<size_t>(tri[0])],
                            b = mesh.positions[static_cast<size_t>(tri[1])],
                            c = mesh.positions[static_cast<size_t>(tri[2])];
                // The area-weighted sum of each triangle's normal against the outward direction.
                // If it is negative the whole layer faces inwards and every triangle is flipped.
                sum += ((b - a) ^ (c - a)) * (a - C);
            }
            if (sum < 0)
                for (size_t t = firstTriangle; t < mesh.triangles.size(); ++t)
                    std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
        }
        // The scalp under the whorl: a small cap on the inner shell.
        if (!style.parting && layer == 0) {
            // The cap is a fan from the scalp point under the whorl to each column's root row,
            // including the repeated seam column. Each triangle is flipped separately to face out.
            const int centre = mesh.vertex(skull.surface(whorl, scalpGap), {0.5, band.v1});
            const Vec3d a = mesh.positions[static_cast<size_t>(centre)];
            for (int c = 0; c < strandCount; ++c) {
                int v1 = at(c, 0), v2 = at(c + 1, 0);
                const Vec3d n = (mesh.positions[static_cast<size_t>(v1)] - a) ^
                                (mesh.positions[static_cast<size_t>(v2)] - a);
                if (n * (a - C) < 0) std::swap(v1, v2);
                mesh.triangle(centre, v1, v2);
            }
        }
        mesh.smoothNormals(static_cast<size_t>(first));
    }

    if (style.bun) {
        // A knot of twisted hair: a torus standing out from the whorl.
        Vec3d n = whorl;
        n.normalize();
        // The tube's half-width in the ring plane (2.3) is larger than the ring radius (1.5), so
        // the tube closes over the centre and the knot is solid. Its depth along the whorl is 0.8
        // × 2.3.
        const double minor = 2.3, major = 1.5;
        // The centre sits 0.4 out from the skull, then 0.62 × 2.3 further out along the whorl.
        const Vec3d centre = skull.surface(whorl, 0.4) + n * (minor * 0.62);
        Vec3d a = n ^ Vec3d(0, 1, 0);
        a.normalize();
        const Vec3d b = n ^ a;
        const int ringSegs = 40, tubeSegs = 18;
        const int first = static_cast<int>(mesh.positions.size());
        // A 41 × 19 vertex grid; the last row and column repeat the first, so the texture does not
        // wrap back at the seams.
        for (int i = 0; i <= ringSegs; ++i) {
            const double t = 2 * kPi * i / ringSegs;
            const Vec3d radial = a * std::cos(t) + b * std::sin(t);
            for (int j = 0; j <= tubeSegs; ++j) {
                const double s = 2 * kPi * j / tubeSegs;
                const Vec3d p =
                    centre + radial * (major + minor * std::cos(s)) + n * (minor * 0.8 * std::sin(s));
                // Strands wind round the tube: texture columns follow a helix.
                mesh.vertex(p, {static_cast<double>(i) / ringSegs * 4 + static_cast<double>(j) / tubeSegs,
                                baseBand.v1 - (baseBand.v1 - baseBand.v0) * 0.85 * j / tubeSegs});
            }
        }
        const auto at = [&](int i, int j) { return first + i * (tubeSegs + 1) + j; };
        for (int i = 0; i < ringSegs; ++i)
            for (int j = 0; j < tubeSegs; ++j)
                mesh.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        mesh.smoothNormals(static_cast<size_t>(first));
        // Normals of the torus point away from its tube centre line.
        for (int i = 0; i <= ringSegs; ++i) {
            const double t = 2 * kPi * i / ringSegs;
            const Vec3d radial = a * std::cos(t) + b * std::sin(t);
            for (int j = 0; j <= tubeSegs; ++j) {
                Vec3d nn = mesh.positions[static_cast<size_t>(at(i, j))] - (centre + radial * major);
                nn.normalize();
                mesh.normals[static_cast<size_t>(at(i, j))] = nn;
            }
        }
        // Wind the triangles so their fronts face outwards.
        const auto& t0 = mesh.triangles.back();
        const Vec3d p0 = mesh.positions[static_cast<size_t>(t0[0])];
        const Vec3d fn = (mesh.positions[static_cast<size_t>(t0[1])] - p0) ^
                         (mesh.positions[static_cast<size_t>(t0[2])] - p0);
        if (fn * mesh.normals[static_cast<size_t>(t0[0])] < 0)
            for (size_t t = static_cast<size_t>(ringSegs) * tubeSegs * 2; t > 0; --t)
                std::swap(mesh.triangles[mesh.triangles.size() - t][1],
                          mesh.triangles[mesh.triangles.size() - t][2]);
    }
    return mesh;
}

QImage PaintHairTexture(const HairStyle& style, int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    // The top half of the picture is the inner-shell band and the bottom half the clump band.
    const int band = height / 2;
    uint32_t seed = 2166136261u;  // FNV-1a of the name
    for (const char* c = style.name; *c; ++c) seed = (seed ^ static_cast<uint8_t>(*c)) * 16777619u;
    // The seed is masked to 24 bits so that seed plus a small offset still casts to an int without
    // overflow.
    seed &= 0xffffffu;
    // Per column: strand brightness from several scales of periodic noise.
    const auto periodicNoise = [&](double x, int period, uint32_t s) {
        // Value noise with `period` cells across the width. Cell indices wrap modulo period, so
        // the picture tiles horizontally, and the double modulo also handles the negative x that
        // drift can produce.
        const double fx = x / width * period;
        const int i0 = static_cast<int>(std::floor(fx));
        const double t = fx - i0;
        const double a = Hash((i0 % period + period) % period, static_cast<int>(s)),
                     b = Hash(((i0 + 1) % period + period) % period, static_cast<int>(s));
        // A smoothstep weight, so the brightness eases between cells rather than kinking.
        const double w = t * t * (3 - 2 * t);
        return a + (b - a) * w;
    };
    const double baseR = style.colour.redF(), baseG = style.colour.greenF(), baseB = style.colour.blueF();
    for (int y = 0; y < height; ++y) {
        const bool inner = y < band;
        const int yy = inner ? y : y - band;
        const double t = static_cast<double>(yy) / band;  // 0 at the root, 1 at the tip
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Strands drift a little sideways along their length.
            const double xs = x + 4.0 * std::sin(2 * kPi * (t * 1.3 + periodicNoise(x, 8, seed + 7)));
            double b = 0.55 * periodicNoise(xs, 256, seed + 1) + 0.25 * periodicNoise(xs, 96, seed + 2) +
                       0.20 * periodicNoise(xs, 32, seed + 3);
            // The three weights sum to 1, so b starts in [0, 1) and is remapped to 0.72 up to
            // 1.28.
            b = 0.72 + 0.56 * b;
            // A few light fibres.
            if (periodicNoise(xs, 512, seed + 4) > 0.93) b += 0.18;
            double shade = inner ? 0.78 : 1.0;
            shade *= 0.86 + 0.14 * Smooth(0.0, 0.12, t);  // darker at the roots
            // Tips: each strand ends at its own length.
            const double tipStart = inner ? 0.86 : 0.78;
            const double ownEnd =
                tipStart + (0.985 - tipStart) * (0.45 + 0.55 * periodicNoise(xs, 512, seed + 5));
            double alpha = 1.0 - Smooth(tipStart, ownEnd, t);
            if (!inner) {
                // Clumps with gaps; the clumps wander slowly along the strand.
                const double drift = 10.0 * std::sin(2 * kPi * (t * 0.8 + periodicNoise(x, 4, seed + 9)));
                const double clump = 0.6 * periodicNoise(x + drift, 40, seed + 6) +
                                     0.4 * periodicNoise(x + drift, 128, seed + 8);
                alpha *= Smooth(0.30, 0.55, clump);
                shade *= 0.9 + 0.2 * clump;
            }
            // Keep the band edges clear of the neighbour band when mipmapped.
            if (yy >= band - 2) alpha = 0.0;
            const double k = b * shade;
            // k can exceed 1, up to about 1.46, so each channel is clamped to 255.
            const int r = std::clamp(static_cast<int>(std::lround(255 * baseR * k)), 0, 255);
            const int g = std::clamp(static_cast<int>(std::lround(255 * baseG * k)), 0, 255);
            const int bl = std::clamp(static_cast<int>(std::lround(255 * baseB * k)), 0, 255);
            line[x] = qRgba(r, g, bl, std::clamp(static_cast<int>(std::lround(255 * alpha)), 0, 255));
        }
    }
    return img;
}

}  // namespace mirra::accessorygen
