/*
 * Colour helpers for per-pixel painters: RGB holds unclamped real channels, so sums and products
 * can leave 0..1 and are only clamped when turned into QRgb or QColor; ramps, smooth steps and
 * premultiplied compositing build on it.
 */
#pragma once
// Colour arithmetic for per-pixel painters: reals 0..1 per channel, ramps, smooth steps.

#include <QColor>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace mirra::scenery {

struct RGB {
    double r = 0, g = 0, b = 0;
    RGB operator*(double f) const { return {r * f, g * f, b * f}; }
    RGB operator*(const RGB& o) const { return {r * o.r, g * o.g, b * o.b}; }
    RGB operator+(const RGB& o) const { return {r + o.r, g + o.g, b + o.b}; }
    RGB operator-(const RGB& o) const { return {r - o.r, g - o.g, b - o.b}; }
    QRgb rgb(int alpha = 255) const {
        // Clamps after rounding, so channels pushed beyond 0..1 by the arithmetic saturate instead
        // of wrapping.
        auto c = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
        return qRgba(c(r), c(g), c(b), alpha);
    }
    QColor color(double alpha = 1.0) const {
        return QColor(rgb(std::clamp(int(std::lround(alpha * 255)), 0, 255)));
    }
};

inline RGB Rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
inline RGB FromQRgb(QRgb c) { return {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0}; }
inline RGB Lerp(const RGB& a, const RGB& b, double t) { return a * (1 - t) + b * t; }
// Screen blend of `top` at strength t.
inline RGB ScreenOver(const RGB& base, const RGB& top, double t) {
    // Screen is 1 - (1 - base)(1 - top), blended in by t clamped to 0..1.
    return Lerp(base, RGB{1, 1, 1} - (RGB{1, 1, 1} - base) * (RGB{1, 1, 1} - top), std::clamp(t, 0.0, 1.0));
}

// Through evenly spaced stops.
inline RGB Ramp(std::initializer_list<RGB> stops, double t) {
    // Needs at least two stops. With three stops and t = 0.75: scaled t = 1.5, i = 1, halfway
    // between the second and third stop.
    const std::vector<RGB> s(stops);
    t = std::clamp(t, 0.0, 1.0) * double(s.size() - 1);
    // At t = 1 the index is held at the last pair, giving exactly the last stop.
    const size_t i = std::min(size_t(t), s.size() - 2);
    return Lerp(s[i], s[i + 1], t - double(i));
}

inline double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline QRgb PremultipliedOver(QRgb dst, QRgb src) {
    // Both pixels must be premultiplied; src's colour is added unscaled and dst is weighted by
    // src's remaining transparency.
    const int ia = 255 - qAlpha(src);
    return qRgba(qRed(src) + qRed(dst) * ia / 255, qGreen(src) + qGreen(dst) * ia / 255,
                 qBlue(src) + qBlue(dst) * ia / 255, qAlpha(src) + qAlpha(dst) * ia / 255);
}

}  // namespace mirra::scenery
