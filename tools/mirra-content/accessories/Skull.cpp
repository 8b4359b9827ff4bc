/*
 * Measures a figure's head as a radius for each direction from the skull centre, on a grid of
 * 2-degree azimuth and elevation bins. Other methods read that grid to give a radius, surface
 * point and normal for any direction. The constructor bins head triangles by the directions they
 * span and casts one ray per bin. It then widens, smooths and floors the result; the later methods
 * only read radius_.
 */
#include "Skull.h"

#include "Figure.h"
#include "Shaping.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirra::accessorygen {

namespace {
double Deg(double r) { return r * 180.0 / kPi; }
}  // namespace

Vec3d Direction(double azimuthDeg, double elevationDeg) {
    const double a = Rad(azimuthDeg), e = Rad(elevationDeg);
    // Azimuth 0 points along +z and azimuth 90 along +x; elevation 90 is +y. AzimuthOf and
    // ElevationOf invert this, with azimuth in -180..180.
    return {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
}
double AzimuthOf(const Vec3d& d) { return Deg(std::atan2(d.x(), d.z())); }
// The clamp keeps asin in range when rounding pushes the ratio just past ±1.
double ElevationOf(const Vec3d& d) { return Deg(std::asin(std::clamp(d.y() / d.length(), -1.0, 1.0))); }

SkullEnvelope::SkullEnvelope(const Figure& figure) : centre_(figure.anchors().skullCentre) {
    const auto& mesh = figure.mesh();
    const std::vector<int> head = figure.triangles({bodygen::kHead});
    // Bin the triangles by the directions they span.
    std::vector<std::vector<int>> bins(static_cast<size_t>(kAz) * kEl);
    for (int i : head) {
        double azs[3], el0 = 1e9, el1 = -1e9;
        for (int k = 0; k < 3; ++k) {
            const Vec3d d = mesh.positions[mesh.triangles[static_cast<size_t>(i)].v[k]] - centre_;
            azs[k] = AzimuthOf(d);
            el0 = std::min(el0, ElevationOf(d));
            el1 = std::max(el1, ElevationOf(d));
        }
        std::sort(azs, azs + 3);
        double a0 = azs[0], a1 = azs[2];
        // The interval is made to run through ±180 instead. Azimuths -170, 175, 178 give 175..190,
        // and for -178, -175, 170 the second test picks 170..185.
        if (a1 - a0 > 180) {  // spans the back seam at +-180
            a0 = azs[1];
            a1 = azs[0] + 360;
            if (azs[2] - azs[1] > 180) {
                a0 = azs[2];
                a1 = azs[1] + 360;
            }
        }
        // Each span is padded by one bin on every side, so rays near a triangle's edge still meet
        // it.
        const int e0 = std::max(0, static_cast<int>(std::floor((el0 + 90) / 2)) - 1);
        const int e1 = std::min(kEl - 1, static_cast<int>(std::ceil((el1 + 90) / 2)) + 1);
        // Near the poles azimuth spans are unreliable, so these triangles go into every azimuth
        // bin of their rows.
        const bool polar = el1 > 80 || el0 < -80;
        const int b0 = static_cast<int>(std::floor((a0 + 180) / 2)) - 1,
                  b1 = static_cast<int>(std::ceil((a1 + 180) / 2)) + 1;
        for (int e = e0; e <= e1; ++e) {
            if (polar) {
                for (int b = 0; b < kAz; ++b) bins[static_cast<size_t>(e) * kAz + b].push_back(i);
            } else {
                for (int b = b0; b <= b1; ++b)
                    bins[static_cast<size_t>(e) * kAz + ((b % kAz) + kAz) % kAz].push_back(i);
            }
        }
    }
    std::vector<double> r(static_cast<size_t>(kAz) * kEl, 0.0);
    for (int e = 0; e < kEl; ++e)
        for (int b = 0; b < kAz; ++b) {
            const Vec3d d = Direction(b * 2.0 - 180.0, e * 2.0 - 90.0);
            // Keeps the largest value RayTriangle reports. A bin with no value above zero stays 0,
            // which radius() treats as outside the head.
            double best = 0;
            for (int i : bins[static_cast<size_t>(e) * kAz + b]) {
                const auto& t = mesh.triangles[static_cast<size_t>(i)];
                const double s = RayTriangle(centre_, d, mesh.positions[t.v[0]], mesh.positions[t.v[1]],
                                        mesh.positions[t.v[2]]);
                best = std::max(best, s);
            }
            r[static_cast<size_t>(e) * kAz + b] = best;
        }
    // Widen (the largest radius within 6 degrees, away from the face), smooth, and never fall
    // below the skull.
    std::vector<double> wide(r.size());
    for (int e = 0; e < kEl; ++e)
        for (int b = 0; b < kAz; ++b) {
            // Ears stand out at the sides; the face keeps its own shape.
            const double az = std::abs(b * 2.0 - 180.0);
            // A reach of 3 bins is ±6 degrees.
            const int reach = az > 60 ? 3 : 0;
            double m = 0;
            for (int de = -reach; de <= reach; ++de) {
                const int ee = std::clamp(e + de, 0, kEl - 1);
                for (int db = -reach; db <= reach; ++db)
                    m = std::max(m, r[static_cast<size_t>(ee) * kAz + ((b + db + kAz) % kAz)]);
            }
            wide[static_cast<size_t>(e) * kAz + b] = m;
        }
    std::vector<double> tmp(r.size());
    // The weights sum to one. Each pass blurs along azimuth with wrapping, then along elevation
    // with clamping at the poles.
    const double w[5] = {0.06, 0.24, 0.40, 0.24, 0.06};
    for (int pass = 0; pass < 2; ++pass) {
        for (int e = 0; e < kEl; ++e)
            for (int b = 0; b < kAz; ++b) {
                double s = 0;
                for (int k = -2; k <= 2; ++k)
                    s += w[k + 2] * wide[static_cast<size_t>(e) * kAz + ((b + k + kAz) % kAz)];
                tmp[static_cast<size_t>(e) * kAz + b] = s;
            }
        for (int e = 0; e < kEl; ++e)
            for (int b = 0; b < kAz; ++b) {
                double s = 0;
                for (int k = -2; k <= 2; ++k)
                    s += w[k + 2] * tmp[static_cast<size_t>(std::clamp(e + k, 0, kEl - 1)) * kAz + b];
                wide[static_cast<size_t>(e) * kAz + b] = s;
            }
    }
    radius_.resize(r.size());
    // Bins that were 0 stay 0, so the opening survives the smoothing.
    for (size_t i = 0; i < r.size(); ++i) radius_[i] = r[i] > 0 ? std::max(r[i], wide[i]) : 0.0;
}

double SkullEnvelope::radius(const Vec3d& dir) const {
    const double az = AzimuthOf(dir), el = ElevationOf(dir);
    // Grid coordinates of the direction: azimuth -179 gives fb = 0.5, halfway between bins 0 and
    // 1.
    const double fb = (az + 180) / 2, fe = (el + 90) / 2;
    const int b0 = static_cast<int>(std::floor(fb)),
              e0 = std::clamp(static_cast<int>(std::floor(fe)), 0, kEl - 2);
    const double tb = fb - b0, te = std::clamp(fe - e0, 0.0, 1.0);
    const auto at = [&](int e, int b) {
        return radius_[static_cast<size_t>(e) * kAz + ((b % kAz) + kAz) % kAz];
    };
    // When any corner is not positive, no blend is made and the result is not positive either.
    const double r00 = at(e0, b0), r01 = at(e0, b0 + 1), r10 = at(e0 + 1, b0), r11 = at(e0 + 1, b0 + 1);
    // A direction beside the head opening takes no part in the blend.
    if (std::min({r00, r01, r10, r11}) <= 0)
        return std::max({r00, r01, r10, r11}) > 0 && te > 0.5 ? 0 : std::min({r00, r01, r10, r11});
    return (r00 * (1 - tb) + r01 * tb) * (1 - te) + (r10 * (1 - tb) + r11 * tb) * te;
}
Vec3d SkullEnvelope::surface(const Vec3d& dir, double offset) const {
    Vec3d d = dir;
    d.normalize();
    return centre_ + d * (radius(d) + offset);
}
Vec3d SkullEnvelope::normal(const Vec3d& dir) const {
    Vec3d d = dir;
    d.normalize();
    // a and b are two directions across d. When d is near vertical, its cross product with the y
    // axis vanishes, so the x axis is used instead.
    Vec3d a = d ^ Vec3d(0, 1, 0);
    if (a.length2() < 1e-6) a = d ^ Vec3d(1, 0, 0);
    a.normalize();
    const Vec3d b = d ^ a;
    // Central differences of the surface over steps of 0.02 in the direction vector. Their cross
    // product is the normal, turned to point away from the centre.
    const double h = 0.02;
    Vec3d pa = surface(d + a * h, 0) - surface(d - a * h, 0);
    Vec3d pb = surface(d + b * h, 0) - surface(d - b * h, 0);
    Vec3d n = pa ^ pb;
    n.normalize();
    if (n * d < 0) n = -n;
    return n;
}

const SkullEnvelope& StandardSkull() {
    // Built once on the first call and kept for the rest of the program.
    static const std::unique_ptr<SkullEnvelope> skull = std::make_unique<SkullEnvelope>(StandardFigure(2));
    return *skull;
}

}  // namespace mirra::accessorygen
