// Street: a pedestrian shopping street at the blue hour, seen down its length; shop windows and
// strings of lights melt into the background blur of a portrait lens.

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

// A light gathered while the scene is painted and drawn as a bokeh disc after the blur. It is
// placed by x across the street, y height and d distance, all in cm. Strength scales the disc, the
// glow and the mirrored streak.
struct Light {
    double x, y, d;
    QColor colour;
    double strength;
};

// A façade on one side spanning distances d0..d1. Its seed feeds a private Rng, so its windows,
// awning and lantern come out the same on every run.
struct Building {
    int side;  // -1 left, +1 right
    double d0, d1, height;
    RGB wall;
    uint64_t seed;
};

constexpr double kHalfStreet = 700;  // façade to the middle of the street, cm
constexpr double kBlur = 10;         // background blur at infinity, pixels

// t = 0 is the top of the sky (deep blue) and t = 1 the horizon (orange). The power 1.5 keeps the
// dark end longer; e.g. t = 0.5 picks 0.35 along the ramp.
RGB skyAt(double t) {
    return Ramp(
        {Rgb8(16, 30, 72), Rgb8(34, 58, 118), Rgb8(86, 98, 150), Rgb8(196, 142, 130), Rgb8(246, 178, 122)},
        std::pow(std::clamp(t, 0.0, 1.0), 1.5));
}

// The whole façade is painted at its middle distance dm as one depth layer. The lights it creates
// are appended to `lights` for the bokeh pass.
void paintBuilding(DepthCanvas& canvas, const EyeView& eye, const Building& b, std::vector<Light>& lights) {
    const double x = b.side * kHalfStreet;
    const double dm = 0.5 * (b.d0 + b.d1);
    Rng rng(b.seed);
    canvas.paint(float(dm), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        // Wall: cool sky light above, warm street light below.
        QLinearGradient g(eye.at(x, b.height, dm), eye.at(x, 0, dm));
        g.setColorAt(0, (b.wall * Rgb8(120, 130, 170) * 0.95).color());
        g.setColorAt(0.6, (b.wall * Rgb8(150, 140, 150)).color());
        g.setColorAt(1, (b.wall * Rgb8(235, 175, 130)).color());
        p.setBrush(g);
        p.drawPolygon(eye.side(x, b.d0, b.d1, 0, b.height));
        // Cornice and a parapet line.
        p.setBrush((b.wall * 0.42).color());
        p.drawPolygon(eye.side(x, b.d0, b.d1, b.height - 55, b.height - 25));
        // Upper windows.
        for (double wy = 470; wy + 190 < b.height - 90; wy += 330) {
            for (double wd = b.d0 + 110; wd + 140 < b.d1 - 60; wd += 300) {
                p.setBrush((b.wall * 0.55).color());
                // A darker frame reaching 12–14 cm beyond the glass on each side.
                p.drawPolygon(eye.side(x, wd - 12, wd + 152, wy - 14, wy + 196));
                // The rng draws happen in a fixed order per window. Adding or removing a draw
                // reshuffles every later window, awning and lantern of this building.
                const bool lit = rng.uniform() < 0.38;
                if (lit) {
                    QLinearGradient lg(eye.at(x, wy + 190, wd), eye.at(x, wy, wd));
                    const double warm = rng.range(0.8, 1.0);
                    lg.setColorAt(0, QColor(int(255 * warm), int(196 * warm), int(120 * warm)));
                    lg.setColorAt(1, QColor(int(236 * warm), int(150 * warm), int(80 * warm)));
                    p.setBrush(lg);
                } else {
                    p.setBrush(Lerp(Rgb8(40, 52, 78), Rgb8(70, 78, 110), rng.uniform()).color());
                }
                p.drawPolygon(eye.side(x, wd, wd + 140, wy, wy + 190));
                // Only some lit windows also add a faint light at two-thirds of their height.
                if (lit && rng.uniform() < 0.3)
                    lights.push_back({x, wy + 120, wd + 70, QColor(255, 200, 130), 0.25});
            }
        }
        // Shop front: lit glass, mullions, a sill.
        const double s0 = b.d0 + 70, s1 = b.d1 - 70;
        QLinearGradient sg(eye.at(x, 340, dm), eye.at(x, 30, dm));
        sg.setColorAt(0, QColor(255, 222, 168));
        sg.setColorAt(0.55, QColor(250, 182, 110));
        sg.setColorAt(1, QColor(190, 110, 60));
        p.setBrush(sg);
        p.drawPolygon(eye.side(x, s0, s1, 30, 340));
        p.setBrush(QColor(38, 30, 28));
        // Mullions are spaced evenly at close to 170 cm. The +1 lets the last one land on s1
        // despite rounding. Example: a width of 860 gives round(5.06) = 5, a step of 172 and six
        // mullions.
        for (double md = s0; md <= s1 + 1; md += (s1 - s0) / std::max(1.0, std::round((s1 - s0) / 170)))
            p.drawPolygon(eye.side(x, md - 6, md + 6, 30, 340));
        p.drawPolygon(eye.side(x, s0, s1, 0, 30));
        // Awning, sloping out over the pavement.
        const double xo = x - b.side * 120;
        const RGB awnings[] = {Rgb8(150, 28, 36), Rgb8(24, 84, 64), Rgb8(30, 44, 92), Rgb8(214, 200, 170),
                               Rgb8(120, 60, 30)};
        const RGB awning = awnings[rng.below(5)];
        const bool striped = rng.uniform() < 0.5;
        // Stripes are roughly 45 cm wide. Odd ones are cream and even ones the awning colour.
        const int stripes = striped ? int((s1 - s0) / 45) : 1;
        for (int k = 0; k < stripes; ++k) {
            const double a0 = s0 + (s1 - s0) * k / stripes, a1 = s0 + (s1 - s0) * (k + 1) / stripes;
            const RGB c = (striped && k % 2) ? Rgb8(236, 226, 206) : awning;
            p.setBrush((c * 0.8).color());
            p.drawPolygon(
                QPolygonF{eye.at(x, 430, a0), eye.at(x, 430, a1), eye.at(xo, 350, a1), eye.at(xo, 350, a0)});
        }
    });
    // Shop lights and a lantern.
    for (double ld = b.d0 + 150; ld < b.d1 - 150; ld += 260)
        lights.push_back({x - b.side * 10, 300, ld, QColor(255, 214, 150), 0.45});
    if (rng.uniform() < 0.6) lights.push_back({x - b.side * 40, 540, b.d1 - 40, QColor(255, 190, 120), 0.8});
}

