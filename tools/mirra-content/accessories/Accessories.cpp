/*
 * Builds accessory meshes and their matching texture atlases, each fitted to a standard figure or
 * to a standard skull. AccessoryItems lists the catalogue as category, sex, name and flag.
 * BuildAccessory picks the figure by sex and hands the category to a builder, which slices the
 * body, sweeps tubes along paths, lathes profiles and pushes the parts clear of the surface.
 * PaintAccessoryTexture dispatches on the same category to a painter that fills the same atlas
 * cells, so each builder's Cell constants must match its painter's. IconViewOf, IconMeshOf and
 * FocusOf give the camera setup for icons and previews.
 */
#include "ItemCatalog.h"

#include "Shaping.h"
#include "Skull.h"
#include "Swatches.h"

#include "platform/BoundaryLoops.h"
#include "scene/CharacterScene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace mirra::accessorygen {

namespace {

// Takes v by value, so normalize acts on the copy and the caller's vector is left unchanged.
Vec3d Unit(Vec3d v) {
    v.normalize();
    return v;
}
// v without its component along unit n.
Vec3d Flat(const Vec3d& v, const Vec3d& n) { return v - n * (v * n); }

// A frame: x, y (the axis) and z.
struct Frame {
    // The axes default to the world axes. FrameAlong replaces them with an orthonormal set whose y
    // is the axis.
    Vec3d origin, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // Maps local coordinates to world space. For example, at(1, 0, 2) is origin + x + 2z.
    Vec3d at(double a, double b, double c) const { return origin + x * a + y * b + z * c; }
};
// The hint has its component along the axis removed before it is normalised, so a hint parallel to
// the axis leaves nothing to normalise. For that reason callers switch from world x to world z
// once the axis is nearly along x. z = x ^ y completes the frame.
Frame FrameAlong(const Vec3d& origin, const Vec3d& axis, const Vec3d& hint) {
    Frame f;
    f.origin = origin;
    f.y = Unit(axis);
    f.x = Unit(Flat(hint, f.y));
    f.z = f.x ^ f.y;
    return f;
}

// Lathes a sphere profile round the axis through the centre. Its segments and rings set the
// tessellation.
void Sphere(ItemMesh& m, const Vec3d& centre, double r, const UvRect& uv, int segments = 12, int rings = 8,
            const Vec3d& axis = {0, 1, 0}) {
    Turned t;
    t.origin = centre;
    t.axis = axis;
    // The reference direction must not be nearly parallel to the axis: world x serves unless
    // |axis.x| reaches 0.9, and then world z is used.
    t.xAxis = std::abs(axis.x()) < 0.9 ? Vec3d(1, 0, 0) : Vec3d(0, 0, 1);
    t.segments = segments;
    Lathe(m, t, SphereProfile(r, rings), uv);
}

// Places `segments` centre points on a circle of radius `major` in the frame's x–z plane, so the
// circle lies across the axis. It sweeps a closed circle of radius `minor` along them.
void Torus(ItemMesh& m, const Vec3d& centre, const Vec3d& axis, double major, double minor, const UvRect& uv,
           int segments = 32) {
    const Frame f = FrameAlong(centre, axis, std::abs(axis.x()) < 0.9 ? Vec3d(1, 0, 0) : Vec3d(0, 0, 1));
    std::vector<Vec3d> path, side;
    for (int i = 0; i < segments; ++i) {
        // The angles are evenly spaced; with 24 segments the step is 15°. The radial direction d
        // is both the offset of the path point and the side vector that orients the profile.
        const double a = 2 * kPi * i / segments;
        const Vec3d d = f.x * std::cos(a) + f.z * std::sin(a);
        path.push_back(centre + d * major);
        side.push_back(d);
    }
    Sweep(m, path, side, CircleProfile(minor, 10), true, uv);
}

// Outward directions of a loop's points (away from its centre, in its plane).
std::vector<Vec3d> Outward(const Loop& loop) {
    std::vector<Vec3d> out;
    // Each point's offset from the centre has its component along the loop normal removed, then is
    // normalised, so the direction lies in the loop's plane.
    for (const Vec3d& p : loop.points) out.push_back(Unit(Flat(p - loop.centre, loop.normal)));
    return out;
}

// Moves every vertex from `first` on by `d`.
void Shift(ItemMesh& m, size_t first, const Vec3d& d) {
    // Acts on every vertex appended since `first`. Callers record m.positions.size() before
    // building a part so that only that part moves.
    for (size_t i = first; i < m.positions.size(); ++i) m.positions[i] += d;
}

// Moves the vertices from `first` on along `dir` until every one lies `clearance` outside the
// figure's surface of `tris`.
void LiftClear(ItemMesh& m, size_t first, const Vec3d& dir, const Figure& f, const std::vector<int>& tris,
               double clearance) {
    // Indexes only the given triangles. Each pass finds the largest shortfall of signed distance
    // (negative inside) against the clearance over all the part's vertices, then shifts the whole
    // part rigidly along dir. It stops once the shortfall is at most 1e-4 or after six passes.
    // Example: a vertex 0.1 inside with clearance 0.4 gives need 0.5, and the part moves 0.52.
    const SurfaceIndex index(f, tris);
    for (int pass = 0; pass < 6; ++pass) {
        double need = 0;
        for (size_t i = first; i < m.positions.size(); ++i) {
            const Figure::Hit h = index.closest(m.positions[i], clearance + 8);
            // Hits with a negative distance are skipped, so only vertices that get a surface hit
            // within the search radius count.
            if (h.distance < 0) continue;
            // Distances inside the body count as negative, so a buried vertex needs more than the
            // clearance.
            need = std::max(need, clearance - (h.inside ? -h.distance : h.distance));
        }
        if (need <= 1e-4) return;
        // The extra 0.02 is a margin over the measured shortfall. A direction that is not along
        // the surface normal may still need another pass.
        Shift(m, first, dir * (need + 0.02));
    }
}

// Grows a loop round a limb, the neck or the torso outwards so that a band `halfWidth` wide
// across it (along the loop's normal) stays `clearance` outside the surface everywhere.
void FitBand(Loop& loop, double halfWidth, double clearance, const Figure& f, const std::vector<int>& tris) {
    // For each loop point it samples five spots across the band, at -1, -0.5, 0, 0.5 and 1 times
    // halfWidth along the loop normal. The point is pushed along its outward direction by the
    // largest shortfall found.
    const SurfaceIndex index(f, tris);
    const std::vector<Vec3d> out = Outward(loop);
    // Where the surface meets the band at a slant one step does not get it all the way out.
    for (int pass = 0; pass < 6; ++pass) {
        bool moved = false;
        for (size_t i = 0; i < loop.points.size(); ++i) {
            double push = 0;
            for (double k : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
                const Vec3d q = loop.points[i] + loop.normal * (k * halfWidth);
                const Figure::Hit h = index.closest(q, clearance + 6);
                if (h.distance < 0) continue;
                const double need = clearance - (h.inside ? -h.distance : h.distance);
                // Moving along `out` gains only normal·out of distance from a slanted surface, so
                // the shortfall is divided by that dot product. The divisor is clamped at 0.25,
                // which caps the push at four times the shortfall. Example: need 0.2 against
                // normal·out 0.5 gives a push of 0.4.
                if (need > 0) push = std::max(push, need / std::max(0.25, h.normal * out[i]));
            }
            if (push > 1e-3) {
                // A 0.01 margin is added to each push. Points that already clear by more than 1e-3
                // stay put.
                loop.points[i] += out[i] * (push + 0.01);
                moved = true;
            }
        }
        // Stops early once a pass moves no point. Otherwise it runs at most six passes.
        if (!moved) break;
    }
}

// ---------------------------------------------------------------------------------------------

const Cell kFrameCell{0, 0}, kLensCell{1, 0};

// Two superellipse rims around the eyes with a lens fan in each, then a bridge over the nose and
// temples back over the ears. The whole frame is pushed clear of the head triangles. The lens
// plane lies 1.45 in front of the left eye's depth.
ItemMesh Glasses(const Figure& f, bool female) {
    const Anchors& A = f.anchors();
    const std::vector<int> head = f.triangles({bodygen::kHead});
    const double eyeY = 0.5 * (A.eyeLeft.y() + A.eyeRight.y());
    const double zLens = A.eyeLeft.z() + 1.45;
    // cx is each lens centre's distance from the midline, and a and b are the half-width and
    // half-height. n is the superellipse exponent: larger values give squarer corners, 4.5 for the
    // male frame against 3.0 for the female one.
    const double cx = 3.15, a = female ? 2.45 : 2.5, b = female ? 1.95 : 1.7, n = female ? 3.0 : 4.5;
    const double cy = eyeY - 0.15;
    // Curves the frame back with the square of x so that it wraps round the face. At x = 3.15 it
    // sits about 0.38 behind the lens plane.
    const auto wrapZ = [&](double x) { return zLens - 0.038 * x * x; };
    ItemMesh m;
    m.beginObject("glasses");
    const UvRect frameUv = kFrameCell.uv(), lensUv = kLensCell.uv();
    std::vector<Vec3d> rimOuter[2];
    for (int side = 0; side < 2; ++side) {
        // s mirrors the construction: side 0 is built at +x and side 1 at -x.
        const double s = side == 0 ? 1 : -1;
        // Outline: a superellipse; a cat-eye lifts the outer upper corner.
        std::vector<Vec3d> outline, outward;
        const int count = 56;
        for (int i = 0; i < count; ++i) {
            const double t = 2 * kPi * i / count;
            const double c = std::cos(t), sn = std::sin(t);
            // Raises |cos| and |sin| to 2/n and restores their signs, which gives the superellipse
            // |x/a|^n + |y/b|^n = 1. With n = 2 it would be a plain ellipse.
            double lx = a * std::copysign(std::pow(std::abs(c), 2.0 / n), c);
            double ly = b * std::copysign(std::pow(std::abs(sn), 2.0 / n), sn);
            // Only the upper outer quadrant is changed, because positive lx lies away from the
            // nose on both sides. The lift grows with the cube of lx/a, so at lx = a and ly = b it
            // adds 0.45.
            if (female && ly > 0 && lx > 0) ly += 0.45 * std::pow(lx / a, 3) * (ly / b);
            const double x = s * (cx + lx);
            outline.push_back(Vec3d(x, cy + ly, wrapZ(x)));
            // The rim's side vector is the outline's outward direction in the lens plane. This
            // orients the swept profile.
            outward.push_back(Unit(Vec3d(s * lx / a, ly / b, 0)));
        }
        // Keep the whole frame clear of the face.
        for (auto& p : outline) p = f.pushOut(p, 0.45, head);
        // Lens: a fan over the outline, slightly inside the rim.
        const Vec3d centre(s * cx, cy, wrapZ(s * cx));
        // Centre vertex of the lens fan, mapped to the middle of the lens cell.
        const int c0 = m.vertex(centre, lensUv.at(0.5, 0.5));
        std::vector<int> ring;
        for (int i = 0; i < count; ++i) {
            // Each ring vertex is pulled 3% towards the centre so that the lens edge sits inside
            // the rim tube.
            const Vec3d q = centre + (outline[static_cast<size_t>(i)] - centre) * 0.97;
            // UVs come from the offset over the half-axes, multiplied by s so that both lenses get
            // the same texture orientation. They are clamped because the cat-eye lift and pushOut
            // can carry points past the nominal ellipse.
            const double u = 0.5 + 0.5 * (q.x() - centre.x()) * s / a,
                         v = 0.5 + 0.5 * (q.y() - centre.y()) / b;
            ring.push_back(m.vertex(q, lensUv.at(std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0))));
        }
        // Fan triangles from the centre to consecutive ring vertices; the modulo closes the fan.
        for (int i = 0; i < count; ++i)
            m.triangle(c0, ring[static_cast<size_t>(i)], ring[static_cast<size_t>((i + 1) % count)]);
        // Runs count+1 times: index 0 sets the centre vertex and each later index sets one ring
        // vertex. All of them get the same fixed direction, tilted slightly outward and up, in
        // place of what m.vertex gave them.
        for (int i = 0; i <= count; ++i)
            m.normals[static_cast<size_t>(i == 0 ? c0 : ring[static_cast<size_t>(i - 1)])] =
                Vec3d(s * 0.15, 0.05, 1);
        // Rim.
        std::vector<Vec3d> side3;
        for (size_t i = 0; i < outline.size(); ++i) side3.push_back(outward[i]);
        // The rim is a closed sweep of a rounded rectangle along the outline, thinner for the
        // female frame.
        Sweep(m, outline, side3, RoundedRectProfile(female ? 0.22 : 0.26, 0.3, 0.1, 2), true, frameUv);
        // The outline is stored after pushOut. Index 0 (t = 0) is the outermost point at s·(cx +
        // a), and index count/2 (t = π) is the innermost point, next to the nose.
        rimOuter[side] = outline;
    }
    // Bridge: an arch between the inner rims over the nose.
    {
        std::vector<Vec3d> path, side;
        // 56/2 picks the t = π sample, the inner edge of each rim. It has to match `count` above.
        const Vec3d l = rimOuter[0][static_cast<size_t>(56 / 2)],
                    r = rimOuter[1][static_cast<size_t>(56 / 2)];
        for (int i = 0; i <= 10; ++i) {
            const double t = i / 10.0;
            // Interpolates from the right-hand lens (side 1, at -x) to the left-hand one.
            Vec3d p = r * (1 - t) + l * t;
            // The arch rises from 0.55 above cy at its ends to 0.8 at its middle, following
            // sin(πt).
            p.y() = cy + 0.55 + 0.25 * std::sin(kPi * t);
            // Keeps the bridge from sitting deeper than 2.2 behind the nose tip before it is
            // pushed clear of the head.
            p.z() = std::max(p.z(), A.noseTip.z() - 2.2);
            path.push_back(f.pushOut(p, 0.3, head));
            side.push_back(Vec3d(0, 1, 0));
        }
        // An open sweep, because the bridge ends inside the rims. Its side vector is world up.
        Sweep(m, path, side, CircleProfile(0.16, 8), false, frameUv);
    }
    // Temples: from the outer rims back over the ears and down behind them.
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? 1 : -1;
        // The hinge sits just above and behind the outermost rim point (index 0).
        const Vec3d hinge = rimOuter[side][0] + Vec3d(0, 0.45, -0.4);
        const Vec3d& ear = side == 0 ? A.earLeft : A.earRight;
        // The temple reaches over the ear slightly inboard and ahead of it, then ends lower,
        // further inboard and behind.
        const Vec3d overEar(ear.x() - s * 0.3, eyeY + 0.1, ear.z() + 0.4);
        const Vec3d behind(ear.x() - s * 0.9, eyeY - 1.9, ear.z() - 1.6);
        std::vector<Vec3d> path, out;
        for (int i = 0; i <= 24; ++i) {
            const double t = i / 24.0;
            // The path is piecewise linear: the first 80% of t runs from hinge to overEar and the
            // rest drops to behind. For example, t = 0.9 lies halfway from overEar to behind.
            Vec3d p = t < 0.8 ? hinge + (overEar - hinge) * (t / 0.8)
                              : overEar + (behind - overEar) * ((t - 0.8) / 0.2);
            // Each point is pushed 0.3 clear of the head. The side vector points sideways (±x) so
            // the flat profile stands upright.
            path.push_back(f.pushOut(p, 0.3, head));
            out.push_back(Vec3d(s, 0, 0));
        }
        Sweep(m, path, out, RoundedRectProfile(0.12, 0.32, 0.08, 2), false, frameUv);
    }
    return m;
}

