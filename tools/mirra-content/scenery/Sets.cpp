/*
 * Builds the two 3D sets, a studio cyclorama and a stage, as procedural meshes, each layer with
 * one painted 1024-pixel square texture atlas. SetMesh collects parallel vertex arrays, triangles
 * and the triangle index where each named object starts. surface() samples a parametric patch into
 * a grid whose normals and winding face a given inside point. objText writes the mesh as OBJ text
 * in a chosen frame, and triangles() maps it into the world for rendering. The mesh builders and
 * the texture painters share the same constants and pixel regions, so changing a surface's extent
 * or parameterisation needs the matching change in the region that paints it. Geometry is built in
 * the person frame. PersonToWorld maps it into the world, and PersonToSetLocal into the frame of
 * the set's slot.
 */
#include "Sets.h"

#include "Paint.h"
#include "Palette.h"
#include "body/StandardFrame.h"
#include "platform/ObjectTransform.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirra::scenery {

// ---------------------------------------------------------------------------------------------
// Mesh

void SetMesh::object(const std::string& name) { objects_.push_back({name, triangles_.size()}); }

// Each vertex carries its own uv and a normalised copy of n, so the three arrays stay parallel and
// one index addresses all of them (hence objText's "f i/i/i").
int SetMesh::vertex(const osg::Vec3d& p, const QVector2D& uv, const osg::Vec3d& n) {
    positions_.push_back(p);
    uvs_.push_back(uv);
    osg::Vec3d nn = n;
    nn.normalize();
    normals_.push_back(nn);
    return int(positions_.size()) - 1;
}

void SetMesh::triangle(int a, int b, int c) { triangles_.push_back({a, b, c}); }

void SetMesh::surface(const std::function<osg::Vec3d(double, double)>& at, int ns, int nt, const QRectF& uv,
                      const osg::Vec3d& towards) {
    // Grid indices below are relative to the first vertex this call adds.
    const int first = int(positions_.size());
    // Tangents are central differences with step e, clamped to one-sided at the patch edges: at s
    // = 0, ds = at(1e-4, t) − at(0, t).
    const double e = 1e-4;
    for (int j = 0; j <= nt; ++j)
        for (int i = 0; i <= ns; ++i) {
            // s and t run over 0..1 inclusive, so the patch has (ns+1)·(nt+1) vertices and ns·nt
            // quads.
            const double s = double(i) / ns, t = double(j) / nt;
            const osg::Vec3d p = at(s, t);
            const osg::Vec3d ds = at(std::min(1.0, s + e), t) - at(std::max(0.0, s - e), t);
            const osg::Vec3d dt = at(s, std::min(1.0, t + e)) - at(s, std::max(0.0, t - e));
            osg::Vec3d n = ds ^ dt;
            // The normal is flipped to point towards `towards`, the inside point, whatever the
            // patch's orientation.
            if (n * (towards - p) < 0) n = -n;
            // t = 0 takes the rect's top, which uvRect makes the lower v, i.e. the bottom of the
            // pixel region; paintRegion uses the same t.
            vertex(p, QVector2D(float(uv.left() + uv.width() * s), float(uv.top() + uv.height() * t)), n);
        }
    auto idx = [&](int i, int j) { return first + j * (ns + 1) + i; };
    for (int j = 0; j < nt; ++j)
        for (int i = 0; i < ns; ++i) {
            const int a = idx(i, j), b = idx(i + 1, j), c = idx(i + 1, j + 1), d = idx(i, j + 1);
            const osg::Vec3d n = (positions_[size_t(b)] - positions_[size_t(a)]) ^
                                 (positions_[size_t(c)] - positions_[size_t(a)]);
            // Each quad is wound so its geometric normal agrees with the vertex normals at its
            // diagonal a–c. Both halves share that choice.
            const osg::Vec3d want = normals_[size_t(a)] + normals_[size_t(c)];
            if (n * want >= 0) {
                triangle(a, b, c);
                triangle(a, c, d);
            } else {
                triangle(a, c, b);
                triangle(a, d, c);
            }
        }
}

