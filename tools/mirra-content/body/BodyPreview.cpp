/*
 * Renders review pictures of bodies offscreen with OpenSceneGraph and tiles them into captioned
 * PNG sheets. Meshes, whether loaded containers or generated BodyMesh values, are first reduced to
 * triangles of (position, texcoord) corners; BuildGeometry then turns each distinct corner pair
 * into one indexed, textured, smooth-shaded vertex. RenderBodyView and RenderCloseUp each hang a
 * caller-owned geometry node in a temporary scene with camera-derived lights, render it, then
 * detach it so the same node can serve the next view. RenderBodyPreviews drives it all from the
 * program folder's ini files, writing one sheet per group, and throws std::runtime_error on any
 * unreadable file or mismatched table.
 */
#include "BodyPreview.h"

#include "BodyContent.h"
#include "ScanBodies.h"

#include "body/StandardFrame.h"
#include "expression/HeadTables.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/ObjReader.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QDir>
#include <QFile>
#include <osg/Depth>
#include <osg/LineWidth>
#include <osg/PolygonOffset>

#include <stdexcept>

#include <QPainter>
#include <QRegularExpression>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace mirra::bodygen {

namespace {

// Converting to RGBA8888 first makes every source row exactly width * 4 bytes, matching the
// GL_RGBA / GL_UNSIGNED_BYTE layout allocated below. Rows are copied in reverse because QImage row
// 0 is the top while texture row 0 is the bottom: with height 4, picture row 0 lands in image row
// 3.
osg::ref_ptr<osg::Image> ToOsgImage(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(rgba.width(), rgba.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < rgba.height(); ++y)  // texture rows run bottom-up
        std::memcpy(image->data(0, rgba.height() - 1 - y), rgba.constScanLine(y), rgba.width() * 4);
    return image;
}

// A w of 0 makes the light directional, so `towards` is the direction from the scene to the light
// and its length does not matter. Specular is 0.6 of the diffuse colour; callers pass world
// directions built from the camera axes, so the lights follow the camera for that render.
osg::ref_ptr<osg::LightSource> MakeLight(int number, const osg::Vec3d& towards, const osg::Vec4& colour,
                                         const osg::Vec4& ambient) {
    osg::ref_ptr<osg::Light> light = new osg::Light(number);
    osg::Vec3d d = towards;
    d.normalize();
    light->setPosition(osg::Vec4(d, 0.0));
    light->setDiffuse(colour);
    light->setSpecular(colour * 0.6f);
    light->setAmbient(ambient);
    osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
    source->setLight(light.get());
    source->setReferenceFrame(osg::LightSource::RELATIVE_RF);
    return source;
}

}  // namespace