// A passer-by seen from the camera: head, coat, legs.
void paintPasserBy(DepthCanvas& canvas, const EyeView& eye, double x, double d, const RGB& coat,
                   double height) {
    canvas.paint(float(d), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        // Body proportions are given for a 170 cm figure and scaled by the actual height.
        const double k = height / 170.0;
        p.setBrush((Rgb8(30, 30, 36)).color());
        p.drawPolygon(eye.front(x - 12 * k, x - 3 * k, 0, 82 * k, d));
        p.drawPolygon(eye.front(x + 3 * k, x + 12 * k, 0, 82 * k, d));
        QPainterPath coatPath;
        coatPath.moveTo(eye.at(x - 24 * k, 70 * k, d));
        coatPath.lineTo(eye.at(x + 24 * k, 70 * k, d));
        coatPath.lineTo(eye.at(x + 22 * k, 146 * k, d));
        coatPath.quadTo(eye.at(x, 152 * k, d), eye.at(x - 22 * k, 146 * k, d));
        coatPath.closeSubpath();
        p.setBrush(coat.color());
        p.drawPath(coatPath);
        const QPointF head = eye.at(x, 160 * k, d);
        // A 10k cm head radius projected to pixels at distance d.
        const double r = eye.focal * 10 * k / d;
        p.setBrush(Rgb8(70, 52, 44).color());
        p.drawEllipse(head, r * 0.9, r * 1.1);
    });
}

// A soft vertical streak centred on `centre`, `length` rows long each way (screen blend).
void reflectionStreak(QImage& img, QPointF centre, double length, double halfWidth, const QColor& colour,
                      double strength) {
    // The streak is confined to ±2 lengths vertically and ±3 half-widths across, where the
    // Gaussians have nearly died out. Each bound is clamped to the image.
    const int y0 = std::max(0, int(centre.y() - 2 * length)),
              y1 = std::min(img.height() - 1, int(centre.y() + 2 * length));
    const int x0 = std::max(0, int(centre.x() - 3 * halfWidth)),
              x1 = std::min(img.width() - 1, int(centre.x() + 3 * halfWidth));
    const RGB c = FromQRgb(colour.rgb());
    for (int y = y0; y <= y1; ++y) {
        const double along = std::exp(-std::pow((y - centre.y()) / length, 2));
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const double a = strength * along * std::exp(-std::pow((x - centre.x()) / halfWidth, 2));
            // Negligible contributions are skipped.
            if (a > 0.003) line[x] = ScreenOver(FromQRgb(line[x]), c, a).rgb();
        }
    }
}

}  // namespace