std::string SetMesh::objText(const osg::Matrixd& toLocal) const {
    std::string out;
    // Rough line lengths, only to avoid regrowing the string.
    out.reserve(positions_.size() * 90 + triangles_.size() * 40);
    char line[160];
    for (const osg::Vec3d& p : positions_) {
        const osg::Vec3d q = p * toLocal;
        // Positions go through the full matrix. Normals go through its 3×3 part and are
        // renormalised below, so scale in toLocal does not shorten them.
        std::snprintf(line, sizeof line, "v %.3f %.3f %.3f\n", q.x(), q.y(), q.z());
        out += line;
    }
    for (const QVector2D& t : uvs_) {
        std::snprintf(line, sizeof line, "vt %.5f %.5f\n", t.x(), t.y());
        out += line;
    }
    for (const osg::Vec3d& n : normals_) {
        osg::Vec3d q = osg::Matrixd::transform3x3(n, toLocal);
        q.normalize();
        std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", q.x(), q.y(), q.z());
        out += line;
    }
    // objects_ records the triangle index where each object starts. Its "o" line is written just
    // before that triangle, so several objects starting at the same index are written together,
    // and an object started after the last triangle is not written.
    size_t next = 0;
    for (size_t k = 0; k < triangles_.size(); ++k) {
        while (next < objects_.size() && objects_[next].firstTriangle == k)
            out += "o " + objects_[next++].name + "\n";
        const auto& t = triangles_[k];
        // OBJ indices are 1-based; v, vt and vn share the index because the arrays are parallel.
        std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", t[0] + 1, t[0] + 1, t[0] + 1,
                      t[1] + 1, t[1] + 1, t[1] + 1, t[2] + 1, t[2] + 1, t[2] + 1);
        out += line;
    }
    return out;
}

// Flattens the indexed mesh into per-corner triangles in world space, with normals renormalised
// after the 3×3 transform.
std::vector<TexturedTriangle> SetMesh::triangles(const osg::Matrixd& toWorld) const {
    std::vector<TexturedTriangle> out;
    out.reserve(triangles_.size());
    for (const auto& t : triangles_) {
        TexturedTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const osg::Vec3d p = positions_[size_t(t[size_t(k)])] * toWorld;
            osg::Vec3d n = osg::Matrixd::transform3x3(normals_[size_t(t[size_t(k)])], toWorld);
            n.normalize();
            tri.p[k] = QVector3D(float(p.x()), float(p.y()), float(p.z()));
            tri.n[k] = QVector3D(float(n.x()), float(n.y()), float(n.z()));
            tri.uv[k] = uvs_[size_t(t[size_t(k)])];
        }
        out.push_back(tri);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Placement

osg::Matrixd SetSlotMatrix() {
    // The slot is scaled by 0.1, then turned by these rotations in this order; changing the order
    // changes the orientation.
    ObjectTransform t;
    t.setUniformScale(0.1);
    t.setPitchAngle(90);  // direction (0, 1, 0), up (0, 0, -1)
    t.roll(180);
    t.pitch(225);
    return t.matrix();
}

// The person frame sits in the world for the full-body view's person height. Set meshes and the
// side preview camera both use it.
osg::Matrixd PersonToWorld() { return BodyFrameToWorld(kFullBodyView.personHeight); }

// In osg's row-vector order this maps person frame → world → the slot's local frame.
osg::Matrixd PersonToSetLocal() { return PersonToWorld() * osg::Matrixd::inverse(SetSlotMatrix()); }

// ---------------------------------------------------------------------------------------------
// Shared painting

namespace {

constexpr double kPi = 3.14159265358979;
// Side of every atlas in pixels; uvRect assumes it.
constexpr int kTex = 1024;

// Texture rectangle (u0, v0 bottom, width, height) of a pixel rectangle of a kTex square picture,
// kept two texels inside it so that filtering never reaches a neighbouring region of the atlas.
QRectF uvRect(double x0, double y0, double x1, double y1) {
    // Insetting 2 pixels on each side: uvRect(0, 0, 1024, 768) covers pixels 2..1022 × 2..766,
    // giving QRectF(0.00195, 1 − 766/1024 = 0.252, 0.996, 0.746). Image rows grow downwards, v
    // grows upwards.
    x0 += 2;
    y0 += 2;
    x1 -= 2;
    y1 -= 2;
    return QRectF(x0 / kTex, 1.0 - y1 / kTex, (x1 - x0) / kTex, (y1 - y0) / kTex);
}

// Per-pixel painter over a pixel rectangle; fn gets the rectangle's (s, t) in 0..1 (t = 0 at the
// rectangle's bottom, the way the surfaces are parameterised).
void paintRegion(QImage& img, const QRect& r,
                 const std::function<QRgb(double s, double t, int x, int y)>& fn) {
    // Inclusive bounds, as QRect's right() and bottom() are the last pixel. Each pixel is sampled
    // at its centre.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // The image must be one of the 32-bit formats used here (RGB32 or ARGB32), since each scan
        // line is written as QRgb.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = fn((x + 0.5 - r.left()) / r.width(), 1.0 - (y + 0.5 - r.top()) / r.height(), x, y);
    }
}

// A box around `centre` turned to face `target` in the floor plane: the front face takes
// `frontUv`, the other five `sideUv`.
void addBox(SetMesh& m, const osg::Vec3d& centre, const osg::Vec3d& target, double w, double h, double depth,
            const QRectF& frontUv, const QRectF& sideUv) {
    // The facing direction is flattened into the floor plane, so the box only turns about the
    // vertical.
    osg::Vec3d f = target - centre;
    f.y() = 0;
    f.normalize();
    // Right-handed frame: r = up × f points to the box's right as seen along f.
    const osg::Vec3d up(0, 1, 0), r = up ^ f;
    auto corner = [&](double sx, double sy, double sz) {
        return centre + r * (sx * w / 2) + up * (sy * h / 2) + f * (sz * depth / 2);
    };
    struct Face {
        osg::Vec3d a, b, c, d;  // counter-clockwise seen from outside
        bool front;
    };
    // The front face is the +f side, turned towards the target; the rest are back, right, left,
    // top and bottom.
    const Face faces[] = {
        {corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1), true},
        {corner(1, -1, -1), corner(-1, -1, -1), corner(-1, 1, -1), corner(1, 1, -1), false},
        {corner(1, -1, 1), corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1), false},
        {corner(-1, -1, -1), corner(-1, -1, 1), corner(-1, 1, 1), corner(-1, 1, -1), false},
        {corner(-1, 1, 1), corner(1, 1, 1), corner(1, 1, -1), corner(-1, 1, -1), false},
        {corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1), false},
    };
    for (const Face& fc : faces) {
        const QRectF& uv = fc.front ? frontUv : sideUv;
        // With the corners counter-clockwise from outside, this cross product points outwards.
        const osg::Vec3d n = (fc.b - fc.a) ^ (fc.c - fc.a);
        // The lower corners a and b take the rect's top (the lower v), so the picture stands
        // upright on each face.
        const int a = m.vertex(fc.a, QVector2D(float(uv.left()), float(uv.top())), n);
        const int b = m.vertex(fc.b, QVector2D(float(uv.right()), float(uv.top())), n);
        const int c = m.vertex(fc.c, QVector2D(float(uv.right()), float(uv.bottom())), n);
        const int d = m.vertex(fc.d, QVector2D(float(uv.left()), float(uv.bottom())), n);
        m.triangle(a, b, c);
        m.triangle(a, c, d);
    }
}