namespace {

// One triangle corner: an index into positions and an index into texture coordinates; a negative
// `t` means the corner has no texture coordinate.
struct Corner {
    int v, t;
};

// Normals are averaged per position, so both sides of a texture seam shade alike. Each distinct
// (position, texcoord) pair then becomes one output vertex: a position used with two UVs on a seam
// yields two vertices sharing one normal, and every later corner with the same pair reuses the
// first index.
osg::ref_ptr<osg::Node> BuildGeometry(const std::vector<osg::Vec3d>& stored,
                                      const std::vector<osg::Vec2d>& uvs,
                                      const std::vector<std::array<Corner, 3>>& triangles,
                                      const QImage& texture) {
    // Normals per position (shared across texture seams).
    std::vector<osg::Vec3d> normal(stored.size());
    for (const auto& t : triangles) {
        // The cross product is left unnormalized; its length is twice the triangle's area, so
        // larger triangles weigh more in the average, and the corner order sets its direction. A
        // degenerate triangle adds nothing.
        const osg::Vec3d n = (stored[t[1].v] - stored[t[0].v]) ^ (stored[t[2].v] - stored[t[0].v]);
        for (int k = 0; k < 3; ++k) normal[t[k].v] += n;
    }
    // osg's normalize leaves a zero vector unchanged, so a position no triangle uses keeps a zero
    // normal.
    for (auto& n : normal) n.normalize();

    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> n = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> tc = new osg::Vec2Array;
    osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    // Maps a (position index, texcoord index) pair to its vertex index in the output arrays.
    std::map<std::pair<int, int>, unsigned> corner;
    for (const auto& tri : triangles)
        for (int k = 0; k < 3; ++k) {
            // try_emplace stores the next free index only the first time a pair is seen; either
            // way `it->second` is the index to draw with, and the arrays are appended only on
            // insertion so they stay in step.
            auto [it, inserted] = corner.try_emplace({tri[k].v, tri[k].t}, static_cast<unsigned>(v->size()));
            if (inserted) {
                v->push_back(stored[tri[k].v]);
                n->push_back(normal[tri[k].v]);
                // A corner without a texture coordinate samples (0, 0).
                tc->push_back(tri[k].t >= 0 ? osg::Vec2(uvs[tri[k].t]) : osg::Vec2());
            }
            tris->push_back(it->second);
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->setNormalArray(n.get(), osg::Array::BIND_PER_VERTEX);
    g->setTexCoordArray(0, tc.get(), osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(tris.get());
    g->setUseVertexBufferObjects(true);

    osg::StateSet* ss = g->getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material = new osg::Material;
    // White diffuse and ambient let the texture colours through untinted; the specular is kept
    // weak.
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.10f, 0.10f, 0.10f, 1));
    material->setShininess(osg::Material::FRONT_AND_BACK, 24);
    ss->setAttributeAndModes(material.get());
    if (!texture.isNull()) {
        osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(ToOsgImage(texture).get());
        tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
        tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        ss->setTextureAttributeAndModes(0, tex.get());
    }
    // The placement transforms scale the geometry, so normals are rescaled back to unit length for
    // lighting. Culling is off so back faces and the insides of open meshes still draw.
    ss->setMode(GL_RESCALE_NORMAL, osg::StateAttribute::ON);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    return g;
}

}  // namespace

// Faces are runs of corners from faceStart[f] up to faceStart[f + 1], so faceStart ends with one
// closing entry. Each face is fanned from its first corner: corners a..a+3 of a quad give (a, a+1,
// a+2) and (a, a+2, a+3). A face with fewer than three corners gives no triangle, and an empty
// faceStart gives none at all.
osg::ref_ptr<osg::Node> MakeMeshGeometry(const MeshData& mesh, const QImage& texture) {
    std::vector<osg::Vec3d> stored;
    stored.reserve(mesh.positions.size());
    for (const auto& p : mesh.positions) stored.push_back({p.x, p.y, p.z});
    std::vector<osg::Vec2d> uvs;
    for (const auto& t : mesh.texcoords) uvs.push_back({t.x, t.y});
    std::vector<std::array<Corner, 3>> tris;
    for (size_t f = 0; f + 1 < mesh.faceStart.size(); ++f) {
        const uint32_t a = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        for (uint32_t k = a + 1; k + 1 < e; ++k)
            tris.push_back({Corner{mesh.corners[a].v, mesh.corners[a].vt},
                            Corner{mesh.corners[k].v, mesh.corners[k].vt},
                            Corner{mesh.corners[k + 1].v, mesh.corners[k + 1].vt}});
    }
    return BuildGeometry(stored, uvs, tris, texture);
}

// Positions are carried from the body frame into stored coordinates with OSG's row-vector product
// (p * toStored); the triangles keep their position and UV indices corner by corner.
osg::ref_ptr<osg::Node> MakeBodyGeometry(const BodyMesh& mesh, const osg::Matrixd& toStored,
                                         const QImage& texture) {
    std::vector<osg::Vec3d> stored(mesh.positions.size());
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = mesh.positions[i] * toStored;
    std::vector<std::array<Corner, 3>> tris;
    tris.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles)
        tris.push_back({Corner{t.v[0], t.t[0]}, Corner{t.v[1], t.t[1]}, Corner{t.v[2], t.t[2]}});
    return BuildGeometry(stored, mesh.uvs, tris, texture);
}