QImage GlassesTexture(bool female) {
    // Fills the atlas cells that Glasses maps to: frame in kFrameCell and lenses in kLensCell. The
    // female variant is tortoiseshell with tinted lenses, and the male variant is metal with pale
    // lenses.
    QImage img = BlankAtlas(QColor(40, 40, 40), true);
    if (female) {
        PaintTortoise(img, kFrameCell, 31);
        PaintLens(img, kLensCell, QColor(62, 44, 30), 215, 150);
    } else {
        PaintMetal(img, kFrameCell, QColor(36, 36, 40));
        PaintLens(img, kLensCell, QColor(200, 214, 226), 46, 30);
    }
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kHatCell{0, 0, 2}, kBandCell{2, 0};

// Fitted to the standard skull envelope, not to a figure. It measures the head at the hat's
// seating height, fits an enclosing ellipse, then lathes the brim and crown round a tilted axis
// and adds a ribbon.
ItemMesh Hat(bool female) {
    const SkullEnvelope& skull = StandardSkull();
    const Vec3d C = skull.centre();
    const double tilt = Rad(female ? 12 : 8);
    // The axis is world up tipped back by `tilt` about x: y = cos(tilt) and z = -sin(tilt). The
    // female hat uses 12°.
    const Vec3d axis(0, std::cos(tilt), -std::sin(tilt));
    // The band plane sits 3.4 (female) or 3.0 (male) up the axis from the skull centre, with its x
    // direction along world x.
    const Frame hf = FrameAlong(C + axis * (female ? 3.4 : 3.0), axis, Vec3d(1, 0, 0));
    // The head band: the section of the head with its hair at that height, as an ellipse.
    const double allowance = female ? 2.1 : 1.4;  // the hair under it
    // r holds, for 72 directions in the band plane, the distance from the plane's origin to the
    // skull surface plus the hair allowance.
    std::vector<double> r(72);
    for (int i = 0; i < 72; ++i) {
        const double a = 2 * kPi * i / 72;
        const Vec3d d = hf.x * std::cos(a) + hf.z * std::sin(a);
        double lo = 0, hi = 20;
        // Bisects on [0, 20]. After 40 halvings the interval is far below any mesh scale, and lo
        // always stays inside the head and hair.
        for (int k = 0; k < 40; ++k) {
            const double mid = 0.5 * (lo + hi);
            const Vec3d p = hf.origin + d * mid - C;
            if (p.length() < skull.radius(p) + allowance)
                lo = mid;
            else
                hi = mid;
        }
        r[static_cast<size_t>(i)] = lo;
    }
    // The ellipse's starting half-axes come from samples 0 and 36 (±x) and from 18 and 54 (±z),
    // taking the larger of each pair.
    double rx = std::max(r[0], r[36]), rz = std::max(r[18], r[54]);
    double scale = 1;
    // e is the ellipse radius at angle a. A sample beyond it raises `scale` by r/e. Because scale
    // starts at 1, the ellipse only grows until it encloses every sample.
    for (int i = 0; i < 72; ++i) {
        const double a = 2 * kPi * i / 72;
        const double e = 1.0 / std::sqrt(std::pow(std::cos(a) / rx, 2) + std::pow(std::sin(a) / rz, 2));
        scale = std::max(scale, r[static_cast<size_t>(i)] / e);
    }
    rx *= scale;
    rz *= scale;
    // Profile radii below are written round R0. Setting rx/R0 and rz/R0 as the stretch makes a
    // profile radius of R0 land on the fitted ellipse, so the brim follows the oval of the head.
    const double R0 = 0.5 * (rx + rz);
    Turned t;
    t.origin = hf.origin;
    t.axis = hf.y;
    t.xAxis = hf.x;
    t.rx = rx / R0;
    t.rz = rz / R0;
    t.segments = 64;
    // W is the brim width, H the crown height, and droop how far the brim's edge falls below its
    // root.
    const double W = female ? 9.0 : 5.2, H = female ? 10.0 : 11.5, droop = female ? 1.6 : 0.5;
    std::vector<Vec2d> profile;
    // Under the brim, out to the edge.
    for (int i = 0; i <= 8; ++i) {
        const double s = i / 8.0;
        // The underside runs from the band out to the brim edge and falls quadratically to -droop
        // at the edge.
        profile.push_back({R0 + W * s, -droop * s * s});
    }
    for (int i = 1; i < 6; ++i) {  // the rolled edge
        // A half circle of radius 0.28 rolls the edge. i runs 1 to 5 because its ends would repeat
        // the last underside point and nearly repeat the first top-side point, which sits at
        // -droop + 0.55.
        const double a = -kPi / 2 + kPi * i / 6;
        profile.push_back({R0 + W + 0.28 * std::cos(a), -droop + 0.28 + 0.28 * std::sin(a)});
    }
    // The top side runs back in, 0.55 above the underside, and ends at (R0, 0.55), where the crown
    // starts.
    for (int i = 8; i >= 0; --i) {
        const double s = i / 8.0;
        profile.push_back({R0 + W * s, -droop * s * s + 0.55});
    }
    // The crown.
    std::vector<Vec2d> crown;
    // Female crown: a quarter arc from height 0.55 up to H. Its radius narrows slightly, and the
    // factor 0.92 keeps it short of zero at the top, so it is closed by a final point on the axis
    // at H + 0.05.
    if (female) {
        for (int i = 0; i <= 14; ++i) {
            const double s = i / 14.0;
            const double a = s * kPi / 2;
            const double side = 0.55 + (H - 0.55) * std::sin(a);
            crown.push_back({R0 * (1.0 - 0.05 * s) * std::cos(a * 0.92), side});
        }
        crown.push_back({0, H + 0.05});
    } else {
        // Male crown: fixed points whose height peaks at 0.99H partway in, then dips to 0.84H on
        // the axis, which pinches the top.
        crown = {{R0, 0.55},           {R0 * 0.985, H * 0.35}, {R0 * 0.955, H * 0.7}, {R0 * 0.91, H * 0.88},
                 {R0 * 0.8, H * 0.97}, {R0 * 0.6, H * 0.99},   {R0 * 0.42, H * 0.93}, {R0 * 0.25, H * 0.86},
                 {0, H * 0.84}};
    }
    profile.insert(profile.end(), crown.begin(), crown.end());
    ItemMesh m;
    m.beginObject("hat");
    // One lathe of brim and crown together, so they share the stretched band ellipse.
    Lathe(m, t, profile, kHatCell.uv());
    // The ribbon round the crown's foot.
    const double band = female ? 2.2 : 3.0;
    // Gives the crown's radius at height h by linear interpolation on the first segment whose
    // upper end reaches h. Above the last point it returns the last radius. Example: h = 0.55 hits
    // segment 1 with f = 0 and returns R0.
    const auto crownR = [&](double h) {
        for (size_t i = 1; i < crown.size(); ++i)
            if (crown[i].y() >= h) {
                const double f = (h - crown[i - 1].y()) / (crown[i].y() - crown[i - 1].y());
                return crown[i - 1].x() + (crown[i].x() - crown[i - 1].x()) * f;
            }
        return crown.back().x();
    };
    std::vector<Vec2d> ribbon;
    for (int i = 0; i <= 4; ++i) {
        const double h = 0.55 + band * i / 4.0;
        // Five ribbon rows from 0.55 up over `band`, each 0.12 outside the crown.
        ribbon.push_back({crownR(h) + 0.12, h});
    }
    t.segments = 64;
    // Reuses t, so the ribbon gets the same axis and ellipse stretch as the hat.
    Lathe(m, t, ribbon, kBandCell.uv());
    return m;
}

QImage HatTexture(bool female) {
    // Paints the hat body in kHatCell and the ribbon in kBandCell: straw with a blue ribbon for
    // the female hat, felt with a dark ribbon for the male one.
    QImage img = BlankAtlas();
    if (female) {
        PaintStraw(img, kHatCell, QColor(226, 196, 138), 7);
        PaintRibbon(img, kBandCell, QColor(34, 40, 72));
    } else {
        PaintFelt(img, kHatCell, QColor(92, 88, 84), 9);
        PaintRibbon(img, kBandCell, QColor(26, 24, 24));
    }
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kShoeCell{0, 0, 2}, kPipingCell{2, 0};

// For each leg it finds the foot's heel and toe, clips the leg surface below a collar line and
// offsets it outwards into a shell with a flattened sole. It then runs piping round the open
// edges.
ItemMesh Shoes(const Figure& f, bool female) {
    const auto& mesh = f.mesh();
    const Anchors& A = f.anchors();
    ItemMesh m;
    m.beginObject("shoes");
    for (int region : {bodygen::kLegLeft, bodygen::kLegRight}) {
        const std::vector<int> tris = f.triangles({region});
        // The foot: heel and toe among the vertices below the ankle.
        Vec3d heel(0, 0, 1e9), toe(0, 0, -1e9);
        for (int i : tris)
            for (int v : mesh.triangles[static_cast<size_t>(i)].v) {
                const Vec3d& p = mesh.positions[static_cast<size_t>(v)];
                // Only vertices more than 3 below the left ankle anchor's height count as foot,
                // for both legs.
                if (p.y() > A.leftAnkle.y() - 3) continue;
                if (p.z() < heel.z()) heel = p;
                if (p.z() > toe.z()) toe = p;
            }
        Vec3d along = toe - heel;
        along.y() = 0;
        // normalize returns the length before normalising, so `length` is the horizontal
        // heel-to-toe distance and `along` is its unit direction.
        const double length = along.normalize();
        const Vec3d lateral =
            Unit(Vec3d(0, 1, 0) ^ along);  // towards the foot's outer side (sign by region below)
        const double soleY = A.soleY;
        // Fraction along the foot: 0 at the heel and 1 at the toe, clamped at both ends.
        const auto param = [&](const Vec3d& p) { return std::clamp((p - heel) * along / length, 0.0, 1.0); };
        // Height of the shoe's top edge along the foot. The male shoe rises 2.2 across the
        // 0.28–0.45 stretch. The female shoe dips 0.9 around mid-foot and rises 3.2 past 0.56–0.7,
        // each Smooth term switching on between its two bounds.
        const auto cut = [&](const Vec3d& p) {
            const double a = param(p);
            if (female) return soleY + 4.1 - 0.9 * Smooth(0.22, 0.5, a) + 3.2 * Smooth(0.56, 0.7, a);
            return soleY + 7.0 + 2.2 * Smooth(0.28, 0.45, a);
        };
        // Clip the foot's surface to the shoe: keep where it lies below the cut, splitting the
        // triangles that cross it at the exact crossing.
        std::map<int, int> kept;                  // body vertex -> shoe vertex
        // Keyed by the sorted edge, so both triangles on an edge reuse one crossing vertex and the
        // clipped surface has no cracks.
        std::map<std::pair<int, int>, int> cuts;  // body edge -> shoe vertex
        std::vector<Vec3d> footPos, footNrm;
        // Positive where a vertex lies below the cut, which is the part kept.
        const auto g = [&](int v) {
            return cut(mesh.positions[static_cast<size_t>(v)]) - mesh.positions[static_cast<size_t>(v)].y();
        };
        // The first call for a body vertex appends its position and normal and records the new
        // index. Later calls return the same index.
        const auto keep = [&](int v) {
            auto [it, inserted] = kept.try_emplace(v, static_cast<int>(footPos.size()));
            if (inserted) {
                footPos.push_back(mesh.positions[static_cast<size_t>(v)]);
                footNrm.push_back(f.vertexNormal(v));
            }
            return it->second;
        };
        // g is taken as linear along the edge, so s = ga/(ga - gb) is where it reaches zero. For
        // ga = 2 and gb = -1, s = 2/3. It is called only on edges with one end in and one out, so
        // ga - gb is never zero.
        const auto cross = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto [it, inserted] = cuts.try_emplace({key.first, key.second}, static_cast<int>(footPos.size()));
            if (inserted) {
                const double ga = g(key.first), gb = g(key.second);
                const double s = ga / (ga - gb);
                footPos.push_back(mesh.positions[static_cast<size_t>(key.first)] * (1 - s) +
                                  mesh.positions[static_cast<size_t>(key.second)] * s);
                // The crossing's normal blends the two end normals by the same s and is then
                // renormalised.
                footNrm.push_back(Unit(f.vertexNormal(key.first) * (1 - s) + f.vertexNormal(key.second) * s));
            }
            return it->second;
        };
        std::vector<std::array<int, 3>> faces;
        for (int i : tris) {
            const auto& t = mesh.triangles[static_cast<size_t>(i)].v;
            // A vertex exactly on the cut (g = 0) counts as kept.
            const bool in[3] = {g(t[0]) >= 0, g(t[1]) >= 0, g(t[2]) >= 0};
            const int count = in[0] + in[1] + in[2];
            if (count == 0) continue;
            if (count == 3) {
                faces.push_back({keep(t[0]), keep(t[1]), keep(t[2])});
                continue;
            }
            // Rotate so that the odd one out comes first.
            int k = 0;
            while (in[k] != (count == 1)) ++k;
            const int a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
            if (count == 1) {
                // One vertex in: keep a small triangle at that corner.
                faces.push_back({keep(a), cross(a, b), cross(a, c)});
            } else {
                // Two in, with a outside: the quad b, c, ac, ab splits into two triangles with the
                // same winding.
                const int ab = cross(a, b), ac = cross(a, c);
                faces.push_back({ab, keep(b), keep(c)});
                faces.push_back({ab, keep(c), ac});
            }
        }
        // Offset outwards; a flat sole below.
        const Vec3d centreLine = heel + Vec3d(0, 2.0, 0);
        // Mirrors the angle on the right foot so that both shoes share one texture layout.
        const double sideSign = region == bodygen::kLegLeft ? 1 : -1;
        const size_t first = m.positions.size();
        for (size_t i = 0; i < footPos.size(); ++i) {
            const Vec3d& n = footNrm[i];
            // The shell is offset outwards along the body normal: 0.25 for the female shoe, 0.35
            // for the male.
            Vec3d p = footPos[i] + n * (female ? 0.25 : 0.35);
            // Vertices whose normals point steeply down are blended towards a flat plane below
            // soleY, fully so once n.y passes -0.8, which flattens the sole.
            const double down = Smooth(-0.35, -0.8, n.y());
            p.y() = p.y() * (1 - down) + (soleY - (female ? 0.55 : 1.1)) * down;
            // Vertices that face only slightly down but still sit above the sole line drop up to a
            // further 0.35, which rounds the sole's edge.
            if (n.y() < -0.2 && p.y() > soleY - 0.2) p.y() -= 0.35 * Smooth(-0.2, -0.35, n.y());
            // Texture: u along the foot, v round it (folded, so the sole has no seam).
            const Vec3d rel = p - (centreLine + along * ((p - heel) * along));
            // Angle round the foot from straight up, signed towards the outer side. Its absolute
            // value folds both sides into v from 0.5 to 1: for example ±π/2 gives 0.75 and the
            // sole (π) gives 1, so the sole's middle has no seam.
            const double theta = std::atan2(rel * lateral * sideSign, rel.y());
            const double v = 0.5 + std::abs(theta) / (2 * kPi);
            // Vertices are appended in footPos order, so face indices only need `first` added.
            m.vertex(p, kShoeCell.uv().at(param(p), v));
        }
        for (const auto& t : faces)
            m.triangle(static_cast<int>(first) + t[0], static_cast<int>(first) + t[1],
                       static_cast<int>(first) + t[2]);
        // Recomputes normals for the shoe shell only, since it starts at `first`.
        m.smoothNormals(first);
        // Piping round the opening.
        std::set<std::pair<int, int>> edges;
        for (const auto& t : faces)
            for (int k = 0; k < 3; ++k) edges.insert({t[k], t[(k + 1) % 3]});
        for (const std::vector<int>& loop : BoundaryLoops(edges)) {
            std::vector<Vec3d> path, side;
            for (int v : loop) {
                // The piping follows the unoffset foot edge raised 0.12 along its normal, with the
                // normal as its side vector.
                path.push_back(footPos[static_cast<size_t>(v)] + footNrm[static_cast<size_t>(v)] * 0.12);
                side.push_back(footNrm[static_cast<size_t>(v)]);
            }
            // Loops with fewer than eight points get no piping.
            if (path.size() >= 8)
                Sweep(m, path, side, CircleProfile(female ? 0.2 : 0.26, 8), true, kPipingCell.uv());
        }
    }
    return m;
}

QImage ShoesTexture(bool female) {
    QImage img = BlankAtlas();
    if (female) {
        PaintShoe(img, kShoeCell, QColor(164, 30, 40), QColor(60, 40, 34), false, 12);
        PaintLeather(img, kPipingCell, QColor(120, 20, 28), 13, false);
    } else {
        PaintShoe(img, kShoeCell, QColor(104, 58, 30), QColor(40, 30, 26), true, 14);
        PaintLeather(img, kPipingCell, QColor(80, 44, 24), 15, false);
    }
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kPearlCell{0, 0}, kClaspCell{1, 0};

// Traces a closed path round the neck and lays equal pearls along it by arc length.
ItemMesh Pearls(const Figure& f) {
    const Anchors& A = f.anchors();
    const std::vector<int> torso = f.triangles({bodygen::kTorso, bodygen::kNeckJoin});
    const double r = 0.42;
    // The strand lies on the shoulders close to the neck and drops over the breastbone: round
    // the neck's axis, its height falls towards the front.
    const Vec3d axis(0, 0, 0.5 * (A.neckBaseFront.z() + A.neckBaseBack.z()));
    std::vector<Vec3d> path;
    const int samples = 180;
    for (int i = 0; i < samples; ++i) {
        const double phi = 2 * kPi * i / samples;  // 0 at the front
        // The drop is largest at the front (φ = 0): napeY - 8.8. At the back (φ = π) it is napeY -
        // 0.8. At the sides, 8 · 0.5^2.2 gives a drop of about 1.74 more.
        const double y = A.napeY - 0.8 - 8.0 * std::pow(0.5 + 0.5 * std::cos(phi), 2.2);
        const Vec3d d(std::sin(phi), 0, std::cos(phi));
        const Vec3d o(axis.x(), y, axis.z());
        // The ray is cast outward to the torso surface; a negative result is treated as zero. The
        // centre is placed one radius further out, then pushed a little more than a radius clear.
        const double s = f.castOut(o, d, torso);
        path.push_back(f.pushOut(o + d * std::max(0.0, s) + d * r, r + 0.04, torso));
    }
    double total = 0;
    // The perimeter includes the closing segment from the last sample back to the first.
    for (size_t i = 0; i < path.size(); ++i) total += (path[(i + 1) % path.size()] - path[i]).length();
    // Truncates to whole pearls with a 3% gap per diameter. A 60-unit path with r = 0.42 gives 69.
    const int count = static_cast<int>(total / (2 * r * 1.03));
    ItemMesh m;
    m.beginObject("pearls");
    double acc = 0;
    size_t j = 0;
    // `want` is the arc length of pearl k. Since it only grows, j and acc advance monotonically
    // and the path is walked once.
    for (int k = 0; k < count; ++k) {
        const double want = total * k / count;
        while (j + 1 < path.size() && acc + (path[j + 1] - path[j]).length() < want) {
            acc += (path[j + 1] - path[j]).length();
            ++j;
        }
        const Vec3d& p0 = path[j];
        // The modulo lets the last segment run from the final sample back to the first.
        const Vec3d& p1 = path[(j + 1) % path.size()];
        const double seg = std::max(1e-9, (p1 - p0).length());
        // Each pearl gets a different lathe axis from k, so the pole of each sphere's tessellation
        // points a different way.
        Sphere(m, p0 + (p1 - p0) * ((want - acc) / seg), r, kPearlCell.uv(), 12, 8,
               Unit(Vec3d(std::sin(k * 2.1), 1, std::cos(k * 1.3))));
    }
    return m;
}

QImage PearlsTexture() {
    QImage img = BlankAtlas();
    PaintPearl(img, kPearlCell);
    PaintMetal(img, kClaspCell, QColor(214, 176, 96));
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kBagCell{0, 0, 2}, kStrapCell{2, 0}, kBagMetalCell{3, 0};

// The bag body is a squarish lathed box, with a flap cut from a lathed band, and a clasp. The
// assembly is lifted clear of the hip and thigh, and a strap is sliced round the torso through the
// left shoulder.
ItemMesh Bag(const Figure& f, bool female) {
    const Anchors& A = f.anchors();
    const std::vector<int> torso = f.triangles({bodygen::kTorso, bodygen::kNeckJoin});
    const double w = female ? 19 : 28, h = female ? 14 : 21, d = female ? 6.5 : 7.5;
    const double topY = female ? A.waistY - 4 : A.waistY - 7;
    const double cyBag = topY - h / 2, cxBag = female ? -10.5 : -11.5;
    // Facing the front, turned a little towards the right side, just clear of the hip.
    const double yaw = Rad(female ? -24 : -28);
    // fwd is world +z turned by the yaw about world up.
    const Vec3d fwd(std::sin(yaw), 0, std::cos(yaw));
    const Vec3d right = Unit(Vec3d(0, 1, 0) ^ fwd);
    // Start in front of the body, then move back onto it below.
    double zFront = -1e9;
    for (double dy : {-h / 2, 0.0, h / 2})
        for (double dx : {-w / 2, 0.0, w / 2}) {
            const Vec3d o(cxBag + dx * right.x(), cyBag + dy, 40);
            const double s = f.castNear(o, Vec3d(0, 0, -1), torso);
            if (s >= 0) zFront = std::max(zFront, o.z() - s);
        }
    // Places the centre so that the back face (d/2), plus the depth the yawed width adds, sits 0.8
    // in front of that frontmost hit.
    Vec3d centre(cxBag, cyBag, zFront + d / 2 + w / 2 * std::abs(right.z()) + 0.8);
    ItemMesh m;
    m.beginObject("bag");
    const std::vector<int> near =
        f.triangles({bodygen::kTorso, bodygen::kLegLeft, bodygen::kLegRight, bodygen::kArmRight});
    Turned t;
    t.origin = centre;
    t.axis = Vec3d(0, 1, 0);
    t.xAxis = right;
    // Profile radii in the lathes below are fractions: 1.0 stands for these half-extents, w/2
    // across and d/2 deep.
    t.rx = w / 2;
    t.rz = d / 2;
    t.squareness = 5;
    t.segments = 48;
    const double hh = h / 2;
    // Closed bottom and top on the axis with rounded corners between them.
    Lathe(m, t,
          {{0, -hh},
           {0.8, -hh},
           {0.95, -hh + 0.4},
           {1.0, -hh + 1.4},
           {1.0, hh - 1.4},
           {0.97, hh - 0.5},
           {0.86, hh},
           {0, hh}},
          kBagCell.uv());
    // A flap over the front top, and its clasp.
    {
        Turned flap = t;
        flap.rx = w / 2 + 0.25;
        flap.rz = d / 2 + 0.25;
        std::vector<Vec2d> prof;
        // Seven rows from the top down over 45% of the height, each at full radius except the last
        // at 0.97, which tucks the flap's lower edge in. The flap is 0.25 larger than the body in
        // each direction.
        for (int i = 0; i <= 6; ++i) prof.push_back({1.0 - 0.03 * (i == 6), hh - h * 0.45 * (6 - i) / 6.0});
        ItemMesh flapMesh;
        Lathe(flapMesh, flap, prof, kBagCell.uv());
        // Keep the front half of the flap's band only.
        ItemMesh front;
        front.beginObject("flap");
        std::map<int, int> map;
        // Keeps only triangles whose three vertices all lie more than 0.2d in front of the centre
        // along fwd. The kept vertices are copied once each, through `map`, with their UVs and
        // normals.
        for (const auto& tri : flapMesh.triangles) {
            bool ok = true;
            for (int v : tri)
                ok = ok && (flapMesh.positions[static_cast<size_t>(v)] - centre) * fwd > d * 0.2;
            if (!ok) continue;
            int idx[3];
            for (int k = 0; k < 3; ++k) {
                auto [it, ins] = map.try_emplace(tri[k], 0);
                if (ins)
                    it->second = front.vertex(flapMesh.positions[static_cast<size_t>(tri[k])],
                                              flapMesh.uvs[static_cast<size_t>(tri[k])],
                                              flapMesh.normals[static_cast<size_t>(tri[k])]);
                idx[k] = it->second;
            }
            front.triangle(idx[0], idx[1], idx[2]);
        }
        m.append(front);
        Turned clasp;
        // The clasp sits on the front face at the flap's lower edge and faces forward.
        clasp.origin = centre + fwd * (d / 2 + 0.3) + Vec3d(0, hh - h * 0.45, 0);
        clasp.axis = fwd;
        clasp.xAxis = right;
        clasp.segments = 20;
        Lathe(m, clasp, {{0, 0}, {0.9, 0}, {0.9, 0.35}, {0.6, 0.55}, {0, 0.55}}, kBagMetalCell.uv());
    }
    // Just clear of the hip and thigh.
    const Vec3d before = m.positions.front();
    LiftClear(m, 0, fwd, f, near, 0.4);
    centre += m.positions.front() - before;
    // The strap: over the left shoulder, across the chest and the back.
    {
        const Vec3d shoulder = A.leftShoulderTop + Vec3d(-0.8, 0, 0);
        const Vec3d frontAnchor = centre + right * (-w / 2 + 1.0) + Vec3d(0, hh, 0);
        const Vec3d backAnchor(cxBag + 2, topY + 1, -20);
        // Normal of the plane through shoulder, front anchor and back anchor. The torso is sliced
        // in that plane about their mean.
        const Vec3d n = Unit((frontAnchor - shoulder) ^ (backAnchor - shoulder));
        Loop loop = f.slice((shoulder + frontAnchor + backAnchor) / 3.0, n, Vec3d(0, 1, 0), torso, 160, 0.35);
        const double half = female ? 0.9 : 2.0;
        // Fits the strap's full width against the torso and sweeps it with each point's in-plane
        // outward direction as the side vector.
        FitBand(loop, half, 0.3, f, torso);
        Sweep(m, loop.points, Outward(loop), RoundedRectProfile(0.14, half, 0.08, 2), true, kStrapCell.uv(),
              6);
    }
    return m;
}

QImage BagTexture(bool female) {
    QImage img = BlankAtlas();
    if (female) {
        // Female bag: leather body, leather strap and gold metal. Male bag: canvas body with a
        // leather strap and pale metal.
        PaintLeather(img, kBagCell, QColor(206, 170, 120), 21, true);
        PaintLeather(img, kStrapCell, QColor(150, 108, 70), 22, true);
        PaintMetal(img, kBagMetalCell, QColor(214, 176, 96));
    } else {
        PaintCanvas(img, kBagCell, QColor(86, 94, 74), 23);
        PaintLeather(img, kStrapCell, QColor(70, 46, 30), 24, true);
        PaintMetal(img, kBagMetalCell, QColor(170, 170, 176));
    }
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kBeltCell{0, 0, 2}, kBuckleCell{2, 0};

ItemMesh Belt(const Figure& f, bool female) {
    const Anchors& A = f.anchors();
    // Only the torso is sliced and fitted, so the belt follows the waist section.
    const std::vector<int> torso = f.triangles({bodygen::kTorso});
    const double y = female ? A.waistY : A.waistY - 6;
    const double half = female ? 1.2 : 1.8;
    // A horizontal section: at the waist for the female belt, 6 lower for the male one.
    Loop loop = f.slice(Vec3d(0, y, 0), Vec3d(0, 1, 0), Vec3d(0, 0, 1), torso, 128, 0.45);
    FitBand(loop, half, 0.45, f, torso);
    ItemMesh m;
    m.beginObject("belt");
    Sweep(m, loop.points, Outward(loop), RoundedRectProfile(0.2, half, 0.12, 2), true, kBeltCell.uv(), 4);
    // The buckle at the front.
    Vec3d front = loop.points.front();
    for (const Vec3d& p : loop.points)
        if (p.z() > front.z()) front = p;
    // Horizontal outward direction at the front, with any vertical component of the offset
    // dropped.
    const Vec3d out = Unit(Flat(front - loop.centre, Vec3d(0, 1, 0)));
    const Vec3d across = Unit(Vec3d(0, 1, 0) ^ out);
    const Vec3d c = front + out * 0.35;
    const double bw = female ? 2.0 : 2.8, bh = half + 0.5;
    std::vector<Vec3d> path, side;
    // The buckle frame follows the rounded rectangle's outline in the plane spanned by `across`
    // and world up, centred 0.35 out from the belt. Its side vectors point radially from that
    // centre.
    for (const Vec2d& q : RoundedRectProfile(bw, bh, 0.5, 4)) {
        const Vec3d p = c + across * q.x() + Vec3d(0, q.y(), 0);
        path.push_back(p);
        side.push_back(Unit(across * q.x() + Vec3d(0, q.y(), 0)));
    }
    Sweep(m, path, side, CircleProfile(0.24, 8), true, kBuckleCell.uv());
    // The prong runs from just past the buckle centre across to near the frame's right edge,
    // slightly proud of it.
    std::vector<Vec3d> prong{c - across * 0.1 + out * 0.05, c + across * (bw - 0.05) + out * 0.1};
    Sweep(m, prong, {out, out}, CircleProfile(0.12, 8), false, kBuckleCell.uv());
    return m;
}

QImage BeltTexture(bool female) {
    QImage img = BlankAtlas();
    // The female belt is dark leather with gold metal; the male belt is brown leather with silver
    // metal.
    PaintLeather(img, kBeltCell, female ? QColor(36, 30, 30) : QColor(74, 42, 24), female ? 31 : 32, true);
    PaintMetal(img, kBuckleCell, female ? QColor(220, 184, 104) : QColor(176, 176, 182));
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kTiaraCell{0, 0}, kTiaraGemCell{1, 0}, kTiaraSmallGemCell{2, 0};

// Built on the standard skull. A band arcs over the head from side to side, and nine points with
// stones rise from its front.
ItemMesh Tiara() {
    const SkullEnvelope& skull = StandardSkull();
    const double lean = Rad(22);
    // Tilted 22° from vertical towards +z. The band lies in the plane of `up` and `across`.
    const Vec3d up(0, std::cos(lean), std::sin(lean));  // leaning forwards
    const Vec3d across(1, 0, 0);
    const double over = 2.3;  // above the scalp: over the hair
    ItemMesh m;
    m.beginObject("tiara");
    std::vector<Vec3d> path, side;
    for (int i = 0; i <= 48; ++i) {
        // 49 samples from -78° to +78°, in steps of 3.25°, each placed `over` above the skull
        // along the direction d.
        const double a = Rad(-78 + 156.0 * i / 48);
        const Vec3d d = up * std::cos(a) + across * std::sin(a);
        path.push_back(skull.surface(d, over));
        side.push_back(skull.normal(d));
    }
    Sweep(m, path, side, RoundedRectProfile(0.12, 0.32, 0.08, 2), false, kTiaraCell.uv());
    // Points rising from the front of the band, the middle one tallest, each with a stone.
    for (int k = -4; k <= 4; ++k) {
        // Points every 7.5° from -30° to +30°, round the top of the band.
        const double a = Rad(k * 7.5);
        const Vec3d d = up * std::cos(a) + across * std::sin(a);
        // The front of the band: the tiara faces forwards, its points rise along the band's plane.
        const Vec3d base = skull.surface(d, over);
        const Vec3d n = skull.normal(d);
        // Height tapers from 3.1 for the middle point (k = 0) to about 0.95 at |k| = 4, where
        // 0.2^1.4 is about 0.105.
        const double height = 0.7 + 2.4 * std::pow(1 - std::abs(k) / 5.0, 1.4);
        Turned t;
        t.origin = base;
        t.axis = n;
        t.xAxis = across;
        t.segments = 10;
        Lathe(m, t, {{0.3, 0}, {0.22, height * 0.5}, {0.08, height}, {0, height + 0.05}}, kTiaraCell.uv());
        const double gr = k == 0 ? 0.55 : 0.28;
        // Each stone's centre sits 0.7 of its radius above the point's tip. The middle stone is
        // larger and has its own gem cell.
        Sphere(m, base + n * (height + gr * 0.7), gr, (k == 0 ? kTiaraGemCell : kTiaraSmallGemCell).uv(), 10,
               6, n);
    }
    return m;
}

QImage TiaraTexture() {
    QImage img = BlankAtlas();
    // Metal band in kTiaraCell, the large stone in kTiaraGemCell and the small stones in
    // kTiaraSmallGemCell.
    PaintMetal(img, kTiaraCell, QColor(222, 222, 230));
    PaintGem(img, kTiaraGemCell, QColor(70, 120, 210));
    PaintGem(img, kTiaraSmallGemCell, QColor(220, 226, 240));
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kEarMetalCell{0, 0}, kEarDropCell{1, 0};

ItemMesh Earrings(const Figure& f) {
    const Anchors& A = f.anchors();
    // The clearance test also covers neck and torso, because the drops hang low.
    const std::vector<int> head = f.triangles({bodygen::kHead, bodygen::kNeckJoin, bodygen::kTorso});
    ItemMesh m;
    m.beginObject("earrings");
    for (const Vec3d& lobe : {A.lobeLeft, A.lobeRight}) {
        // Sign of the lobe's x, used to push each earring away from the head.
        const double s = lobe.x() > 0 ? 1 : -1;
        const size_t first = m.positions.size();
        const Vec3d hoop = lobe + Vec3d(s * 0.1, -0.42, 0.05);
        // The hoop's axis is world x, so the ring stands in the y–z plane below and slightly in
        // front of the lobe.
        Torus(m, hoop, Vec3d(1, 0, 0), 0.5, 0.07, kEarMetalCell.uv(), 24);
        Turned t;
        // The drop starts 0.5 below the hoop centre, which is the bottom of its 0.5-radius ring.
        // It is lathed downward to 1.32 long.
        t.origin = hoop + Vec3d(0, -0.5, 0);
        t.axis = Vec3d(0, -1, 0);
        t.xAxis = Vec3d(1, 0, 0);
        t.segments = 16;
        Lathe(m, t, {{0, 0}, {0.22, 0.25}, {0.4, 0.7}, {0.42, 0.95}, {0.3, 1.2}, {0, 1.32}},
              kEarDropCell.uv());
        // Clear of the jaw and neck: move outwards until every point is.
        double need = 0;
        for (size_t i = first; i < m.positions.size(); ++i) {
            const Figure::Hit h = f.closest(m.positions[i], head);
            const double sd = h.inside ? -h.distance : h.distance;
            if (m.positions[i].y() < lobe.y() - 0.3) need = std::max(need, 0.2 - sd);
        }
        if (need > 0) Shift(m, first, Vec3d(s * need, 0, 0));
    }
    return m;
}

QImage EarringsTexture() {
    QImage img = BlankAtlas();
    // Gold metal for the hoops in kEarMetalCell and pearl for the drops in kEarDropCell.
    PaintMetal(img, kEarMetalCell, QColor(222, 186, 104));
    PaintPearl(img, kEarDropCell);
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kChainCell{0, 0}, kCharmCell{1, 0};

ItemMesh Anklet(const Figure& f) {
    const Anchors& A = f.anchors();
    const std::vector<int> leg = f.triangles({bodygen::kLegLeft});
    const double tilt = Rad(16);
    // A section of the left leg slightly above the ankle, with its plane tilted 16° forward from
    // horizontal.
    const Loop loop = f.slice(A.leftAnkle + Vec3d(0, 0.2, 0), Vec3d(0, std::cos(tilt), std::sin(tilt)),
                              Vec3d(0, 0, 1), leg, 300, 0.24);
    double total = 0;
    for (size_t i = 0; i < loop.points.size(); ++i)
        total += (loop.points[(i + 1) % loop.points.size()] - loop.points[i]).length();
    const double r = 0.19;
    // Bead count from the section's perimeter, with a 5% gap per bead diameter.
    const int count = static_cast<int>(total / (2 * r * 1.05));
    ItemMesh m;
    m.beginObject("anklet");
    for (int k = 0; k < count; ++k) {
        // Beads are spaced evenly by loop index. The modulo folds the last rounding back to 0. For
        // 300 points and 40 beads the step is 7.5, so indices land 7 or 8 apart.
        const size_t i =
            static_cast<size_t>(std::lround(static_cast<double>(k) * loop.points.size() / count)) %
            loop.points.size();
        Sphere(m, loop.points[i], r, kChainCell.uv(), 8, 5);
    }
    // A small charm on the outer side.
    Vec3d outer = loop.points.front();
    for (const Vec3d& p : loop.points)
        if (p.x() > outer.x()) outer = p;
    const Vec3d out = Unit(Flat(outer - loop.centre, loop.normal));
    // The jump ring's axis is perpendicular to both the loop normal and `out`, so the ring lies in
    // their plane.
    Torus(m, outer + Vec3d(0, -0.35, 0) + out * 0.1, Unit(loop.normal ^ out), 0.2, 0.05, kChainCell.uv(), 12);
    Turned t;
    // A flat disc charm below the jump ring, facing outward.
    t.origin = outer + Vec3d(0, -0.62, 0) + out * 0.12;
    t.axis = out;
    t.xAxis = Vec3d(0, 1, 0);
    t.rx = 1;
    t.rz = 1;
    t.segments = 16;
    // rx and rz of 1 keep the disc circular; its radius comes from the profile.
    Lathe(m, t, {{0, -0.08}, {0.42, -0.08}, {0.45, 0}, {0.42, 0.08}, {0, 0.1}}, kCharmCell.uv());
    return m;
}

QImage AnkletTexture() {
    QImage img = BlankAtlas();
    PaintMetal(img, kChainCell, QColor(224, 188, 106));
    // Gold chain and a coloured gem charm.
    PaintGem(img, kCharmCell, QColor(200, 60, 90));
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kRingCell{0, 0}, kStoneCell{1, 0};

ItemMesh Ring(const Figure& f, bool female) {
    const Anchors& A = f.anchors();
    // The band goes round the first segment of the ring finger: the section of the hand's
    // triangles near it, cut across the finger.
    const Vec3d axis = A.leftRingFingerAxis;
    // A little past the middle of the segment, where the fingers have parted.
    const Vec3d at = A.leftRingFinger + axis * 0.7;
    // Keeps left-arm triangles whose three vertices all lie within 1.15 (female) or 1.3 (male) of
    // `at`. This limits the section to the ring finger.
    std::vector<int> near;
    for (int i : f.triangles({bodygen::kArmLeft})) {
        const auto& t = f.mesh().triangles[static_cast<size_t>(i)];
        bool close = true;
        for (int v : t.v) close = close && (f.mesh().positions[static_cast<size_t>(v)] - at).length() < (female ? 1.15 : 1.3);
        if (close) near.push_back(i);
    }
    // World x with its component along the finger removed, used as the direction to the back of
    // the finger.
    const Vec3d dorsal = Unit(Flat(Vec3d(1, 0, 0), axis));
    const double minor = female ? 0.11 : 0.13;
    const Loop section = f.slice(at, axis, dorsal, near, 48, minor + 0.03);
    std::vector<Vec3d> side;
    // Side vectors point radially in the section plane, so the band's profile faces outward all
    // round.
    for (const Vec3d& p : section.points) side.push_back(Unit(Flat(p - section.centre, axis)));
    ItemMesh m;
    m.beginObject("ring");
    Sweep(m, section.points, side,
          female ? CircleProfile(minor, 10) : RoundedRectProfile(minor, 0.28, 0.09, 3), true, kRingCell.uv());
    // The setting on the back of the finger.
    size_t back = 0;
    // Picks the section point furthest along `dorsal`; ties keep the earlier point.
    for (size_t i = 0; i < section.points.size(); ++i)
        if ((section.points[i] - section.centre) * dorsal > (section.points[back] - section.centre) * dorsal) back = i;
    const Vec3d out = side[back];
    // The band's outer surface at the back of the finger, where the setting is seated.
    const Vec3d top = section.points[back] + out * minor;
    if (female) {
        Turned t;
        // Female: a small cup, then a stone whose pointed underside reaches down into the cup and
        // whose table sits about 0.4 above the band.
        t.origin = top - out * 0.05;
        t.axis = out;
        t.xAxis = axis;
        t.segments = 8;
        Lathe(m, t, {{0.14, 0}, {0.24, 0.22}, {0, 0.24}}, kRingCell.uv());
        Turned gem = t;
        gem.origin = top + out * 0.2;
        Lathe(m, gem, {{0, -0.22}, {0.34, 0.02}, {0.25, 0.17}, {0, 0.2}}, kStoneCell.uv());
    } else {
        // Male: a flat signet plate, wider along the finger axis than across it.
        Turned plate;
        plate.origin = top - out * 0.1;
        plate.axis = out;
        plate.xAxis = axis;
        plate.rx = 0.8;
        plate.rz = 0.65;
        plate.squareness = 3;
        plate.segments = 20;
        Lathe(m, plate, {{0, 0}, {0.45, 0}, {0.5, 0.1}, {0.42, 0.18}, {0, 0.18}}, kStoneCell.uv());
    }
    return m;
}

QImage RingTexture(bool female) {
    QImage img = BlankAtlas();
    // Gold band with a clear stone for the female ring; silver with a dark stone for the male one.
    PaintMetal(img, kRingCell, female ? QColor(228, 190, 108) : QColor(186, 186, 194));
    if (female)
        PaintGem(img, kStoneCell, QColor(236, 240, 250));
    else
        PaintGem(img, kStoneCell, QColor(28, 30, 40));
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kScarfCell{0, 0, 2};

// A tall tube round the neck, a knot near the front, and two tails that walk down the chest and
// follow its surface. The tails are checked against torso and arms, and the band and knot against
// torso and neck.
ItemMesh Scarf(const Figure& f, bool female) {
    const Anchors& A = f.anchors();
    const std::vector<int> torso = f.triangles({bodygen::kTorso, bodygen::kNeckJoin});
    const SurfaceIndex body(
        f, f.triangles({bodygen::kTorso, bodygen::kNeckJoin, bodygen::kArmLeft, bodygen::kArmRight}));
    const double tilt = Rad(14);
    const double thick = female ? 0.7 : 1.3, tall = female ? 1.5 : 2.4;
    // The section sits 1.2 above the nape and 1.5 behind the origin, with its plane tilted 14°.
    Loop loop = f.slice(Vec3d(0, A.napeY + 1.2, -1.5), Vec3d(0, std::cos(tilt), std::sin(tilt)),
                        Vec3d(0, 0, 1), torso, 72, thick + 0.25);
    // The fitted half-width is the profile's full height, so the whole tall ellipse clears the
    // torso.
    FitBand(loop, tall, thick + 0.2, f, torso);
    ItemMesh m;
    m.beginObject("scarf");
    Sweep(m, loop.points, Outward(loop), EllipseProfile(thick, tall, 14), true, kScarfCell.uv(), 3);
    // The knot, a little to the left of the front.
    Vec3d knotAt = loop.points.front();
    double best = -1e9;
    for (const Vec3d& p : loop.points) {
        // Mostly the frontmost point (z), biased a quarter as much towards +x.
        const double score = p.z() + 0.25 * p.x();
        if (score > best) {
            best = score;
            knotAt = p;
        }
    }
    const Vec3d out = Unit(Flat(knotAt - loop.centre, Vec3d(0, 1, 0)));
    // The knot sits out from the band by 0.8 of its thickness.
    const Vec3d knot = knotAt + out * (thick * 0.8);
    {
        Turned t;
        t.origin = knot;
        t.axis = Vec3d(0, 1, 0);
        // Cross-ways direction for the knot's ellipse, so it is wider across the chest than out
        // from it.
        t.xAxis = out ^ Vec3d(0, 1, 0);
        t.rx = 1.0;
        t.rz = 0.75;
        t.segments = 16;
        const size_t first = m.positions.size();
        Lathe(m, t, SphereProfile(female ? 1.5 : 2.4, 8), kScarfCell.uv());
        // Lifts only the knot, starting at `first`, along `out` until it clears the torso by 0.2.
        LiftClear(m, first, out, f, torso, 0.2);
    }
    // Two tails hanging from the knot over the chest.
    const Vec3d across = Unit(Vec3d(0, 1, 0) ^ out);
    for (int tail = 0; tail < 2; ++tail) {
        const double length = female ? (tail == 0 ? 19 : 15) : (tail == 0 ? 34 : 29);
        // Each tail starts beside the knot, one to each side, 1 below it and 0.3 out. It is pushed
        // clear by its half-thickness plus 0.05.
        Vec3d p = body.pushOut(
            knot + across * ((tail == 0 ? -1 : 1) * (female ? 0.7 : 1.4)) + Vec3d(0, -1.0, 0) + out * 0.3,
            (female ? 0.35 : 0.7) + 0.05);
        Vec3d dir = Unit(Vec3d(0, -1, 0) + out * 0.35 + across * (tail == 0 ? -0.18 : 0.12));
        std::vector<Vec3d> path{p}, side;
        const double step = 0.6;
        // Each step bends the direction down, proposes a point 0.6 on, and pushes it out of the
        // body. The direction is then reset to the real move, so the tail slides along the chest.
        // A 19-long tail takes 32 steps and yields 33 points.
        for (double s = 0; s < length; s += step) {
            dir = Unit(dir + Vec3d(0, -0.12, 0));
            Vec3d q = body.pushOut(p + dir * step, (female ? 0.35 : 0.7) + 0.05);
            dir = Unit(q - p);
            p = q;
            path.push_back(p);
        }
        for (const Vec3d& q : path) {
            const Figure::Hit h = body.closest(q, 8);
            // The side vector is the nearest body normal within 8, falling back to `out`, so the
            // flat tail lies against the chest.
            side.push_back(h.distance >= 0 ? h.normal : out);
        }
        // Wider towards the end.
        const double w = female ? 2.3 : 4.2, th = female ? 0.12 : 0.45;
        const size_t first = m.positions.size();
        // A flat strip, thin for silk and thick for knit, with its corner radius capped at 0.1.
        Sweep(m, path, side, RoundedRectProfile(th, w, std::min(th, 0.1), 2), false, kScarfCell.uv(),
              female ? 1.5 : 2);
        // The tail's edges, a hand's width apart, must clear the chest too.
        LiftClear(m, first, out, f, torso, 0.1);
    }
    return m;
}

QImage ScarfTexture(bool female) {
    QImage img = BlankAtlas();
    if (female)
        PaintSilkPrint(img, kScarfCell, QColor(32, 58, 110), QColor(236, 196, 120), QColor(214, 72, 62), 41);
    else
        PaintKnit(img, kScarfCell, QColor(126, 34, 38), 42);
    return img;
}

// ---------------------------------------------------------------------------------------------

const Cell kBangleCell{0, 0}, kStrapLeatherCell{1, 0}, kCaseCell{2, 0}, kDialCell{3, 0};

ItemMesh Bangle(const Figure& f) {
    const Anchors& A = f.anchors();
    const std::vector<int> arm = f.triangles({bodygen::kArmLeft});
    // A section 0.9 past the left wrist, along the wrist axis, fitted to clear the arm by 0.3
    // across a 0.42 half-width.
    Loop loop = f.slice(A.leftWrist + A.leftWristAxis * 0.9, A.leftWristAxis, Vec3d(0, 0, 1), arm, 72, 0.55);
    FitBand(loop, 0.42, 0.3, f, arm);
    ItemMesh m;
    m.beginObject("bangle");
    Sweep(m, loop.points, Outward(loop), EllipseProfile(0.26, 0.42, 12), true, kBangleCell.uv(), 3);
    return m;
}

ItemMesh Watch(const Figure& f) {
    const Anchors& A = f.anchors();
    const std::vector<int> arm = f.triangles({bodygen::kArmLeft});
    // The strap section sits 0.6 back from the wrist along its axis and is fitted to a 1.0
    // half-width.
    Loop loop = f.slice(A.leftWrist - A.leftWristAxis * 0.6, A.leftWristAxis, Vec3d(0, 0, 1), arm, 72, 0.16);
    FitBand(loop, 1.0, 0.16, f, arm);
    ItemMesh m;
    m.beginObject("watch");
    Sweep(m, loop.points, Outward(loop), RoundedRectProfile(0.14, 1.0, 0.1, 2), true, kStrapLeatherCell.uv(),
          2);
    // The case on the back of the wrist (the outer side).
    Vec3d outer = loop.points.front();
    // The case goes on the loop point with the largest x.
    for (const Vec3d& p : loop.points)
        if (p.x() > outer.x()) outer = p;
    const Vec3d out = Unit(Flat(outer - loop.centre, A.leftWristAxis));
    // The case's back rests on the wrist: lifted until its rim is clear.
    const size_t caseFirst = m.positions.size();
    Turned t;
    t.origin = outer + out * 0.05;
    t.axis = out;
    t.xAxis = A.leftWristAxis;
    t.segments = 32;
    Lathe(m, t, {{0, 0}, {1.75, 0}, {1.85, 0.35}, {1.75, 0.7}, {1.5, 0.78}}, kCaseCell.uv());
    {
        ItemMesh probe;
        // Lifts a copy of the case vertices only, then reads the movement off its first vertex.
        // The same delta moves the real case and t.origin, so the dial and crown built from
        // t.origin follow.
        probe.positions.assign(m.positions.begin() + static_cast<long>(caseFirst), m.positions.end());
        LiftClear(probe, 0, out, f, arm, 0.05);
        t.origin += probe.positions.front() - m.positions[caseFirst];
        Shift(m, caseFirst, probe.positions.front() - m.positions[caseFirst]);
    }
    // The dial: a disc with the face painted on, and the crown at the side.
    const Vec3d centre = t.origin + out * 0.76;
    const Frame df = FrameAlong(centre, out, A.leftWristAxis);
    // The dial is a fan of its own with normals set to `out`. It sits at 0.76, just below the case
    // rim's top at 0.78.
    const int c0 = m.vertex(centre, kDialCell.uv().at(0.5, 0.5), out);
    std::vector<int> ring;
    // 33 ring vertices: the last repeats the first position with its own UV, which closes the fan
    // without a modulo.
    for (int i = 0; i <= 32; ++i) {
        const double a = 2 * kPi * i / 32;
        // Twelve o'clock towards the hand.
        const Vec3d p = df.origin + df.x * (1.52 * std::cos(a)) + df.z * (1.52 * std::sin(a));
        ring.push_back(
            m.vertex(p, kDialCell.uv().at(0.5 + 0.45 * std::sin(a), 0.5 + 0.45 * std::cos(a)), out));
    }
    for (int i = 0; i < 32; ++i)
        m.triangle(c0, ring[static_cast<size_t>(i)], ring[static_cast<size_t>(i + 1)]);
    Turned crownT;
    // The crown sits on the case's side along df.z, just outside the 1.85 rim radius and about
    // halfway up.
    crownT.origin = t.origin + out * 0.38 + df.z * 1.8;
    crownT.axis = df.z;
    crownT.xAxis = out;
    crownT.segments = 10;
    Lathe(m, crownT, {{0, 0}, {0.3, 0}, {0.3, 0.35}, {0, 0.35}}, kCaseCell.uv());
    return m;
}

QImage WristTexture(bool female) {
    // The female atlas fills only the bangle cell. The male atlas fills the strap, case and dial
    // cells.
    QImage img = BlankAtlas();
    if (female) {
        PaintMetal(img, kBangleCell, QColor(226, 188, 104));
    } else {
        PaintLeather(img, kStrapLeatherCell, QColor(58, 36, 24), 51, true);
        PaintMetal(img, kCaseCell, QColor(196, 196, 204));
        PaintDial(img, kDialCell);
    }
    return img;
}

}  // namespace

// One entry per accessory slot. Its number is the slot index, and its caption and folder both come
// from the name table.
std::vector<TPeishiType> DefaultAccessoryCategories() {
    std::vector<TPeishiType> out;
    for (int i = 0; i < kAccessorySlots; ++i) {
        TPeishiType t;
        t.number = i;
        t.caption = QString::fromLatin1(kAccessoryCategoryNames[static_cast<size_t>(i)]);
        t.folder = t.caption;
        out.push_back(t);
    }
    return out;
}

const std::vector<AccessoryItem>& AccessoryItems() {
    // Built once on first call. Each entry's first field is the category that BuildAccessory and
    // PaintAccessoryTexture switch on; the second is the sex, where 2 builds the female variant.
    static const std::vector<AccessoryItem> items = {
        {0, 2, "sunglasses", true}, {0, 1, "squareglasses", true}, {1, 2, "sunhat", false},
        {1, 1, "fedora", false},    {2, 2, "flats", false},        {2, 1, "oxfords", false},
        {3, 2, "pearls", false},    {4, 2, "handbag", false},      {4, 1, "messenger", false},
        {5, 2, "belt", false},      {5, 1, "leatherbelt", false},  {6, 2, "tiara", false},
        {7, 2, "drops", false},     {8, 2, "anklet", false},       {9, 2, "solitaire", false},
        {9, 1, "signet", false},    {10, 2, "silkscarf", false},   {10, 1, "knitscarf", false},
        {11, 2, "bangle", false},   {11, 1, "watch", false},
    };
    return items;
}

ItemMesh BuildAccessory(const AccessoryItem& item) {
    // Any sex other than 2 builds the male variant.
    const Figure& f = StandardFigure(item.sex);
    const bool female = item.sex == 2;
    switch (item.category) {
        case 0:
            return Glasses(f, female);
        case 1:
            return Hat(female);
        case 2:
            return Shoes(f, female);
        case 3:
            return Pearls(f);
        case 4:
            return Bag(f, female);
        case 5:
            return Belt(f, female);
        case 6:
            return Tiara();
        case 7:
            return Earrings(f);
        case 8:
            return Anklet(f);
        case 9:
            return Ring(f, female);
        case 10:
            return Scarf(f, female);
        case 11:
            // Category 11 is the bangle for the female figure and the watch otherwise.
            return female ? Bangle(f) : Watch(f);
        default:
            // Categories outside 0–11 throw.
            throw std::runtime_error("no accessory category " + std::to_string(item.category));
    }
}

// Must dispatch exactly as BuildAccessory does, because each painter fills the cells that the
// matching builder's UVs point at.
QImage PaintAccessoryTexture(const AccessoryItem& item) {
    const bool female = item.sex == 2;
    switch (item.category) {
        case 0:
            return GlassesTexture(female);
        case 1:
            return HatTexture(female);
        case 2:
            return ShoesTexture(female);
        case 3:
            return PearlsTexture();
        case 4:
            return BagTexture(female);
        case 5:
            return BeltTexture(female);
        case 6:
            return TiaraTexture();
        case 7:
            return EarringsTexture();
        case 8:
            return AnkletTexture();
        case 9:
            return RingTexture(female);
        case 10:
            return ScarfTexture(female);
        case 11:
            return WristTexture(female);
        default:
            throw std::runtime_error("no accessory category " + std::to_string(item.category));
    }
}

IconView IconViewOf(const AccessoryItem& item) {
    const int category = item.category;
    IconView v;
    static const Vec3d directions[12] = {{0.55, 0.15, 1}, {0.6, 0.55, 1},  {1, 0.55, 0.7},  {0.15, 0.7, 1},
                                         {0.45, 0.2, 1},  {0.3, 0.6, 1},   {0.35, 0.3, 1},  {1, 0.1, 0.35},
                                         {0.35, 0.9, 1},  {0.35, -1, 0.5}, {0.25, 0.25, 1}, {0.5, -1, 0.6}};
    // One view direction per category, read from the table by category.
    v.direction = directions[category];
    // Rings and bracelets are seen along the arm, from the hand.
    if (category == 9 || category == 11) v.up = Vec3d(0, 0, 1);
    // A watch shows its dial.
    if (category == 11 && item.sex == 1) {
        v.direction = Vec3d(1, 0.15, 0.45);
        v.up = Vec3d(0, 1, 0);
    }
    return v;
}

ItemMesh IconMeshOf(const AccessoryItem& item, const ItemMesh& mesh) {
    // Only the earrings (category 7) are reduced. Every other mesh is returned as it is.
    if (item.category != 7) return mesh;
    // One earring of the pair.
    ItemMesh one;
    one.beginObject("earring");
    std::map<int, int> map;
    for (const auto& t : mesh.triangles) {
        // Keeps triangles whose first vertex has x ≥ 0, which leaves the earring on the +x side.
        // Its vertices are renumbered compactly through `map`.
        if (mesh.positions[static_cast<size_t>(t[0])].x() < 0) continue;
        int idx[3];
        for (int k = 0; k < 3; ++k) {
            auto [it, inserted] = map.try_emplace(t[k], 0);
            if (inserted)
                it->second =
                    one.vertex(mesh.positions[static_cast<size_t>(t[k])], mesh.uvs[static_cast<size_t>(t[k])],
                               mesh.normals[static_cast<size_t>(t[k])]);
            idx[k] = it->second;
        }
        one.triangle(idx[0], idx[1], idx[2]);
    }
    return one;
}

ItemFocus FocusOf(int category, int sex) {
    // Looks up the anchors of the standard figure for the given sex.
    const Anchors& A = StandardFigure(sex).anchors();
    const Vec3d eyes = (A.eyeLeft + A.eyeRight) * 0.5;
    // Negative turns bring the person's left side towards the camera.
    switch (category) {
        case 0:
            return {eyes, 20, 20, -70};
        case 1:
            return {A.skullCentre + Vec3d(0, 4, 0), 42, 20, -60};
        case 2:
            return {Vec3d(0, A.soleY + 5, 6), 34, 20, -80};
        case 3:
            return {Vec3d(0, A.napeY - 6, 3), 30, 0, -50};
        case 4:
            return {Vec3d(-4, A.waistY - 10, 4), 64, 20, 70};
        case 5:
            return {Vec3d(0, A.waistY - (sex == 1 ? 6 : 0), 0), 44, 20, -90};
        case 6:
            return {A.skullCentre + Vec3d(0, 6, 2), 28, 20, -60};
        case 7:
            return {A.lobeLeft + Vec3d(0, -0.5, 0), 14, -60, -90};
        case 8:
            return {A.leftAnkle, 18, -20, -80};
        case 9:
            return {A.leftRingFinger, 10, -30, -75};
        case 10:
            return {Vec3d(0, A.napeY - 7, 4), 40, 15, -60};
        default:
            // Category 11 and any category not listed focus on the left wrist.
            return {A.leftWrist, 16, -45, -90};
    }
}

}  // namespace mirra::accessorygen
