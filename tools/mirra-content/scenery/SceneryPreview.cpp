/*
 * Renders review pictures of a program folder's scenery and faces into an output folder and
 * returns the paths of the PNGs written. RenderSceneryPreviews loads the standard female once and
 * hands the same batch to the background and set views, so a folder without bodies still yields
 * those pictures, only without her. The face sheets dress the built-in head mesh in a face
 * picture, optionally deformed by expression units, and render it with an orthographic camera.
 * Each helper appends to the shared `written` list only after saving, and returns quietly when its
 * input pictures are missing.
 */
#include "SceneryPreview.h"

#include "Backdrops.h"
#include "Expressions.h"
#include "FaceBox.h"
#include "FacePictures.h"
#include "Paint.h"
#include "Sets.h"
#include "TexturedRaster.h"
#include "body/StandardFrame.h"
#include "platform/Mesh.h"
#include "platform/ObjectTransform.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace mirra::scenery {

namespace {

QString pathIn(const QString& folder, const QString& relative) { return ResolvePathIn(folder, relative); }

QVector3D toQt(const osg::Vec3d& v) { return QVector3D(float(v.x()), float(v.y()), float(v.z())); }

// Triangles of a mesh (polygons as fans), positions mapped through `m`.
std::vector<TexturedTriangle> meshTriangles(const MeshData& mesh, const osg::Matrixd& m) {
    std::vector<TexturedTriangle> out;
    // faceStart holds one more offset than there are faces: face f owns corners faceStart[f] up to
    // faceStart[f + 1]. The f + 1 < size test also makes an empty faceStart give no triangles.
    for (size_t f = 0; f + 1 < mesh.faceStart.size(); ++f) {
        const uint32_t b = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        auto corner = [&](uint32_t i, QVector3D& p, QVector2D& uv) {
            const FaceCorner& c = mesh.corners[i];
            const Vec3& v = mesh.positions[size_t(c.v)];
            // osg uses row vectors, so v * m applies m to the point.
            p = toQt(osg::Vec3d(v.x, v.y, v.z) * m);
            // Corners without texture coordinates (vt < 0) get (0, 0).
            uv = c.vt >= 0 ? QVector2D(mesh.texcoords[size_t(c.vt)].x, mesh.texcoords[size_t(c.vt)].y)
                           : QVector2D();
        };
        // Fan around the face's first corner: a quad b..b+3 gives (b, b+1, b+2) and (b, b+2, b+3).
        // A face with fewer than three corners gives none.
        for (uint32_t k = b + 1; k + 1 < e; ++k) {
            TexturedTriangle t;
            corner(b, t.p[0], t.uv[0]);
            corner(k, t.p[1], t.uv[1]);
            corner(k + 1, t.p[2], t.uv[2]);
            out.push_back(t);
        }
    }
    return out;
}

// Smooth normals per position for a lit batch.
void smoothNormals(std::vector<TexturedTriangle>& tris) {
    // Positions are keyed by their exact float coordinates, so corners repeated per face merge
    // into one normal, while nearly equal positions stay apart.
    struct Key {
        float x, y, z;
        bool operator<(const Key& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
    };
    std::map<Key, QVector3D> sum;
    for (const auto& t : tris) {
        // The cross product is left unnormalised, so larger triangles weigh more in each vertex
        // sum.
        const QVector3D n = QVector3D::crossProduct(t.p[1] - t.p[0], t.p[2] - t.p[0]);
        for (const auto& p : t.p) sum[{p.x(), p.y(), p.z()}] += n;
    }
    for (auto& t : tris)
        for (int i = 0; i < 3; ++i) t.n[i] = sum[{t.p[i].x(), t.p[i].y(), t.p[i].z()}].normalized();
}

// Looks from the full-body view's eye at the origin, with y up.
RasterCamera defaultCamera() {
    RasterCamera cam;
    cam.eye = toQt(kFullBodyView.eye);
    cam.target = QVector3D(0, 0, 0);
    cam.up = QVector3D(0, 1, 0);
    cam.fovY = float(FieldOfViewY(kFullBodyView.focalLength));
    cam.nearPlane = 0.5f;
    return cam;
}

// The standard female as the program shows her at start-up, or an empty batch when the program
// folder holds no bodies.
TexturedBatch standardFemale(const QString& folder) {
    TexturedBatch batch;
    MeshData mesh;
    std::string error;
    const QString container = pathIn(folder, QStringLiteral("model\\3ds\\woman.mz"));
    if (!QFileInfo::exists(container) ||
        !LoadMeshFromContainer(container.toStdString(), mesh, LineRule::AllCapped, &error)) {
        std::fprintf(stderr, "scenery-preview: no standard female in %s %s\n", qPrintable(folder),
                     error.c_str());
        return batch;
    }
    // The body is placed for the full-body view's person height.
    batch.triangles = meshTriangles(mesh, BodyMeshPlacement(kFullBodyView.personHeight).matrix());
    smoothNormals(batch.triangles);
    batch.texture = QImage(pathIn(folder, QStringLiteral("model\\3ds\\woman.jpg")));
    batch.lit = true;
    return batch;
}

// Backgrounds with the person in front of them, as the viewer shows them.
void backgroundViews(const QString& folder, const QString& out, const TexturedBatch& person,
                     QStringList& written) {
    for (const Backdrop& b : Backdrops()) {
        const QImage bg(pathIn(folder, QStringLiteral("Scene\\2D\\") + QLatin1String(b.file)));
        // Missing or unreadable backdrop pictures are skipped without a message.
        if (bg.isNull()) continue;
        QImage view = bg.convertToFormat(QImage::Format_RGB32);
        if (!person.triangles.empty()) {
            QPainter p(&view);
            // The person is rendered alone on a transparent canvas and painted over the backdrop,
            // so the backdrop shows wherever no triangle covers it.
            p.drawImage(0, 0, RenderTextured({person}, defaultCamera(), view.size(), Qt::transparent, 2));
        }
        // completeBaseName strips only the last suffix: a backdrop "x.jpg" is written as
        // "background-x.png".
        const QString file = out + QStringLiteral("/background-") +
                             QFileInfo(QLatin1String(b.file)).completeBaseName() + ".png";
        SavePng(view, file);
        written << file;
    }
}

// Each set from the default camera and from the front left, with the person standing in it.
void setViews(const QString& out, const TexturedBatch& person, QStringList& written) {
    std::vector<TexturedBatch> extra;
    // Without a body the sets are rendered empty.
    if (!person.triangles.empty()) extra.push_back(person);
    for (const Set3D& set : BuildSets()) {
        // Underscores are dropped from the base name, so "stage_" is written as "set-stage".
        const QString name = out + QStringLiteral("/set-") + QString(set.base).remove(QLatin1Char('_'));
        SavePng(RenderSetPreview(set, {1280, 960}, extra), name + QStringLiteral(".png"));
        written << name + QStringLiteral(".png");
        // A second look from the side, to see the floor under the feet and the room around her.
        const std::vector<TexturedBatch> batches = SetBatches(set, extra);
        RasterCamera cam = defaultCamera();
        const osg::Matrixd toWorld = PersonToWorld();
        // Eye, target and up are given in the person frame and mapped through PersonToWorld, the
        // same mapping SetBatches applies to the set. Up goes through the 3×3 part only, so the
        // translation does not move it.
        cam.eye = toQt(osg::Vec3d(-260, 170, 330) * toWorld);
        cam.target = toQt(osg::Vec3d(0, 80, -40) * toWorld);
        cam.up = toQt(osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), toWorld));
        cam.fovY = 60;
        SavePng(RenderTextured(batches, cam, {1280, 960}, Qt::black, 2), name + QStringLiteral("-side.png"));
        written << name + QStringLiteral("-side.png");
    }
}

