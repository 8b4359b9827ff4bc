// Room: a bright living room on a sunny morning: a tall window on the left throwing a patch of
// sun across the oak floor, a sideboard and a framed print on the back wall, a plant in the corner
// and a wool rug under the person's feet.

#include "Backdrops.h"
#include "Paint.h"
#include "Palette.h"
#include "Perspective.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace mirra::scenery {

namespace {

// Blur in pixels for depths at infinity, passed to canvas.focused; nearer surfaces get less.
constexpr double kBlur = 4;
constexpr double kBackD = 620;  // camera to the back wall
// Side walls at x = ±330 cm and the ceiling 300 cm above the floor bound the room.
constexpr double kLeftX = -330, kRightX = 330, kCeiling = 300;

// The window on the left wall (depths and heights) and the sun's direction through it: per cm
// travelled to the right the light falls 0.8 cm and comes 0.3 cm towards the camera.
constexpr double kWinD0 = 300, kWinD1 = 560, kWinY0 = 70, kWinY1 = 260;
constexpr double kSunDown = 0.8, kSunForward = 0.3;

// Sunlight reaching a floor point through the window panes (0..1), with soft edges.
double sunOnFloor(double X, double d) {
    // t is how far the floor point lies right of the left wall; traced back to the wall plane, the
    // sun ray is at height 0.8·t and depth d + 0.3·t, which are then tested against the window
    // opening.
    const double t = X - kLeftX;
    // Points on or left of the wall plane get no sun.
    if (t <= 0) return 0;
    const double yw = kSunDown * t, dw = d + kSunForward * t;
    // The penumbra widens with distance from the window: 2 cm at the wall, 10.25 cm at t = 330
    // (the picture's centre line).
    const double soft = 2 + 0.025 * t;
    // inside is about 1 between lo and hi and ramps off across ±soft around each edge.
    auto inside = [soft](double v, double lo, double hi) {
        return SmoothStep(lo - soft, lo + soft, v) * (1 - SmoothStep(hi - soft, hi + soft, v));
    };
    double lit = inside(yw, kWinY0, kWinY1) * inside(dw, kWinD0, kWinD1);
    // Mullion shadows.
    const double mid = 0.5 * (kWinY0 + kWinY1), dmid = 0.5 * (kWinD0 + kWinD1);
    // Example: X = -30, d = 350 gives t = 300, yw = 240, dw = 440 and soft = 9.5. Both lie well
    // inside the opening, and yw is 75 cm from the 165 cm transom, so that factor is 1. dw is only
    // 10 cm from the 430 cm mullion, inside the 3 to 12.5 cm ramp, so the patch is partly shaded
    // there.
    lit *= SmoothStep(3, 3 + soft, std::abs(yw - mid)) * SmoothStep(3, 3 + soft, std::abs(dw - dmid));
    return lit;
}

void paintPlant(QPainter& p, const EyeView& eye, double x, double d, uint64_t seed) {
    // All random shapes come from rng, seeded by the caller.
    Rng rng(seed);
    // Pot: a tapered cylinder seen from slightly above.
    const double r = 26, hPot = 48;
    // Pot outline: 52 cm across at its 48 cm rim, narrowing to 78% of that at the floor, all in
    // the plane at depth d.
    QPainterPath pot;
    pot.moveTo(eye.at(x - r, hPot, d));
    pot.lineTo(eye.at(x + r, hPot, d));
    pot.lineTo(eye.at(x + r * 0.78, 0, d));
    pot.lineTo(eye.at(x - r * 0.78, 0, d));
    pot.closeSubpath();
    QLinearGradient pg(eye.at(x - r, 20, d), eye.at(x + r, 20, d));
    pg.setColorAt(0, QColor(222, 216, 206));
    pg.setColorAt(0.45, QColor(244, 240, 232));
    pg.setColorAt(1, QColor(170, 164, 156));
    p.setPen(Qt::NoPen);
    p.setBrush(pg);
    p.drawPath(pot);
    // Stems and big leaves, darker inside the crown.
    p.setPen(QPen(QColor(70, 60, 40), std::max(1.0, eye.focal * 2.0 / d)));
    // Four stems start near the pot centre and rise 90 to 150 cm above the rim.
    for (int s = 0; s < 4; ++s) {
        const double sx = x + rng.range(-10, 10);
        p.drawLine(eye.at(sx, hPot, d), eye.at(sx + rng.range(-30, 30), hPot + rng.range(90, 150), d));
    }
    for (int k = 0; k < 46; ++k) {
        // Leaves sit 30 to 180 cm above the rim.
        const double ly = hPot + 30 + rng.uniform() * 150;
        // The crown width follows a sine over 190 cm of height: 95 cm above the rim the
        // half-spread is 80 cm, and at 30 cm it is about 54 cm.
        const double spread = 30 + 50 * std::sin(3.14159 * (ly - hPot) / 190);
        const double lx = x + rng.range(-spread, spread);
        const double size = rng.range(13, 22);
        const double angle = rng.range(-70, 70);
        const QPointF c = eye.at(lx, ly, d);
        // s is the leaf length in pixels, projected at the plant's depth.
        const double s = eye.focal * size / d;
        // Later leaves come out lighter and are painted over the earlier, darker ones, so the
        // crown reads darker inside.
        const double depthShade = 0.55 + 0.45 * (double(k) / 46);
        const RGB leaf = Lerp(Rgb8(36, 70, 34), Rgb8(92, 138, 58), depthShade * rng.range(0.6, 1.0));
        p.save();
        p.translate(c);
        p.rotate(angle);
        QLinearGradient lg(QPointF(-s * 0.5, 0), QPointF(s * 0.5, 0));
        lg.setColorAt(0, (leaf * 0.8).color());
        lg.setColorAt(1, (leaf * 1.15).color());
        p.setPen(Qt::NoPen);
        p.setBrush(lg);
        // Each leaf is an ellipse 0.55·s by s around its centre, turned by angle, with a lighter
        // midrib drawn along it.
        p.drawEllipse(QPointF(0, 0), s * 0.55, s);
        p.setPen(QPen((leaf * 1.35).color(), std::max(0.6, s * 0.05)));
        p.drawLine(QPointF(0, -s * 0.9), QPointF(0, s * 0.9));
        p.restore();
    }
}

}  // namespace