// Builds the camera axes from the preset, turns the placed body about the camera's up axis through
// the placement position, lights and renders it. `extra` gets the turn but not the placement,
// since it is expected already in world coordinates (as PersonalHeadWire produces).
QImage RenderBodyView(osg::Node* bodyGeometry, ViewPreset preset, double turnDegrees, int width, int height,
                      osg::Node* extra) {
    const CameraPreset& cam = preset == ViewPreset::FullBody ? kFullBodyView : kHalfBodyView;
    const osg::Matrixd view = CameraViewMatrix(cam);
    // Camera axes in the world.
    osg::Vec3d forward = -cam.eye;
    forward.normalize();
    osg::Vec3d right = forward ^ osg::Vec3d(0, 1, 0);
    right.normalize();
    const osg::Vec3d up = right ^ forward;

    const ObjectTransform placement = BodyMeshPlacement(cam.personHeight);
    const osg::Vec3d pos = placement.position;
    // Row-vector order: move the placement position to the origin, rotate about `up`, move back.
    // The body therefore spins in place instead of swinging around the origin.
    const osg::Matrixd turn = osg::Matrixd::translate(-pos) *
                              osg::Matrixd::rotate(osg::DegreesToRadians(turnDegrees), up) *
                              osg::Matrixd::translate(pos);

    osg::ref_ptr<osg::Group> root = new osg::Group;
    // Lights are fixed to the camera: key from the upper left, fill from the right, rim behind.
    AddPreviewLights(root.get(), right, up, forward, false);

    osg::ref_ptr<osg::MatrixTransform> body = new osg::MatrixTransform(placement.matrix() * turn);
    body->addChild(bodyGeometry);
    root->addChild(body.get());
    if (extra) {
        osg::ref_ptr<osg::MatrixTransform> ex = new osg::MatrixTransform(turn);
        ex->addChild(extra);
        root->addChild(ex.get());
    }
    const osg::Matrixd projection =
        CameraProjection(cam.focalLength, static_cast<double>(width) / static_cast<double>(height));
    QImage out =
        RenderOffscreen(root.get(), view, projection, width, height, osg::Vec4(0.93f, 0.93f, 0.95f, 1));
    // The caller keeps the geometry; let go of what this scene added to it.
    body->removeChildren(0, body->getNumChildren());
    return out;
}