// A thin rod from p to q (six flat sides facing outwards).
void addRod(SetMesh& m, const osg::Vec3d& p, const osg::Vec3d& q, double radius, const QRectF& uv) {
    osg::Vec3d axis = q - p;
    axis.normalize();
    // The ring basis comes from a cross with y, or with x when the rod is near vertical, so the
    // cross product never nearly vanishes.
    osg::Vec3d a = std::abs(axis.y()) < 0.9 ? axis ^ osg::Vec3d(0, 1, 0) : axis ^ osg::Vec3d(1, 0, 0);
    a.normalize();
    const osg::Vec3d b = axis ^ a;
    auto ring = [&](double ang) { return a * std::cos(ang) + b * std::sin(ang); };
    for (int k = 0; k < 6; ++k) {
        const double a0 = 2 * kPi * k / 6, a1 = 2 * kPi * (k + 1) / 6;
        // Each of the six sides is flat, lit by the normal at its angular middle.
        const osg::Vec3d n = ring(0.5 * (a0 + a1));
        const float u0 = float(uv.left() + uv.width() * k / 6),
                    u1 = float(uv.left() + uv.width() * (k + 1) / 6);
        const int i0 = m.vertex(p + ring(a0) * radius, QVector2D(u0, float(uv.top())), n);
        const int i1 = m.vertex(p + ring(a1) * radius, QVector2D(u1, float(uv.top())), n);
        const int i2 = m.vertex(q + ring(a1) * radius, QVector2D(u1, float(uv.bottom())), n);
        const int i3 = m.vertex(q + ring(a0) * radius, QVector2D(u0, float(uv.bottom())), n);
        const osg::Vec3d face = (m.positions()[size_t(i1)] - m.positions()[size_t(i0)]) ^
                                (m.positions()[size_t(i2)] - m.positions()[size_t(i0)]);
        // The winding is chosen so the geometric normal points the same way as the side's outward
        // normal.
        if (face * n >= 0) {
            m.triangle(i0, i1, i2);
            m.triangle(i0, i2, i3);
        } else {
            m.triangle(i0, i2, i1);
            m.triangle(i0, i3, i2);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Studio: a paper cyclorama (floor sweeping up into the back wall) with two softboxes.

namespace {

// Floor front edge z, z where the cove starts, cove radius, wall top height and half width.
constexpr double kCycFront = 460, kCoveZ = -230, kCoveR = 90, kWallTop = 540, kCycHalfW = 900;
// Arc lengths of the sweep: floor 460 + 230 = 690, cove 90·π/2 ≈ 141.4, wall 540 − 90 = 450, about
// 1281.4 in all.
const double kCycFloorLen = kCycFront - kCoveZ, kCycCoveLen = kCoveR * kPi / 2,
             kCycWallLen = kWallTop - kCoveR;
const double kCycLen = kCycFloorLen + kCycCoveLen + kCycWallLen;

// Point of the sweep at arc length a from its front edge, x across.
osg::Vec3d cycPoint(double x, double a) {
    // The floor runs back from z 460 to −230 at height 0. The cove is a quarter circle centred at
    // (y 90, z −230). The wall stands at z −320 from height 90 up to 540. Example: a = 700 is 10
    // into the cove, th ≈ 0.111, giving y ≈ 0.55 and z ≈ −241.1.
    if (a <= kCycFloorLen) return {x, 0, kCycFront - a};
    a -= kCycFloorLen;
    if (a <= kCycCoveLen) {
        const double th = a / kCoveR;
        return {x, kCoveR - kCoveR * std::cos(th), kCoveZ - kCoveR * std::sin(th)};
    }
    a -= kCycCoveLen;
    return {x, kCoveR + a, kCoveZ - kCoveR};
}

QImage paintStudioTexture() {
    QImage img(kTex, kTex, QImage::Format_RGB32);
    // The sweep: rows 0..767, top row = top of the wall.
    paintRegion(img, QRect(0, 0, kTex, 768), [](double s, double t, int x, int y) {
        const double X = -kCycHalfW + 2 * kCycHalfW * s;
        const osg::Vec3d p = cycPoint(X, t * kCycLen);
        // A background light on the wall behind the person, the key light pooling on the floor.
        const double wallness = SmoothStep(0, kCoveR * 1.2, p.y());
        const double back =
            std::exp(-X * X / (2 * 280.0 * 280.0) - (p.y() - 150) * (p.y() - 150) / (2 * 230.0 * 230.0));
        const double pool =
            std::exp(-X * X / (2 * 240.0 * 240.0) - (p.z() + 20) * (p.z() + 20) / (2 * 220.0 * 220.0));
        double lum = 0.5 + wallness * (0.42 * back - 0.12 * SmoothStep(250, kWallTop, p.y())) +
                     (1 - wallness) * 0.36 * pool;
        // Both sides darken from 300 outwards.
        lum -= 0.1 * SmoothStep(300, kCycHalfW, std::abs(X));
        // Where the person stands: a contact shadow and a faint cast shadow behind and to the right.
        lum -=
            0.3 * std::exp(-X * X / (2 * 20.0 * 20.0) - p.z() * p.z() / (2 * 13.0 * 13.0)) * (1 - wallness);
        // Cast shadow: a band along x = 0.35·(−z) behind the person, fading out over the 190
        // behind her.
        const double along = std::clamp(-p.z() / 190.0, 0.0, 1.0);
        const double perp = X - 0.35 * (-p.z());
        lum -= 0.09 * (1 - along) * std::exp(-perp * perp / (2 * 22.0 * 22.0)) * (p.z() < 0 ? 1 : 0) *
               (1 - wallness);
        // Paper: faint mottling and fibres.
        lum *= 1.0 + 0.025 * (Fbm(float(x / 60.0), float(y / 60.0), 3, 401) - 0.5) +
               0.012 * (Hash01(x, y, 403) - 0.5);
        const RGB paper = Lerp(Rgb8(214, 212, 208), Rgb8(244, 240, 234), back * wallness);
        return (paper * lum * 1.12).rgb();
    });
    // Props: diffuser, black cloth, stand metal.
    paintRegion(img, QRect(0, 768, 340, 256), [](double s, double t, int, int) {
        const double r = std::hypot(s - 0.5, t - 0.5) * 2;
        const double rim = std::min({s, 1 - s, t, 1 - t});
        if (rim < 0.045) return Rgb8(30, 30, 32).rgb();  // the black frame holding the diffuser
        return Lerp(Rgb8(255, 255, 252), Rgb8(206, 206, 204), SmoothStep(0.2, 1.3, r)).rgb();
    });
    paintRegion(img, QRect(340, 768, 340, 256), [](double, double, int x, int y) {
        return (Rgb8(26, 26, 28) * (0.85 + 0.3 * Fbm(float(x / 8.0), float(y / 8.0), 2, 405))).rgb();
    });
    paintRegion(img, QRect(680, 768, 344, 256), [](double s, double, int, int) {
        // Six light and dark bands across the rod's circumference.
        const double band = 0.5 + 0.5 * std::cos(2 * kPi * s * 6);
        return Lerp(Rgb8(70, 72, 76), Rgb8(196, 198, 202), band).rgb();
    });
    return img;
}

SetMesh buildStudioMesh() {
    SetMesh m;
    // Above the floor and in front of the wall, so the floor faces up and the wall faces the
    // camera side.
    const osg::Vec3d inside(0, 120, 100);
    m.object("cyclorama");
    m.surface([](double s, double t) { return cycPoint(-kCycHalfW + 2 * kCycHalfW * s, t * kCycLen); }, 40,
              40, uvRect(0, 0, kTex, 768), inside);
    const QRectF diffuser = uvRect(8, 776, 332, 1016), cloth = uvRect(348, 776, 672, 1016),
                 metal = uvRect(688, 776, 1016, 1016);
    for (int side : {-1, 1}) {
        m.object(side < 0 ? "softbox_left" : "softbox_right");
        // The softbox heads sit 225 to either side, just in front of the cove, each turned towards
        // (0, 150, 40).
        const osg::Vec3d head(side * 225.0, 176, -215);
        addBox(m, head, osg::Vec3d(0, 150, 40), 66, 88, 40, diffuser, cloth);
        const osg::Vec3d foot(side * 225.0, 0, -215);
        // The pole runs from 40 above the floor to 126, just under the box's lower edge at 176 −
        // 44 = 132.
        addRod(m, foot + osg::Vec3d(0, 40, 0), head - osg::Vec3d(0, 50, 0), 1.8, metal);
        for (int leg = 0; leg < 3; ++leg) {
            // Three legs 120° apart, turned by 0.5 rad, splay from the pole at 42 high to a
            // 42-radius circle on the floor.
            const double a = 2 * kPi * leg / 3 + 0.5;
            addRod(m, foot + osg::Vec3d(0, 42, 0), foot + osg::Vec3d(std::cos(a) * 42, 0, std::sin(a) * 42),
                   1.2, metal);
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Stage: dark boards and a red rear curtain; the transparent layer holds the framing drapes, the
// swagged valance and a sheer gauze behind the person.

constexpr double kStageFront = 460, kStageBack = -340, kStageHalfW = 660, kRearTop = 640;
// Folded cloth is modelled as z = kFoldDepth·sin(2πx/kFoldPeriod), both in the meshes and in
// foldShade.
constexpr double kFoldPeriod = 38, kFoldDepth = 9;
// Drapes: plane z, inner and outer distance from the middle, top, and the height of the tie-back.
constexpr double kDrapeZ = -105, kDrapeInner = 90, kDrapeOuter = 420, kDrapeTop = 340, kTieBack = 105;
constexpr double kValanceBottom = 196, kValanceHalfW = 480;
// The gauze panels: plane z, inner and outer distance from the middle, and top.
constexpr double kSheerZ = -250, kSheerInner = 140, kSheerOuter = 360, kSheerTop = 360;

// Brightness of a vertically folded cloth lit from the front: slopes darker, troughs a little
// darker still; x in cm along the cloth.
double foldShade(double x) {
    // The slope is the derivative of the fold surface, and facing = 1/√(1 + slope²) is the cosine
    // of its tilt from the front. The maximum slope is 9·2π/38 ≈ 1.49, so facing falls to about
    // 0.56. The second factor ranges over 0.78..1.0.
    const double ph = 2 * kPi * x / kFoldPeriod;
    const double slope = kFoldDepth * 2 * kPi / kFoldPeriod * std::cos(ph);
    const double facing = 1.0 / std::sqrt(1 + slope * slope);
    return facing * (0.78 + 0.22 * (std::sin(ph) + 1) / 2);
}

QImage paintStageTexture() {
    QImage img(kTex, kTex, QImage::Format_RGB32);
    // Rear curtain: rows 0..511, x across, y up.
    paintRegion(img, QRect(0, 0, kTex, 512), [](double s, double t, int x, int y) {
        const double X = -kStageHalfW + 2 * kStageHalfW * s, Y = t * kRearTop;
        const double spot =
            std::exp(-X * X / (2 * 210.0 * 210.0) - (Y - 140) * (Y - 140) / (2 * 170.0 * 170.0));
        // A spot centred 140 up, folds shading it, and the top darkening up to a third towards
        // kRearTop.
        const double lum = (0.16 + 0.8 * spot) * foldShade(X) * (1.0 - 0.35 * SmoothStep(300, kRearTop, Y));
        const double pile = 0.94 + 0.1 * Fbm(float(x / 3.0), float(y / 14.0), 2, 411);
        return (Lerp(Rgb8(96, 8, 16), Rgb8(210, 36, 44), std::min(1.0, lum)) * (0.35 + 0.8 * lum) * pile)
            .rgb();
    });
    // Boards: rows 512..1023, x across, t from the back (0) to the front (1).
    paintRegion(img, QRect(0, 512, kTex, 512), [](double s, double t, int x, int y) {
        const double X = -kStageHalfW + 2 * kStageHalfW * s, Z = kStageBack + (kStageFront - kStageBack) * t;
        // Boards are 14 wide; floor keeps negative X in whole boards. fx is the position across a
        // board, and the joint darkens about 0.7 on each side of each seam.
        const int board = int(std::floor(X / 14.0));
        const double fx = X / 14.0 - board;
        const double joint = std::exp(-std::pow(std::min(fx, 1 - fx) * 14.0 / 0.7, 2));
        const double grain = Fbm(float(X / 1.2), float(Z / 30.0 + board * 7), 3, 413);
        RGB wood = Lerp(Rgb8(46, 30, 20), Rgb8(92, 62, 40), 0.3 + 0.5 * grain) *
                   (0.85 + 0.3 * Hash01(board, 1, 415));
        wood = Lerp(wood, Rgb8(18, 12, 8), joint * 0.8);
        const double pool =
            std::exp(-X * X / (2 * 150.0 * 150.0) - (Z + 10) * (Z + 10) / (2 * 160.0 * 160.0));
        const double lum = 0.42 + 1.7 * pool - 0.2 * SmoothStep(0, kStageFront, Z);
        // The warm key-light colour is screened over the lit wood in proportion to the pool.
        return ScreenOver(wood * lum, Rgb8(255, 226, 170), 0.18 * pool).rgb();
    });
    return img;
}

QImage paintStageLayerTexture() {
    // Pixels outside the three painted regions stay fully transparent.
    QImage img(kTex, kTex, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Drape (left one; the right one mirrors it): columns 0..511 from the inner edge outwards,
    // rows from the top.
    paintRegion(img, QRect(0, 0, 512, kTex), [](double s, double t, int x, int y) {
        // Columns 0..511 span A from 90 to 420.
        const double A = kDrapeInner + (kDrapeOuter - kDrapeInner) * s;  // distance from the middle
        const double Y = t * kDrapeTop;
        // The inner edge sweeps out to the tie-back and falls straight below it.
        double edge;
        // Above the tie-back the inner edge sweeps from 176 at the rope (u = 0) in to 98 at the
        // top (u = 1). Below it, the edge runs from 160 at the floor out to 176 at the rope.
        if (Y > kTieBack) {
            const double u = (Y - kTieBack) / (kDrapeTop - kTieBack);
            edge = kDrapeInner + 8 + (176 - kDrapeInner - 8) * std::pow(1 - u, 1.7);
        } else {
            edge = 176 - 16 * (1 - Y / kTieBack);
        }
        // The cloth fades in over 3 units past the edge; nearer the middle (A < edge) it is
        // transparent.
        const double alpha = SmoothStep(edge - 1.5, edge + 1.5, A);
        if (alpha <= 0) return qRgba(0, 0, 0, 0);
        const double light = 0.35 + 0.65 * std::exp(-(A - edge) / 180.0);
        double lum = foldShade(A) * light;
        const double pile = 0.93 + 0.12 * Fbm(float(x / 3.0), float(y / 16.0), 2, 421);
        RGB c = Lerp(Rgb8(90, 6, 14), Rgb8(200, 30, 40), std::min(1.0, lum)) * (0.4 + 0.75 * lum) * pile;
        // Gold rope at the tie-back.
        const double rope =
            std::exp(-std::pow((Y - kTieBack) / 3.2, 2)) * (1.0 - SmoothStep(edge + 40, edge + 70, A));
        const double twist = 0.6 + 0.4 * std::sin((A + Y * 2.5) / 2.2);
        c = Lerp(c, Rgb8(214, 170, 70) * twist, rope);
        return c.rgb(int(std::lround(alpha * 255)));
    });
    // Valance: columns 512..1023, rows 0..255; swags with a gold fringe.
    paintRegion(img, QRect(512, 0, 512, 256), [](double s, double t, int x, int y) {
        const double X = -kValanceHalfW + 2 * kValanceHalfW * s;
        // Y spans 184..340, the same range as the valance surface, so the 12 below kValanceBottom
        // hold the deepest fringe.
        const double Y = kValanceBottom - 12 + t * (kDrapeTop - kValanceBottom + 12);
        // |sin| with period 192 over the 960 width gives five swags.
        const double swag = std::abs(std::sin(kPi * (X + kValanceHalfW) / 192.0));
        // The hem sits at 196 where swag = 1 and rises to 226 between swags.
        const double hem = kValanceBottom + 30 * (1 - swag);
        const double fringeLen = 9;
        double alpha;
        RGB c;
        if (Y >= hem) {
            alpha = 1;
            const double depth = (Y - hem) / 60.0;
            const double drape = 0.55 + 0.45 * std::sin(kPi * std::clamp(depth, 0.0, 1.0) + swag);
            c = Lerp(Rgb8(100, 8, 16), Rgb8(196, 28, 38), drape) *
                (0.93 + 0.12 * Fbm(float(x / 3.0), float(y / 5.0), 2, 431));
            c = Lerp(c, Rgb8(214, 172, 74), std::exp(-std::pow((Y - hem - 3) / 1.6, 2)));  // braid
        } else if (Y >= hem - fringeLen) {
            // Fine fringe: a gold band broken by darker gaps, thinning towards its ends.
            const double gaps = 0.75 + 0.25 * std::cos(2 * kPi * X / 4.0);
            const double u = (hem - Y) / fringeLen;
            // The fringe hangs 9 below the hem, and its last 2% is cut to transparent so the tips
            // end cleanly.
            alpha = (1.0 - SmoothStep(0.65, 1.0, u) * (1.0 - 0.4 * gaps)) * (u < 0.98 ? 1.0 : 0.0);
            c = Rgb8(214, 170, 76) * gaps * (1.0 - 0.25 * u);
        } else {
            return qRgba(0, 0, 0, 0);
        }
        return c.rgb(int(std::lround(alpha * 255)));
    });
    // Sheer gauze panels either side of the person: columns 512..1023, rows 256..1023, from the
    // inner edge outwards.
    paintRegion(img, QRect(512, 256, 512, 768), [](double s, double t, int x, int y) {
        const double A = kSheerInner + (kSheerOuter - kSheerInner) * s, Y = t * kSheerTop;
        // Folds every 22 with a slow wobble. The same period ripples the gauze surface, so the
        // shading follows the geometry.
        const double fold = 0.5 + 0.5 * std::sin(2 * kPi * A / 22.0 + 0.6 * std::sin(A / 50.0));
        const double weave = 0.94 + 0.06 * Hash01(x, y, 441);
        // Fades in over the first 8% from the inner edge, thins 30% at the top and is lighter near
        // the floor.
        const double edge = SmoothStep(0.0, 0.08, s) *
                            (1.0 - 0.3 * SmoothStep(0.9 * kSheerTop, kSheerTop, Y)) *
                            (0.55 + 0.45 * SmoothStep(0, 40, Y));
        // Opacity stays around 0.16..0.38 before the fades, so the person and curtain show
        // through.
        const double a = (0.16 + 0.22 * fold) * weave * edge;
        return (Rgb8(252, 244, 232) * (0.85 + 0.15 * fold)).rgb(int(std::lround(a * 255)));
    });
    return img;
}

void buildStageMeshes(SetMesh& set, SetMesh& layer) {
    // Forward of the rear curtain, above the boards and in front of the drapes and gauze, so every
    // stage surface faces the front.
    const osg::Vec3d inside(0, 120, 150);
    set.object("boards");
    // The boards are a flat 24×16 grid from z −340 to 460.
    set.surface(
        [](double s, double t) {
            return osg::Vec3d(-kStageHalfW + 2 * kStageHalfW * s, 0,
                              kStageBack + (kStageFront - kStageBack) * t);
        },
        24, 16, uvRect(0, 512, kTex, kTex), inside);
    set.object("rear_curtain");
    set.surface(
        [](double s, double t) {
            const double X = -kStageHalfW + 2 * kStageHalfW * s;
            // The rear curtain follows the fold wave. 2·660/38·6 ≈ 208 columns gives about six per
            // fold, enough to show them.
            return osg::Vec3d(X, t * kRearTop, kStageBack + kFoldDepth * std::sin(2 * kPi * X / kFoldPeriod));
        },
        int(2 * kStageHalfW / kFoldPeriod * 6), 8, uvRect(0, 0, kTex, 512), inside);

    // Farthest first: the layer is drawn in triangle order.
    for (int side : {-1, 1}) {
        layer.object(side < 0 ? "gauze_left" : "gauze_right");
        layer.surface(
            [side](double s, double t) {
                const double A = kSheerInner + (kSheerOuter - kSheerInner) * s;
                return osg::Vec3d(side * A, t * kSheerTop, kSheerZ + 4 * std::sin(2 * kPi * A / 22.0));
            },
            int((kSheerOuter - kSheerInner) / 22.0 * 4), 6, uvRect(512, 256, kTex, kTex), inside);
    }
    for (int side : {-1, 1}) {
        layer.object(side < 0 ? "drape_left" : "drape_right");
        // u runs from the inner edge outwards on both sides.
        layer.surface(
            [side](double s, double t) {
                const double A = kDrapeInner + (kDrapeOuter - kDrapeInner) * s;
                return osg::Vec3d(side * A, t * kDrapeTop,
                                  kDrapeZ + kFoldDepth * std::sin(2 * kPi * A / kFoldPeriod));
            },
            int((kDrapeOuter - kDrapeInner) / kFoldPeriod * 6), 12, uvRect(0, 0, 512, kTex), inside);
    }
    layer.object("valance");
    layer.surface(
        [](double s, double t) {
            const double X = -kValanceHalfW + 2 * kValanceHalfW * s;
            const double Y = kValanceBottom - 12 + t * (kDrapeTop - kValanceBottom + 12);
            // The valance sits 14 to 20 in front of the drapes, bulging with each swag.
            return osg::Vec3d(X, Y, kDrapeZ + 14 + 6 * std::abs(std::sin(kPi * (X + kValanceHalfW) / 192.0)));
        },
        60, 4, uvRect(512, 0, kTex, 256), inside);
}

}  // namespace

// Returns the studio (one opaque layer) and the stage (an opaque layer plus a blended one), with
// their meshes and atlases built fresh on each call.
std::vector<Set3D> BuildSets() {
    std::vector<Set3D> sets;
    {
        Set3D s;
        s.base = QStringLiteral("studio");
        s.twoLayers = false;
        s.layer1.mesh = buildStudioMesh();
        s.layer1.texture = paintStudioTexture();
        sets.push_back(std::move(s));
    }
    {
        Set3D s;
        s.base = QStringLiteral("stage_");
        s.twoLayers = true;
        buildStageMeshes(s.layer1.mesh, s.layer2.mesh);
        s.layer1.texture = paintStageTexture();
        s.layer2.texture = paintStageLayerTexture();
        sets.push_back(std::move(s));
    }
    return sets;
}

std::vector<TexturedBatch> SetBatches(const Set3D& set, const std::vector<TexturedBatch>& extra) {
    // The extra batches come first, then the opaque layer, then the blended layer last. Both
    // layers are mapped with PersonToWorld.
    std::vector<TexturedBatch> batches = extra;
    TexturedBatch one;
    one.triangles = set.layer1.mesh.triangles(PersonToWorld());
    one.texture = set.layer1.texture;
    batches.push_back(one);
    if (set.twoLayers) {
        TexturedBatch two;
        two.triangles = set.layer2.mesh.triangles(PersonToWorld());
        two.texture = set.layer2.texture;
        two.blended = true;
        batches.push_back(two);
    }
    return batches;
}

// Renders from the full-body view's eye and field of view on black.
QImage RenderSetPreview(const Set3D& set, QSize size, const std::vector<TexturedBatch>& extra) {
    const std::vector<TexturedBatch> batches = SetBatches(set, extra);
    RasterCamera cam;
    const osg::Vec3d eye = kFullBodyView.eye;
    cam.eye = QVector3D(float(eye.x()), float(eye.y()), float(eye.z()));
    cam.fovY = float(FieldOfViewY(kFullBodyView.focalLength));
    cam.nearPlane = 0.5f;
    return RenderTextured(batches, cam, size, QColor(0, 0, 0), 2);
}

}  // namespace mirra::scenery
