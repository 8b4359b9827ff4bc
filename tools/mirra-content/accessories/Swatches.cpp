/*
 * Paints material swatches into square cells of a texture atlas by writing pixels straight into
 * the image. Most painters give ForCell a per-pixel function that turns a brightness factor k into
 * a colour through Shade. Their grain comes from Hash01, from the lattice noise Noise built on it,
 * and from Fbm, which sums octaves of Noise. Each random value depends only on pixel position and
 * seed. PaintSilkPrint and PaintDial draw shapes with QPainter instead.
 */
#include "Swatches.h"

#include "Shaping.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace mirra::accessorygen {

namespace {


// Returns a value in [0, 1) for a lattice point and seed. The inputs are spread by multiplies and
// xors, then mixed by alternating shifts and multiplies, and the top 53 bits are divided by 2^53
// so the result fits a double exactly. Negative coordinates are reinterpreted as unsigned.
double Hash01(int x, int y, uint32_t seed) {
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4Full ^
                 (static_cast<uint64_t>(seed) << 17);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// Value noise in [0, 1]: the four corner hashes are blended with smoothstep weights, so the result
// is continuous and flat at each lattice line. At x = 2.5 the weight sx is 0.5.
double Noise(double x, double y, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash01(x0, y0, seed), b = Hash01(x0 + 1, y0, seed), c = Hash01(x0, y0 + 1, seed),
                 d = Hash01(x0 + 1, y0 + 1, seed);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

// Each octave has half the amplitude and 2.03 times the frequency of the one before, plus its own
// seed. Dividing by the summed amplitudes (0.9375 for four octaves) keeps the result in [0, 1].
double Fbm(double x, double y, uint32_t seed, int octaves = 4) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x, y, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

// Channels are rounded and clamped, so a red of 200 at k = 1.3 gives 255.
QRgb Shade(QColor c, double k, int alpha = 255) {
    return qRgba(std::clamp(static_cast<int>(std::lround(c.red() * k)), 0, 255),
                 std::clamp(static_cast<int>(std::lround(c.green() * k)), 0, 255),
                 std::clamp(static_cast<int>(std::lround(c.blue() * k)), 0, 255), alpha);
}

QRgb Mix(QColor a, QColor b, double t, int alpha = 255) {
    t = std::clamp(t, 0.0, 1.0);
    return qRgba(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * t)),
                 static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * t)),
                 static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * t)), alpha);
}

// Runs `f(x, y, s, t)` for every pixel of the cell, s and t in 0..1 across it (t down the picture).
void ForCell(QImage& atlas, Cell cell, const std::function<QRgb(int, int, double, double)>& f) {
    // The cell must lie inside a 32-bit atlas, because scan lines are written as QRgb without
    // checks. s and t sample pixel centres: the first column of a 128-pixel cell gets s = 0.5 /
    // 128.
    const QRect r = cell.px();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(atlas.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = f(x, y, (x - r.left() + 0.5) / r.width(), (y - r.top() + 0.5) / r.height());
    }
}

}  // namespace

// Each side is inset by 6 atlas pixels, and v counts up from the picture's bottom. For example,
// cell (1, 0) with span 1 gives u 0.2617..0.4883 and v 0.7617..0.9883.
UvRect Cell::uv() const {
    const double m = 6.0 / kAtlasSize;
    const double u0 = static_cast<double>(col * kCellSize) / kAtlasSize,
                 u1 = static_cast<double>((col + span) * kCellSize) / kAtlasSize;
    const double top = static_cast<double>(row * kCellSize) / kAtlasSize,
                 bottom = static_cast<double>((row + span) * kCellSize) / kAtlasSize;
    return {u0 + m, 1 - bottom + m, u1 - m, 1 - top - m};
}

// With alpha, every pixel is fully transparent but keeps the fill's red, green and blue.
QImage BlankAtlas(QColor fill, bool alpha) {
    QImage img(kAtlasSize, kAtlasSize, QImage::Format_ARGB32);
    img.fill(alpha ? QColor(fill.red(), fill.green(), fill.blue(), 0) : fill);
    return img;
}