// The camera sits four spans from the body-frame target, along `fromDirection` taken into the
// world (rotation part only, so direction length and translation do not matter). The vertical
// field of view frames exactly `spanCm` at the target: 2 * atan(0.5 * span / (4 * span)) = 2 *
// atan(0.125), about 14.3 degrees for any span. Near and far planes are 0.2 and 5 times that
// distance.
QImage RenderCloseUp(osg::Node* bodyGeometry, const osg::Vec3d& target, const osg::Vec3d& fromDirection,
                     double spanCm, int width, int height, bool headLight) {
    const double person = kFullBodyView.personHeight;
    const osg::Matrixd toWorld = BodyFrameToWorld(person);
    const osg::Vec3d centre = target * toWorld;
    osg::Vec3d dir = osg::Matrixd::transform3x3(fromDirection, toWorld);
    dir.normalize();
    const osg::Vec3d upWorld = [&] {
        osg::Vec3d u = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), toWorld);
        u.normalize();
        return u;
    }();
    const double span = spanCm * kWorldUnitsPerCm;
    const double distance = span * 4.0;
    const osg::Vec3d eye = centre + dir * distance;
    const osg::Matrixd view = osg::Matrixd::lookAt(eye, centre, upWorld);
    osg::Vec3d forward = -dir;
    osg::Vec3d right = forward ^ upWorld;
    right.normalize();
    const osg::Vec3d up = right ^ forward;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    // With a head light, a single light shines from the eye along the view axis with no ambient of
    // its own, and a global ambient of 0.2 keeps shadowed sides visible.
    if (headLight) {
        // Only a light from the viewer, as the program's view has.
        osg::ref_ptr<osg::MatrixTransform> lights = new osg::MatrixTransform;
        lights->addChild(MakeLight(0, -forward, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}));
        root->addChild(lights.get());
        osg::StateSet* rs = root->getOrCreateStateSet();
        rs->setMode(GL_LIGHT0, osg::StateAttribute::ON);
        rs->setMode(GL_LIGHTING, osg::StateAttribute::ON);
        osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
        model->setAmbientIntensity(osg::Vec4(0.2f, 0.2f, 0.2f, 1));
        rs->setAttributeAndModes(model.get());
    } else {
        AddPreviewLights(root.get(), right, up, forward, false);
    }
    // The body is placed at the full-body preset's person height with no turn, the same placement
    // the target point was mapped through.
    osg::ref_ptr<osg::MatrixTransform> body = new osg::MatrixTransform(BodyMeshPlacement(person).matrix());
    body->addChild(bodyGeometry);
    root->addChild(body.get());
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    const double fovy = 2.0 * std::atan(0.5 * span / distance) * 180.0 / 3.14159265358979;
    QImage out = RenderOffscreen(root.get(), view, osg::Matrixd::perspective(fovy, aspect, distance * 0.2, distance * 5),
                                 width, height, osg::Vec4(0.93f, 0.93f, 0.95f, 1));
    body->removeChildren(0, body->getNumChildren());
    return out;
}

// Cells are the size of the first picture, with a caption strip below each. Rows round up: 10
// pictures in 4 columns make 3 rows of cells. Pictures past the end of `captions` get no caption;
// an empty list gives a null image.
QImage ComposeSheet(const std::vector<QImage>& pictures, const std::vector<QString>& captions, int columns,
                    int captionHeight, int fontPixels) {
    if (pictures.empty()) return {};
    const int w = pictures.front().width(), h = pictures.front().height();
    const int captionH = captionHeight;
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    QImage sheet(columns * w, rows * (h + captionH), QImage::Format_RGB32);
    sheet.fill(QColor(246, 246, 248));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(fontPixels);
    p.setFont(font);
    p.setPen(QColor(40, 40, 48));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int cx = static_cast<int>(i % columns) * w, cy = static_cast<int>(i / columns) * (h + captionH);
        p.drawImage(cx, cy, pictures[i]);
        if (i < captions.size()) p.drawText(QRect(cx, cy + h, w, captionH), Qt::AlignCenter, captions[i]);
    }
    p.end();
    return sheet;
}

namespace {

// Loads a container mesh from a path relative to the program folder; failure throws with the path
// and the loader's message.
MeshData LoadBodyMesh(const QString& programDir, const QString& relative) {
    MeshData mesh;
    std::string error;
    const QString path = ResolvePathIn(programDir, relative);
    if (!LoadMeshFromContainer(path.toStdString(), mesh, LineRule::AllCapped, &error))
        throw std::runtime_error(path.toStdString() + ": " + error);
    return mesh;
}

// Rows of a calibration file: (a0..a5) per data line; marked-vertex lines are skipped.
std::vector<std::array<float, 6>> ReadCalibration(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    std::vector<std::array<float, 6>> rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Lines beginning with 'f' are the marked-vertex lines the comment above refers to.
        if (line.isEmpty() || line.startsWith(QLatin1Char('f'))) continue;
        const QStringList parts =
            line.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
        std::array<float, 6> r{};
        // Fields split on commas or whitespace; a line with fewer than six fields, or any of the
        // first six not a number, is dropped without notice, and fields after the sixth are
        // ignored.
        bool ok = parts.size() >= 6;
        for (int i = 0; ok && i < 6; ++i) r[i] = parts[i].toFloat(&ok);
        if (ok) rows.push_back(r);
    }
    return rows;
}

