#include "HeadShape.h"

namespace headgen {

namespace {

double ellipse2(double s, double t, double a, double b) {
    // Approximate signed distance to an ellipse with semi-axes a, b.
    double k0 = std::sqrt((s / a) * (s / a) + (t / b) * (t / b));
    double k1 = std::sqrt((s / (a * a)) * (s / (a * a)) + (t / (b * b)) * (t / (b * b)));
    if (k1 < 1e-12) return -std::min(a, b);
    return k0 * (k0 - 1.0) / k1;
}

}  // namespace

double HeadShape::ear(const V3& q) const {
    // Ear of the +x side as a relief on the side of the head. Frame: s runs backwards along the
    // head, t up, w outwards from a plane near the skin at the ear's root.
    const V3 o{8.1, 1.3, -6.5};
    const double tilt = 0.24, flare = 0.2;
    const V3 u = normalize(V3{0, 1, -tilt});
    V3 b0{std::sin(flare), 0, -std::cos(flare)};
    const V3 b = normalize(b0 - u * dot(b0, u));
    const V3 n = normalize(cross(b, u));
    const V3 d = q - o;
    const double s = dot(d, b), t = dot(d, u), w = dot(d, n);

    // Outline: an oval, narrower at the lobe.
    const double sc = 2.0, tc = 0.3;
    const double a = 2.3 - 0.6 * smoothstep(0.0, -4.2, t - tc);
    const double outline = ellipse2(s - sc, t - tc, a, 4.3);
    const double inside = smoothstep(0.7, -1.0, outline);

    // Height of the outer face: rising towards the back rim, a rolled rim (helix), a bowl
    // (concha) in front of the middle, a hollow (fossa) under the top, a thinner lobe.
    const double rim = smoothstep(-1.1, -0.35, outline) * (1.0 - smoothstep(-3.6, -2.4, t - tc));
    const double concha = smoothstep(0.0, 1.0, std::max(0.0, -ellipse2(s - 1.3, t + 0.1, 1.05, 1.4)) / 0.55);
    const double fossa = smoothstep(0.0, 1.0, std::max(0.0, -ellipse2(s - 2.4, t - 2.5, 1.1, 0.85)) / 0.45);
    const double lobe = smoothstep(-2.6, -4.3, t - tc);
    const double top = 1.0 + 0.58 * std::max(0.0, s) + 0.55 * rim - 1.0 * concha - 0.35 * fossa - 0.9 * lobe;
    const double height = -2.6 + inside * (2.6 + top);
    const double relief = std::max(w - height, -w - 2.5);
    return std::max(relief, outline - 1.6);
}

double HeadShape::field(const V3& p) const {
    const V3 q{std::abs(p.x), p.y, p.z};

    // Cranium: a full, rounded vault.
    double d = superEllipsoid6(p, {0, 7.0, -6.75}, {9.75, 9.75, 11.0, 12.47, 11.7, 11.55}, 2.45);
    // Lower face and jaw, narrowing towards the chin.
    {
        double taper = std::max(0.45, 1.0 - 0.055 * std::max(0.0, p.z + 3.0));
        V3 t{p.x / taper, p.y, p.z};
        double jaw = ellipsoid6(t, {0, -5.6, -2.6}, {6.6, 6.6, 6.3, 6.0, 5.0, 6.7});
        d = smin(d, jaw * taper, 2.4);
    }
    // Neck, and the mass behind the jaw under the ears.
    double neck = (std::sqrt((p.x / 6.0) * (p.x / 6.0) + ((p.z + 7.2) / 5.6) * ((p.z + 7.2) / 5.6)) - 1.0) * 5.6;
    neck = smax(neck, p.y + 2.0, 2.5);
    d = smin(d, neck, 3.0);
    d = smin(d, ellipsoid(q, {6.2, -2.8, -6.4}, {1.9, 3.4, 2.7}), 1.6);
    // The throat comes forward a little under the chin.
    d = smin(d, ellipsoid(p, {0, -13.9, -2.2}, {3.4, 2.2, 1.45}), 0.6);

    // The face's front: a broad mask over cheeks and upper jaw, the mouth's mound, the brow
    // ridge, cheek bones, chin and jaw line.
    d = smin(d, ellipsoid(p, {0, -0.6, -2.0}, {7.5, 5.6, 5.75}), 2.6);
    d = smin(d, ellipsoid(p, {0, -5.0, 0.3}, {4.1, 3.5, 3.95}), 2.0);
    d = smin(d, ellipsoid(p, {0, 5.45, -1.0}, {7.2, 1.5, 6.0}), 1.4);
    d = smin(d, ellipsoid(q, {5.3, 0.8, 0.5}, {2.8, 2.0, 2.6}), 2.2);
    d = smin(d, ellipsoid(q, {6.3, 0.4, -1.2}, {2.3, 2.3, 2.8}), 2.2);
    d = smin(d, ellipsoid(q, {4.6, -5.0, -1.0}, {2.6, 3.9, 2.9}), 2.4);
    d = smin(d, ellipsoid(p, {0, -3.3, 0.9}, {3.8, 3.0, 3.45}), 1.5);
    d = smin(d, ellipsoid(p, {0, -9.4, 1.85}, {2.5, 2.2, 2.25}), 1.6);
    d = smin(d, roundCone(q, {1.6, -10.3, 0.9}, {5.8, -8.5, -4.9}, 0.9, 1.1), 2.2);

    // Eye sockets, then the lids over the eyeballs.
    const V3 eye{lm.eyeX, lm.eyeY, lm.eyeZ};
    d = smax(d, -ellipsoid(q, eye + V3{0.05, -0.1, 2.0}, {2.5, 1.85, 2.0}), 1.0);
    const double g = lm.lidGap;
    d = smin(d, ellipsoid(q, eye, {lm.eyeRX + g, lm.eyeR + g, lm.eyeR + g}), 0.7);

    // Nose: bridge, tip, wings; nostrils under the wings.
    double nose = roundCone(p, {0, 4.5, 3.6}, {0, -1.55, 6.0}, 0.8, 1.05);
    nose = smin(nose, sphere(p, {0, -1.75, 6.25}, 0.95), 0.5);
    nose = smin(nose, sphere(q, {1.72, -2.25, 4.45}, 0.88), 0.7);
    nose = smin(nose, ellipsoid(p, {0, -2.55, 5.55}, {0.5, 0.45, 0.9}), 0.5);
    d = smin(d, nose, 0.7);
    d = smax(d, -ellipsoid(q, {0.78, -2.88, 5.35}, {0.42, 0.26, 0.7}), 0.2);

    // Lips, the line between them, the corners, the fold under the lower lip.
    double lips = ellipsoid(p, {0, -4.72, 4.0}, {2.9, 0.7, 0.8});
    lips = smin(lips, ellipsoid(p, {0, -5.92, 3.8}, {2.6, 0.75, 0.8}), 0.4);
    d = smin(d, lips, 0.9);
    d = smax(d, -ellipsoid(p, {0, lm.mouthY, 4.8}, {3.2, 0.06, 0.3}), 0.12);
    d = smax(d, -sphere(q, {3.3, lm.mouthY - 0.05, 3.3}, 0.32), 0.45);
    d = smax(d, -ellipsoid(p, {0, -7.05, 4.25}, {2.0, 0.45, 0.5}), 0.55);

    // Ears.
    d = smin(d, ear(q), 0.8);
    return d;
}

V3 HeadShape::castOut(const V3& o, const V3& d, double tMax) const {
    const double step = 0.03;
    double t1 = tMax;
    if (field(o + d * t1) < 0) return o + d * t1;
    double t0 = t1;
    while (t0 > 0) {
        t0 = std::max(0.0, t1 - step);
        if (field(o + d * t0) < 0) break;
        t1 = t0;
        if (t0 == 0) return o;
    }
    // field(t0) < 0 <= field(t1)
    for (int i = 0; i < 40; ++i) {
        double tm = 0.5 * (t0 + t1);
        if (field(o + d * tm) < 0) t0 = tm; else t1 = tm;
    }
    return o + d * (0.5 * (t0 + t1));
}

}  // namespace headgen
