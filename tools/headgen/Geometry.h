#pragma once
// Small vector and implicit-surface helpers for the head generator.

#include <algorithm>
#include <cmath>

namespace headgen {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    constexpr V3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    V3 operator/(double s) const { return {x / s, y / s, z / s}; }
    V3 operator-() const { return {-x, -y, -z}; }
    V3& operator+=(const V3& o) { x += o.x; y += o.y; z += o.z; return *this; }
};

inline double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(const V3& a) { double l = length(a); return l > 0 ? a / l : a; }
inline V3 mix(const V3& a, const V3& b, double t) { return a + (b - a) * t; }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Polynomial smooth minimum / maximum with blend width k.
inline double smin(double a, double b, double k) {
    if (k <= 0) return std::min(a, b);
    double h = std::max(k - std::abs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}
inline double smax(double a, double b, double k) { return -smin(-a, -b, k); }

// Approximate signed distance to an axis-aligned ellipsoid whose radii may differ on the two
// sides of each axis (negative side first). The field is C1 across the centre planes.
struct Radii6 {
    double xn, xp, yn, yp, zn, zp;
};
inline double ellipsoid6(const V3& p, const V3& c, const Radii6& r) {
    V3 d = p - c;
    V3 rr{d.x < 0 ? r.xn : r.xp, d.y < 0 ? r.yn : r.yp, d.z < 0 ? r.zn : r.zp};
    V3 q{d.x / rr.x, d.y / rr.y, d.z / rr.z};
    double k0 = length(q);
    V3 q2{q.x / rr.x, q.y / rr.y, q.z / rr.z};
    double k1 = length(q2);
    if (k1 < 1e-12) return -std::min({rr.x, rr.y, rr.z});
    return k0 * (k0 - 1.0) / k1;
}
// Superellipsoid with exponent e (2 = ellipsoid): flatter sides, fuller shoulders. The value is
// scaled to roughly match a distance near the surface.
inline double superEllipsoid6(const V3& p, const V3& c, const Radii6& r, double e) {
    V3 d = p - c;
    double ax = std::abs(d.x) / (d.x < 0 ? r.xn : r.xp);
    double ay = std::abs(d.y) / (d.y < 0 ? r.yn : r.yp);
    double az = std::abs(d.z) / (d.z < 0 ? r.zn : r.zp);
    double k = std::pow(std::pow(ax, e) + std::pow(ay, e) + std::pow(az, e), 1.0 / e);
    double rmin = std::min({d.x < 0 ? r.xn : r.xp, d.y < 0 ? r.yn : r.yp, d.z < 0 ? r.zn : r.zp});
    return (k - 1.0) * rmin;
}
inline double ellipsoid(const V3& p, const V3& c, const V3& r) {
    return ellipsoid6(p, c, {r.x, r.x, r.y, r.y, r.z, r.z});
}
inline double sphere(const V3& p, const V3& c, double r) { return length(p - c) - r; }

// Capsule from a to b whose radius runs from ra to rb.
inline double roundCone(const V3& p, const V3& a, const V3& b, double ra, double rb) {
    V3 ab = b - a;
    double t = clamp01(dot(p - a, ab) / dot(ab, ab));
    return length(p - (a + ab * t)) - mix(ra, rb, t);
}

}  // namespace headgen