// The body-frame positions of a loaded body.
BodyMesh BodyFrameMeshOf(const MeshData& mesh) {
    // Only positions are filled; triangles, UVs and landmarks stay empty, which is enough for the
    // point searches below.
    BodyMesh out;
    const osg::Matrixd toFrame = BodyMeshToBodyFrame();
    for (const auto& p : mesh.positions) out.positions.push_back(osg::Vec3d(p.x, p.y, p.z) * toFrame);
    return out;
}

// The personal head as lines over its triangles, in the world at the full-body preset.
osg::ref_ptr<osg::Node> PersonalHeadWire(double personHeight) {
    // Each head triangle emits its three edges as index pairs, so edges shared by two triangles
    // are drawn twice. Lighting is switched off and protected against the scene's lights, and
    // LEQUAL lets lines lying at the surface's own depth pass.
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    for (const auto& r : head::kVertexTable)
        v->push_back(HeadWorldPosition(osg::Vec3d(r[0], r[1], r[2]), personHeight));
    osg::ref_ptr<osg::DrawElementsUInt> lines = new osg::DrawElementsUInt(GL_LINES);
    for (const auto& t : head::kTriangleTable)
        for (int k = 0; k < 3; ++k) {
            lines->push_back(static_cast<unsigned>(t[k]));
            lines->push_back(static_cast<unsigned>(t[(k + 1) % 3]));
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back({0.15f, 0.25f, 0.75f, 1});
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(lines.get());
    osg::StateSet* ss = g->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL));
    return g;
}

}  // namespace

