/*
 * Paints the head's face texture in picture space, either from a FaceStyle or from a photo, and
 * draws an outline template of the same layout. PaintFace paints skin, then mouth, then eyes, then
 * brows on one image, and fillOutside runs last so pixels beyond the head's silhouette are
 * replaced by colour taken from the covered skin. PortraitFace warps a photo onto the picture with
 * a thin-plate spline, paints toned skin around it and blends the two by how far inside the
 * photo's face outline each pixel falls. Every painter reads the same cached rest FaceMap through
 * restMap, so the index m.at(x, y) names the same pixel everywhere.
 */
#include "FacePictures.h"

#include "FaceBox.h"
#include "Paint.h"
#include "expression/HeadTables.h"
#include "platform/Numbers.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mirra::scenery {

// The table is built once on first call. The sex 2 entries carry blush, lashes and eyeshadow with
// zero stubble, and the sex 1 entries the reverse. PaintFace enables makeup only for sex 2, so for
// the sex 1 rows the blush value is not read.
const std::vector<FaceStyle>& FaceStyles() {
    // key, sex, skin, lips, iris, brow, brow thickness, brow lift, blush, eyeliner, lashes,
    // eyeshadow, amount, stubble, seed
    static const std::vector<FaceStyle> styles = {
        {"0", 2, Rgb8(232, 190, 164), Rgb8(184, 78, 84), Rgb8(84, 60, 40), Rgb8(96, 70, 48), 0.75, 2.5, 0.4,
         0.6, 0.8, Rgb8(150, 110, 100), 0.35, 0.0, 100},
        {"1", 2, Rgb8(238, 200, 178), Rgb8(196, 84, 96), Rgb8(92, 64, 40), Rgb8(74, 52, 40), 0.8, 3.0, 0.5,
         0.8, 0.9, Rgb8(170, 120, 110), 0.45, 0.0, 101},
        {"2", 2, Rgb8(206, 156, 118), Rgb8(170, 76, 70), Rgb8(70, 96, 70), Rgb8(52, 36, 28), 0.9, 2.0, 0.35,
         0.9, 1.0, Rgb8(120, 90, 80), 0.5, 0.0, 102},
        {"3", 1, Rgb8(226, 182, 150), Rgb8(176, 110, 100), Rgb8(76, 98, 130), Rgb8(82, 62, 46), 1.35, 0.5,
         0.0, 0.25, 0.0, Rgb8(0, 0, 0), 0.0, 0.55, 103},
        {"4", 1, Rgb8(168, 118, 86), Rgb8(132, 70, 72), Rgb8(60, 40, 28), Rgb8(36, 26, 22), 1.5, 0.0, 0.0,
         0.3, 0.0, Rgb8(0, 0, 0), 0.0, 0.7, 104},
    };
    return styles;
}

namespace {

// Unnormalised elliptical Gaussian over the head's x and y, ignoring z: 1 at (cx, cy), and
// exp(-0.5) ≈ 0.61 one radius away along either axis, e.g. at (cx + rx, cy).
double gauss2(const QVector3D& p, double cx, double cy, double rx, double ry) {
    const double dx = (p.x() - cx) / rx, dy = (p.y() - cy) / ry;
    return std::exp(-0.5 * (dx * dx + dy * dy));
}

// Built once and shared by every painter, so features, masks and the photo warp all agree on the
// pixel grid and on each pixel's head position, normal, paint weights and coverage.
const FaceMap& restMap() {
    static const FaceMap m = BuildFaceMap(RestHeadPositions(), 2);
    return m;
}

// Separable Gaussian blur of a float field.
std::vector<float> blurField(const std::vector<float>& in, int w, int h, float sigma) {
    // The kernel spans three sigmas each way: sigma 9 gives r = 27 and 55 taps, sigma 3 gives r =
    // 9 and 19 taps. Sigma must be positive, since it divides.
    const int r = int(std::ceil(sigma * 3));
    std::vector<float> k(size_t(2 * r + 1));
    float sum = 0;
    // Weights are normalised to sum to 1 so a constant field stays constant after blurring.
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& v : k) v /= sum;
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * in[size_t(y) * w + std::clamp(x + i, 0, w - 1)];
            tmp[size_t(y) * w + x] = a;
        }
    // The vertical pass reads the horizontal result, which makes the two passes together equal a
    // full 2D Gaussian at 2(2r+1) taps per pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            out[size_t(y) * w + x] = a;
        }
    return out;
}

// Creases: how far the surface lies below its surroundings (0 where it does not).
const std::vector<float>& creaseMap() {
    // Computed once. Lower depth counts as lying further back, because the crease value is the
    // surrounding average minus the pixel's own depth.
    static const std::vector<float> c = [] {
        const FaceMap& m = restMap();
        std::vector<float> d(m.depth.size());
        // Uncovered pixels take the lowest covered depth. Near the silhouette the blurred average
        // then drops below the surface, the difference goes negative and clamps to 0, so the
        // head's edge does not read as a crease.
        float lowest = 1e9f;
        for (size_t i = 0; i < d.size(); ++i)
            if (m.coverage[i] > 0) lowest = std::min(lowest, m.depth[i]);
        for (size_t i = 0; i < d.size(); ++i) d[i] = m.coverage[i] > 0 ? m.depth[i] : lowest;
        const std::vector<float> wide = blurField(d, m.width, m.height, 9.0f);
        const std::vector<float> near = blurField(d, m.width, m.height, 3.0f);
        std::vector<float> out(d.size());
        for (size_t i = 0; i < d.size(); ++i)
            out[i] = std::max(0.0f, 0.6f * (wide[i] - d[i]) + 0.8f * (near[i] - d[i]));
        return out;
    }();
    return c;
}

