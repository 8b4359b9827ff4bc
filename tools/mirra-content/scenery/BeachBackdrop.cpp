// Beach: a tropical beach on a bright afternoon, the sea running to the horizon at eye level, a
// palm leaning in from the left and a headland on the right.

#include "Backdrops.h"
#include "Paint.h"
#include "Palette.h"
#include "Perspective.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirra::scenery {

namespace {

// The depth-of-field strength that canvas.focused receives for this backdrop.
constexpr double kBlur = 5;

RGB skyAt(double t) {
    return Ramp({Rgb8(34, 98, 184), Rgb8(72, 142, 214), Rgb8(142, 192, 232), Rgb8(206, 228, 240)}, t);
}

// Where the wash reaches, cm from the camera, along the beach.
double shoreDistance(double X) {
    // A base of 940 cm, plus 90 times a centred noise term and a sine of amplitude 25 cm. The
    // sine's period is 2π·170 ≈ 1068 cm along the beach, so the waterline wavers in and out.
    return 940 + 90 * (Fbm(float(X / 420), 0.5f, 3, 61) - 0.5) + 25 * std::sin(X / 170);
}

// Two noise layers blended 0.7/0.3: broad ripples on a 70×34 cm scale and fine texture on 14×9 cm.
// It sets the sand's brightness and, differenced 6 cm farther on, its slope shading.
double sandHeight(double X, double d) {
    return 0.7 * Fbm(float(X / 70), float(d / 34), 4, 71) + 0.3 * Fbm(float(X / 14), float(d / 9), 2, 73);
}

// A palm: a curved trunk with rings and a crown of drooping fronds.
void paintPalm(QPainter& p, const EyeView& eye, double x, double d, double height, double lean,
               uint64_t seed) {
    // Seeded, so one seed always gives the same frond layout.
    Rng rng(seed);
    // The trunk is a quadratic curve whose control point takes only 15% of the lean at 55% of the
    // height. Most of the bend therefore comes near the crown.
    const QPointF base = eye.at(x, 0, d), top = eye.at(x + lean, height, d);
    const QPointF ctrl = eye.at(x + lean * 0.15, height * 0.55, d);
    // The trunk's 16 cm half-width is projected to pixels, so the palm at 950 cm comes out about
    // 2.7 times wider than the one at 2600 cm.
    const double w = eye.focal * 16 / d;
    QPainterPath trunk;
    trunk.moveTo(base + QPointF(-w, 0));
    trunk.quadTo(ctrl + QPointF(-w * 0.8, 0), top + QPointF(-w * 0.5, 0));
    trunk.lineTo(top + QPointF(w * 0.5, 0));
    trunk.quadTo(ctrl + QPointF(w * 0.8, 0), base + QPointF(w, 0));
    trunk.closeSubpath();
    QLinearGradient tg(base + QPointF(-w, 0), base + QPointF(w, 0));
    tg.setColorAt(0, QColor(88, 70, 52));
    tg.setColorAt(0.6, QColor(150, 124, 92));
    tg.setColorAt(1, QColor(104, 84, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(tg);
    p.drawPath(trunk);
    // Growth rings.
    p.setPen(QPen(QColor(70, 56, 40, 150), std::max(0.8, w * 0.12)));
    // Evaluates the trunk's own Bézier, u²·base + 2ut·ctrl + t²·top, in steps of 0.035, which
    // gives 27 rings. Their width tapers to 55% at the top as the outline does, and the right end
    // is raised slightly to tilt each ring.
    for (double t = 0.04; t < 0.97; t += 0.035) {
        const double u = 1 - t;
        const QPointF c = base * (u * u) + ctrl * (2 * u * t) + top * (t * t);
        const double ww = w * (1 - 0.45 * t);
        p.drawLine(c + QPointF(-ww, 0), c + QPointF(ww, -ww * 0.15));
    }
    // Fronds.
    const double reach = eye.focal * 330 / d;
    for (int f = 0; f < 11; ++f) {
        // f = 0…10 spreads the angles over the upper half-turn in screen space (y points down),
        // jittered by ±0.3 of a step. For example f = 5 gives −π·0.5, straight up, while f = 0
        // points almost right and f = 10 almost left.
        const double angle = -3.14159 * (0.02 + 0.96 * (f + rng.range(-0.3, 0.3)) / 10.0);
        const double len = reach * rng.range(0.75, 1.1);
        const QPointF dir(std::cos(angle), std::sin(angle) * 0.55);
        // The midpoint is lifted by 12% of the length and the end dropped by 25–55%, so each frond
        // arches and then droops.
        const QPointF mid = top + dir * (len * 0.5) + QPointF(0, -len * 0.12);
        const QPointF end = top + dir * len + QPointF(0, len * rng.range(0.25, 0.55));
        const RGB leaf = Lerp(Rgb8(34, 70, 30), Rgb8(84, 122, 48), rng.uniform());
        p.setPen(QPen(leaf.color(), std::max(1.0, w * 0.25), Qt::SolidLine, Qt::RoundCap));
        QPainterPath spine;
        spine.moveTo(top);
        spine.quadTo(mid, end);
        p.setBrush(Qt::NoBrush);
        p.drawPath(spine);
        // Leaflets on both sides, swept back and hanging, as narrow filled blades.
        p.setPen(Qt::NoPen);
        // Walks the frond's spine in steps of 0.018, with the tangent from the Bézier derivative
        // and nn its normal. Leaflet length follows sin(π·min(1, 1.1t)), peaking near t ≈ 0.45 and
        // reaching zero by t ≈ 0.91.
        for (double t = 0.1; t < 0.98; t += 0.018) {
            const double u = 1 - t;
            const QPointF c = top * (u * u) + mid * (2 * u * t) + end * (t * t);
            const QPointF tangent = (mid - top) * (2 * u) + (end - mid) * (2 * t);
            const double tl = std::hypot(tangent.x(), tangent.y());
            const QPointF tn = tangent / tl, nn(-tn.y(), tn.x());
            const double ll = len * 0.24 * std::sin(3.14159 * std::min(1.0, t * 1.1));
            for (int s : {-1, 1}) {
                // Each blade's tip is set sideways by 0.75·ll, forward along the spine by 0.4·ll
                // and down by 0.5·ll. Its base spans 2.4% of the frond's length along the spine.
                const QPointF tip = c + nn * (s * ll * 0.75) + tn * (ll * 0.4) + QPointF(0, ll * 0.5);
                const QPointF side = tn * (len * 0.012);
                const RGB lc =
                    Lerp(leaf, s > 0 ? Rgb8(120, 156, 64) : Rgb8(28, 58, 26), 0.35 * rng.uniform());
                p.setBrush(lc.color());
                p.drawPolygon(QPolygonF{c - side, c + side, tip});
            }
        }
    }
}

}  // namespace

QImage PaintBeachBackdrop(QSize size) {
    const EyeView eye(size);
    DepthCanvas canvas(size);
    // The sun sits above the top edge (negative y), so only its glow appears in the picture.
    const QPointF sun(eye.width * 0.93, -eye.height * 0.12);

    canvas.shade([&](int x, int y, QRgb& c, float& d) {
        // Sky pixels get a depth of 1e9 and ground pixels the distance to their floor point,
        // stored in d for the canvas.
        if (y < eye.horizon) {
            const double t = y / eye.horizon;
            RGB sky = skyAt(std::pow(t, 1.3));
            // Cumulus: a low band flattened by distance and a few heaps higher up.
            const double flat = 1.0 + 5.0 * t * t;
            // Noise, plus a boost of up to 0.25 from tt 0.45 to 0.95, minus 0.12. Cover then fades
            // in as the density crosses 0.5–0.66.
            auto density = [&](double yy) {
                const double tt = yy / eye.horizon;
                return Fbm(float(x / 300.0), float(yy * (1.0 + 5.0 * tt * tt) / 300.0), 6, 91) +
                       0.25 * SmoothStep(0.45, 0.95, tt) - 0.12;
            };
            const double dens = density(y);
            const double cover = SmoothStep(0.5, 0.66, dens);
            if (cover > 0) {
                // Compares the density here with the density 10/flat pixels higher. Cloud tops,
                // where it falls off upwards, come out bright and undersides dark, clamped to
                // 0.15–1.
                const double lit = std::clamp(0.6 + 5.0 * (dens - density(y - 10.0 / flat)), 0.15, 1.0);
                const RGB cloud = Lerp(Rgb8(162, 176, 200), Rgb8(255, 253, 248), lit);
                sky = Lerp(sky, cloud, cover * (1.0 - 0.35 * t));
            }
            // Haze at the horizon and the sun's glow.
            sky = Lerp(sky, Rgb8(222, 234, 240), SmoothStep(0.8, 1.0, t) * 0.6);
            // sd is the distance from the sun in picture heights. The glow is 0.75·exp(−4.5·sd²),
            // for example about 0.24 at sd = 0.5.
            const double sd = std::hypot(x - sun.x(), y - sun.y()) / eye.height;
            sky = ScreenOver(sky, Rgb8(255, 244, 214), std::exp(-sd * sd * 4.5) * 0.75);
            c = sky.rgb();
            d = 1e9f;
            return true;
        }
        const double dist = eye.floorDistance(y + 0.5);
        const double X = eye.floorX(x + 0.5, dist);
        const double shore = shoreDistance(X);
        RGB col;
        if (dist > shore) {
            // Sea: deep blue far, turquoise over the sand bar, wave crests and glitter.
            const double t = SmoothStep(shore, 9000, dist);
            col = Ramp({Rgb8(52, 176, 178), Rgb8(26, 120, 160), Rgb8(20, 82, 142)}, std::sqrt(t));
            const double wave = Fbm(float(X / 260), float(dist / 30), 4, 101);
            col = Lerp(col, skyAt(0.9) * 1.05, SmoothStep(0.55, 0.8, wave) * (0.25 + 0.4 * t));
            // The hash cells widen with distance (dist/200 + 1 cm across, 9 cm deep). The sparkle
            // threshold drops from 0.985 to 0.955 around x = 0.86 of the width, beneath the sun.
            const double glitter = Hash01(int(X / (dist / 200 + 1)), int(dist / 9), 17);
            const double sunSide = std::exp(-std::pow((x - eye.width * 0.86) / (eye.width * 0.16), 2));
            if (glitter > 0.985 - 0.03 * sunSide) col = Lerp(col, Rgb8(255, 252, 240), 0.7 * sunSide + 0.15);
            // Breakers.
            for (double line : {shore + 260.0, shore + 620.0}) {
                const double jitter = 40 * (Fbm(float(X / 90), float(line / 50), 3, 107) - 0.5);
                const double foam = std::exp(-std::pow((dist - line - jitter) / (18 + dist * 0.004), 2));
                col = Lerp(col, Rgb8(246, 250, 250),
                           foam * 0.85 * SmoothStep(0.3, 0.6, Fbm(float(X / 40), 3.0f, 3, 109)));
            }
            // The wash just beyond the line.
            const double wash = std::exp(-(dist - shore) / 60.0);
            col = Lerp(col, Rgb8(236, 244, 240),
                       wash * 0.75 * SmoothStep(0.35, 0.65, Fbm(float(X / 25), float(dist / 12), 3, 111)));
        } else {
            const double h = sandHeight(X, dist);
            // The height difference 6 cm farther on, scaled by 2.2 and clamped to ±7% brightness.
            const double slope = (sandHeight(X, dist + 6) - h) * 2.2;
            // Zero 650 cm before the shore and one at 60 cm before it. The power of 0.7 widens the
            // dark, wet band.
            const double wet = std::pow(SmoothStep(shore - 650, shore - 60, dist), 0.7);
            RGB dry = Lerp(Rgb8(220, 196, 158), Rgb8(236, 218, 184), 0.35 + 0.3 * h);
            dry = dry * (1.0 + std::clamp(slope, -0.07, 0.07));
            const double grain = Hash01(x, y, 113);
            // Per-pixel brightness of 0.95–1.03, with pixels whose hash is above 0.97 darkened by
            // a further 0.18.
            dry = dry * (0.95 + 0.08 * grain - (grain > 0.97 ? 0.18 : 0.0));  // grains, a few dark ones
            RGB damp = Lerp(Rgb8(150, 128, 98), Rgb8(178, 164, 140), 0.3 + 0.4 * h);
            damp = Lerp(damp, skyAt(0.85) * 0.9, 0.22 * wet);
            col = Lerp(dry, damp, wet);
            // A thin lace of foam at the very edge.
            const double edge = std::exp(-std::pow((shore - dist - 20) / 14.0, 2));
            col = Lerp(col, Rgb8(244, 248, 246),
                       edge * 0.7 * SmoothStep(0.4, 0.7, Fbm(float(X / 18), float(dist / 10), 3, 117)));
        }
        c = col.rgb();
        d = float(dist);
        return true;
    });

    // Headland on the right and an island on the left, hazy with distance.
    canvas.paint(30000, [&](QPainter& p) {
        QPainterPath land;
        land.moveTo(eye.width * 0.6, eye.horizon + 1);
        for (double x = eye.width * 0.6; x <= eye.width + 1; x += 4) {
            const double t = (x - eye.width * 0.6) / (eye.width * 0.4);
            const double hgt =
                52 * SmoothStep(0.0, 0.55, t) + 20 * t + 10 * (Fbm(float(x / 60), 0.3f, 4, 121) - 0.5);
            land.lineTo(x, eye.horizon - hgt);
        }
        land.lineTo(eye.width + 1, eye.horizon + 1);
        land.closeSubpath();
        QLinearGradient g(0, eye.horizon - 80, 0, eye.horizon);
        g.setColorAt(0, QColor(84, 122, 118));
        g.setColorAt(1, QColor(150, 182, 186));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(land);
        QPainterPath island;
        island.moveTo(eye.width * 0.06, eye.horizon + 1);
        island.cubicTo(eye.width * 0.09, eye.horizon - 16, eye.width * 0.16, eye.horizon - 18,
                       eye.width * 0.21, eye.horizon + 1);
        p.setBrush(QColor(128, 162, 168));
        p.drawPath(island);
    });

    // A parasol and a lounger down the beach.
    canvas.paint(1500, [&](QPainter& p) {
        // A parasol at x 470 cm and 1500 cm deep. The lounger is a 30 cm-high seat with a raised
        // slab at its left side.
        const double x = 470, d = 1500;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 234, 228));
        p.drawPolygon(QPolygonF{eye.at(x - 100, 30, d + 60), eye.at(x + 60, 30, d + 60),
                                eye.at(x + 70, 30, d - 40), eye.at(x - 90, 30, d - 40)});
        p.drawPolygon(QPolygonF{eye.at(x - 100, 30, d + 60), eye.at(x - 100, 70, d + 90),
                                eye.at(x - 90, 70, d + 30), eye.at(x - 90, 30, d - 40)});
        p.setBrush(QColor(90, 80, 70));
        p.drawPolygon(eye.front(x - 4, x + 4, 0, 230, d));
        QPainterPath canopy;
        const QPointF apex = eye.at(x, 250, d);
        canopy.moveTo(eye.at(x - 150, 190, d));
        canopy.quadTo(apex + QPointF(0, -eye.focal * 20 / d), eye.at(x + 150, 190, d));
        canopy.closeSubpath();
        QLinearGradient cg(eye.at(x - 150, 220, d), eye.at(x + 150, 220, d));
        // Setting each colour again at k/8 + 0.124 holds it flat across the eighth, so the
        // gradient becomes eight hard stripes alternating teal and white.
        for (int k = 0; k <= 8; ++k) {
            cg.setColorAt(k / 8.0, k % 2 ? QColor(236, 236, 228) : QColor(20, 128, 138));
            if (k < 8) cg.setColorAt(k / 8.0 + 0.124, k % 2 ? QColor(236, 236, 228) : QColor(20, 128, 138));
        }
        p.setBrush(cg);
        p.drawPath(canopy);
    });

    // Palms: one far on the right, one close on the left framing the sky.
    canvas.paint(2600, [&](QPainter& p) { paintPalm(p, eye, 760, 2600, 900, -120, 131); });
    canvas.paint(950, [&](QPainter& p) { paintPalm(p, eye, -420, 950, 560, 150, 137); });

    // The canvas is resolved for the eye with kBlur, graded slightly warm, then vignetted and
    // grained.
    QImage img = canvas.focused(eye, kBlur).convertToFormat(QImage::Format_RGB32);
    Grade(img, 1.03f, 1.01f, 0.98f, 0.01f, 0.008f, 0.0f);
    return FinishBackdrop(img, 0.25f, 0.012f, 47);
}

}  // namespace mirra::scenery