void PaintMetal(QImage& atlas, Cell cell, QColor base) {
    // The factor depends on t alone, so the reflections form bands: sin² bands over 0.78, a dip at
    // t = 0.55 and a bright line at t = 0.2. At t = 0.55, k is about 0.78 + 0.21 - 0.35 = 0.64.
    ForCell(atlas, cell, [&](int, int, double, double t) {
        // A sky above, a dark horizon and a lit floor, seen in a curved surface.
        const double k = 0.78 + 0.5 * std::pow(std::sin(t * kPi * 3.0 + 0.4), 2) -
                         0.35 * std::exp(-std::pow((t - 0.55) * 9, 2)) +
                         0.35 * std::exp(-std::pow((t - 0.2) * 14, 2));
        return Shade(base, k);
    });
}

void PaintLeather(QImage& atlas, Cell cell, QColor base, uint32_t seed, bool stitches) {
    ForCell(atlas, cell, [&](int x, int y, double, double t) {
        const double grain = Fbm(x * 0.35, y * 0.35, seed) - 0.5;
        const double pores = Hash01(x, y, seed + 7) > 0.985 ? -0.12 : 0.0;
        double k = 1.0 + 0.22 * grain + pores;
        k *= 0.9 + 0.1 * std::sin(t * kPi);  // worn lighter in the middle
        if (stitches) {
            // The dashes lie within 0.018 of t = 0.12 and 0.88, which is about two pixels either
            // side in a 128-pixel cell. They repeat every 8 pixels (5 lit, 3 gap) and return
            // before grain and wear are applied.
            for (double edge : {0.12, 0.88})
                if (std::abs(t - edge) < 0.018 && std::fmod(x, 8.0) < 5) return Shade(base.lighter(160), 1.0);
            if (t < 0.04 || t > 0.96) k *= 0.75;  // dark cut edge
        }
        return Shade(base, k);
    });
}

void PaintStraw(QImage& atlas, Cell cell, QColor base, uint32_t seed) {
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        // The checkerboard of 6-pixel blocks shades one parity across its height and the other
        // across its width, which alternates the strand direction. The blocks follow atlas
        // position, not the cell.
        const int bx = x / 6, by = y / 6;
        const bool over = ((bx + by) & 1) == 0;
        const double fx = (x % 6) / 6.0, fy = (y % 6) / 6.0;
        const double across = over ? std::sin(fy * kPi) : std::sin(fx * kPi);
        double k = 0.72 + 0.36 * across + 0.12 * (Hash01(bx, by, seed) - 0.5);
        k += 0.08 * (Fbm(x * 0.2, y * 0.2, seed + 3) - 0.5);
        return Shade(base, k);
    });
}

void PaintFelt(QImage& atlas, Cell cell, QColor base, uint32_t seed) {
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        // The factor stays within 0.80..1.04.
        const double k =
            0.92 + 0.16 * (Fbm(x * 0.5, y * 0.5, seed) - 0.5) + 0.08 * (Hash01(x, y, seed) - 0.5);
        return Shade(base, k);
    });
}

void PaintRibbon(QImage& atlas, Cell cell, QColor base) {
    ForCell(atlas, cell, [&](int, int y, double, double t) {
        const double k = 0.8 + 0.35 * std::pow(std::sin(t * kPi), 3) + 0.05 * std::sin(y * 1.7);
        return Shade(base, k);
    });
}

void PaintSilkPrint(QImage& atlas, Cell cell, QColor ground, QColor print, QColor accent, uint32_t seed) {
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        const double k = 0.95 + 0.1 * (Fbm(x * 0.05, y * 0.05, seed) - 0.5);
        return Shade(ground, k);
    });
    // The ground is written pixel by pixel before the painter opens. Clipping keeps flowers that
    // straddle the border out of neighbouring cells.
    QPainter p(&atlas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(cell.px());
    const QRect r = cell.px();
    const int step = 32;
    // The grid starts one step early so flowers cut by the top and left edges still appear. Odd
    // rows shift half a step, and every centre is jittered by up to 5 pixels.
    for (int gy = -1; gy <= r.height() / step; ++gy)
        for (int gx = -1; gx <= r.width() / step; ++gx) {
            const double jx = Hash01(gx, gy, seed) * 10 - 5, jy = Hash01(gx, gy, seed + 1) * 10 - 5;
            const QPointF c(r.left() + gx * step + (gy & 1 ? step / 2 : 0) + jx, r.top() + gy * step + jy);
            // A five-petalled flower with a centre.
            p.setPen(Qt::NoPen);
            p.setBrush(print);
            const double rot = Hash01(gx, gy, seed + 2) * 2 * kPi;
            for (int k = 0; k < 5; ++k) {
                const double a = rot + 2 * kPi * k / 5;
                p.drawEllipse(QPointF(c.x() + 5 * std::cos(a), c.y() + 5 * std::sin(a)), 4.2, 4.2);
            }
            p.setBrush(accent);
            p.drawEllipse(c, 2.6, 2.6);
            p.setBrush(print.darker(130));
            p.drawEllipse(QPointF(c.x() + step / 2.0, c.y() + step / 2.0), 1.6, 1.6);
        }
}