// Painted back to front: sky and paving, the far building, façades, lamp posts, passers-by and
// strings of lights. Every element is given a depth, blurred by distance, then overlaid with
// lights and graded.
QImage PaintStreetBackdrop(QSize size) {
    const EyeView eye(size);
    DepthCanvas canvas(size);
    std::vector<Light> lights;

    // Sky and the wet paving.
    canvas.shade([&](int x, int y, QRgb& c, float& d) {
        if (y < eye.horizon) {
            c = skyAt(y / eye.horizon).rgb();
            d = 1e9f;
            return true;
        }
        const double dist = eye.floorDistance(y + 0.5);
        const double X = eye.floorX(x + 0.5, dist);
        // Running-bond paving: 60 cm across the street, 30 cm along it.
        const double rowF = dist / 30.0;
        const int row = int(std::floor(rowF));
        const double u = X / 60.0 + (row % 2 ? 0.5 : 0.0);
        const double fu = u - std::floor(u), fv = rowF - row;
        // Centimetres covered by one pixel: lateral dist/focal versus the foreshortened
        // dist²/(focal·eyeHeight) along the ground. The larger value sets how wide the joint edge
        // fades, so distant joints soften instead of flickering.
        const double pxCm = std::max(dist / eye.focal, dist * dist / (eye.focal * eye.eyeHeight));
        // jointDist is the distance in cm to the nearest joint. Joints are dark within 0.4 cm and
        // fade out over about one pixel.
        const double jointDist = std::min(std::min(fu, 1 - fu) * 60.0, std::min(fv, 1 - fv) * 30.0);
        const double joint = 1.0 - SmoothStep(0.4, 0.4 + pxCm, jointDist);
        const double tone = 0.86 + 0.22 * Hash01(int(std::floor(u)), row, 5) +
                            0.14 * (Fbm(float(X / 7), float(dist / 7), 3, 8) - 0.5);
        RGB stone = Rgb8(150, 138, 126) * tone;
        stone = Lerp(stone, Rgb8(70, 62, 58), joint * 0.55);
        // Damp patches: darker and glossier.
        const double damp = SmoothStep(0.45, 0.75, Fbm(float(X / 160), float(dist / 110), 4, 9));
        stone = stone * (1.0 - 0.16 * damp);
        // Wet sheen: the sky glow mirrored, stronger at grazing angles, and the warm shop light
        // spilling across from both sides.
        const double grazing =
            std::pow(1.0 - std::clamp((y - eye.horizon) / (eye.height - eye.horizon), 0.0, 1.0), 3.0);
        // Lower paving reflects higher sky. At the horizon t = 1, and one horizon-height lower t =
        // 0.65.
        const RGB mirrored = skyAt(1.0 - (y - eye.horizon) / eye.horizon * 0.35);
        stone = Lerp(stone, mirrored * 0.85, 0.1 + 0.45 * grazing + 0.12 * damp);
        // Spill is zero within 250 cm of the centre line and full at the façades. It only appears
        // beyond about 900 cm and reaches full strength by 2500 cm.
        const double spill = SmoothStep(250, kHalfStreet, std::abs(X)) * SmoothStep(900, 2500, dist);
        stone = ScreenOver(stone, Rgb8(250, 170, 100), 0.45 * spill);
        c = stone.rgb();
        d = float(dist);
        return true;
    });

    // The building that closes the street far away.
    canvas.paint(14000, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        QLinearGradient g(eye.at(0, 2600, 14000), eye.at(0, 0, 14000));
        g.setColorAt(0, QColor(92, 84, 108));
        g.setColorAt(1, QColor(168, 122, 104));
        p.setBrush(g);
        p.drawPolygon(eye.front(-kHalfStreet - 300, kHalfStreet + 300, 0, 2600, 14000));
        Rng r(77);
        for (double wy = 500; wy < 2400; wy += 330)
            for (double wx = -kHalfStreet - 200; wx < kHalfStreet + 200; wx += 260) {
                const bool lit = r.uniform() < 0.45;
                p.setBrush(lit ? QColor(255, 196, 120) : QColor(60, 60, 90));
                p.drawPolygon(eye.front(wx, wx + 130, wy, wy + 180, 14000));
            }
    });

    // Façades on both sides, far ones first.
    std::vector<Building> buildings;
    const RGB walls[] = {Rgb8(196, 170, 142), Rgb8(222, 206, 176), Rgb8(158, 88, 66), Rgb8(134, 140, 148),
                         Rgb8(204, 156, 96),  Rgb8(176, 150, 132), Rgb8(120, 70, 60)};
    // A fixed seed makes the street the same on every run.
    Rng rng(0x57EE7);
    for (int side : {-1, 1}) {
        // Façades start 300 cm ahead and continue until one would start at 14000. Gaps between
        // them are 0–40 cm.
        double d = 300;
        while (d < 14000) {
            const double width = rng.range(700, 1500);
            buildings.push_back({side, d, d + width, rng.range(1300, 2400), walls[rng.below(7)], rng.next()});
            d += width + rng.range(0, 40);
        }
    }
    // Both sides are merged into one far-to-near order by starting distance.
    std::sort(buildings.begin(), buildings.end(),
              [](const Building& a, const Building& b) { return a.d0 > b.d0; });
    for (const Building& b : buildings) paintBuilding(canvas, eye, b, lights);

    // Lamp posts along the kerbs.
    for (double d = 1600; d < 12000; d += 2300)
        for (int side : {-1, 1}) {
            const double x = side * (kHalfStreet - 140);
            canvas.paint(float(d), [&](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(28, 28, 34));
                p.drawPolygon(eye.front(x - 6, x + 6, 0, 430, d));
                p.drawPolygon(eye.front(x - 14, x + 14, 410, 450, d));
            });
            lights.push_back({x, 440, d, QColor(255, 222, 170), 1.0});
        }

    // Passers-by, well behind the person.
    const RGB coats[] = {Rgb8(40, 44, 58), Rgb8(110, 30, 36), Rgb8(70, 62, 54), Rgb8(30, 30, 34),
                         Rgb8(150, 120, 90)};
    // Pairs of {x, distance} in cm. Coats cycle by index and heights run from 160 to 180 cm.
    const double people[][2] = {{-420, 2600}, {380, 3400}, {-160, 5200}, {520, 6100},
                                {-520, 7600}, {210, 9000}, {-60, 11000}};
    int pi = 0;
    for (const auto& pp : people) {
        paintPasserBy(canvas, eye, pp[0], pp[1], coats[pi % 5], 160 + 20 * Hash01(pi, 3, 9));
        ++pi;
    }

    // Strings of lights across the street.
    for (double d : {1250.0, 1850.0, 2600.0, 3600.0}) {
        // The wire sags from 900 cm at the façades to 760 cm at the centre.
        auto yAt = [](double x) { return 900 - 140 * (1 - (x / kHalfStreet) * (x / kHalfStreet)); };
        canvas.paint(float(d), [&](QPainter& p) {
            QPainterPath wire;
            for (double x = -kHalfStreet; x <= kHalfStreet + 1; x += 35) {
                const QPointF q = eye.at(x, yAt(x), d);
                if (x == -kHalfStreet)
                    wire.moveTo(q);
                else
                    wire.lineTo(q);
            }
            // A 1.5 cm wire projected to pixels, never thinner than 0.8 px.
            p.setPen(QPen(QColor(20, 20, 24), std::max(0.8, eye.focal * 1.5 / d)));
            p.setBrush(Qt::NoBrush);
            p.drawPath(wire);
        });
        // Bulbs hang midway between the wire's 35 cm vertices, 8 cm below it.
        for (double x = -kHalfStreet + 35; x < kHalfStreet; x += 70)
            lights.push_back({x, yAt(x) - 8, d, QColor(255, 226, 170), 0.85});
    }

    // The lights are added after the blur and sized by BlurAt, so they read as defocused discs and
    // are not smeared again.
    QImage img = canvas.focused(eye, kBlur).convertToFormat(QImage::Format_RGB32);

    // Out-of-focus lights on top.
    for (const Light& l : lights) {
        const QPointF c = eye.at(l.x, l.y, l.d);
        const double r = std::max(2.0, 1.9 * BlurAt(eye, l.d, kBlur));
        // Smaller discs are brighter; r = 6 gives 0.75 × strength. The value is capped at 1.
        const double s = std::min(1.0, l.strength * 0.75 * std::sqrt(7.0 / (r + 1.0)));
        BokehDisc(img, c, r, l.colour, s);
        Glow(img, c, r * 1.6, l.colour, 0.12 * l.strength);
        // Lights low enough to be mirrored in the wet paving leave a soft streak.
        if (l.y < 600) {
            const QPointF mirror = eye.at(l.x, -l.y, l.d);
            const double length = 0.5 * (mirror.y() - eye.at(l.x, 0, l.d).y());
            reflectionStreak(img, mirror, length, r * 0.8, l.colour, 0.16 * l.strength);
        }
    }
    Grade(img, 1.02f, 1.0f, 1.04f, 0.0f, 0.004f, 0.016f);
    return FinishBackdrop(img, 0.42f, 0.016f, 31);
}

}  // namespace mirra::scenery