// Skin of the whole picture: albedo with regional colour, soft shading from the head's normals,
// creases, mottling and pores. `makeup` adds blush.
QImage paintSkin(const FaceStyle& st, bool makeup) {
    const FaceMap& m = restMap();
    const std::vector<float>& crease = creaseMap();
    // Converts the nose tip's picture column into head x units with the same centring and scale,
    // giving the midline that all regional Gaussians are placed around.
    const float mid = float(HeadFaceFeatures().noseTip.x() - kFaceWidth / 2.0) / kFaceScale;
    const QVector3D light = QVector3D(-0.25f, 0.45f, 1.0f).normalized();
    // Picture rows grow downward while head y grows upward, so the chin's row is measured from the
    // picture's middle row and negated to get the chin's head y used to end the stubble.
    const double chinY = (kFaceHeight - Round(kFaceHeight / 2.0f) - HeadFaceFeatures().chin.y()) / kFaceScale;
    QImage img(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) {
            const size_t i = m.at(x, y);
            // Uncovered pixels get a placeholder position and, below, a facing normal. Their
            // colour only matters where coverage is partial, because fillOutside replaces or
            // blends every pixel under 0.99 coverage that it can reach.
            const QVector3D p = m.coverage[i] > 0 ? m.position[i] : QVector3D(0, 0, -20);
            RGB c = st.skin;
            // Warmer cheeks, nose and ears; a little lighter forehead; cooler jaw.
            const double red =
                0.5 * (gauss2(p, mid - 4.2, -2.8, 2.0, 1.8) + gauss2(p, mid + 4.2, -2.8, 2.0, 1.8)) +
                0.45 * gauss2(p, mid, -1.4, 1.0, 1.2) + 0.25 * gauss2(p, mid, -8.5, 2.0, 1.0);
            // At a cheek centre red is about 0.5, so the colour moves 0.35 · 0.5 = 17.5% toward
            // the warmer tint.
            c = Lerp(c, c * Rgb8(255, 196, 190) * 1.05, 0.35 * red);
            // Lightens by up to 3%, ramping as head y goes from 4 to 9.
            c = c * (1.0 + 0.03 * SmoothStep(4.0, 9.0, p.y()));
            if (makeup && st.blush > 0) {
                const double b =
                    0.5 * (gauss2(p, mid - 4.6, -1.6, 2.0, 1.5) + gauss2(p, mid + 4.6, -1.6, 2.0, 1.5));
                // At a blush centre b is about 0.5, so with blush 0.5 the mix toward the blush
                // colour is 0.3 · 0.5 · 0.5 = 7.5%.
                c = Lerp(c, Rgb8(224, 120, 122), 0.3 * st.blush * b);
            }
            // Shading: a soft light from the upper left, kept gentle since the scene lights the head.
            const QVector3D n = m.coverage[i] > 0 ? m.normal[i] : QVector3D(0, 0, 1);
            const double ndl = std::max(0.0f, QVector3D::dotProduct(n, light));
            // Shade spans only 0.82 (facing away) to 1.02 (facing the light).
            double shade = 0.82 + 0.2 * ndl;
            // Crease darkening is capped at 38%, which is reached once the crease value is about
            // 1.73.
            shade *= 1.0 - std::clamp(double(crease[i]) * 0.22, 0.0, 0.38);
            // Mottling and pores.
            shade *= 1.0 + 0.05 * (Fbm(x / 22.0f, y / 22.0f, 4, st.seed) - 0.5) +
                     0.035 * (Hash01(x, y, st.seed + 1) - 0.5);
            c = c * shade;
            // Stubble: a blue-grey shadow of beard over the jaw, chin and upper lip.
            if (st.stubble > 0 && m.coverage[i] > 0) {
                // Product of four masks: below the mouth (with the standard smoothstep formula the
                // reversed edges make it 1 below y = -3.4 and 0 above -2.3), within 6 to 7.4 units
                // of the midline, on the front (z above -1 to 1.5), and fading out over the last 3
                // units above the chin.
                const double jaw = SmoothStep(-2.3, -3.4, p.y()) *
                                   (1 - SmoothStep(6.0, 7.4, std::abs(p.x() - mid))) *
                                   SmoothStep(-1.0, 1.5, p.z()) * SmoothStep(chinY - 3.0, chinY - 0.3, p.y());
                // Makes holes at the cheek centres down to 0.2. Overlapping Gaussians could push
                // this below zero, hence the clamp below.
                const double cheekGap = 1 - 0.8 * gauss2(p, mid - 4.2, -2.6, 1.4, 1.0) -
                                        0.8 * gauss2(p, mid + 4.2, -2.6, 1.4, 1.0);
                // Pixels whose hash exceeds 0.55 get full stubble and the rest 55%, which gives
                // the shadow a grain.
                const double speck = Hash01(x, y, st.seed + 2) > 0.55 ? 1.0 : 0.55;
                const double amount = st.stubble * jaw * std::clamp(cheekGap, 0.0, 1.0) * speck;
                c = Lerp(c, c * Rgb8(120, 124, 132), 0.42 * amount);
            }
            line[x] = c.rgb();
        }
    }
    return img;
}

// The chain of an eye opening above the line between its corners (the upper lid margin), from
// picture left to right.
QPolygonF upperMargin(const QPolygonF& loop, bool upper = true) {
    int a = 0, b = 0;
    for (int i = 0; i < loop.size(); ++i) {
        if (loop[i].x() < loop[a].x()) a = i;
        if (loop[i].x() > loop[b].x()) b = i;
    }
    QPolygonF one, two;
    for (int i = a;; i = (i + 1) % int(loop.size())) {
        one << loop[i];
        if (i == b) break;
    }
    for (int i = a;; i = (i - 1 + int(loop.size())) % int(loop.size())) {
        two << loop[i];
        if (i == b) break;
    }
    auto meanY = [](const QPolygonF& p) {
        double s = 0;
        for (const QPointF& q : p) s += q.y();
        // Each chain holds at least the starting corner, so the guard only protects the type
        // conversion.
        return s / std::max<qsizetype>(1, p.size());
    };
    const bool oneUpper = meanY(one) < meanY(two);
    return (oneUpper == upper) ? one : two;
}

// Each interior point becomes a control point and the curve passes through the midpoints between
// them, so it rounds corners without going through interior points. Only the ends are exact. For
// three points: moveTo p0, quadTo(p1, (p1+p2)/2), lineTo p2. One point gives a bare moveTo.
QPainterPath smoothPath(const QPolygonF& pts) {
    QPainterPath path;
    if (pts.isEmpty()) return path;
    path.moveTo(pts[0]);
    for (int i = 1; i + 1 < pts.size(); ++i) path.quadTo(pts[i], (pts[i] + pts[i + 1]) / 2);
    if (pts.size() > 1) path.lineTo(pts.back());
    return path;
}

// Brow as a centre line with a half thickness, from the inner end outwards.
struct BrowShape {
    std::vector<QPointF> centre;
    std::vector<double> half;
};

// Sorts the brow landmarks so the inner end comes first: descending x for side 0 and ascending for
// side 1. It then cuts the x span into 9 equal bins. Each non-empty bin gives a centre point at
// its mean row and a half thickness of half its vertical spread plus 1, at least 2.5. For example,
// rows 40 and 46 give max(2.5, 3 + 1) = 4. Empty bins are skipped, so fewer than 9 points can come
// back. The landmark list must not be empty.
BrowShape browShape(int side) {
    const FaceFeatures& f = HeadFaceFeatures();
    std::vector<QPointF> pts = f.brow[side];
    std::sort(pts.begin(), pts.end(), [side](const QPointF& a, const QPointF& b) {
        return side == 0 ? a.x() > b.x() : a.x() < b.x();
    });
    BrowShape s;
    const int bins = 9;
    const double x0 = pts.front().x(), x1 = pts.back().x();
    for (int k = 0; k < bins; ++k) {
        const double lo = x0 + (x1 - x0) * k / bins, hi = x0 + (x1 - x0) * (k + 1) / bins;
        double sy = 0, top = 1e9, bottom = -1e9;
        int n = 0;
        for (const QPointF& q : pts)
            if ((q.x() - lo) * (q.x() - hi) <= 0) {
                sy += q.y();
                top = std::min(top, q.y());
                bottom = std::max(bottom, q.y());
                ++n;
            }
        if (!n) continue;
        s.centre.push_back(QPointF(0.5 * (lo + hi), sy / n));
        s.half.push_back(std::max(2.5, 0.5 * (bottom - top) + 1.0));
    }
    return s;
}