// The built-in head wearing a face picture, its vertices at `positions` (texture coordinates from
// the rest positions, as the face mapping computes them).
TexturedBatch texturedHead(const QImage& face, const std::vector<QVector3D>& positions) {
    // positions must be indexed like the rest head. Texture coordinates come from the rest
    // positions, so a deformed head stretches the picture with the mesh rather than sliding it.
    const std::vector<QVector3D>& rest = RestHeadPositions();
    std::vector<QVector3D> vn(positions.size());
    // Unnormalised face normals are summed per vertex and normalised when each corner is filled
    // in.
    for (const auto& t : HeadTriangles()) {
        const QVector3D n = QVector3D::crossProduct(positions[size_t(t[1])] - positions[size_t(t[0])],
                                                    positions[size_t(t[2])] - positions[size_t(t[0])]);
        for (int k : t) vn[size_t(k)] += n;
    }
    TexturedBatch b;
    b.texture = face;
    b.lit = true;
    for (const auto& t : HeadTriangles()) {
        TexturedTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const int v = t[size_t(k)];
            tri.p[k] = positions[size_t(v)];
            tri.n[k] = vn[size_t(v)].normalized();
            const auto uv = FaceTexCoord(rest[size_t(v)]);
            tri.uv[k] = QVector2D(uv[0], uv[1]);
        }
        b.triangles.push_back(tri);
    }
    return b;
}

