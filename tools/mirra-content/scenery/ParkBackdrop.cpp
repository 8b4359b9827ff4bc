// Park: a gravel path under summer trees, sun breaking through the leaves; the lawns and the
// avenue behind dissolve into green and gold blur.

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

// Blur strength handed both to the focused render and to BlurAt, so the sparkle discs match the
// blur of the scene around them.
constexpr double kBlur = 9;
constexpr double kPathHalf = 170;  // half width of the path, cm

struct Tree {
    double x, d, height, crown;
    uint64_t seed;
};

// A tree: trunk and a crown of leaf clusters, lit from the upper right.
void paintTree(QPainter& p, const EyeView& eye, const Tree& t,
               std::vector<std::pair<QPointF, double>>& sparkles) {
    Rng rng(t.seed);
    // Trunk half-width grows with the tree's height: 16 + 0.012 * 700 = 24.4 cm for a 700 cm tree.
    const double trunkW = 16 + t.height * 0.012;
    QLinearGradient tg(eye.at(t.x - trunkW, 0, t.d), eye.at(t.x + trunkW, 0, t.d));
    tg.setColorAt(0, QColor(52, 44, 36));
    tg.setColorAt(0.65, QColor(104, 92, 74));
    tg.setColorAt(1, QColor(64, 54, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(tg);
    QPainterPath trunk;
    trunk.moveTo(eye.at(t.x - trunkW * 1.3, 0, t.d));
    trunk.lineTo(eye.at(t.x - trunkW * 0.7, t.height * 0.6, t.d));
    trunk.lineTo(eye.at(t.x + trunkW * 0.7, t.height * 0.6, t.d));
    trunk.lineTo(eye.at(t.x + trunkW * 1.3, 0, t.d));
    trunk.closeSubpath();
    p.drawPath(trunk);
    const double cy = t.height * 0.72;
    for (int k = 0; k < 320; ++k) {
        // The square root spreads the leaf clusters evenly over the crown's disc instead of
        // bunching them at the centre.
        const double a = rng.uniform() * 6.2832, r = std::sqrt(rng.uniform());
        const double lx = t.x + std::cos(a) * r * t.crown, ly = cy + std::sin(a) * r * t.crown * 0.75;
        // Clusters below 42 percent of the height are dropped, flattening the crown's underside
        // above the trunk.
        if (ly < t.height * 0.42) continue;
        // Brightness follows the direction (0.6, 0.8), weighted by distance from the crown centre,
        // so the upper right rim is lightest.
        const double light = std::clamp(0.5 + 0.5 * (std::cos(a) * 0.6 + std::sin(a) * 0.8) * r, 0.0, 1.0);
        const double order = double(k) / 320;
        // Later clusters mix in more of the lit colour and are drawn over the earlier darker ones,
        // so the crown's surface looks lighter than its depths.
        const RGB leaf =
            Lerp(Rgb8(22, 48, 20), Lerp(Rgb8(70, 112, 40), Rgb8(150, 176, 70), light), 0.35 + 0.65 * order);
        // Cluster size of 14 to 30 cm is projected by focal / distance, so far crowns have smaller
        // leaves.
        const double s = eye.focal * rng.range(14, 30) / t.d;
        p.setBrush(leaf.color());
        p.drawEllipse(eye.at(lx, ly, t.d), s, s * rng.range(0.6, 1.0));
        // About 12 percent of the brightest clusters become sun sparkles, stored with their depth
        // for the bokeh pass after blurring.
        if (light > 0.8 && rng.uniform() < 0.12) sparkles.push_back({eye.at(lx, ly, t.d), t.d});
    }
}

}  // namespace

QImage PaintParkBackdrop(QSize size) {
    const EyeView eye(size);
    DepthCanvas canvas(size);
    std::vector<std::pair<QPointF, double>> sparkles;

    // Sky, distant treeline, lawns and the gravel path.
    canvas.shade([&](int x, int y, QRgb& c, float& d) {
        if (y < eye.horizon) {
            const double t = y / eye.horizon;
            c = Ramp({Rgb8(120, 172, 222), Rgb8(178, 210, 232), Rgb8(226, 236, 226)}, t).rgb();
            // The sky takes a very large depth so it is treated as farther than everything
            // painted.
            d = 1e9f;
            return true;
        }
        const double dist = eye.floorDistance(y + 0.5);
        const double X = eye.floorX(x + 0.5, dist);
        // The path wanders a little.
        const double centre = 60 * std::sin(dist / 900.0);
        const double edgeNoise = 14 * (Fbm(float(dist / 40), 2.0f, 3, 301) - 0.5);
        const double fromEdge = kPathHalf + edgeNoise - std::abs(X - centre);
        // Size of one pixel on the ground in cm: the larger of its width and its depth extent,
        // which grows with distance squared near the horizon.
        const double pxCm = std::max(dist / eye.focal, dist * dist / (eye.focal * eye.eyeHeight));
        // A transition about one pixel wide keeps the path's edge smooth at every distance.
        const double onPath = SmoothStep(-pxCm, pxCm + 3, fromEdge);
        const double grain = Hash01(x, y, 303);
        RGB gravel =
            Lerp(Rgb8(176, 160, 134), Rgb8(206, 192, 166), Fbm(float(X / 6), float(dist / 6), 3, 305));
        // About 6 percent of pixels, with the hash above 0.94, are darkened as dark pebbles.
        gravel = gravel * (0.9 + 0.16 * grain - (grain > 0.94 ? 0.2 : 0.0));
        const double blades = Fbm(float(X / 3), float(dist / 9), 3, 307);
        RGB grass = Lerp(Rgb8(58, 104, 38), Rgb8(112, 150, 58), 0.3 + 0.7 * blades);
        grass = Lerp(grass, Rgb8(150, 160, 80),
                     0.2 * SmoothStep(0.55, 0.8, Fbm(float(X / 120), float(dist / 80), 3, 309)));
        RGB col = Lerp(grass, gravel, onPath);
        // Dappled shade from the canopy.
        const double shade = SmoothStep(0.42, 0.6, Fbm(float(X / 110), float(dist / 70), 4, 311));
        // The canopy shade scales the ground from 0.62 in shadow up to 1.07 in sun patches.
        col = col * (0.62 + 0.45 * shade);
        c = col.rgb();
        d = float(dist);
        return true;
    });

    // A line of distant trees at the end of the lawns.
    canvas.paint(6000, [&](QPainter& p) {
        Rng rng(313);
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 160; ++k) {
            const double x = rng.range(-3200, 3200), y = rng.range(150, 900);
            const double s = eye.focal * rng.range(120, 260) / 6000;
            const RGB c = Lerp(Rgb8(78, 112, 72), Rgb8(128, 156, 104), rng.uniform());
            p.setBrush(c.color());
            // Clumps lower towards the sides (height scaled by 1 - |x| / 9000), giving the
            // treeline a rounded top.
            p.drawEllipse(eye.at(x, y * (1.0 - std::abs(x) / 9000), 6000), s, s * 0.8);
        }
        p.setBrush(QColor(96, 128, 86));
        p.drawPolygon(eye.front(-4000, 4000, 0, 220, 6000));
    });

    // The avenue: trees on both sides of the path, far ones first.
    std::vector<Tree> trees;
    Rng rng(317);
    // Tree rows start 900 cm away and repeat every 520 to 760 cm up to 5200, with one tree on each
    // side per row.
    for (double d = 900; d < 5200; d += rng.range(520, 760))
        for (int side : {-1, 1})
            trees.push_back({side * rng.range(330, 420) + 60 * std::sin(d / 900.0), d + rng.range(-80, 80),
                             rng.range(640, 820), rng.range(330, 440), rng.next()});
    // Sorted by depth with the farthest first, so nearer trees are painted later.
    std::sort(trees.begin(), trees.end(), [](const Tree& a, const Tree& b) { return a.d > b.d; });
    for (const Tree& t : trees)
        canvas.paint(float(t.d), [&](QPainter& p) { paintTree(p, eye, t, sparkles); });

    // A bench on the right lawn.
    canvas.paint(1500, [&](QPainter& p) {
        const double x0 = 240, x1 = 400, d = 1500;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        for (double lx : {x0 + 8, x1 - 12}) p.drawPolygon(eye.front(lx, lx + 4, 0, 45, d));
        p.setBrush(QColor(120, 84, 54));
        p.drawPolygon(eye.front(x0, x1, 42, 48, d));
        p.drawPolygon(eye.front(x0, x1, 58, 66, d + 20));
        p.drawPolygon(eye.front(x0, x1, 72, 80, d + 20));
    });

    QImage img = canvas.focused(eye, kBlur).convertToFormat(QImage::Format_RGB32);
    // Sun through the leaves.
    for (const auto& [c, d] : sparkles) {
        // The disc radius follows the blur at the sparkle's depth, at least 2 pixels.
        const double r = std::max(2.0, 1.8 * BlurAt(eye, d, kBlur));
        // Larger discs get fainter: r = 2 gives 0.35 * sqrt(8/3) = 0.57, r = 7 gives 0.35.
        BokehDisc(img, c, r, QColor(255, 246, 200), 0.35 * std::sqrt(8.0 / (r + 1.0)));
    }
    // A broad glow near the top right stands in for the sun behind the leaves.
    Glow(img, QPointF(eye.width * 0.82, eye.height * 0.05), eye.height * 0.35, QColor(255, 240, 200), 0.45);
    // Slightly raises red and green and lowers blue, warming the picture.
    Grade(img, 1.02f, 1.02f, 0.97f, 0.01f, 0.01f, 0.0f);
    return FinishBackdrop(img, 0.3f, 0.012f, 67);
}

}  // namespace mirra::scenery