void PaintKnit(QImage& atlas, Cell cell, QColor base, uint32_t seed) {
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        // Each 8 by 6 tile is one stitch: side rises from 0 to 1 and falls back across the tile,
        // and brightness peaks where row is near 0.6·side, tracing a V. sin(col·π) darkens the
        // tile edges.
        const double col = (x % 8) / 8.0, row = (y % 6) / 6.0;
        // Each stitch is a V: two slanted loops.
        const double side = col < 0.5 ? col * 2 : (1 - col) * 2;
        const double v = std::abs(row - side * 0.6);
        double k = 0.7 + 0.45 * std::exp(-v * v * 14) * std::sin(col * kPi);
        k *= 0.93 + 0.14 * Fbm(x * 0.08, y * 0.08, seed);
        return Shade(base, k);
    });
}

void PaintCanvas(QImage& atlas, Cell cell, QColor base, uint32_t seed) {
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        // Both waves repeat every 4 pixels, and 2 by 2 blocks alternate between them.
        const double warp = 0.5 + 0.5 * std::sin(x * kPi / 2), weft = 0.5 + 0.5 * std::sin(y * kPi / 2);
        const double k =
            0.86 + 0.1 * (((x / 2 + y / 2) & 1) ? warp : weft) + 0.1 * (Fbm(x * 0.1, y * 0.1, seed) - 0.5);
        return Shade(base, k);
    });
}

void PaintPearl(QImage& atlas, Cell cell) {
    const QColor pink(242, 222, 218), blue(220, 226, 236);
    ForCell(atlas, cell, [&](int, int, double s, double t) {
        const double k = 0.85 + 0.2 * std::pow(std::sin(t * kPi), 0.5);
        const QRgb tone = Mix(pink, blue, 0.5 + 0.5 * std::sin(s * 2 * kPi));
        return Shade(QColor(tone), k * (0.9 + 0.1 * std::cos(t * 6)));
    });
}

void PaintGem(QImage& atlas, Cell cell, QColor base) {
    ForCell(atlas, cell, [&](int, int, double s, double t) {
        // The facets form an 8 by 6 grid, each shaded between 0.6 and 1.3. The seeds are fixed, so
        // every gem cell has the same pattern.
        const double facet = std::floor(s * 8) + std::floor(t * 6) * 3;
        const double k = 0.6 + 0.7 * Hash01(static_cast<int>(facet), 1, 99);
        const bool sparkle = Hash01(static_cast<int>(s * 16), static_cast<int>(t * 16), 5) > 0.9;
        return sparkle ? qRgb(255, 255, 255) : Shade(base, k);
    });
}

void PaintTortoise(QImage& atlas, Cell cell, uint32_t seed) {
    const QColor dark(48, 26, 14), amber(168, 98, 40);
    ForCell(atlas, cell, [&](int x, int y, double, double) {
        // Noise below 0.35 stays dark, and amber is reached at n ≈ 0.80. For example, n = 0.58
        // gives 0.51^1.5 ≈ 0.36 towards amber.
        const double n = Fbm(x * 0.06, y * 0.09, seed, 5);
        return Mix(dark, amber, std::pow(std::clamp((n - 0.35) * 2.2, 0.0, 1.0), 1.5));
    });
}

void PaintFlat(QImage& atlas, Cell cell, QColor colour) {
    ForCell(atlas, cell, [&](int, int, double, double) {
        return qRgba(colour.red(), colour.green(), colour.blue(), colour.alpha());
    });
}