QImage renderHead(const TexturedBatch& head, QSize size, double yaw, float height) {
    RasterCamera cam;
    const QVector3D centre(-0.5f, -0.5f, 0);
    cam.target = centre;
    // The eye circles 80 units from the centre about the vertical, lifted slightly: yaw 0 looks
    // from +z, and 0.6 rad (about 34°) gives the three-quarter view. orthoHeight sets how much of
    // the head fills the height.
    cam.eye = centre + QVector3D(float(std::sin(yaw)), 0.05f, float(std::cos(yaw))) * 80;
    cam.orthoHeight = height;
    return RenderTextured({head}, cam, size, QColor(232, 232, 236), 2);
}

QImage captioned(const QImage& img, const QString& text) {
    // The picture gets a 24-pixel strip below it for the caption.
    QImage out(img.width(), img.height() + 24, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRect(0, img.height(), img.width(), 24), Qt::AlignCenter, text);
    return out;
}

QImage sheet(const std::vector<QImage>& tiles, int columns) {
    // Every tile is placed at the first tile's size plus an 8-pixel gutter, so tiles must not be
    // empty and should share one size. Rows round up: 7 tiles in 6 columns give 2 rows.
    const int w = tiles[0].width() + 8, h = tiles[0].height() + 8;
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    QImage out(columns * w + 8, rows * h + 8, QImage::Format_RGB32);
    out.fill(QColor(245, 245, 245));
    QPainter p(&out);
    for (size_t i = 0; i < tiles.size(); ++i)
        p.drawImage(8 + int(i % size_t(columns)) * w, 8 + int(i / size_t(columns)) * h, tiles[i]);
    return out;
}

struct FaceFile {
    QString label;
    QImage picture;
};

std::vector<FaceFile> faceFiles(const QString& folder) {
    std::vector<FaceFile> out;
    // Female faces come before male ones. Each label keeps the subfolder, e.g.
    // "head\female\0.bmp".
    for (const char* sub : {"head\\female\\", "head\\male\\"}) {
        const QString dir = pathIn(folder, QString::fromLatin1(sub));
        for (const QString& name : FindFiles(dir, QStringLiteral("*.bmp"))) {
            QImage img(dir + QLatin1Char('/') + name);
            if (!img.isNull()) out.push_back({QString::fromLatin1(sub) + name, img});
        }
    }
    return out;
}

// Each face picture, and the head wearing it from the front and three quarters.
void faceViews(const QString& folder, const QString& out, QStringList& written) {
    std::vector<QImage> tiles;
    for (const FaceFile& f : faceFiles(folder)) {
        const TexturedBatch head = texturedHead(f.picture, RestHeadPositions());
        // Width 849 = the 233-pixel picture, two 300-pixel renders and two 8-pixel gaps. The
        // picture is scaled into 233×282, 9 pixels from the top.
        QImage row(233 + 2 * 300 + 16, 300, QImage::Format_RGB32);
        row.fill(Qt::white);
        QPainter p(&row);
        p.drawImage(QRect(0, 9, 233, 282), f.picture);
        p.drawImage(241, 0, renderHead(head, {300, 300}, 0, 26));
        p.drawImage(249 + 300, 0, renderHead(head, {300, 300}, 0.6, 26));
        // The painter is ended before captioned() paints the row into a new image.
        p.end();
        tiles.push_back(captioned(row, f.label));
    }
    if (tiles.empty()) return;
    const QString file = out + QStringLiteral("/faces.png");
    SavePng(sheet(tiles, 1), file);
    written << file;
}

