/*
 * Exports the shown person either as OBJ with an MTL and texture files, or as one binary glTF
 * file. CollectPerson builds one Part per shown object through Collector. Free-form meshes are
 * copied polygon by polygon, and other objects are read as triangles from their scene graph. Every
 * position is moved into the export frame, lifted so the lowest used point sits at y = 0, and each
 * part gets a unique name. ExportObj and ExportGlb then choose a free file name with
 * FreeExportPath, build the output in memory, and write each file whole through WriteWhole.
 */
#include "stage/PersonExport.h"

#include "platform/Materials.h"
#include "platform/SceneObject.h"
#include "scene/CharacterScene.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <tiny_gltf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace mirra {

namespace {

// One exported object, already in the export frame (metres, y up).
struct Part {
    QString name;
    std::vector<osg::Vec3f> positions;
    std::vector<osg::Vec2f> uvs;      // OBJ convention (v up)
    std::vector<osg::Vec3f> normals;  // unit
    // Each corner indexes this part's positions, uvs and normals; vt is -1 when the corner has no
    // texture coordinate.
    std::vector<FaceCorner> corners;
    std::vector<uint32_t> faceStart;  // polygon i: corners[faceStart[i] .. faceStart[i+1])
    // Base-colour texture: the encoded file (PNG or JPEG) and its suffix; empty for none.
    QByteArray texture;
    QString textureSuffix;
    // Set from the material or from blending state; it adds map_d in the MTL and alphaMode BLEND
    // in glTF.
    bool transparent = false;
};

// An object counts as shown only when it and every ancestor are visible.
bool IsShown(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (!p->visible()) return false;
    return true;
}

// The part name is the object name plus a key. The key is the object's own hint, or else, for the
// hair and the GLMesh2 object, the keys passed in. Whitespace, slashes and '#' become '_' because
// the name is written as an OBJ token, where '#' starts a comment, and it also goes into texture
// file names.
QString PartName(const SceneObject& o, const CharacterScene& scene, const ExportKeys& keys) {
    QString key = o.hint.trimmed();
    if (key.isEmpty() && &o == &const_cast<CharacterScene&>(scene).hair()) key = keys.hair.trimmed();
    if (key.isEmpty() && &o == &const_cast<CharacterScene&>(scene).GLMesh2()) key = keys.head.trimmed();
    QString name = key.isEmpty() ? o.name() : o.name() + u'_' + key;
    for (QChar& c : name)
        if (c.isSpace() || c == u'/' || c == u'\\' || c == u'#') c = u'_';
    return name;
}

// Returns an empty array when PNG encoding fails, which leaves the part with no texture data.
QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

// The picture as a PNG or JPEG file: the file itself when it is one, else the image encoded.
void TakeTexture(Part& part, const QString& imagePath, const QImage& image) {
    // A readable, non-empty .png, .jpg or .jpeg file is copied byte for byte, with ".jpeg" stored
    // under the suffix "jpg". Anything else, or a failed or empty read, falls back to encoding
    // `image` as PNG. A null image leaves the part without a texture.
    const QString suffix = QFileInfo(imagePath).suffix().toLower();
    if (!imagePath.isEmpty() && (suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg")) {
        QFile f(imagePath);
        if (f.open(QIODevice::ReadOnly)) {
            part.texture = f.readAll();
            part.textureSuffix = suffix == u"png" ? QStringLiteral("png") : QStringLiteral("jpg");
            if (!part.texture.isEmpty()) return;
        }
    }
    if (image.isNull()) return;
    part.texture = EncodePng(image);
    part.textureSuffix = QStringLiteral("png");
}

QImage ToQImage(const osg::Image& img) {
    // Only 8-bit RGB, RGBA and BGRA images are converted; any other layout gives a null image and
    // so no texture.
    if (img.s() <= 0 || img.t() <= 0 || img.getDataType() != GL_UNSIGNED_BYTE) return {};
    const GLenum f = img.getPixelFormat();
    if (f != GL_RGBA && f != GL_BGRA && f != GL_RGB) return {};
    QImage out(img.s(), img.t(), QImage::Format_RGBA8888);
    for (int y = 0; y < img.t(); ++y) {  // GL rows run upwards
        const unsigned char* src = img.data(0, y);
        // Row y of the GL image goes to row t-1-y, since GL stores the bottom row first and QImage
        // the top row.
        unsigned char* dst = out.scanLine(img.t() - 1 - y);
        for (int x = 0; x < img.s(); ++x) {
            // RGB gains an opaque alpha, BGRA swaps red and blue, and RGBA is copied as is.
            if (f == GL_RGB) {
                dst[4 * x] = src[3 * x];
                dst[4 * x + 1] = src[3 * x + 1];
                dst[4 * x + 2] = src[3 * x + 2];
                dst[4 * x + 3] = 255;
            } else if (f == GL_BGRA) {
                dst[4 * x] = src[4 * x + 2];
                dst[4 * x + 1] = src[4 * x + 1];
                dst[4 * x + 2] = src[4 * x];
                dst[4 * x + 3] = src[4 * x + 3];
            } else {
                std::memcpy(dst + 4 * x, src + 4 * x, 4);
            }
        }
    }
    return out;
}

bool Blends(const osg::StateSet* s) {
    // A state set counts as transparent when it asks for the transparent bin or has GL_BLEND
    // switched on; a null set is opaque.
    return s && (s->getRenderingHint() == osg::StateSet::TRANSPARENT_BIN ||
                 (s->getMode(GL_BLEND) & osg::StateAttribute::ON));
}

// The normal of each position: the area-weighted sum of its polygons' normals.
std::vector<osg::Vec3f> PositionNormals(const std::vector<osg::Vec3f>& p, const std::vector<FaceCorner>& corners,
                                        const std::vector<uint32_t>& faceStart) {
    // Each polygon is fanned from its first corner. Each fan triangle's cross product has length
    // twice its area and is added to every corner of the polygon, so larger faces weigh more.
    // Polygons under three corners add nothing, and a position whose sum is zero gets (0,1,0).
    std::vector<osg::Vec3f> n(p.size(), osg::Vec3f());
    for (size_t f = 0; f + 1 < faceStart.size(); ++f) {
        const uint32_t a = faceStart[f], e = faceStart[f + 1];
        if (e - a < 3) continue;
        const osg::Vec3f& o = p[size_t(corners[a].v)];
        for (uint32_t k = a + 1; k + 1 < e; ++k) {
            const osg::Vec3f c = (p[size_t(corners[k].v)] - o) ^ (p[size_t(corners[k + 1].v)] - o);
            for (uint32_t j = a; j < e; ++j) n[size_t(corners[j].v)] += c;
        }
    }
    for (osg::Vec3f& v : n)
        if (v.normalize() == 0) v.set(0, 1, 0);
    return n;
}

class Collector {
public:
    Collector(CharacterScene& scene, const ExportKeys& keys)
        : scene_(scene), keys_(keys), toFrame_(osg::Matrixd::inverse(BodyFrameToWorld(scene.characterHeight())) *
                   osg::Matrixd::scale(0.01, 0.01, 0.01)) {}

    void addFreeForm(FreeFormMesh& mesh) {
        const MeshData& d = mesh.data();
        Part part;
        part.name = PartName(mesh, scene_, keys_);
        // OSG multiplies row vectors, so m applies the mesh's world matrix first and toFrame_
        // after it.
        const osg::Matrixd m = mesh.worldMatrix() * toFrame_;
        const osg::Matrixd inv = osg::Matrixd::inverse(m);
        part.positions.reserve(d.positions.size());
        for (const Vec3& v : d.positions) part.positions.push_back(osg::Vec3f(osg::Vec3d(v.x, v.y, v.z) * m));
        part.uvs.reserve(d.texcoords.size());
        for (const Vec2& t : d.texcoords) part.uvs.emplace_back(t.x, t.y);
        part.faceStart.reserve(d.faceStart.size());
        part.corners.reserve(d.corners.size());
        // Only well-formed polygons; a corner's missing normal takes its position's normal.
        bool ownNormals = !d.normals.empty();
        part.faceStart.push_back(0);
        for (size_t f = 0; f + 1 < d.faceStart.size(); ++f) {
            const uint32_t a = d.faceStart[f], e = d.faceStart[f + 1];
            // A polygon is dropped when it has fewer than three corners or any position index
            // outside the mesh; none of its corners are copied, so faceStart stays consistent.
            bool good = e - a >= 3;
            for (uint32_t k = a; good && k < e; ++k) {
                const FaceCorner& c = d.corners[k];
                good = c.v >= 0 && size_t(c.v) < d.positions.size();
            }
            if (!good) continue;
            for (uint32_t k = a; k < e; ++k) {
                FaceCorner c = d.corners[k];
                // A bad texture index is cleared to -1 rather than dropping the face.
                if (c.vt >= 0 && size_t(c.vt) >= d.texcoords.size()) c.vt = -1;
                if (c.vn < 0 || size_t(c.vn) >= d.normals.size()) ownNormals = false;
                part.corners.push_back(c);
            }
            part.faceStart.push_back(uint32_t(part.corners.size()));
        }
        if (ownNormals) {
            for (const Vec3& n : d.normals) {
                // Multiplying by the inverse from the other side applies its transpose, which is
                // the inverse-transpose that keeps normals perpendicular under non-uniform
                // scaling.
                osg::Vec3f w = osg::Vec3f(osg::Matrixd::transform3x3(inv, osg::Vec3d(n.x, n.y, n.z)));
                if (w.normalize() == 0) w.set(0, 1, 0);
                part.normals.push_back(w);
            }
        } else {
            part.normals = PositionNormals(part.positions, part.corners, part.faceStart);
            // Computed normals are one per position, so each corner's normal index becomes its
            // position index.
            for (FaceCorner& c : part.corners) c.vn = c.v;
        }
        if (MaterialLibrary* lib = mesh.materialLibrary()) {
            if (const Material* mat = lib->find(mesh.materialName())) {
                TakeTexture(part, mat->imagePath, mat->image());
                part.transparent = mat->transparent;
            }
        }
        // A mesh whose polygons were all dropped adds no part.
        if (!part.corners.empty()) parts_.push_back(std::move(part));
    }

    // Any other drawn object: its triangles as the scene graph holds them.
    void addDrawn(SceneObject& object) {
        Part part;
        part.name = PartName(object, scene_, keys_);
        // The walk starts at the placement, with its own state set as inherited state and the
        // object's world matrix already composed.
        Visit(object.placement(), object.worldMatrix() * toFrame_, object.placement()->getStateSet(), part, 0);
        if (!part.corners.empty()) parts_.push_back(std::move(part));
    }

    std::vector<Part>& parts() { return parts_; }

private:
    void Visit(osg::Node* node, const osg::Matrixd& m, const osg::StateSet* inherited, Part& part, int depth) {
        // Nodes more than 16 levels below the placement are ignored. A geometry ends its branch,
        // and a node that is neither geometry nor group is skipped.
        if (!node || depth > 16) return;
        const osg::StateSet* state = node->getStateSet() ? node->getStateSet() : inherited;
        if (auto* g = node->asGeometry()) {
            addGeometry(*g, m, state, part);
            return;
        }
        auto* group = node->asGroup();
        if (!group) return;
        osg::Matrixd inner = m;
        // The placement itself is in `m` already; transforms below it are not.
        if (auto* t = dynamic_cast<osg::MatrixTransform*>(node); t && depth > 0) inner = t->getMatrix() * m;
        for (unsigned i = 0; i < group->getNumChildren(); ++i) Visit(group->getChild(i), inner, state, part, depth + 1);
    }

    void addGeometry(osg::Geometry& g, const osg::Matrixd& m, const osg::StateSet* inherited, Part& part) {
        auto* pos = dynamic_cast<osg::Vec3Array*>(g.getVertexArray());
        if (!pos || pos->empty()) return;
        auto* nor = dynamic_cast<osg::Vec3Array*>(g.getNormalArray());
        auto* tex = dynamic_cast<osg::Vec2Array*>(g.getTexCoordArray(0));
        // Normal and texture arrays are used only when they have one entry per vertex; otherwise
        // normals are computed and corners get no texture coordinate.
        const bool perVertexNormals = nor && nor->size() == pos->size();
        const bool perVertexUvs = tex && tex->size() == pos->size();
        // All positions of this geometry are appended, even unused ones, so corner indexes are
        // offsets from base and uvBase.
        const int32_t base = int32_t(part.positions.size());
        const int32_t uvBase = int32_t(part.uvs.size());
        const osg::Matrixd inv = osg::Matrixd::inverse(m);
        for (const osg::Vec3f& v : *pos) part.positions.push_back(osg::Vec3f(osg::Vec3d(v) * m));
        if (perVertexUvs)
            for (const osg::Vec2f& t : *tex) part.uvs.push_back(t);
        std::vector<FaceCorner> added;
        auto triangle = [&](unsigned a, unsigned b, unsigned c) {
            // Triangles with an index beyond the vertex array are skipped; each kept triangle
            // becomes its own three-corner polygon.
            if (a >= pos->size() || b >= pos->size() || c >= pos->size()) return;
            for (unsigned i : {a, b, c})
                part.corners.push_back({base + int32_t(i), perVertexUvs ? uvBase + int32_t(i) : -1, base + int32_t(i)});
            part.faceStart.push_back(uint32_t(part.corners.size()));
        };
        // The first geometry of a part opens faceStart with 0; firstFace marks where this
        // geometry's polygons begin.
        if (part.faceStart.empty()) part.faceStart.push_back(0);
        const size_t firstFace = part.faceStart.size() - 1;
        for (unsigned p = 0; p < g.getNumPrimitiveSets(); ++p) {
            osg::PrimitiveSet* ps = g.getPrimitiveSet(p);
            const GLenum mode = ps->getMode();
            const unsigned n = ps->getNumIndices();
            if (mode == GL_TRIANGLES) {
                for (unsigned i = 0; i + 2 < n; i += 3) triangle(ps->index(i), ps->index(i + 1), ps->index(i + 2));
            } else if (mode == GL_TRIANGLE_STRIP) {
                // Odd strip triangles swap their first two indexes to keep one winding: indexes
                // 0..4 give (0,1,2), (2,1,3), (2,3,4).
                for (unsigned i = 0; i + 2 < n; ++i)
                    if (i % 2 == 0)
                        triangle(ps->index(i), ps->index(i + 1), ps->index(i + 2));
                    else
                        triangle(ps->index(i + 1), ps->index(i), ps->index(i + 2));
            } else if (mode == GL_TRIANGLE_FAN || mode == GL_POLYGON) {
                // Fans and polygons are both fanned from the first index: five indexes give
                // (0,1,2), (0,2,3), (0,3,4). Other modes, such as lines and points, add nothing.
                for (unsigned i = 1; i + 1 < n; ++i) triangle(ps->index(0), ps->index(i), ps->index(i + 1));
            }
        }
        // Normals: the geometry's own where it has one per vertex, else (and where one is zero,
        // as the personal head's are) from the faces.
        std::vector<FaceCorner> corners(part.corners.begin() + part.faceStart[firstFace], part.corners.end());
        // Only this geometry's polygons are passed, rebased so the first starts at 0; their corner
        // indexes still point into the part's whole position list.
        std::vector<uint32_t> starts;
        for (size_t f = firstFace; f < part.faceStart.size(); ++f) starts.push_back(part.faceStart[f] - part.faceStart[firstFace]);
        const std::vector<osg::Vec3f> computed = PositionNormals(part.positions, corners, starts);
        // normals grows to match positions, and only this geometry's slots from base onward are
        // filled.
        part.normals.resize(part.positions.size());
        for (size_t i = 0; i < pos->size(); ++i) {
            osg::Vec3f w = perVertexNormals ? osg::Vec3f(osg::Matrixd::transform3x3(inv, osg::Vec3d((*nor)[i]))) : osg::Vec3f();
            // A missing or zero-length normal falls back to the face-computed one.
            if (w.normalize() == 0) w = computed[size_t(base) + i];
            part.normals[size_t(base) + i] = w;
        }
        // Texture and blending: the geometry's state, else the nearest above it.
        const osg::StateSet* s = g.getStateSet() ? g.getStateSet() : inherited;
        // The geometry's own state set is checked before the inherited one. Only the first texture
        // found across the whole part is kept, and the state set that supplied it also decides
        // transparency.
        for (const osg::StateSet* st : {static_cast<const osg::StateSet*>(g.getStateSet()), inherited}) {
            if (!st) continue;
            if (auto* t = dynamic_cast<const osg::Texture2D*>(st->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
                t && t->getImage() && part.texture.isEmpty()) {
                TakeTexture(part, {}, ToQImage(*t->getImage()));
                part.transparent = part.transparent || Blends(st);
            }
        }
        // Blending on the nearest state set marks the part transparent even without a texture.
        part.transparent = part.transparent || Blends(s);
    }

    CharacterScene& scene_;
    const ExportKeys& keys_;
    osg::Matrixd toFrame_;
    std::vector<Part> parts_;
};

// Everything of the person that is drawn, feet at y = 0; an error when no body is shown.
std::vector<Part> CollectPerson(CharacterScene& scene, const ExportKeys& keys, QString* error) {
    bool body = false;
    // At least one of these three body meshes must be shown and non-empty; without one, the other
    // objects alone are refused.
    for (FreeFormMesh* b : {&scene.preview_mesh(), &scene.sbody(), &scene.star(QStringLiteral("starbody"))})
        if (IsShown(*b) && !b->empty()) body = true;
    if (!body) {
        *error = QStringLiteral("no body is shown: nothing to export");
        return {};
    }
    Collector collect(scene, keys);
    // Free-form meshes are copied polygon by polygon; every other shown object is read from its
    // scene graph.
    for (SceneObject* o : scene.personObjects()) {
        if (!IsShown(*o)) continue;
        if (auto* mesh = dynamic_cast<FreeFormMesh*>(o)) {
            if (!mesh->empty()) collect.addFreeForm(*mesh);
        } else {
            collect.addDrawn(*o);
        }
    }
    std::vector<Part>& parts = collect.parts();
    float lowest = std::numeric_limits<float>::max();
    // Only positions used by some corner count toward the lowest y; when no part has corners, the
    // same error is returned.
    for (const Part& p : parts)
        for (const FaceCorner& c : p.corners) lowest = std::min(lowest, p.positions[size_t(c.v)].y());
    if (lowest == std::numeric_limits<float>::max()) {
        *error = QStringLiteral("no body is shown: nothing to export");
        return {};
    }
    // Every part is lifted by the same amount, so the feet stand at y = 0.
    for (Part& p : parts)
        for (osg::Vec3f& v : p.positions) v.y() -= lowest;
    // Names are unique within the file.
    std::set<QString> used;
    for (Part& p : parts) {
        QString name = p.name;
        // Repeated names get _2, _3 and so on: three parts named "hair" become "hair", "hair_2"
        // and "hair_3".
        for (int n = 2; used.count(name); ++n) name = p.name + u'_' + QString::number(n);
        used.insert(name);
        p.name = name;
    }
    return std::move(parts);
}

bool PrepareFolder(const QString& path, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder)) return true;
    *error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
    return false;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier file untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

void Put(std::string& out, float v) {
    char buf[32];
    // to_chars gives the shortest text that reads back as the same float; NaN and infinity are
    // written as 0 so the OBJ stays parseable.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0f);
    out.append(buf, r.ptr);
}
void Put(std::string& out, uint32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

QString BaseWithoutSuffix(const QString& path) {
    const QFileInfo fi(path);
    // completeBaseName drops only the last suffix: "a.b.obj" gives "a.b".
    return fi.absolutePath() + u'/' + fi.completeBaseName();
}

}  // namespace

// A name is taken when the file itself or any sibling with the same stem exists. Example: with
// siblings {".mtl"}, "p.obj" is returned unless p.obj or p.mtl exists; otherwise p_2, p_3 and so
// on are tried until both are free.
QString FreeExportPath(const QString& path, const QStringList& siblings) {
    const QFileInfo fi(path);
    const QString stem = fi.absolutePath() + u'/' + fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    auto taken = [&](const QString& s) {
        if (QFileInfo::exists(s + suffix)) return true;
        for (const QString& other : siblings)
            if (QFileInfo::exists(s + other)) return true;
        return false;
    };
    if (!taken(stem)) return stem + suffix;
    for (int n = 2;; ++n) {
        const QString s = stem + u'_' + QString::number(n);
        if (!taken(s)) return s + suffix;
    }
}

ExportResult ExportObj(CharacterScene& scene, const QString& requested, const ExportKeys& keys) {
    ExportResult r;
    std::vector<Part> parts = CollectPerson(scene, keys, &r.error);
    if (!r.ok() || !PrepareFolder(requested, &r.error)) return r;
    // The MTL file must be free too, since it is written under the same stem.
    const QString path = FreeExportPath(requested, {QStringLiteral(".mtl")});
    const QString stem = BaseWithoutSuffix(path);
    const QString name = QFileInfo(stem).fileName();

    std::string obj, mtl;
    obj.reserve(1 << 20);
    obj += "# Mirra person export (metres; y up; feet at 0)\nmtllib ";
    // The MTL is named relative to the OBJ, so the two must stay side by side.
    obj += (name + QStringLiteral(".mtl")).toStdString();
    obj += '\n';
    mtl += "# Mirra person export\n";
    std::vector<std::pair<QString, QByteArray>> textures;  // file, contents
    // OBJ indexes are 1-based and count across the whole file, so each part's local indexes are
    // offset by what earlier parts wrote. If the first part has 100 positions, the second part's
    // position 0 is written as 101.
    uint32_t vBase = 0, tBase = 0, nBase = 0;
    for (const Part& p : parts) {
        const std::string pn = p.name.toStdString();
        obj += "o ";
        obj += pn;
        obj += '\n';
        for (const osg::Vec3f& v : p.positions) {
            obj += "v ";
            Put(obj, v.x());
            obj += ' ';
            Put(obj, v.y());
            obj += ' ';
            Put(obj, v.z());
            obj += '\n';
        }
        for (const osg::Vec2f& t : p.uvs) {
            obj += "vt ";
            Put(obj, t.x());
            obj += ' ';
            Put(obj, t.y());
            obj += '\n';
        }
        for (const osg::Vec3f& n : p.normals) {
            obj += "vn ";
            Put(obj, n.x());
            obj += ' ';
            Put(obj, n.y());
            obj += ' ';
            Put(obj, n.z());
            obj += '\n';
        }
        obj += "usemtl ";
        obj += pn;
        obj += '\n';
        // Each part gets a material of its own name with white diffuse, so the texture shows
        // unchanged.
        mtl += "\nnewmtl " + pn + "\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nillum 1\n";
        if (!p.texture.isEmpty()) {
            // Texture files are named after the OBJ stem and the part, next to the OBJ; a
            // transparent part uses the same file for map_d.
            const QString file = name + u'_' + p.name + u'.' + p.textureSuffix;
            textures.emplace_back(QFileInfo(path).absolutePath() + u'/' + file, p.texture);
            mtl += "map_Kd " + file.toStdString() + '\n';
            if (p.transparent) mtl += "map_d " + file.toStdString() + '\n';
        }
        for (size_t f = 0; f + 1 < p.faceStart.size(); ++f) {
            obj += 'f';
            for (uint32_t k = p.faceStart[f]; k < p.faceStart[f + 1]; ++k) {
                const FaceCorner& c = p.corners[k];
                obj += ' ';
                Put(obj, vBase + uint32_t(c.v) + 1);
                obj += '/';
                // A corner without a texture coordinate is written as v//vn.
                if (c.vt >= 0) Put(obj, tBase + uint32_t(c.vt) + 1);
                obj += '/';
                Put(obj, nBase + uint32_t(c.vn) + 1);
            }
            obj += '\n';
        }
        vBase += uint32_t(p.positions.size());
        tBase += uint32_t(p.uvs.size());
        nBase += uint32_t(p.normals.size());
    }
    // Textures, then the MTL, the OBJ last; a failure takes back what was written.
    textures.emplace_back(stem + QStringLiteral(".mtl"), QByteArray::fromStdString(mtl));
    textures.emplace_back(path, QByteArray(obj.data(), qsizetype(obj.size())));
    // On a failure, r.path stays empty and r.error holds WriteWhole's message; only files earlier
    // in the list are removed.
    for (size_t i = 0; i < textures.size(); ++i) {
        if (WriteWhole(textures[i].first, textures[i].second, &r.error)) continue;
        for (size_t k = 0; k < i; ++k) QFile::remove(textures[k].first);
        return r;
    }
    r.path = path;
    return r;
}

ExportResult ExportGlb(CharacterScene& scene, const QString& requested, const ExportKeys& keys) {
    ExportResult r;
    std::vector<Part> parts = CollectPerson(scene, keys, &r.error);
    if (!r.ok() || !PrepareFolder(requested, &r.error)) return r;
    // A GLB is a single file, so no siblings are checked.
    const QString path = FreeExportPath(requested);

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "Mirra";
    model.buffers.resize(1);
    std::vector<unsigned char>& bin = model.buffers[0].data;
    // glTF needs each buffer view offset aligned to its component size; the vertex and index views
    // hold 4-byte floats or uint32 values, so padding to 4 bytes suffices.
    auto align = [&bin] {
        while (bin.size() % 4) bin.push_back(0);
    };
    auto addView = [&](const void* data, size_t bytes, int target) {
        align();
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = bin.size();
        view.byteLength = bytes;
        view.target = target;
        const auto* b = static_cast<const unsigned char*>(data);
        bin.insert(bin.end(), b, b + bytes);
        model.bufferViews.push_back(view);
        return int(model.bufferViews.size() - 1);
    };
    auto addAccessor = [&](int view, int componentType, size_t count, int type) {
        tinygltf::Accessor a;
        a.bufferView = view;
        a.componentType = componentType;
        a.count = count;
        a.type = type;
        model.accessors.push_back(a);
        return int(model.accessors.size() - 1);
    };

    tinygltf::Scene gscene;
    gscene.name = "person";
    for (const Part& p : parts) {
        // glTF vertices: one per distinct corner (position, texture coordinate, normal).
        std::map<std::tuple<int32_t, int32_t, int32_t>, uint32_t> index;
        std::vector<float> pos, nor, uv;
        std::vector<uint32_t> tri;
        auto vertex = [&](const FaceCorner& c) {
            const auto key = std::make_tuple(c.v, c.vt, c.vn);
            auto it = index.find(key);
            if (it != index.end()) return it->second;
            const uint32_t i = uint32_t(index.size());
            index.emplace(key, i);
            const osg::Vec3f& v = p.positions[size_t(c.v)];
            pos.insert(pos.end(), {v.x(), v.y(), v.z()});
            const osg::Vec3f& n = p.normals[size_t(c.vn)];
            nor.insert(nor.end(), {n.x(), n.y(), n.z()});
            const osg::Vec2f t = c.vt >= 0 ? p.uvs[size_t(c.vt)] : osg::Vec2f(0, 0);
            uv.insert(uv.end(), {t.x(), 1.0f - t.y()});  // glTF textures start at the top
            return i;
        };
        for (size_t f = 0; f + 1 < p.faceStart.size(); ++f) {
            const uint32_t a = p.faceStart[f], e = p.faceStart[f + 1];
            // Each polygon is fanned from its first corner into triangles whose indexes point into
            // this part's vertex lists.
            const uint32_t first = vertex(p.corners[a]);
            for (uint32_t k = a + 1; k + 1 < e; ++k) tri.insert(tri.end(), {first, vertex(p.corners[k]), vertex(p.corners[k + 1])});
        }
        const size_t count = pos.size() / 3;
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        const int posAcc = addAccessor(addView(pos.data(), pos.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                                       TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3);
        // glTF requires min and max on POSITION accessors; they are taken per axis over this
        // part's vertices.
        std::vector<double> lo(3, std::numeric_limits<double>::max()), hi(3, std::numeric_limits<double>::lowest());
        for (size_t i = 0; i < pos.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], double(pos[i]));
            hi[i % 3] = std::max(hi[i % 3], double(pos[i]));
        }
        model.accessors[size_t(posAcc)].minValues = lo;
        model.accessors[size_t(posAcc)].maxValues = hi;
        prim.attributes["POSITION"] = posAcc;
        prim.attributes["NORMAL"] = addAccessor(addView(nor.data(), nor.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                                                TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3);
        prim.attributes["TEXCOORD_0"] = addAccessor(addView(uv.data(), uv.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                                                    TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC2);
        prim.indices = addAccessor(addView(tri.data(), tri.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, tri.size(), TINYGLTF_TYPE_SCALAR);

        tinygltf::Material mat;
        mat.name = p.name.toStdString();
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        mat.pbrMetallicRoughness.roughnessFactor = 0.9;
        // Every material is non-metallic with roughness 0.9 and is drawn from both sides;
        // transparent parts blend.
        mat.alphaMode = p.transparent ? "BLEND" : "OPAQUE";
        mat.doubleSided = true;
        if (!p.texture.isEmpty()) {
            tinygltf::Image image;
            image.name = mat.name;
            image.mimeType = p.textureSuffix == u"png" ? "image/png" : "image/jpeg";
            // The image bytes go into the binary buffer as a view with no target, since they are
            // not vertex data.
            image.bufferView = addView(p.texture.constData(), size_t(p.texture.size()), 0);
            model.images.push_back(image);
            tinygltf::Texture texture;
            texture.source = int(model.images.size() - 1);
            model.textures.push_back(texture);
            mat.pbrMetallicRoughness.baseColorTexture.index = int(model.textures.size() - 1);
        }
        model.materials.push_back(mat);
        prim.material = int(model.materials.size() - 1);

        tinygltf::Mesh mesh;
        mesh.name = p.name.toStdString();
        mesh.primitives.push_back(prim);
        model.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = mesh.name;
        node.mesh = int(model.meshes.size() - 1);
        model.nodes.push_back(node);
        gscene.nodes.push_back(int(model.nodes.size() - 1));
    }
    // Pads the buffer to a multiple of 4 after the last view.
    align();
    model.scenes.push_back(gscene);
    model.defaultScene = 0;

    // The library's own file writer does not look at write errors: write the stream ourselves.
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    // The arguments false and true ask for compact JSON and binary GLB output.
    if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
        r.error = QStringLiteral("cannot encode the glTF file");
        return r;
    }
    const std::string bytes = out.str();
    // The file is written only after encoding has succeeded, and in one piece through WriteWhole.
    if (!WriteWhole(path, QByteArray(bytes.data(), qsizetype(bytes.size())), &r.error)) return r;
    r.path = path;
    return r;
}

}  // namespace mirra
