// head-preview: review pictures of the built-in head: the neutral head from the front and the
// side, a sheet of all 97 movement units at full displacement, and the head projected onto the
// 466 x 565 face picture (optionally over a photo whose eyes are given).

#include "Commands.h"
#include "Raster.h"

#include "expression/HeadTables.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace mirra::content {

namespace {

using head::kVertexCount;

// With the 233 and 283 offsets in facePixel this maps head units to face picture pixels; the face
// box render uses kFaceH / kProjectionScale, about 29.3 units, as its view height so both agree.
constexpr float kProjectionScale = 19.3f;  // face picture pixels per head unit
constexpr int kFaceW = 466, kFaceH = 565;

// Raw rows are scaled by 16 and shifted by -0.5 in x and -1.4 in y; a row (0.1, 0.2, 0.3) becomes
// (1.1, 1.8, 4.8).
QVector3D headUnits(int k) {
    const float* r = head::kVertexTable[k];
    return {16.0f * r[0] - 0.5f, 16.0f * r[1] - 1.4f, 16.0f * r[2]};
}

std::vector<QVector3D> restPositions() {
    std::vector<QVector3D> p(kVertexCount);
    for (int k = 0; k < kVertexCount; ++k) p[k] = headUnits(k);
    return p;
}

// Skin, and any value the switch does not list, falls through to the skin tone returned after it.
QVector3D paintColor(int k) {
    switch (head::VertexPaint(head::kVertexPaint[k])) {
        case head::VertexPaint::Lip: return {0.76f, 0.42f, 0.42f};
        case head::VertexPaint::Brow: return {0.40f, 0.29f, 0.22f};
        case head::VertexPaint::EyeWhite: return {0.95f, 0.95f, 0.93f};
        case head::VertexPaint::Iris: return {0.36f, 0.42f, 0.30f};
        case head::VertexPaint::Pupil: return {0.05f, 0.05f, 0.05f};
        case head::VertexPaint::MouthInside: return {0.32f, 0.09f, 0.09f};
        case head::VertexPaint::Skin: break;
    }
    return {0.87f, 0.73f, 0.63f};
}

PreviewMesh headMesh(const std::vector<QVector3D>& positions) {
    PreviewMesh m;
    m.positions = positions;
    for (const auto& t : head::kTriangleTable) m.triangles.push_back({t[0], t[1], t[2]});
    // Painted regions fade into the skin over one ring of neighbours.
    std::vector<QVector3D> paint(kVertexCount), sum(kVertexCount);
    std::vector<int> n(kVertexCount, 0);
    for (int k = 0; k < kVertexCount; ++k) paint[k] = paintColor(k);
    // For each corner a triangle adds the paints of its other two corners, so a neighbour counts
    // once per shared triangle and n counts the colours added.
    for (const auto& t : m.triangles)
        for (int e = 0; e < 3; ++e) {
            sum[t[e]] += paint[t[(e + 1) % 3]] + paint[t[(e + 2) % 3]];
            n[t[e]] += 2;
        }
    m.colors.resize(kVertexCount);
    for (int k = 0; k < kVertexCount; ++k) {
        const auto kind = head::VertexPaint(head::kVertexPaint[k]);
        const bool blend = kind == head::VertexPaint::Skin || kind == head::VertexPaint::Lip || kind == head::VertexPaint::Brow;
        // Skin, lip and brow vertices become (2 × own + neighbour mean) / 3, moving a third of the
        // way toward their ring; eye and mouth-inside vertices, and vertices in no triangle (n =
        // 0), keep their flat paint.
        m.colors[k] = blend && n[k] ? (paint[k] * 2 + sum[k] / float(n[k])) / 3.0f : paint[k];
    }
    return m;
}

struct EyeCentres {
    QVector3D right, left;  // the person's right (-x) and left (+x)
};

// Loops 1 and 2 of BoundaryLoops are taken as the eye openings; each centre is the mean of its
// loop's positions and is filed as right or left by the sign of x. A side that gets no loop stays
// at the origin.
EyeCentres eyeCentres(const std::vector<QVector3D>& p) {
    auto loops = head::BoundaryLoops();
    EyeCentres e;
    for (size_t i = 1; i < loops.size() && i <= 2; ++i) {
        QVector3D c;
        for (int v : loops[i]) c += p[v];
        c /= float(loops[i].size());
        (c.x() < 0 ? e.right : e.left) = c;
    }
    return e;
}

// Returns a copy with a white strip height pixels tall below the picture and the text centred in
// it, in a font height - 8 pixels tall.
QImage caption(QImage img, const QString& text, int height = 22) {
    QImage out(img.width(), img.height() + height, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(height - 8);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRect(2, img.height(), img.width() - 4, height), Qt::AlignCenter, text);
    return out;
}

bool saveImage(const QImage& img, const QString& path) {
    if (!img.save(path)) {
        std::fprintf(stderr, "mirra-content head-preview: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The neutral head from the front, the person's left side and three quarters.
bool neutralViews(const QString& dir) {
    const PreviewMesh mesh = headMesh(restPositions());
    // All three cameras aim here; each eye sits 80 head units away along its view direction and
    // shows 37 units of height in a 900 × 900 picture.
    const QVector3D centre(-0.5f, 2.6f, -5.6f);
    struct View {
        const char* file;
        QVector3D dir;
    };
    const View views[] = {{"head-front.png", {0, 0, 1}}, {"head-side.png", {1, 0, 0}}, {"head-three-quarter.png", {0.7f, 0.15f, 0.7f}}};
    for (const View& v : views) {
        PreviewCamera cam{centre + v.dir.normalized() * 80, centre, {0, 1, 0}, 37};
        if (!saveImage(RenderPreview(mesh, cam, {900, 900}), dir + '/' + v.file)) return false;
    }
    return true;
}

// One tile per unit: the region it moves, before and after, moved skin tinted by how far.
bool unitSheet(const QString& dir) {
    const std::vector<QVector3D> rest = restPositions();
    const int tile = 170, columns = 6;
    std::vector<QImage> tiles;
    for (int i = 0; i < head::kUnitCount; ++i) {
        const head::DisplacementTable& table = head::kDisplacementTables[i];
        std::vector<QVector3D> moved = rest;
        // after starts as the neutral mesh; the loop below moves its positions through moved and
        // tints its colours, while rest stays untouched for the before picture and the framing
        // box.
        PreviewMesh after = headMesh(rest);
        QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f), mean;
        for (int e = 0; e < table.size; ++e) {
            // Each entry is (vertex index as a float, dx, dy, dz).
            const float* d = table.entries[e];
            const int v = qRound(d[0]);
            const QVector3D dv(d[1], d[2], d[3]);
            moved[v] += dv;
            mean += dv / float(table.size);
            lo = QVector3D(std::min(lo.x(), rest[v].x()), std::min(lo.y(), rest[v].y()), std::min(lo.z(), rest[v].z()));
            hi = QVector3D(std::max(hi.x(), rest[v].x()), std::max(hi.y(), rest[v].y()), std::max(hi.z(), rest[v].z()));
            // Tint strength reaches 1 at a displacement of 0.8 units, where the colour becomes 45
            // % own and 55 % red; a 0.4 move gives t = 0.5 and 27.5 % red.
            const float t = std::min(1.0f, dv.length() / 0.8f);
            after.colors[v] = after.colors[v] * (1 - 0.55f * t) + QVector3D(0.95f, 0.15f, 0.1f) * (0.55f * t);
        }
        after.positions = moved;
        const QVector3D centre = (lo + hi) * 0.5f;
        // The box's larger side, at least 0.8, sets the view height 2.2 × extent + 3 clamped to
        // 5..17; extent 2 gives 7.4, extent 8 would give 20.6 and is held at 17.
        const float extent = std::max({hi.x() - lo.x(), hi.y() - lo.y(), 0.8f});
        const float view = std::clamp(2.2f * extent + 3.0f, 5.0f, 17.0f);
        // Forward movements read best from the side.
        const bool forward = std::abs(mean.z()) > std::max(std::abs(mean.x()), std::abs(mean.y()));
        // A unit counts as forward when its mean movement is mostly along z; the camera then sits
        // on the +x side when centre.x ≥ -0.5, where raw x = 0 lands after headUnits, and on the
        // -x side otherwise.
        const QVector3D look = forward ? QVector3D(centre.x() >= -0.5f ? 1.0f : -1.0f, 0.1f, 0.9f).normalized()
                                       : QVector3D(0, 0, 1);
        PreviewCamera cam{centre + look * 60, centre, {0, 1, 0}, view};
        PreviewStyle style;
        // Both halves share the camera so they line up; the before picture comes from a fresh
        // neutral mesh, so it carries no tint.
        const QImage before = RenderPreview(headMesh(rest), cam, {tile, tile}, style);
        const QImage afterImg = RenderPreview(after, cam, {tile, tile}, style);
        QImage pair(2 * tile + 4, tile, QImage::Format_RGB32);
        pair.fill(Qt::white);
        QPainter p(&pair);
        p.drawImage(0, 0, before);
        p.drawImage(tile + 4, 0, afterImg);
        p.end();
        const QString name = QString::fromUtf8(head::kUnitDescriptorTable[i][3]);
        tiles.push_back(caption(pair, QStringLiteral("%1 %2 (%3)").arg(i).arg(name, QString::fromUtf8(head::kUnitDescriptorTable[i][2]))));
    }
    // All tiles have one size, two renders with a 4 px gap plus the caption strip, so the first
    // sets the grid pitch with 8 px margins; rows round up, 97 tiles over 6 columns giving 17
    // rows.
    const int w = tiles[0].width() + 8, h = tiles[0].height() + 8;
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    QImage sheet(columns * w + 8, rows * h + 8, QImage::Format_RGB32);
    sheet.fill(QColor(245, 245, 245));
    QPainter p(&sheet);
    for (size_t i = 0; i < tiles.size(); ++i) p.drawImage(8 + int(i % columns) * w, 8 + int(i / columns) * h, tiles[i]);
    p.end();
    return saveImage(sheet, dir + "/head-units.png");
}

// The head as the face picture sees it: every vertex at (Round(x S) + 233, 283 - Round(y S)).
QPointF facePixel(const QVector3D& p) {
    // Depth is ignored; x and y are rounded to whole pixels and y is flipped so it grows downward.
    // (1, 2, z) maps to (252, 244), as 19.3 rounds to 19 and 38.6 to 39.
    return {double(std::nearbyint(p.x() * kProjectionScale) + 233), double(283 - std::nearbyint(p.y() * kProjectionScale))};
}

void drawFeatures(QPainter& p, const std::vector<QVector3D>& rest) {
    p.setRenderHint(QPainter::Antialiasing);
    // Front-facing triangles as a light wire.
    p.setPen(QPen(QColor(255, 255, 255, 70), 0.6));
    for (const auto& t : head::kTriangleTable) {
        const QVector3D n = QVector3D::crossProduct(rest[t[1]] - rest[t[0]], rest[t[2]] - rest[t[0]]);
        // Keeps triangles whose normal's z part exceeds 0.15 of its length, i.e. turned less than
        // about 81° from facing +z.
        if (n.z() <= 0.15f * n.length()) continue;
        QPolygonF tri{facePixel(rest[t[0]]), facePixel(rest[t[1]]), facePixel(rest[t[2]])};
        p.drawPolygon(tri);
    }
    // Eye openings, lips, brows and the nose tip.
    const auto loops = head::BoundaryLoops();
    p.setPen(QPen(QColor(40, 220, 60), 2));
    for (size_t i = 1; i < loops.size() && i <= 2; ++i) {
        QPolygonF poly;
        for (int v : loops[i]) poly << facePixel(rest[v]);
        p.drawPolygon(poly);
    }
    p.setPen(Qt::NoPen);
    // Lip and brow vertices with z ≥ 0 get dots; vertex 0 is skipped here and in the tip search,
    // where the largest z wins and ties keep the lowest index.
    for (int k = 1; k < kVertexCount; ++k) {
        const auto paint = head::VertexPaint(head::kVertexPaint[k]);
        if (paint == head::VertexPaint::Lip) p.setBrush(QColor(230, 40, 90));
        else if (paint == head::VertexPaint::Brow) p.setBrush(QColor(250, 200, 0));
        else continue;
        if (rest[k].z() < 0) continue;
        p.drawEllipse(facePixel(rest[k]), 2.2, 2.2);
    }
    int tip = 1;
    for (int k = 1; k < kVertexCount; ++k)
        if (rest[k].z() > rest[tip].z()) tip = k;
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(facePixel(rest[tip]), 5, 5);
}

bool faceBox(const QString& dir, const QString& photoPath, const QList<double>& eyes) {
    const std::vector<QVector3D> rest = restPositions();
    QImage box(kFaceW, kFaceH, QImage::Format_RGB32);
    box.fill(QColor(40, 40, 48));
    QPainter p(&box);
    if (!photoPath.isEmpty()) {
        QImage photo(photoPath);
        if (photo.isNull()) {
            std::fprintf(stderr, "mirra-content head-preview: cannot read %s\n", qPrintable(photoPath));
            return false;
        }
        // Scale and move the photo so that its eyes land on the mesh's eyes, as the user
        // does under the face template.
        const EyeCentres ec = eyeCentres(rest);
        const QPointF meshR = facePixel(ec.right), meshL = facePixel(ec.left);
        // The first --eyes pair is matched with the mesh's right eye (-x), the second with its
        // left.
        const QPointF photoR(eyes[0], eyes[1]), photoL(eyes[2], eyes[3]);
        // Each photo point p lands at mm + s × (p - pm): the eye midpoint moves onto the mesh's
        // and the eye distance is scaled to match; photo eyes 100 px apart over mesh eyes 60 px
        // apart give s = 0.6.
        const double s = QLineF(meshR, meshL).length() / QLineF(photoR, photoL).length();
        const QPointF pm = (photoR + photoL) / 2, mm = (meshR + meshL) / 2;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(mm);
        p.scale(s, s);
        p.translate(-pm);
        p.drawImage(0, 0, photo);
        p.restore();
    } else {
        // The shaded head itself, seen through the projection.
        PreviewCamera cam{{0, 0.026f, 80}, {0, 0.026f, 0}, {0, 1, 0}, kFaceH / kProjectionScale};
        // The render centre lies at (233, 282.5); aiming at y = 0.026, about half a pixel at 19.3
        // px per unit, puts y = 0 on 283 as facePixel does, and the view height gives the same
        // 19.3 px per unit.
        p.drawImage(0, 0, RenderPreview(headMesh(rest), cam, {kFaceW, kFaceH}));
    }
    drawFeatures(p, rest);
    p.end();
    return saveImage(box, dir + (photoPath.isEmpty() ? "/head-face-box.png" : "/head-photo-overlay.png"));
}

}  // namespace

int HeadPreview(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString photo;
    QList<double> eyes;
    const int pi = int(args.indexOf(QStringLiteral("--photo")));
    if (pi >= 0) {
        const int ei = int(args.indexOf(QStringLiteral("--eyes")));
        // Both --photo and --eyes need a value; --eyes without --photo is not looked for and ends
        // in the usage error below.
        if (pi + 1 >= args.size() || ei < 0 || ei + 1 >= args.size()) {
            std::fprintf(stderr, "usage: mirra-content head-preview OUTDIR [--photo PICTURE --eyes X1,Y1,X2,Y2]\n");
            return 2;
        }
        photo = args[pi + 1];
        // Parts that are not numbers read as 0; only the count of four is checked.
        for (const QString& v : args[ei + 1].split(QLatin1Char(','))) eyes << v.toDouble();
        if (eyes.size() != 4) {
            std::fprintf(stderr, "mirra-content head-preview: --eyes wants X1,Y1,X2,Y2 (the photo's left eye first)\n");
            return 2;
        }
        // The later flag is removed first so the earlier index stays valid, leaving OUTDIR as the
        // only argument.
        args.remove(std::max(pi, ei) , 2);
        args.remove(std::min(pi, ei), 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content head-preview OUTDIR [--photo PICTURE --eyes X1,Y1,X2,Y2]\n");
        return 2;
    }
    const QString dir = args[0];
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "mirra-content head-preview: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    // The neutral views, unit sheet and plain face box run in that order and stop at the first
    // failure; the photo overlay runs only after all three succeed.
    bool ok = neutralViews(dir) && unitSheet(dir) && faceBox(dir, QString(), {});
    if (ok && !photo.isEmpty()) ok = faceBox(dir, photo, eyes);
    return ok ? 0 : 1;
}

}  // namespace mirra::content