QString RenderBodyPreviews(const QString& programDir, const QString& outDir) {
    QDir().mkpath(outDir);
    IniFile models(ResolvePathIn(programDir, QStringLiteral("model\\ini\\models.ini")));
    // The number of models comes from [type] count, 2 when absent; models are sections
    // type1..typeN, and each caption is the [type] key named after its section.
    const int count = models.readInteger("type", "count", 2);
    const int w = 300, h = 450;
    std::vector<QImage> pictures;
    std::vector<QString> captions;
    for (int n = 1; n <= count; ++n) {
        const QString section = QStringLiteral("type%1").arg(n);
        const QString caption = models.readString("type", section);
        const MeshData mesh = LoadBodyMesh(programDir, models.readString(section, "file3ds"));
        const QImage texture(ResolvePathIn(programDir, models.readString(section, "image3ds")));
        osg::ref_ptr<osg::Node> node = MakeMeshGeometry(mesh, texture);
        const struct {
            ViewPreset preset;
            double turn;
            const char* what;
        } views[] = {{ViewPreset::FullBody, 0, "front"},
                     {ViewPreset::FullBody, 90, "side"},
                     {ViewPreset::FullBody, 180, "back"},
                     {ViewPreset::HalfBody, 0, "half body"}};
        for (const auto& v : views) {
            QImage pic = RenderBodyView(node.get(), v.preset, v.turn, w, h);
            // A null picture means no offscreen context; it is checked on every view.
            if (pic.isNull()) throw std::runtime_error("offscreen rendering is not available");
            pictures.push_back(pic);
            captions.push_back(QStringLiteral("%1 %2 %3").arg(n).arg(caption, QString::fromLatin1(v.what)));
        }
    }
    // Four views per model in four columns give one row per model.
    ComposeSheet(pictures, captions, 4).save(outDir + QStringLiteral("/bodies.png"));

    // The personal head over the standard female's head.
    const QString female = QStringLiteral("type2");
    const MeshData womanMesh = LoadBodyMesh(programDir, models.readString(female, "file3ds"));
    const QImage womanTexture(ResolvePathIn(programDir, models.readString(female, "image3ds")));
    {
        osg::ref_ptr<osg::Node> node = MakeMeshGeometry(womanMesh, womanTexture);
        // The polygon offset pushes the body's depth back slightly so the wire head, drawn on the
        // same surface, is not hidden by it.
        node->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(1.0f, 2.0f));
        // Built at the half-body preset's height because both head views use that preset.
        osg::ref_ptr<osg::Node> wire = PersonalHeadWire(kHalfBodyView.personHeight);
        std::vector<QImage> heads;
        std::vector<QString> headCaptions;
        for (double turn : {0.0, 90.0}) {
            heads.push_back(RenderBodyView(node.get(), ViewPreset::HalfBody, turn, 450, 450, wire.get()));
            headCaptions.push_back(QStringLiteral("personal head (lines) on the body, turn %1").arg(turn));
        }
        ComposeSheet(heads, headCaptions, 2).save(outDir + QStringLiteral("/head.png"));
    }

    // Hands and feet close up, under the preview lights and under a light from the viewer only.
    {
        const BodyMesh female = BodyFrameMeshOf(womanMesh);
        osg::ref_ptr<osg::Node> node = MakeMeshGeometry(womanMesh, womanTexture);
        osg::Vec3d hand, foot;
        {
            // The left hand: the lowest points beside the hip; the left foot: the lowest points.
            double handY = 1e9, footY = 1e9;
            // Body-frame thresholds in centimetres: the hand is the lowest vertex more than 20 to
            // the left of the centre line and above 40; the foot is the lowest vertex more than 2
            // to the left. The hand target is then raised 7, and the foot target is placed 4 above
            // the sole and 7 towards the front.
            for (const auto& p : female.positions) {
                if (p.x() > 20 && p.y() > 40 && p.y() < handY) handY = p.y(), hand = p;
                if (p.x() > 2 && p.y() < footY) footY = p.y(), foot = p;
            }
            hand += osg::Vec3d(0, 7, 0);
            foot = osg::Vec3d(foot.x(), footY + 4, 7);
        }
        std::vector<QImage> pics;
        std::vector<QString> caps;
        // Directions need not be unit length; RenderCloseUp normalizes them. `at` points to the
        // hand or foot found above.
        const struct {
            const osg::Vec3d* at;
            osg::Vec3d from;
            double span;
            bool headLight;
            const char* what;
        } shots[] = {{&hand, {0.2, 0, 1}, 24, false, "left hand, front"},
                     {&hand, {1, 0, 0.1}, 24, false, "left hand, outside"},
                     {&hand, {-0.3, -0.2, 1}, 24, false, "left hand, palm side"},
                     {&foot, {0.3, 0.35, 1}, 30, false, "left foot, front"},
                     {&foot, {1, 0.3, 0}, 30, false, "left foot, outside"},
                     {&foot, {-1, 0.3, 0}, 30, false, "left foot, inside"},
                     {&foot, {0, 0.08, 1}, 30, true, "left foot, viewer light"},
                     {&hand, {0, 0.05, 1}, 24, true, "left hand, viewer light"}};
        for (const auto& s : shots) {
            pics.push_back(RenderCloseUp(node.get(), *s.at, s.from, s.span, 360, 360, s.headLight));
            caps.push_back(QString::fromLatin1(s.what));
        }
        ComposeSheet(pics, caps, 4).save(outDir + QStringLiteral("/hands-feet.png"));
    }

    // The fat/thin tables at their ends and in the middle, on the standard male and female.
    {
        std::vector<QImage> pics;
        std::vector<QString> caps;
        for (int sex : {2, 1}) {
            const QString section = sex == 2 ? female : QStringLiteral("type1");
            const MeshData mesh = LoadBodyMesh(programDir, models.readString(section, "file3ds"));
            const QImage texture(ResolvePathIn(programDir, models.readString(section, "image3ds")));
            // The table has one row per body vertex. A row gives the position as r[0..2] + r[3..5]
            // * r[6..8] * t, so t = 0 reproduces the base columns and the two table ends show the
            // extremes; a row count different from the mesh's vertex count throws.
            const auto table = ReadFatThinTable(ResolvePathIn(programDir, FatThinPath(sex)));
            if (table.size() != mesh.positions.size())
                throw std::runtime_error("the fat/thin table does not match the body");
            for (int t : {kFatThinMin, 0, kFatThinMax})
                for (double turn : {0.0, 90.0}) {
                    // Each shape starts from a fresh copy, so the shapes never add up across loop
                    // passes.
                    MeshData shaped = mesh;
                    for (size_t j = 0; j < table.size(); ++j) {
                        const auto& r = table[j];
                        shaped.positions[j] = {static_cast<float>(r[0] + r[3] * r[6] * t),
                                               static_cast<float>(r[1] + r[4] * r[7] * t),
                                               static_cast<float>(r[2] + r[5] * r[8] * t)};
                    }
                    osg::ref_ptr<osg::Node> node = MakeMeshGeometry(shaped, texture);
                    pics.push_back(RenderBodyView(node.get(), ViewPreset::FullBody, turn, 240, 360));
                    caps.push_back(QStringLiteral("%1 t=%2 %3")
                                       .arg(sex == 1 ? QStringLiteral("male") : QStringLiteral("female"))
                                       .arg(t)
                                       .arg(turn == 0 ? QStringLiteral("front") : QStringLiteral("side")));
                }
        }
        ComposeSheet(pics, caps, 6).save(outDir + QStringLiteral("/fat-thin.png"));
    }

    // The scan bodies of "body\".
    {
        std::vector<QImage> pics;
        std::vector<QString> caps;
        // Scan bodies are read as OBJ text from raw file bytes, not through the container loader.
        for (const ScanBody& scan : ScanBodies()) {
            MeshData mesh;
            std::string error;
            const QString path = ResolvePathIn(programDir, ScanMeshPath(scan));
            if (!ParseObj(ReadFileBytes(path.toStdString()), mesh, &error))
                throw std::runtime_error(path.toStdString() + ": " + error);
            const QImage texture(ResolvePathIn(programDir, ScanTexturePath(scan)));
            osg::ref_ptr<osg::Node> node = MakeMeshGeometry(mesh, texture);
            for (double turn : {0.0, 90.0}) {
                pics.push_back(RenderBodyView(node.get(), ViewPreset::FullBody, turn, 240, 360));
                caps.push_back(QStringLiteral("%1 %2").arg(QString::fromLatin1(scan.name),
                                                           turn == 0 ? QStringLiteral("front") : QStringLiteral("side")));
            }
        }
        ComposeSheet(pics, caps, 6).save(outDir + QStringLiteral("/scans.png"));
    }

    // Sliders at their ends, through the calibration tables.
    IniFile params(ResolvePathIn(programDir, QStringLiteral("model\\ini\\female.ini")));
    const int items = params.readInteger("Items", "count", 0);
    std::vector<QImage> sheet;
    std::vector<QString> sheetCaptions;
    double height = 1802;
    // Only item 1's default is kept, as the height used to rescale some defaults below; 1802 when
    // it is absent.
    for (int k = 1; k <= items; ++k) {
        const QString section = QStringLiteral("item2_%1").arg(k);
        if (k == 1) height = params.readFloat(section, "default", 1802);
    }
    for (int k = 1; k <= items; ++k) {
        const QString section = QStringLiteral("item2_%1").arg(k);
        const QString name = params.readString(section, "name");
        const double d = params.readFloat(section, "default");
        const auto rows = ReadCalibration(
            ResolvePathIn(programDir, QStringLiteral("model\\3ds\\fcal-") + name + QStringLiteral(".ini")));
        if (rows.size() != womanMesh.positions.size())
            throw std::runtime_error("calibration of " + name.toStdString() + " does not match the body");
        // Each slider end shifts every vertex from the standard female. The amount is 0 when the
        // end equals the default, the plain difference for items 5 and 8 (0-based), the difference
        // against the default scaled by height / 1802, divided by 10, for items 6, 9, 14, 17 and
        // 19, and otherwise the difference divided by 10: a default of 640 and a maximum of 700
        // give 6.
        for (const char* end : {"min", "max"}) {
            const double v = params.readFloat(section, end);
            const int p = k - 1;
            double amount;
            if (v == d)
                amount = 0;
            else if (p == 5 || p == 8)
                amount = v - d;
            else if (p == 6 || p == 9 || p == 14 || p == 17 || p == 19)
                amount = (v - d * height / 1802.0) / 10.0;
            else
                amount = (v - d) / 10.0;
            MeshData shaped = womanMesh;
            // Each coordinate moves by amount times the product of its two calibration columns,
            // e.g. x by amount * r[0] * r[3]; a calibration with a different row count has already
            // thrown.
            for (size_t j = 0; j < shaped.positions.size(); ++j) {
                const auto& r = rows[j];
                shaped.positions[j].x += static_cast<float>(amount * r[0] * r[3]);
                shaped.positions[j].y += static_cast<float>(amount * r[1] * r[4]);
                shaped.positions[j].z += static_cast<float>(amount * r[2] * r[5]);
            }
            osg::ref_ptr<osg::Node> node = MakeMeshGeometry(shaped, womanTexture);
            // Items 5, 8 and 14 are shown turned 35 degrees; the others face the camera.
            sheet.push_back(RenderBodyView(node.get(), ViewPreset::FullBody,
                                           p == 14 || p == 5 || p == 8 ? 35 : 0, 200, 300));
            // The caption shows the end value divided by 10.
            sheetCaptions.push_back(QStringLiteral("%1 %2").arg(name, FormatReal(v / 10.0)));
        }
    }
    ComposeSheet(sheet, sheetCaptions, 8).save(outDir + QStringLiteral("/parameters.png"));
    return QStringLiteral("%1 bodies, %2 parameters rendered into %3").arg(count).arg(items).arg(outDir);
}