void PaintLens(QImage& atlas, Cell cell, QColor tint, int alphaTop, int alphaBottom) {
    ForCell(atlas, cell, [&](int, int, double s, double t) {
        // A Gaussian stripe along s + t = 0.55 adds up to 0.5 per channel and 60 alpha. With
        // alphas of 200 and 80, the pixel at s = 0.05, t = 0.5 gets alpha 140 + 60 = 200.
        double a = alphaTop + (alphaBottom - alphaTop) * t;
        const double glint = std::exp(-std::pow((s + t - 0.55) * 7, 2)) * 0.5;
        const QColor c =
            QColor::fromRgbF(std::min(1.0, tint.redF() + glint), std::min(1.0, tint.greenF() + glint),
                             std::min(1.0, tint.blueF() + glint));
        a = std::min(255.0, a + glint * 120);
        return qRgba(c.red(), c.green(), c.blue(), static_cast<int>(std::lround(a)));
    });
}

void PaintDial(QImage& atlas, Cell cell) {
    const QRect r = cell.px();
    QPainter p(&atlas);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, QColor(28, 30, 36));
    const QPointF c = QRectF(r).center();
    const double R = r.width() * 0.45;
    QRadialGradient g(c, R);
    g.setColorAt(0, QColor(250, 248, 242));
    g.setColorAt(1, QColor(214, 210, 202));
    p.setBrush(g);
    p.setPen(QPen(QColor(150, 150, 156), 3));
    p.drawEllipse(c, R, R);
    p.setPen(QPen(QColor(30, 30, 40), 3, Qt::SolidLine, Qt::RoundCap));
    for (int h = 0; h < 12; ++h) {
        const double a = 2 * kPi * h / 12;
        // Angles run clockwise from twelve o'clock, and y uses minus cosine because it grows
        // downward. The marks at 12, 3, 6 and 9 start at 0.72 R, so they are longer.
        const double r0 = h % 3 == 0 ? R * 0.72 : R * 0.8;
        p.drawLine(QPointF(c.x() + r0 * std::sin(a), c.y() - r0 * std::cos(a)),
                   QPointF(c.x() + R * 0.9 * std::sin(a), c.y() - R * 0.9 * std::cos(a)));
    }
    p.setPen(QPen(QColor(20, 20, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, QPointF(c.x() + R * 0.45 * std::sin(2 * kPi * 10.1 / 12),
                          c.y() - R * 0.45 * std::cos(2 * kPi * 10.1 / 12)));
    p.setPen(QPen(QColor(20, 20, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(
        c, QPointF(c.x() + R * 0.7 * std::sin(2 * kPi * 0.17), c.y() - R * 0.7 * std::cos(2 * kPi * 0.17)));
}

void PaintShoe(QImage& atlas, Cell cell, QColor leather, QColor sole, bool laced, uint32_t seed) {
    // The first matching test wins: the sole covers t below 0.1 or above 0.9 and the welt lies
    // just inside it, so neither gets laces or stitching.
    ForCell(atlas, cell, [&](int x, int y, double s, double t) {
        // t across the picture runs round the foot: 0 and 1 under the sole, 0.5 over the instep.
        const double fromTop = std::abs(t - 0.5) * 2;  // 0 on top, 1 under the sole
        if (fromTop > 0.80) return Shade(sole, 0.9 + 0.15 * (Fbm(x * 0.3, y * 0.3, seed) - 0.5));
        if (fromTop > 0.76) return Shade(leather, 0.55);  // welt
        double k = 1.0 + 0.16 * (Fbm(x * 0.3, y * 0.3, seed) - 0.5);
        k *= 0.85 + 0.2 * (1 - fromTop);
        // The lace span repeats 5 times, and the middle 32 percent of each repeat is lace colour.
        if (laced && s > 0.42 && s < 0.66 && fromTop < 0.16) {
            // Eyelet facing with laces across.
            const double phase = std::fmod((s - 0.42) / 0.24 * 5, 1.0);
            if (std::abs(phase - 0.5) < 0.16) return qRgb(236, 228, 214);
            return Shade(leather, 0.7 * k);
        }
        if (std::abs(fromTop - 0.7) < 0.008 && std::fmod(x, 7.0) < 4)
            return Shade(leather.lighter(150), 1.0);  // stitching
        return Shade(leather, k);
    });
}

}  // namespace mirra::accessorygen