// Draws with generators seeded from the style, so the same style always gives the same hairs.
// Sides with fewer than two centre points are skipped, because along needs a segment.
void paintBrows(QPainter& p, const FaceStyle& st) {
    Rng rng(st.seed * 7 + 3);
    p.setRenderHint(QPainter::Antialiasing);
    for (int side = 0; side < 2; ++side) {
        const BrowShape b = browShape(side);
        if (b.centre.size() < 2) continue;
        // Maps t in 0..1 onto the centre polyline. The index is clamped so that t = 1 lands at the
        // end of the last segment with u = 1.
        auto along = [&](double t, QPointF& pos, QPointF& dir, double& half) {
            const double f = t * double(b.centre.size() - 1);
            const size_t i = std::min(size_t(f), b.centre.size() - 2);
            const double u = f - double(i);
            pos = b.centre[i] * (1 - u) + b.centre[i + 1] * u;
            // The arch: lifted most two thirds of the way out.
            pos.ry() -= st.browLift * std::sin(3.14159 * std::min(1.0, t * 1.4)) *
                        (t < 0.7 ? 1.0 : 1.0 - (t - 0.7) / 0.3 * 0.6);
            dir = b.centre[i + 1] - b.centre[i];
            dir /= std::hypot(dir.x(), dir.y());
            // Thickness follows the bins, scaled by the style and tapering from 1.05 at the inner
            // end to 0.5 at the outer end.
            half = (b.half[i] * (1 - u) + b.half[i + 1] * u) * st.browThickness * (1.05 - 0.55 * t);
        };
        // A soft base of colour, then the hairs.
        for (int k = 0; k < 140; ++k) {
            const double t = rng.uniform();
            QPointF pos, dir;
            double half;
            along(t, pos, dir, half);
            QColor c = st.brow.color(0.05);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(pos, half * 1.3, half * 0.9);
        }
        // Hair count follows thickness: 0.75 gives 195 hairs, 1.5 gives 390.
        const int hairs = int(260 * st.browThickness);
        for (int k = 0; k < hairs; ++k) {
            // An exponent below 1 moves samples toward larger t, putting slightly more hairs
            // toward the outer end.
            const double t = std::pow(rng.uniform(), 0.9);
            QPointF pos, dir;
            double half;
            along(t, pos, dir, half);
            const QPointF normal(dir.y(), -dir.x());  // points up for both sides
            // The perpendicular's sign depends on which way the centre line runs, so it is flipped
            // to point to smaller rows (up) on both sides.
            const QPointF nUp = normal.y() < 0 ? normal : -normal;
            pos += nUp * (rng.range(-1.0, 1.0) * half);
            // Inner hairs stand up, the rest lie along the brow and rise slightly.
            const double rise = t < 0.18 ? 1.6 : 0.35;
            QPointF hd = dir + nUp * rise;
            hd /= std::hypot(hd.x(), hd.y());
            const double len = rng.range(6, 11) * (t < 0.18 ? 0.8 : 1.0);
            const RGB c = st.brow * rng.range(0.75, 1.15);
            // Hairs for sex 2 are drawn 20% more transparent.
            p.setPen(QPen(c.color(rng.range(0.3, 0.6) * (st.sex == 2 ? 0.8 : 1.0)), rng.range(0.7, 1.2),
                          Qt::SolidLine, Qt::RoundCap));
            QPainterPath hair;
            hair.moveTo(pos - hd * (len * 0.5));
            // The control point sits 0.6 px above the hair's centre, so each hair bows upward.
            hair.quadTo(pos + nUp * 0.6, pos + hd * (len * 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(hair);
        }
    }
}

// Eyeball visibility mask (0..255) grown by a pixel, for clipping what is painted on the eyes.
QImage eyeballMask() {
    const FaceMap& m = restMap();
    QImage mask(kFaceWidth, kFaceHeight, QImage::Format_Alpha8);
    for (int y = 0; y < kFaceHeight; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < kFaceWidth; ++x) {
            const auto& c = m.paint[m.at(x, y)];
            const double w = (c[size_t(head::VertexPaint::EyeWhite)] + c[size_t(head::VertexPaint::Iris)] +
                              c[size_t(head::VertexPaint::Pupil)]) *
                             m.coverage[m.at(x, y)];
            line[x] = uchar(std::clamp(int(SmoothStep(0.15, 0.6, w) * 255), 0, 255));
        }
    }
    QImage grown = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    GaussianBlur(grown, 0.8f);
    for (int y = 0; y < kFaceHeight; ++y) {
        uchar* line = mask.scanLine(y);
        const auto* g = reinterpret_cast<const QRgb*>(grown.constScanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) line[x] = uchar(std::min(255, qAlpha(g[x]) * 2));
    }
    return mask;
}

// Two phases. Whites, irises, pupils, lid shadow and catch light go on a transparent layer that is
// multiplied by the eyeball mask. Eyeshadow, lash lines and lashes are then drawn straight onto
// img, unclipped, so they can sit on the lids.
void paintEyes(QImage& img, const FaceStyle& st) {
    const FaceFeatures& f = HeadFaceFeatures();
    // Whites, irises and pupils on a layer clipped to the visible eyeball.
    QImage layer(img.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        Rng rng(st.seed * 13 + 5);
        for (int side = 0; side < 2; ++side) {
            const QPointF c = f.pupil[side];
            // Iris size and position come from the head's features, slightly shrunk.
            const double r = f.irisRadius[side] * 0.98;
            const QRectF box = f.eyeOpening[side].boundingRect();
            QRadialGradient white(c, box.width() * 0.62);
            white.setColorAt(0, QColor(246, 242, 238));
            white.setColorAt(0.55, QColor(236, 228, 224));
            white.setColorAt(1, QColor(196, 170, 164));
            p.setPen(Qt::NoPen);
            p.setBrush(white);
            // The white overfills the opening box by 4 px. The mask trims it to the visible
            // eyeball.
            p.drawEllipse(box.adjusted(-4, -4, 4, 4));
            QRadialGradient iris(c, r);
            const RGB ic = st.iris;
            iris.setColorAt(0, (ic * 1.25).color());
            iris.setColorAt(0.45, (ic * 1.05).color());
            iris.setColorAt(0.85, (ic * 0.7).color());
            iris.setColorAt(1, (ic * 0.3).color());
            p.setBrush(iris);
            p.drawEllipse(c, r, r);
            // Radial fibres.
            for (int k = 0; k < 70; ++k) {
                // Fibres start at 42% of the radius, just outside the 40% pupil drawn next, and
                // end at 70–95%.
                const double a = rng.uniform() * 6.2832;
                const QPointF d(std::cos(a), std::sin(a));
                p.setPen(QPen((ic * rng.range(0.55, 1.5)).color(0.5), 0.7));
                p.drawLine(c + d * (r * 0.42), c + d * (r * rng.range(0.7, 0.95)));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(14, 10, 10));
            p.drawEllipse(c, r * 0.4, r * 0.4);
            // The upper lid's shadow on the eye, then the catch light.
            QLinearGradient lid(QPointF(c.x(), box.top()), QPointF(c.x(), box.top() + box.height() * 0.55));
            lid.setColorAt(0, QColor(40, 24, 20, 150));
            lid.setColorAt(1, QColor(40, 24, 20, 0));
            p.setBrush(lid);
            p.drawRect(box.adjusted(-4, -4, 4, 0));
            p.setBrush(QColor(255, 255, 255, 230));
            // The catch light sits up and to the left of the pupil centre, the same side as the
            // light in paintSkin.
            p.drawEllipse(c + QPointF(-r * 0.38, -r * 0.4), r * 0.16, r * 0.13);
        }
    }
    const QImage mask = eyeballMask();
    // The layer is premultiplied, so scaling all four channels by the mask keeps every pixel
    // valid. With mask 128 a pixel (200, 180, 160, 255) becomes about (100, 90, 80, 127).
    for (int y = 0; y < layer.height(); ++y) {
        auto* l = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const uchar* mk = mask.constScanLine(y);
        for (int x = 0; x < layer.width(); ++x) {
            const int a = mk[x];
            l[x] = qRgba(qRed(l[x]) * a / 255, qGreen(l[x]) * a / 255, qBlue(l[x]) * a / 255,
                         qAlpha(l[x]) * a / 255);
        }
    }
    QPainter p(&img);
    p.drawImage(0, 0, layer);
    p.setRenderHint(QPainter::Antialiasing);
    // A separate generator seeded differently from the first drives the lashes.
    Rng rng(st.seed * 17 + 9);
    for (int side = 0; side < 2; ++side) {
        const QPolygonF up = upperMargin(f.eyeOpening[side]);
        const QPolygonF low = upperMargin(f.eyeOpening[side], false);
        // Eye shadow on the lid.
        if (st.eyeshadowAmount > 0) {
            // Eyeshadow gets its own layer for each side: a 14 px stroke along the upper margin
            // raised 7 px, blurred with sigma 4 and then composited.
            QImage sh(img.size(), QImage::Format_ARGB32_Premultiplied);
            sh.fill(Qt::transparent);
            {
                QPainter q(&sh);
                q.setRenderHint(QPainter::Antialiasing);
                q.setPen(QPen(st.eyeshadow.color(st.eyeshadowAmount * 0.7), 14, Qt::SolidLine, Qt::RoundCap));
                q.drawPath(smoothPath(up).translated(0, -7));
            }
            GaussianBlur(sh, 4.0f);
            p.drawImage(0, 0, sh);
        }
        // Lash line: darkest in the middle, thinning to the corners.
        const int n = int(up.size());
        for (int i = 0; i + 1 < n; ++i) {
            // t is the segment's midpoint along the margin. With eyeliner 0.6 the width is 2.52 ×
            // (0.45..1.0), about 1.1 px at the corners and 2.5 px in the middle, and the alpha is
            // 120 + 72 = 192. Margins with fewer than two points draw nothing.
            const double t = (i + 0.5) / (n - 1);
            const double w = (1.2 + 2.2 * st.eyeliner) * (0.45 + 0.55 * std::sin(3.14159 * t));
            p.setPen(QPen(QColor(30, 20, 18, int(120 + 120 * st.eyeliner)), w, Qt::SolidLine, Qt::RoundCap));
            // Raised 0.6 px so the line sits on the lid side of the margin.
            p.drawLine(up[i] + QPointF(0, -0.6), up[i + 1] + QPointF(0, -0.6));
        }
        for (int i = 0; i + 1 < int(low.size()); ++i) {
            p.setPen(QPen(QColor(60, 40, 36, 70), 1.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(low[i] + QPointF(0, 0.5), low[i + 1] + QPointF(0, 0.5));
        }
        // Lashes: short curved strokes sweeping up and outwards.
        if (st.lashes > 0) {
            const QPainterPath margin = smoothPath(up);
            const int count = int(34 * st.lashes);
            const double outward = side == 0 ? -1 : 1;
            for (int k = 0; k < count; ++k) {
                // Lashes cover about 8% to 98% of the margin with jitter. The clamp keeps
                // pointAtPercent in range. Lashes 0.8 gives 27 lashes.
                const double t = 0.08 + 0.9 * (k + rng.uniform() * 0.6) / count;
                const QPointF base = margin.pointAtPercent(std::clamp(t, 0.0, 1.0));
                // The margin runs from picture left to right, so for side 0 the inner corner is at
                // its end and t is mirrored.
                const double tt = side == 0 ? 1 - t : t;  // 0 at the inner corner
                // Length is (4 + 5·sin) × lashes, peaking at tt ≈ 0.43. Past tt ≈ 0.87 the sine
                // stays at π and the length falls back to 4 × lashes.
                const double len = (4 + 5 * std::sin(3.14159 * std::min(1.0, tt * 1.15))) * st.lashes;
                // The horizontal lean grows from 0.3 at the inner corner to 1.2 at the outer one,
                // always pointing away from the midline.
                const QPointF dir = QPointF(outward * (0.3 + 0.9 * tt), -1.0);
                const QPointF tip = base + dir / std::hypot(dir.x(), dir.y()) * len;
                QPainterPath lash;
                lash.moveTo(base);
                // The control point is lifted by a quarter of the length, which curls each lash
                // upward.
                lash.quadTo(base + (tip - base) * 0.5 + QPointF(0, -len * 0.25), tip);
                p.setPen(QPen(QColor(24, 16, 14, 190), 0.9, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                p.drawPath(lash);
            }
        }
    }
}

// The lips' outline on the head: heights of the upper and lower lip at the middle, measured
// from the lip vertices, and the corners.
struct LipShape {
    // Corners come straight from the face features. The heights are measured in picture pixels
    // from the row in line.
    QPointF left, right;
    double line;   // picture row of the line between the lips
    double upper;  // upper lip height at the middle
    double lower;  // lower lip height at the middle
};

// Starts both heights at 0 and scans the vertices painted as lip, from index 1 on. Each vertex is
// projected to the picture, and vertices more than 14 px from the midline are ignored. The largest
// distance above the line becomes the upper height and the largest below it the lower. With no
// qualifying vertex both heights stay 0.
LipShape lipShape() {
    const FaceFeatures& f = HeadFaceFeatures();
    const auto& p = RestHeadPositions();
    LipShape s{f.mouthCorner[0], f.mouthCorner[1], f.mouthCentre.y(), 0, 0};
    for (int k = 1; k < head::kVertexCount; ++k) {
        if (head::VertexPaint(head::kVertexPaint[k]) != head::VertexPaint::Lip) continue;
        const QPointF q = FacePixel(p[size_t(k)]);
        if (std::abs(q.x() - f.midline) > 14) continue;
        if (q.y() < s.line)
            s.upper = std::max(s.upper, s.line - q.y());
        else
            s.lower = std::max(s.lower, q.y() - s.line);
    }
    return s;
}

// The lips' edges from corner to corner: a cupid's bow above, a full curve below, and the line
// between them.
struct LipCurves {
    QPolygonF top, bottom, line;
};

// Samples 41 points with t from -1 (left corner) to 1 (right corner), where all three curves meet
// at the line row. The corners supply only x. The bow factor dips the top by 20% exactly at the
// middle (t = 0: 0.8) and is back to about 0.93 at t = 0.11.
LipCurves lipCurves(const LipShape& s) {
    const double mid = 0.5 * (s.left.x() + s.right.x()), half = 0.5 * (s.right.x() - s.left.x());
    const int n = 40;
    LipCurves c;
    for (int i = 0; i <= n; ++i) {
        const double t = -1.0 + 2.0 * i / n;
        const double x = mid + t * half;
        const double bow = 1.0 - 0.2 * std::exp(-std::pow(t / 0.11, 2));
        // The top uses exponent 0.55 and the bottom 0.75, so the lower edge falls away faster
        // toward the corners than the upper one.
        c.top << QPointF(x, s.line - s.upper * 1.05 * std::pow(1 - t * t, 0.55) * bow);
        c.bottom << QPointF(x, s.line + s.lower * 1.1 * std::pow(1 - t * t, 0.75));
        // The parting line sags 0.8 px at the middle.
        c.line << QPointF(x, s.line + 0.8 * (1 - t * t));
    }
    return c;
}

// Upper and lower lip as closed paths.
void lipPaths(const LipShape& s, QPainterPath& upper, QPainterPath& lower) {
    const LipCurves c = lipCurves(s);
    upper = QPainterPath();
    upper.addPolygon(c.top);
    for (int i = int(c.line.size()) - 1; i >= 0; --i) upper.lineTo(c.line[i]);
    upper.closeSubpath();
    lower = QPainterPath();
    lower.addPolygon(c.line);
    for (int i = int(c.bottom.size()) - 1; i >= 0; --i) lower.lineTo(c.bottom[i]);
    lower.closeSubpath();
}

// Lips are painted on a premultiplied layer, given fine lines and softened, and then composited.
// The inside of the mouth is darkened directly in img after that.
void paintMouth(QImage& img, const FaceStyle& st) {
    const FaceMap& m = restMap();
    const LipShape shape = lipShape();
    QPainterPath upper, lower;
    lipPaths(shape, upper, lower);
    QImage layer(img.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The upper lip darkens toward the parting (0.92 to 0.72). The lower lip is darkest at the
        // parting and brightest 45% of the way down.
        QLinearGradient ug(0, shape.line - shape.upper, 0, shape.line);
        ug.setColorAt(0, (st.lips * 0.92).color());
        ug.setColorAt(1, (st.lips * 0.72).color());
        p.setBrush(ug);
        p.drawPath(upper);
        QLinearGradient lg(0, shape.line, 0, shape.line + shape.lower);
        lg.setColorAt(0, (st.lips * 0.78).color());
        lg.setColorAt(0.45, (st.lips * 1.05).color());
        lg.setColorAt(1, (st.lips * 0.9).color());
        p.setBrush(lg);
        p.drawPath(lower);
        // Sheen on the lower lip.
        const QPointF hc(0.5 * (shape.left.x() + shape.right.x()), shape.line + shape.lower * 0.45);
        QRadialGradient hl(hc, shape.lower * 1.6);
        hl.setColorAt(0, QColor(255, 240, 236, 90));
        hl.setColorAt(1, QColor(255, 240, 236, 0));
        p.setBrush(hl);
        // The sheen is clipped to the lower lip, and save/restore keeps the clip from affecting
        // the strokes that follow.
        p.save();
        p.setClipPath(lower);
        p.scale(1, 1);
        p.drawEllipse(hc, shape.lower * 2.4, shape.lower * 0.8);
        p.restore();
        // The line between the lips, deepest at the corners.
        p.setBrush(Qt::NoBrush);
        QPainterPath seam;
        seam.moveTo(shape.left);
        const double mid = 0.5 * (shape.left.x() + shape.right.x());
        // A quadratic's midpoint lies halfway toward its control, so if the corners sit on the
        // line row the seam sags 0.8 px at the middle, matching lipCurves' parting line.
        seam.quadTo(QPointF(mid, shape.line + 1.6), shape.right);
        // The inner lips darken towards the seam; when the mouth opens this is what stretches
        // over its inside.
        p.setPen(QPen(QColor(96, 30, 34, 110), 6.0, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(seam);
        p.setPen(QPen(QColor(70, 24, 28, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(seam);
        for (const QPointF& c : {shape.left, shape.right}) {
            // A radius-5 shadow fades out around each corner.
            QRadialGradient cg(c, 5);
            cg.setColorAt(0, QColor(60, 26, 26, 110));
            cg.setColorAt(1, QColor(60, 26, 26, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(cg);
            p.drawEllipse(c, 5.0, 5.0);
        }
    }
    // Fine vertical lines in the lips, then soft edges.
    for (int y = 0; y < layer.height(); ++y) {
        auto* l = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (!qAlpha(l[x])) continue;
            // The factor stays within 0.94..1.06 and varies mostly with x, with Fbm over y/3
            // wobbling it, which makes thin vertical stripes. Transparent pixels are skipped.
            const double f = 1.0 + 0.06 * std::sin(x * 1.4 + 3 * Fbm(x / 6.0f, y / 3.0f, 2, st.seed + 11));
            // Each channel is capped at alpha to keep the pixel a valid premultiplied colour.
            l[x] = qRgba(std::min(qAlpha(l[x]), int(qRed(l[x]) * f)),
                         std::min(qAlpha(l[x]), int(qGreen(l[x]) * f)),
                         std::min(qAlpha(l[x]), int(qBlue(l[x]) * f)), qAlpha(l[x]));
        }
    }
    GaussianBlur(layer, 0.7f);
    {
        QPainter p(&img);
        p.drawImage(0, 0, layer);
    }
    // The inside of the mouth, seen only when it opens.
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) {
            const size_t i = m.at(x, y);
            // Pixels whose mouth-inside weight times coverage is under 0.5 stay as they are.
            // Between 0.5 and 0.85 they blend toward dark red, and from 0.85 up they are fully
            // replaced.
            const double inside = m.coverage[i] * m.paint[i][size_t(head::VertexPaint::MouthInside)];
            if (inside < 0.5) continue;
            line[x] = Lerp(FromQRgb(line[x]), Rgb8(72, 26, 28), SmoothStep(0.5, 0.85, inside)).rgb();
        }
    }
}

// The skin outside the head's silhouette continues the skin at its edge, so that texture
// filtering never pulls in a foreign colour: each empty pixel takes the colour of the covered
// pixels around it, from ever wider neighbourhoods.
void fillOutside(QImage& img) {
    const FaceMap& m = restMap();
    QImage known(img.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* k = reinterpret_cast<QRgb*>(known.scanLine(y));
        const auto* l = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < kFaceWidth; ++x)
            k[x] = m.coverage[m.at(x, y)] >= 0.99f ? (l[x] | 0xFF000000u) : 0u;
    }
    std::vector<QRgb> fill(size_t(kFaceWidth) * kFaceHeight, 0);
    std::vector<bool> done(fill.size(), false);
    // Sigma grows from 2 to 80. The first blur that gives a pixel enough known weight fixes its
    // fill colour, so nearby skin wins over distant skin.
    for (float sigma : {2.0f, 5.0f, 12.0f, 30.0f, 80.0f}) {
        const QImage b = Blurred(known, sigma);
        for (int y = 0; y < kFaceHeight; ++y) {
            const auto* bl = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < kFaceWidth; ++x) {
                const size_t i = size_t(y) * kFaceWidth + x;
                const int a = qAlpha(bl[x]);
                // An alpha under 24 means too little known skin nearby, so the pixel waits for a
                // wider blur. Pixels never reached keep their painted colour.
                if (done[i] || a < 24) continue;
                // Example: alpha 128 and red 64 give 64·255/128 ≈ 127. The min guards against
                // rounding above 255.
                fill[i] = qRgb(std::min(255, qRed(bl[x]) * 255 / a), std::min(255, qGreen(bl[x]) * 255 / a),
                               std::min(255, qBlue(bl[x]) * 255 / a));
                done[i] = true;
            }
        }
    }
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) {
            const float cov = m.coverage[m.at(x, y)];
            const size_t i = size_t(y) * kFaceWidth + x;
            // Partly covered pixels keep their share: coverage 0.6 keeps 60% of the painted colour
            // and takes 40% of the fill.
            if (cov >= 0.99f || !done[i]) continue;
            const QRgb o = fill[i];
            l[x] = qRgb(int(qRed(l[x]) * cov + qRed(o) * (1 - cov)),
                        int(qGreen(l[x]) * cov + qGreen(o) * (1 - cov)),
                        int(qBlue(l[x]) * cov + qBlue(o) * (1 - cov)));
        }
    }
}

}  // namespace

// The order sets the layering: skin, then mouth, eyes and brows over it. fillOutside runs last so
// that anything painted past the silhouette, and the placeholder skin there, is replaced by colour
// from the covered pixels.
QImage PaintFace(const FaceStyle& st) {
    QImage img = paintSkin(st, st.sex == 2);
    paintMouth(img, st);
    paintEyes(img, st);
    {
        QPainter p(&img);
        paintBrows(p, st);
    }
    fillOutside(img);
    return img.convertToFormat(QImage::Format_RGB32);
}

// ---------------------------------------------------------------------------------------------
// Portrait

const PhotoLandmarks& FixturePortraitLandmarks() {
    // Landmarks in photo pixels, built once. The outline is a closed 23-point polygon that starts
    // at the top centre and runs clockwise on screen.
    static const PhotoLandmarks l = [] {
        PhotoLandmarks p;
        p.eye[0] = {203.5, 100.1};
        p.eye[1] = {247.4, 102.4};
        p.noseTip = {224.0, 126.0};
        p.mouthCorner[0] = {203.5, 140.6};
        p.mouthCorner[1] = {245.2, 141.0};
        p.mouthCentre = {224.3, 145.0};
        p.chin = {223.5, 178.0};
        p.faceOutline = QPolygonF{{223, 80},  {236, 81},  {248, 83},  {259, 90},  {266, 100}, {270, 112},
                                  {271, 126}, {268, 140}, {263, 151}, {255, 162}, {246, 171}, {235, 177},
                                  {223, 179}, {211, 177}, {200, 171}, {192, 162}, {186, 151}, {182, 139},
                                  {181, 125}, {183, 112}, {188, 100}, {195, 90},  {206, 83}};
        return p;
    }();
    return l;
}

namespace {

// Thin-plate spline from picture points to photo points.
class ThinPlate {
public:
    // Builds one (n+3)×(n+3) system: the kernel block, the affine columns and rows, and zeros in
    // the corner. The right-hand sides are the target x and y, with zeros in the last three rows.
    // Both coordinates share the matrix and are solved separately. Duplicate source points give
    // equal rows and make solve throw.
    ThinPlate(const std::vector<QPointF>& from, const std::vector<QPointF>& to) : from_(from) {
        const int n = int(from.size()), s = n + 3;
        std::vector<double> a(size_t(s) * s, 0.0), bx(size_t(s), 0.0), by(size_t(s), 0.0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a[size_t(i) * s + j] = kernel(from[size_t(i)], from[size_t(j)]);
            const double row[3] = {1, from[size_t(i)].x(), from[size_t(i)].y()};
            for (int k = 0; k < 3; ++k) a[size_t(i) * s + n + k] = a[size_t(n + k) * s + i] = row[k];
            bx[size_t(i)] = to[size_t(i)].x();
            by[size_t(i)] = to[size_t(i)].y();
        }
        wx_ = solve(a, bx, s);
        wy_ = solve(a, by, s);
    }

    // Evaluates the affine part plus each weighted kernel against the stored source points. Each
    // source point maps onto its target.
    QPointF operator()(const QPointF& p) const {
        const int n = int(from_.size());
        double x = wx_[size_t(n)] + wx_[size_t(n + 1)] * p.x() + wx_[size_t(n + 2)] * p.y();
        double y = wy_[size_t(n)] + wy_[size_t(n + 1)] * p.x() + wy_[size_t(n + 2)] * p.y();
        for (int i = 0; i < n; ++i) {
            const double k = kernel(p, from_[size_t(i)]);
            x += wx_[size_t(i)] * k;
            y += wy_[size_t(i)] * k;
        }
        return {x, y};
    }

private:
    // 0.5·r²·ln r² equals r²·ln r. It is taken as 0 at r = 0, its limit.
    static double kernel(const QPointF& a, const QPointF& b) {
        const double r2 = (a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y());
        return r2 > 1e-12 ? 0.5 * r2 * std::log(r2) : 0.0;
    }
    // Gauss–Jordan elimination with partial pivoting on copies of the inputs. Rows above and below
    // are both cleared, then each right side is divided by its diagonal. A pivot under 1e-12 means
    // a singular system and throws.
    static std::vector<double> solve(std::vector<double> a, std::vector<double> b, int s) {
        for (int c = 0; c < s; ++c) {
            int piv = c;
            for (int r = c + 1; r < s; ++r)
                if (std::abs(a[size_t(r) * s + c]) > std::abs(a[size_t(piv) * s + c])) piv = r;
            for (int k = 0; k < s; ++k) std::swap(a[size_t(c) * s + k], a[size_t(piv) * s + k]);
            std::swap(b[size_t(c)], b[size_t(piv)]);
            const double d = a[size_t(c) * s + c];
            if (std::abs(d) < 1e-12) throw std::runtime_error("portrait landmarks are degenerate");
            for (int r = 0; r < s; ++r) {
                if (r == c) continue;
                const double f = a[size_t(r) * s + c] / d;
                if (f == 0) continue;
                // Starting at column c is enough, because row c is already zero left of its
                // diagonal.
                for (int k = c; k < s; ++k) a[size_t(r) * s + k] -= f * a[size_t(c) * s + k];
                b[size_t(r)] -= f * b[size_t(c)];
            }
        }
        for (int c = 0; c < s; ++c) b[size_t(c)] /= a[size_t(c) * s + c];
        return b;
    }

    std::vector<QPointF> from_;
    std::vector<double> wx_, wy_;
};

// Catmull-Rom sample of an RGB32 picture at a continuous position (pixel centres at +0.5).
RGB sampleCubic(const QImage& img, double fx, double fy) {
    fx -= 0.5;
    fy -= 0.5;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    auto w = [](double t, double out[4]) {
        const double t2 = t * t, t3 = t2 * t;
        out[0] = 0.5 * (-t3 + 2 * t2 - t);
        out[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
        out[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
        out[3] = 0.5 * (t3 - t2);
    };
    double wx[4], wy[4];
    w(tx, wx);
    w(ty, wy);
    RGB sum;
    for (int j = 0; j < 4; ++j) {
        const int y = std::clamp(iy - 1 + j, 0, img.height() - 1);
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int i = 0; i < 4; ++i) {
            const int x = std::clamp(ix - 1 + i, 0, img.width() - 1);
            sum = sum + FromQRgb(line[x]) * (wx[i] * wy[j]);
        }
    }
    // Catmull-Rom weights go negative near sharp edges, so the sum can overshoot and is clamped
    // per channel.
    return {std::clamp(sum.r, 0.0, 1.0), std::clamp(sum.g, 0.0, 1.0), std::clamp(sum.b, 0.0, 1.0)};
}

// Returns the smallest distance to any edge, including the closing edge from the last point back
// to the first. An empty polygon returns 1e18.
double distanceToPolygon(const QPolygonF& poly, const QPointF& p) {
    double best = 1e18;
    for (int i = 0; i < poly.size(); ++i) {
        const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
        const QPointF ab = b - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        best = std::min(best, QLineF(p, a + ab * t).length());
    }
    return best;
}

}  // namespace

// The spline maps picture points to photo points, so each output pixel pulls its colour from the
// photo. The seven feature pairs fix the face. Sixteen anchors on an ellipse around the eye
// midpoint are mapped by the similarity that carries the head's pupils onto the photo's eyes,
// which keeps the warp from swinging wildly far from the face. For the fixture landmarks the
// photo's eyes lie about 43.96 px apart at an angle of about 3.0°.
QImage PortraitFace(const QImage& photoIn, const PhotoLandmarks& lm, FaceStyle surround) {
    const QImage photo = photoIn.convertToFormat(QImage::Format_RGB32);
    const FaceFeatures& f = HeadFaceFeatures();
    // Landmark pairs, and a ring of far anchors that keep the outside a plain similarity.
    std::vector<QPointF> from = {f.pupil[0],       f.pupil[1],    f.noseTip, f.mouthCorner[0],
                                 f.mouthCorner[1], f.mouthCentre, f.chin};
    std::vector<QPointF> to = {lm.eye[0],         lm.eye[1],      lm.noseTip, lm.mouthCorner[0],
                               lm.mouthCorner[1], lm.mouthCentre, lm.chin};
    const QPointF hm = (f.pupil[0] + f.pupil[1]) / 2, pm = (lm.eye[0] + lm.eye[1]) / 2;
    const QPointF hv = f.pupil[1] - f.pupil[0], pv = lm.eye[1] - lm.eye[0];
    const double scale = std::hypot(pv.x(), pv.y()) / std::hypot(hv.x(), hv.y());
    const double angle = std::atan2(pv.y(), pv.x()) - std::atan2(hv.y(), hv.x());
    auto similarity = [&](const QPointF& q) {
        const QPointF d = q - hm;
        return pm + QPointF(d.x() * std::cos(angle) - d.y() * std::sin(angle),
                            d.x() * std::sin(angle) + d.y() * std::cos(angle)) *
                        scale;
    };
    for (int k = 0; k < 16; ++k) {
        const double a = 2 * 3.14159265 * k / 16;
        const QPointF q = hm + QPointF(std::cos(a) * 420, std::sin(a) * 480);
        from.push_back(q);
        to.push_back(similarity(q));
    }
    const ThinPlate warp(from, to);

    // Warp, sharpen a little (the photo is enlarged), and note how far inside the face outline
    // each pixel falls.
    QImage warped(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
    std::vector<float> inside(size_t(kFaceWidth) * kFaceHeight);
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(warped.scanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) {
            // Sampling at pixel centres matches sampleCubic's half-pixel convention.
            const QPointF src = warp(QPointF(x + 0.5, y + 0.5));
            line[x] = sampleCubic(photo, src.x(), src.y()).rgb();
            const double d = distanceToPolygon(lm.faceOutline, src);
            const double signedD = lm.faceOutline.containsPoint(src, Qt::OddEvenFill) ? d : -d;
            // Distance is measured in photo pixels and is positive inside the outline. The weight
            // is 0 half a pixel outside the outline and 1 from 3.5 px inside.
            inside[size_t(y) * kFaceWidth + x] = float(SmoothStep(-0.5, 3.5, signedD));
        }
    }
    // Unsharp mask: each pixel plus 0.55 times its difference from a sigma 2 blur, then a ±1%
    // grain with a fixed seed.
    const QImage soft = Blurred(warped, 2.0f);
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* w = reinterpret_cast<QRgb*>(warped.scanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(soft.constScanLine(y));
        for (int x = 0; x < kFaceWidth; ++x) {
            const RGB sharp = FromQRgb(w[x]) + (FromQRgb(w[x]) - FromQRgb(b[x])) * 0.55;
            w[x] = (sharp * (1.0 + 0.02 * (Hash01(x, y, 777) - 0.5))).rgb();
        }
    }

    // Painted skin around the photo, toned so that the two agree along the outline.
    surround.stubble = 0;
    surround.blush = 0;
    QImage img = paintSkin(surround, false);
    // Compare clean skin: the forehead and both cheeks, well inside the outline.
    const FaceMap& m = restMap();
    const float mid = float(f.noseTip.x() - kFaceWidth / 2.0) / kFaceScale;
    RGB photoMean, paintMean;
    int n = 0;
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            const size_t i = m.at(x, y);
            // Only pixels fully covered on the head and fully inside the photo outline count,
            // restricted below to a forehead band and the two cheek bands.
            if (inside[i] < 0.99f || m.coverage[i] < 1.0f) continue;
            const QVector3D q = m.position[i];
            const float ax = std::abs(q.x() - mid);
            const bool forehead = q.y() > 6.0f && q.y() < 8.5f && ax < 2.5f;
            const bool cheek = q.y() > -4.0f && q.y() < -1.5f && ax > 3.6f && ax < 5.4f;
            if (!forehead && !cheek) continue;
            photoMean = photoMean + FromQRgb(warped.pixel(x, y));
            paintMean = paintMean + FromQRgb(img.pixel(x, y));
            ++n;
        }
    // The sums share one count, so their ratio equals the ratio of means. For example, photo red
    // 0.8 against painted 0.7 gives a red gain of about 1.14. The skin is then repainted with the
    // toned colour. With no sample pixels the first painting stands.
    if (n > 0) {
        const RGB gain{photoMean.r / std::max(1e-6, paintMean.r), photoMean.g / std::max(1e-6, paintMean.g),
                       photoMean.b / std::max(1e-6, paintMean.b)};
        surround.skin = surround.skin * gain;
        img = paintSkin(surround, false);
    }
    // Outside pixels are filled before the blend, so the area around the photo matches the toned
    // skin.
    fillOutside(img);
    for (int y = 0; y < kFaceHeight; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(warped.constScanLine(y));
        for (int x = 0; x < kFaceWidth; ++x)
            out[x] = Lerp(FromQRgb(out[x]), FromQRgb(w[x]), inside[size_t(y) * kFaceWidth + x]).rgb();
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// Outline template

namespace {

// Marching squares: segments where the field crosses `level`.
std::vector<QLineF> contour(const std::vector<float>& field, int w, int h, float level) {
    std::vector<QLineF> out;
    auto v = [&](int x, int y) { return field[size_t(y) * w + x]; };
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const float c[4] = {v(x, y), v(x + 1, y), v(x + 1, y + 1), v(x, y + 1)};
            const QPointF p[4] = {
                {x + 0.5, y + 0.5}, {x + 1.5, y + 0.5}, {x + 1.5, y + 1.5}, {x + 0.5, y + 1.5}};
            std::vector<QPointF> cross;
            for (int e = 0; e < 4; ++e) {
                const float a = c[e], b = c[(e + 1) % 4];
                if ((a < level) != (b < level)) {
                    const double t = (level - a) / (b - a);
                    cross.push_back(p[e] + (p[(e + 1) % 4] - p[e]) * t);
                }
            }
            if (cross.size() == 2)
                out.push_back(QLineF(cross[0], cross[1]));
            else if (cross.size() == 4) {
                out.push_back(QLineF(cross[0], cross[1]));
                out.push_back(QLineF(cross[2], cross[3]));
            }
        }
    return out;
}

}  // namespace

// Draws on a transparent image: the silhouette, the face's outer contour from where the surface
// turns away from the viewer, the lips, the eye openings, the brow centre lines, dashed midline
// and eye-line guides, and a red nose dot. Every stroke gets a dark copy under it, offset and
// wider, so it shows on both light and dark photos.
QImage FaceOutlineTemplate() {
    const FaceMap& m = restMap();
    const FaceFeatures& f = HeadFaceFeatures();
    const int w = m.width, h = m.height;
    std::vector<float> silhouette(m.coverage), front(size_t(w) * h);
    for (size_t i = 0; i < front.size(); ++i) {
        // How squarely the surface faces the picture, on the front half of the head only.
        front[i] = m.coverage[i] > 0.5f && m.position[i].z() > -1.0f ? m.normal[i].z() : 0.0f;
    }
    // After blurring, the 0.42 level marks where the front-facing surface turns away, and this is
    // traced as the face outline.
    front = blurField(front, w, h, 2.0f);
    // Only the outer contour of the face: the creases at the mouth would draw small rings.
    const double mouthRx = 0.5 * (f.mouthCorner[1].x() - f.mouthCorner[0].x()) + 14;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - f.mouthCentre.x()) / mouthRx,
                         dy = (y + 0.5 - f.mouthCentre.y()) / 30.0;
            if (dx * dx + dy * dy < 1) front[size_t(y) * w + x] = 1.0f;
        }

    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto stroke = [&](const std::vector<QLineF>& lines, double width, int alpha) {
        p.setPen(QPen(QColor(0, 0, 0, alpha / 2), width + 1.6, Qt::SolidLine, Qt::RoundCap));
        for (const QLineF& l : lines) p.drawLine(l.translated(0.6, 0.6));
        p.setPen(QPen(QColor(255, 255, 255, alpha), width, Qt::SolidLine, Qt::RoundCap));
        for (const QLineF& l : lines) p.drawLine(l);
    };
    auto strokePath = [&](const QPainterPath& path, double width, int alpha) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, alpha / 2), width + 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path.translated(0.6, 0.6));
        p.setPen(QPen(QColor(255, 255, 255, alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
    stroke(contour(silhouette, w, h, 0.5f), 1.2, 150);
    stroke(contour(front, w, h, 0.42f), 2.0, 235);
    {
        const LipCurves c = lipCurves(lipShape());
        QPainterPath outline;
        outline.addPolygon(c.top);
        for (int i = int(c.bottom.size()) - 1; i >= 0; --i) outline.lineTo(c.bottom[i]);
        outline.closeSubpath();
        strokePath(outline, 1.6, 235);
        strokePath(smoothPath(c.line), 1.0, 160);
    }
    for (int side = 0; side < 2; ++side) {
        QPainterPath eye;
        eye.addPolygon(f.eyeOpening[side]);
        eye.closeSubpath();
        strokePath(eye, 1.6, 235);
        const BrowShape b = browShape(side);
        QPolygonF line;
        for (const QPointF& c : b.centre) line << c;
        strokePath(smoothPath(line), 2.0, 200);
    }
    // Midline and eye line, dashed, for levelling the photo.
    QPen guide(QColor(255, 255, 255, 110), 1.0, Qt::DashLine);
    p.setPen(guide);
    p.drawLine(QPointF(f.midline, 0), QPointF(f.midline, h));
    const double eyeY = 0.5 * (f.pupil[0].y() + f.pupil[1].y());
    p.drawLine(QPointF(0, eyeY), QPointF(w, eyeY));
    // The nose mark.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    p.setBrush(QColor(230, 20, 20));
    p.drawEllipse(f.noseTip, 5.0, 5.0);
    // Ending the painter finishes all drawing before the image is returned.
    p.end();
    return img;
}

}  // namespace mirra::scenery