// The lights take numbers 0 to 2, and all three are switched on together with lighting. The key
// comes from the left, above and the camera side and carries most of the ambient; the fill comes
// from the right and the camera side; the rim sits above and beyond the body, along the view
// direction. The global ambient is small, and `twoSided` lights back faces with flipped normals.
void AddPreviewLights(osg::Group* root, const osg::Vec3d& right, const osg::Vec3d& up, const osg::Vec3d& forward,
                      bool twoSided) {
    // Lights are fixed to the camera: key from the upper left, fill from the right, rim behind.
    osg::ref_ptr<osg::MatrixTransform> lights = new osg::MatrixTransform;
    lights->addChild(MakeLight(0, -right * 0.55 + up * 0.75 - forward * 0.9, {0.74f, 0.72f, 0.70f, 1},
                               {0.38f, 0.38f, 0.39f, 1}));
    lights->addChild(
        MakeLight(1, right * 0.9 + up * 0.1 - forward * 0.5, {0.30f, 0.31f, 0.34f, 1}, {0, 0, 0, 1}));
    lights->addChild(MakeLight(2, up * 0.6 + forward * 1.0, {0.22f, 0.22f, 0.22f, 1}, {0, 0, 0, 1}));
    root->addChild(lights.get());
    osg::StateSet* rs = root->getOrCreateStateSet();
    for (int i = 0; i < 3; ++i) rs->setMode(GL_LIGHT0 + i, osg::StateAttribute::ON);
    rs->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
    model->setAmbientIntensity(osg::Vec4(0.05f, 0.05f, 0.05f, 1));
    model->setTwoSided(twoSided);
    rs->setAttributeAndModes(model.get());
}

}  // namespace mirra::bodygen