// Face "0" with the head's projected features drawn over it, and the outline template over it.
void faceChecks(const QString& folder, const QString& out, QStringList& written) {
    const QImage face(pathIn(folder, QStringLiteral("head\\female\\0.bmp")));
    if (face.isNull()) return;
    // The features are in face-picture pixels, so they are drawn straight onto the picture.
    const FaceFeatures& f = HeadFaceFeatures();
    QImage a = face.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&a);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 230, 60), 1.2));
        p.setBrush(Qt::NoBrush);
        for (int side = 0; side < 2; ++side) {
            p.drawPolygon(f.eyeOpening[side]);
            p.drawEllipse(f.pupil[side], f.irisRadius[side], f.irisRadius[side]);
        }
        p.setPen(QPen(QColor(255, 220, 0), 1.2));
        for (const QPointF& q : {f.mouthCorner[0], f.mouthCorner[1], f.mouthCentre, f.chin})
            p.drawEllipse(q, 3.0, 3.0);
        p.setBrush(QColor(255, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(f.noseTip, 3.0, 3.0);
    }
    QImage b = face.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&b);
        p.setOpacity(220.0 / 255.0);
        p.drawImage(0, 0, FaceOutlineTemplate());
    }
    // The two pictures sit side by side at the standard face size, 8 pixels apart.
    QImage pair(2 * kFaceWidth + 8, kFaceHeight, QImage::Format_RGB32);
    pair.fill(Qt::white);
    QPainter p(&pair);
    p.drawImage(0, 0, a);
    p.drawImage(kFaceWidth + 8, 0, b);
    p.end();
    const QString file = out + QStringLiteral("/face-alignment.png");
    SavePng(pair, file);
    written << file;
}

// Every system expression, and the actions at their fullest, on the head wearing face "0".
void expressionSheet(const QString& folder, const QString& out, QStringList& written, const QString& key) {
    // key picks the picture head\female\<key>.bmp, and it also names the output sheet.
    QImage face(pathIn(folder, QStringLiteral("head\\female\\") + key + QStringLiteral(".bmp")));
    if (face.isNull()) return;
    const auto& rest = RestHeadPositions();
    std::vector<QImage> tiles;
    const auto& facs = SystemExpressions();
    for (size_t i = 0; i < facs.size(); ++i) {
        // Each expression deforms the rest head by its own units only.
        const TexturedBatch head = texturedHead(face, ApplyUnits(rest, facs[i].units));
        tiles.push_back(captioned(renderHead(head, {230, 250}, 0, 17),
                                  QStringLiteral("%1 %2").arg(i).arg(QString::fromUtf8(facs[i].name))));
    }
    const auto& actions = SystemActions();
    for (size_t k = 0; k < actions.size(); ++k) {
        // A looping action plays its items out of step; show its first. The others at their fullest.
        std::vector<int> units;
        // A non-looping action stacks the units of all its items, so the head shows them together.
        // A looping one stops after its first item.
        for (const ActionItem& it : actions[k].items) {
            units.insert(units.end(), facs[size_t(it.fac)].units.begin(), facs[size_t(it.fac)].units.end());
            if (actions[k].loop) break;
        }
        const TexturedBatch head = texturedHead(face, ApplyUnits(rest, units));
        tiles.push_back(captioned(renderHead(head, {230, 250}, 0, 17),
                                  QStringLiteral("动作%1 %2%3")
                                      .arg(k)
                                      .arg(QString::fromUtf8(actions[k].name),
                                           actions[k].loop ? QStringLiteral(" (循环)") : QString())));
    }
    const QString file = out + QStringLiteral("/expressions-") + key + QStringLiteral(".png");
    SavePng(sheet(tiles, 6), file);
    written << file;
}

}  // namespace

QStringList RenderSceneryPreviews(const QString& folder, const QString& out) {
    QDir().mkpath(out);
    QStringList written;
    // Loaded once and shared by the background and set views.
    const TexturedBatch person = standardFemale(folder);
    backgroundViews(folder, out, person, written);
    setViews(out, person, written);
    faceViews(folder, out, written);
    faceChecks(folder, out, written);
    expressionSheet(folder, out, written, QStringLiteral("1"));
    expressionSheet(folder, out, written, QStringLiteral("0"));
    return written;
}

}  // namespace mirra::scenery