QImage PaintRoomBackdrop(QSize size) {
    const EyeView eye(size);
    DepthCanvas canvas(size);
    // Pixel positions and radii collected while painting, applied as glows after the
    // depth-of-field blur.
    std::vector<std::pair<QPointF, double>> glows;  // bright spots for the bloom

    // Oak floor with a wool rug and the sun patch.
    canvas.shade([&](int x, int y, QRgb& c, float& d) {
        // Rows above the horizon show no floor; returning false leaves them black at depth 1e9
        // until the walls cover them.
        if (y < eye.horizon) return false;
        // Sampled at pixel centres: dist is the floor depth seen in this row and X the sideways
        // position at that depth.
        const double dist = eye.floorDistance(y + 0.5);
        const double X = eye.floorX(x + 0.5, dist);
        // Floor footprint of one pixel in cm: the larger of its width (dist / focal) and its depth
        // extent (dist² / (focal · eyeHeight)). For example, focal 1000, eyeHeight 100 and dist
        // 400 give 0.4 and 1.6, so 1.6. It serves as the ramp width, so rug borders and plank
        // joints stay about one pixel soft at any depth.
        const double pxCm = std::max(dist / eye.focal, dist * dist / (eye.focal * eye.eyeHeight));
        RGB col;
        // The rug is 330 cm wide, centred on the person, and runs from 120 to 470 cm deep.
        const bool rug = std::abs(X) < 165 && dist > 120 && dist < 470;
        if (rug) {
            // border is the distance in cm to the nearest rug edge.
            const double bx = 165 - std::abs(X), bd = std::min(dist - 120, 470 - dist);
            const double border = std::min(bx, bd);
            // A dark woven band lies 9 to 13 cm in from the edge.
            const double band = SmoothStep(9, 9 + pxCm, border) * (1 - SmoothStep(13, 13 + pxCm, border));
            const double fibre = Fbm(float(X / 2.5), float(dist / 2.5), 3, 201);
            col = Rgb8(226, 218, 204) * (0.9 + 0.16 * fibre);
            col = Lerp(col, Rgb8(120, 110, 98), band * 0.8);
            col = col * (1.0 - 0.18 * (1 - SmoothStep(0, 6, border)));  // the pile falls off at the edge
        } else {
            // Planks are 19 cm wide and cut into 180 cm pieces; each plank's own offset staggers
            // its end joints against its neighbours.
            const int plank = int(std::floor(X / 19.0));
            const double offset = 180 * Hash01(plank, 0, 211);
            const int piece = int(std::floor((dist + offset) / 180.0));
            const double fx = X / 19.0 - plank, fd = (dist + offset) / 180.0 - piece;
            // gap is the distance in cm to the nearest side or end joint; joint is near 1 within
            // 0.3 cm of it and fades over one pixel footprint.
            const double gap = std::min(std::min(fx, 1 - fx) * 19.0, std::min(fd, 1 - fd) * 180.0);
            const double joint = 1.0 - SmoothStep(0.3, 0.3 + pxCm, gap);
            // Each piece gets its own tone from its plank and piece indices.
            const double tone = 0.86 + 0.22 * Hash01(plank, piece, 213);
            const double grain = Fbm(float(X / 1.8 + 3 * plank), float(dist / 40), 4, 217);
            col = Lerp(Rgb8(176, 132, 90), Rgb8(214, 172, 124), 0.35 + 0.5 * grain) * tone;
            col = Lerp(col, Rgb8(92, 66, 44), joint * 0.7);
            // Sheen of the window seen in the varnish, towards the back.
            col = ScreenOver(col, Rgb8(255, 248, 236),
                             0.12 * SmoothStep(300, kBackD, dist) * SmoothStep(-300, -60, X) *
                                 (1 - SmoothStep(-60, 200, X)));
        }
        // Ambient: darker towards the walls and the far corners.
        const double nearWall = std::min({X - kLeftX, kRightX - X, kBackD - dist});
        // Ambient light falls to 78% at a wall and is full 90 cm or more away from all three
        // walls.
        col = col * (0.78 + 0.22 * SmoothStep(0, 90, nearWall));
        const double sun = sunOnFloor(X, dist);
        // Sun both brightens the floor by up to 12% and screens in a warm colour.
        col = ScreenOver(col * (1.0 + 0.12 * sun), Rgb8(255, 232, 196), 0.3 * sun);
        c = col.rgb();
        // The floor's depth is its own distance, so the blur grows smoothly from near to far.
        d = float(dist);
        return true;
    });

    // Ceiling and walls.
    canvas.paint(float(kBackD), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        QLinearGradient cg(eye.at(0, kCeiling, 40), eye.at(0, kCeiling, kBackD));
        cg.setColorAt(0, QColor(204, 200, 194));
        cg.setColorAt(1, QColor(236, 233, 228));
        p.setBrush(cg);
        // The ceiling is a floor quad lifted to 300 cm, running from 30 cm in front of the camera
        // to the back wall.
        p.drawPolygon(eye.floor(kLeftX, kRightX, 30, kBackD, kCeiling));
        QLinearGradient lw(eye.at(kLeftX, 150, 60), eye.at(kLeftX, 150, kBackD));
        lw.setColorAt(0, QColor(168, 160, 150));
        lw.setColorAt(1, QColor(196, 188, 176));
        p.setBrush(lw);
        // Side walls span from 30 cm to the back wall and from floor to ceiling; the left one is
        // shaded darker than the right.
        p.drawPolygon(eye.side(kLeftX, 30, kBackD, 0, kCeiling));
        QLinearGradient rw(eye.at(kRightX, 150, 60), eye.at(kRightX, 150, kBackD));
        rw.setColorAt(0, QColor(232, 224, 212));
        rw.setColorAt(1, QColor(216, 208, 196));
        p.setBrush(rw);
        p.drawPolygon(eye.side(kRightX, 30, kBackD, 0, kCeiling));
        // Back wall, lit from the window side.
        QLinearGradient bw(eye.at(kLeftX, 150, kBackD), eye.at(kRightX, 150, kBackD));
        bw.setColorAt(0, QColor(214, 205, 192));
        bw.setColorAt(0.4, QColor(226, 217, 204));
        bw.setColorAt(1, QColor(204, 195, 183));
        p.setBrush(bw);
        p.drawPolygon(eye.front(kLeftX, kRightX, 0, kCeiling, kBackD));
        // Wainscoting with raised panels, dado rail and skirting.
        p.setBrush(QColor(238, 236, 230));
        // Wainscot background up to 96 cm; the panels, rail and skirting are painted over it in
        // that order.
        p.drawPolygon(eye.front(kLeftX, kRightX, 0, 96, kBackD));
        const int panels = 6;
        // Six panels 110 cm wide, each inset 9 cm on both sides, drawn as three stacked quads: a
        // dark recess, a light edge shifted 1.5 cm, and the face.
        const double pw = (kRightX - kLeftX) / panels;
        for (int k = 0; k < panels; ++k) {
            const double x0 = kLeftX + k * pw + 9, x1 = kLeftX + (k + 1) * pw - 9;
            p.setBrush(QColor(214, 210, 202));
            p.drawPolygon(eye.front(x0, x1, 22, 80, kBackD));
            p.setBrush(QColor(244, 242, 238));
            p.drawPolygon(eye.front(x0 + 1.5, x1, 22, 78.5, kBackD));
            p.setBrush(QColor(232, 229, 222));
            p.drawPolygon(eye.front(x0 + 3, x1 - 2, 24, 77, kBackD));
        }
        p.setBrush(QColor(248, 246, 242));
        // Dado rail from 93 to 100 cm, with a darker line just below it.
        p.drawPolygon(eye.front(kLeftX, kRightX, 93, 100, kBackD));
        p.setBrush(QColor(190, 186, 178));
        p.drawPolygon(eye.front(kLeftX, kRightX, 92, 93.5, kBackD));
        p.setBrush(QColor(244, 242, 238));
        // Skirting 12 cm high along both side walls and the back wall.
        for (double x : {kLeftX, kRightX}) p.drawPolygon(eye.side(x, 30, kBackD, 0, 12));
        p.drawPolygon(eye.front(kLeftX, kRightX, 0, 12, kBackD));
        // Soft corner shading where the walls meet.
        for (double x : {kLeftX, kRightX}) {
            const QPointF top = eye.at(x, kCeiling, kBackD), bottom = eye.at(x, 0, kBackD);
            // side is +1 at the left corner and -1 at the right, so each 40-pixel shadow runs from
            // its corner into the back wall.
            const double side = x < 0 ? 1 : -1;
            QLinearGradient sg(top, top + QPointF(side * 40, 0));
            sg.setColorAt(0, QColor(60, 50, 40, 60));
            sg.setColorAt(1, QColor(60, 50, 40, 0));
            p.setBrush(sg);
            // The rectangle spans from the corner's ceiling row down to its floor row.
            p.drawRect(QRectF(QPointF(std::min(top.x(), top.x() + side * 40), top.y()),
                              QPointF(std::max(top.x(), top.x() + side * 40), bottom.y())));
        }
    });

    // Framed print right of the person.
    canvas.paint(float(kBackD - 2), [&](QPainter& p) {
        // The print hangs 2 cm in front of the wall, 138 by 100 cm, right of the centre line.
        const double x0 = 112, x1 = 250, y0 = 126, y1 = 226, d = kBackD - 2;
        p.setPen(Qt::NoPen);
        // Its soft shadow on the wall, thrown away from the window.
        QPolygonF shadow = eye.front(x0 + 4, x1 + 4, y0 - 5, y1 - 5, kBackD);
        p.setBrush(QColor(80, 64, 50, 50));
        p.drawPolygon(shadow);
        p.setBrush(QColor(34, 30, 28));
        p.drawPolygon(eye.front(x0, x1, y0, y1, d));
        p.setBrush(QColor(246, 244, 238));
        p.drawPolygon(eye.front(x0 + 2.5, x1 - 2.5, y0 + 2.5, y1 - 2.5, d));
        // The picture area is inset 14 cm sideways and 12 cm vertically; at(x0 + 14, y1 - 12) is
        // its top-left on screen because scene y grows upward and pixel rows downward.
        const QRectF art(eye.at(x0 + 14, y1 - 12, d), eye.at(x1 - 14, y0 + 12, d));
        p.setBrush(QColor(236, 226, 210));
        p.drawRect(art);
        p.save();
        // Clipping keeps the shapes, placed as fractions of the picture area, inside it.
        p.setClipRect(art);
        p.setBrush(QColor(196, 112, 78));
        p.drawEllipse(QPointF(art.left() + art.width() * 0.36, art.top() + art.height() * 0.42),
                      art.width() * 0.2, art.width() * 0.2);
        p.setBrush(QColor(130, 150, 124, 220));
        p.drawRect(QRectF(art.left() + art.width() * 0.48, art.top() + art.height() * 0.2, art.width() * 0.32,
                          art.height() * 0.55));
        p.setBrush(QColor(36, 50, 80));
        p.drawRect(QRectF(art.left() + art.width() * 0.15, art.top() + art.height() * 0.74, art.width() * 0.7,
                          art.height() * 0.03));
        p.restore();
    });

    // Sideboard with a vase of branches, books and a small lamp.
    canvas.paint(575, [&](QPainter& p) {
        // The sideboard spans x from -305 to -112 cm, with its front at 575 cm and its top at 76
        // cm; the whole group takes depth 575.
        const double x0 = -305, x1 = -112, d = 575, top = 76;
        p.setPen(Qt::NoPen);
        // Shadow on the back wall right of the sideboard, fading over 30 cm.
        QLinearGradient sh(eye.at(x1, 40, kBackD), eye.at(x1 + 30, 40, kBackD));
        sh.setColorAt(0, QColor(70, 54, 40, 90));
        sh.setColorAt(1, QColor(70, 54, 40, 0));
        p.setBrush(sh);
        p.drawPolygon(eye.front(x1, x1 + 30, 4, top - 4, kBackD));
        p.setBrush(QColor(60, 40, 26));
        // Legs sit 4 cm behind the front and stand 14 cm tall.
        for (double lx : {x0 + 10, x1 - 14}) p.drawPolygon(eye.front(lx, lx + 4, 0, 14, d + 4));
        p.setBrush(QColor(150, 104, 68));
        // Top surface: a horizontal quad at 76 cm from the front back to the wall.
        p.drawPolygon(eye.floor(x0, x1, d, kBackD - 2, top));
        QLinearGradient fg(eye.at(x0, top, d), eye.at(x0, 14, d));
        fg.setColorAt(0, QColor(128, 86, 54));
        fg.setColorAt(1, QColor(96, 62, 38));
        p.setBrush(fg);
        p.drawPolygon(eye.front(x0, x1, 14, top, d));
        p.setBrush(QColor(70, 46, 28));
        // Two grooves split the front into three doors and sit 0.5 cm in front of it; a knob of
        // 1.2 cm radius goes at the middle of each door.
        for (int k = 1; k < 3; ++k) {
            const double gx = x0 + (x1 - x0) * k / 3;
            p.drawPolygon(eye.front(gx - 0.4, gx + 0.4, 17, top - 3, d - 0.5));
        }
        p.setBrush(QColor(200, 170, 110));
        for (int k = 0; k < 3; ++k) {
            const double gx = x0 + (x1 - x0) * (k + 0.5) / 3;
            p.drawEllipse(eye.at(gx, 52, d - 1), eye.focal * 1.2 / d, eye.focal * 1.2 / d);
        }
        // Vase and branches.
        const double vx = -262, vd = 598;
        QPainterPath vase;
        vase.moveTo(eye.at(vx - 5, top + 44, vd));
        vase.cubicTo(eye.at(vx - 16, top + 22, vd), eye.at(vx - 15, top + 4, vd), eye.at(vx - 8, top, vd));
        vase.lineTo(eye.at(vx + 8, top, vd));
        vase.cubicTo(eye.at(vx + 15, top + 4, vd), eye.at(vx + 16, top + 22, vd),
                     eye.at(vx + 5, top + 44, vd));
        vase.closeSubpath();
        QLinearGradient vg(eye.at(vx - 14, 100, vd), eye.at(vx + 14, 100, vd));
        vg.setColorAt(0, QColor(150, 160, 150));
        vg.setColorAt(0.4, QColor(206, 214, 204));
        vg.setColorAt(1, QColor(110, 122, 112));
        p.setBrush(vg);
        p.drawPath(vase);
        // Fixed seed, separate from the plant's generator.
        Rng rng(223);
        p.setBrush(Qt::NoBrush);
        // Seven branches of five segments each; every segment rises 16 to 26 cm and drifts up to
        // 14 cm sideways.
        for (int b = 0; b < 7; ++b) {
            QPainterPath br;
            QPointF a = eye.at(vx + rng.range(-3, 3), top + 40, vd);
            br.moveTo(a);
            double bx = vx, by = top + 40;
            for (int s = 0; s < 5; ++s) {
                bx += rng.range(-14, 14);
                by += rng.range(16, 26);
                br.lineTo(eye.at(bx, by, vd));
            }
            p.setPen(QPen(QColor(80, 62, 46), std::max(0.8, eye.focal * 0.8 / vd)));
            p.drawPath(br);
        }
        // Books.
        const QColor books[] = {QColor(40, 60, 90), QColor(220, 210, 190), QColor(150, 60, 50)};
        // Three books lie flat, stacked 5 cm each from the sideboard top.
        double by = top;
        for (const QColor& bc : books) {
            p.setPen(Qt::NoPen);
            p.setBrush(bc);
            p.drawPolygon(eye.front(-214, -170, by, by + 5, 590));
            by += 5;
        }
        // Table lamp.
        p.setBrush(QColor(170, 140, 80));
        // The lamp stem is 32 cm tall, and the shade runs from 32 to 50 cm above the sideboard
        // top.
        p.drawPolygon(eye.front(-141, -139, top, top + 32, 600));
        QPolygonF shade{eye.at(-152, top + 32, 600), eye.at(-128, top + 32, 600), eye.at(-133, top + 50, 600),
                        eye.at(-147, top + 50, 600)};
        p.setBrush(QColor(252, 236, 204));
        p.drawPolygon(shade);
        // Lamp glow centred in the shade, 22 cm projected at 600 cm.
        glows.push_back({eye.at(-140, top + 40, 600), eye.focal * 22 / 600});
    });

    // Pendant lamp off to the left.
    canvas.paint(420, [&](QPainter& p) {
        // The pendant hangs at x = -150 cm, 420 cm away, on a cord from the ceiling down to 232
        // cm.
        const double x = -150, d = 420;
        p.setPen(QPen(QColor(40, 36, 32), 1.2));
        p.drawLine(eye.at(x, kCeiling, d), eye.at(x, 232, d));
        p.setPen(Qt::NoPen);
        QPainterPath dome;
        dome.moveTo(eye.at(x - 22, 212, d));
        dome.cubicTo(eye.at(x - 20, 230, d), eye.at(x - 8, 236, d), eye.at(x, 236, d));
        dome.cubicTo(eye.at(x + 8, 236, d), eye.at(x + 20, 230, d), eye.at(x + 22, 212, d));
        dome.closeSubpath();
        QLinearGradient dg(eye.at(x - 22, 224, d), eye.at(x + 22, 224, d));
        dg.setColorAt(0, QColor(30, 30, 30));
        dg.setColorAt(0.55, QColor(84, 80, 74));
        dg.setColorAt(1, QColor(24, 24, 24));
        p.setBrush(dg);
        p.drawPath(dome);
        p.setBrush(QColor(255, 236, 200));
        // The bright open underside is an ellipse of 20 by 2 cm at the rim, with a glow of 18 cm
        // radius just below it.
        p.drawEllipse(eye.at(x, 212, d), eye.focal * 20 / d, eye.focal * 2 / d);
        glows.push_back({eye.at(x, 210, d), eye.focal * 18 / d});
    });

    // Window with its light, frame and sheer curtains.
    canvas.paint(float(kWinD0), [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        QLinearGradient og(eye.at(kLeftX, kWinY1, 430), eye.at(kLeftX, kWinY0, 430));
        og.setColorAt(0, QColor(236, 244, 250));
        og.setColorAt(0.6, QColor(250, 252, 250));
        og.setColorAt(1, QColor(214, 230, 196));
        p.setBrush(og);
        // Glass on the left wall plane, filling the same opening that sunOnFloor tests.
        p.drawPolygon(eye.side(kLeftX, kWinD0, kWinD1, kWinY0, kWinY1));
        p.setBrush(QColor(246, 246, 244));
        // mid and dmid match sunOnFloor, so the frame bars line up with the mullion shadows on the
        // floor.
        const double mid = 0.5 * (kWinY0 + kWinY1), dmid = 0.5 * (kWinD0 + kWinD1);
        p.drawPolygon(eye.side(kLeftX + 1, kWinD0, kWinD1, mid - 2.5, mid + 2.5));
        p.drawPolygon(eye.side(kLeftX + 1, dmid - 2.5, dmid + 2.5, kWinY0, kWinY1));
        // Sill and head are 6 cm bars that overhang the opening by 6 cm at each end.
        p.drawPolygon(eye.side(kLeftX + 1, kWinD0 - 6, kWinD1 + 6, kWinY0 - 6, kWinY0));
        p.drawPolygon(eye.side(kLeftX + 1, kWinD0 - 6, kWinD1 + 6, kWinY1, kWinY1 + 6));
        // Two curtains, one starting 30 cm before the window and one 20 cm before its far edge.
        // Each has eight 6.5 cm folds of alternating opacity, hangs 6 cm off the wall and stops 8
        // cm short of floor and ceiling.
        for (double c0 : {kWinD0 - 30.0, kWinD1 - 20.0}) {
            for (int f = 0; f < 8; ++f) {
                const double a = c0 + f * 6.5, b = a + 6.5;
                p.setBrush(QColor(255, 255, 252, f % 2 ? 170 : 215));
                p.drawPolygon(eye.side(kLeftX + 6, a, b, 8, kCeiling - 8));
            }
        }
    });
    // The window glow needs no painter; its radius is 140 cm projected at 430 cm, the middle of
    // the window.
    glows.push_back({eye.at(kLeftX, 170, 430), eye.focal * 140 / 430});

    // Plant in the right corner.
    canvas.paint(570, [&](QPainter& p) { paintPlant(p, eye, 262, 570, 229); });

    // The depth-of-field blur comes first, then glows, colour grade and finishing, in that order.
    QImage img = canvas.focused(eye, kBlur).convertToFormat(QImage::Format_RGB32);
    for (const auto& [c, r] : glows) Glow(img, c, r, QColor(255, 244, 222), 0.35);
    Grade(img, 1.0f, 1.0f, 0.98f, 0.012f, 0.01f, 0.004f);
    return FinishBackdrop(img, 0.28f, 0.012f, 59);
}

}  // namespace mirra::scenery
