// The demo garments as the program reads them: every catalog record with its files, the range the
// shop offers, the garment maps against the shipped bodies, garments clear of the skin, and the
// generator giving the same bytes every time.

#include "BodyContent.h"
#include "BodyModel.h"
#include "GarmentContent.h"
#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "scene/Container.h"
#include "scene/SlotLoading.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>

using namespace mirra;

namespace {

// A standard body in the body frame, with what the checks need: vertex normals, the triangles
// round each vertex and each triangle's region.
struct Body {
    bodygen::BodyMesh mesh;
    std::vector<osg::Vec3d> normal;
    std::vector<std::vector<int>> trianglesOf;
    std::vector<std::vector<int>> neighbours;
};

Body MakeBody(int sex) {
    Body b;
    b.mesh = bodygen::BuildBody(bodygen::StandardBodyPlan(sex, 1), bodygen::PlaceBuiltInHead());
    const size_t n = b.mesh.positions.size();
    b.normal.assign(n, {});
    b.trianglesOf.assign(n, {});
    std::vector<std::set<int>> nb(n);
    for (size_t i = 0; i < b.mesh.triangles.size(); ++i) {
        const auto& t = b.mesh.triangles[i];
        const osg::Vec3d fn = (b.mesh.positions[t.v[1]] - b.mesh.positions[t.v[0]]) ^
                              (b.mesh.positions[t.v[2]] - b.mesh.positions[t.v[0]]);
        for (int k = 0; k < 3; ++k) {
            b.normal[t.v[k]] += fn;
            b.trianglesOf[t.v[k]].push_back(static_cast<int>(i));
            nb[t.v[k]].insert(t.v[(k + 1) % 3]);
            nb[t.v[k]].insert(t.v[(k + 2) % 3]);
        }
    }
    for (auto& v : b.normal) v.normalize();
    b.neighbours.resize(n);
    for (size_t i = 0; i < n; ++i) b.neighbours[i].assign(nb[i].begin(), nb[i].end());
    return b;
}

// Body parts a garment vertex must stay out of: the trunk and legs for those, the own arm for
// an arm (where arm and trunk meet there is no room between them).
bool SameGroup(int a, int b) {
    const auto group = [](int r) { return r == bodygen::kArmLeft || r == bodygen::kArmRight ? r : 0; };
    return group(a) == group(b);
}

// Closest point of triangle abc to p, and its barycentric weights.
osg::Vec3d Closest(const osg::Vec3d& p, const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& c,
                   double w[3]) {
    // Project onto the plane, then clamp to the triangle by testing the edges.
    w[0] = w[1] = w[2] = 0;
    const osg::Vec3d n = (b - a) ^ (c - a);
    const double n2 = n.length2();
    const osg::Vec3d q = p - n * (((p - a) * n) / n2);
    const auto bary = [&](const osg::Vec3d& x) {
        const double wa = ((b - x) ^ (c - x)) * n / n2, wb = ((c - x) ^ (a - x)) * n / n2;
        return std::array<double, 3>{wa, wb, 1 - wa - wb};
    };
    auto l = bary(q);
    if (l[0] >= 0 && l[1] >= 0 && l[2] >= 0) {
        std::copy(l.begin(), l.end(), w);
        return q;
    }
    const osg::Vec3d pts[3] = {a, b, c};
    double best = 1e18;
    osg::Vec3d out;
    for (int e = 0; e < 3; ++e) {
        const osg::Vec3d& u = pts[e];
        const osg::Vec3d& v = pts[(e + 1) % 3];
        const double t = std::clamp(((p - u) * (v - u)) / (v - u).length2(), 0.0, 1.0);
        const osg::Vec3d x = u + (v - u) * t;
        if ((x - p).length2() < best) {
            best = (x - p).length2();
            out = x;
            w[e] = 1 - t, w[(e + 1) % 3] = t, w[(e + 2) % 3] = 0;
        }
    }
    return out;
}

class GarmentContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        bodygen::WriteBodyContent(dir_->path());
        garmentgen::WriteGarmentContent(dir_->path());
        SetProgramFolder(dir_->path());
        BuildGarmentCatalog();
        catalog_ = ReadGarmentCatalog();
        bodies_[1] = MakeBody(1);
        bodies_[2] = MakeBody(2);
    }
    static void TearDownTestSuite() {
        SetProgramFolder({});
        dir_.reset();
    }

    static MeshData loadGarment(const TCloth& c) {
        MeshData mesh;
        std::string error;
        EXPECT_TRUE(LoadMeshFromContainer(c.model.toStdString(), mesh, LineRule::Head501, &error))
            << c.keyname.toStdString() << ": " << error;
        return mesh;
    }
    // Garment vertices in the body frame (the garment slots share the body mesh's frame; the
    // head-worn slot's meshes are stored at 0.3 of it).
    static std::vector<osg::Vec3d> inBodyFrame(const MeshData& mesh, int clothType) {
        const osg::Matrixd m = BodyMeshToBodyFrame();
        const double k = clothType == 6 ? 1.0 / 0.3 : 1.0;
        std::vector<osg::Vec3d> out;
        for (const auto& p : mesh.positions) out.push_back(osg::Vec3d(p.x * k, p.y * k, p.z * k) * m);
        return out;
    }

    static std::unique_ptr<QTemporaryDir> dir_;
    static std::vector<TCloth> catalog_;
    static std::map<int, Body> bodies_;
};
std::unique_ptr<QTemporaryDir> GarmentContent::dir_;
std::vector<TCloth> GarmentContent::catalog_;
std::map<int, Body> GarmentContent::bodies_;

}  // namespace

TEST_F(GarmentContent, EveryRecordHasItsFilesAndTheyLoad) {
    ASSERT_FALSE(catalog_.empty());
    for (const TCloth& c : catalog_) {
        SCOPED_TRACE(c.keyname.toStdString());
        EXPECT_FALSE(c.caption.isEmpty());
        EXPECT_FALSE(c.hint.isEmpty());
        const QImage icon(c.icon);
        ASSERT_FALSE(icon.isNull()) << c.icon.toStdString();
        EXPECT_EQ(icon.size(), QSize(160, 240));
        // The icon shows the garment: a good share of it differs from the light background.
        int drawn = 0;
        for (int y = 0; y < icon.height(); y += 2)
            for (int x = 0; x < icon.width(); x += 2) drawn += qGray(icon.pixel(x, y)) < 200 ? 1 : 0;
        EXPECT_GT(drawn, icon.width() * icon.height() / 4 / 10);

        const MeshData mesh = loadGarment(c);
        EXPECT_GT(mesh.positions.size(), 200u);
        EXPECT_EQ(mesh.texcoords.empty(), false);

        ASSERT_GE(c.images.size(), 2);
        ASSERT_LE(c.images.size(), 4);
        QSet<QString> colours;
        for (const QString& picture : c.images) {
            const QImage image(picture);
            ASSERT_FALSE(image.isNull()) << picture.toStdString();
            EXPECT_GE(image.width(), 256);
            colours.insert(ColourNameOf(picture));
            if (c.imageType == 2) {
                // A transparent-mapped garment's pictures let the body show through.
                ASSERT_TRUE(image.hasAlphaChannel()) << picture.toStdString();
                int seeThrough = 0;
                for (int y = 0; y < image.height(); y += 7)
                    for (int x = 0; x < image.width(); x += 7)
                        seeThrough += qAlpha(image.pixel(x, y)) < 200 ? 1 : 0;
                EXPECT_GT(seeThrough, 100) << picture.toStdString();
            }
        }
        EXPECT_EQ(colours.size(), c.images.size()) << "colour names repeat";
        EXPECT_FALSE(colours.contains(QString()));

        EXPECT_FALSE(c.sizes.empty());
        for (const auto& size : c.sizes) {
            EXPECT_FALSE(size.name.isEmpty());
            EXPECT_GT(size.consCount, 0);
            for (const auto& con : size.cons) EXPECT_LT(con.lower, con.upper);
        }
        EXPECT_FALSE(c.depts.isEmpty());
        EXPECT_FALSE(c.items.empty());

        if (c.render == 1) {
            ASSERT_GE(c.renderColors.size(), 2);
            const QString folder = QFileInfo(c.model).path() + u'/';
            for (const QString& colour : c.renderColors)
                for (const char* map : {"dif", "bmp", "spec", "tr"}) {
                    const QString path = folder + c.keyname +
                                         QStringLiteral("_tietu_%1_").arg(QLatin1String(map)) + colour +
                                         QStringLiteral(".jpg");
                    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
                }
        }
    }
}

TEST_F(GarmentContent, TheCatalogCoversEveryKindOfGarment) {
    std::map<std::pair<int, int>, int> count;  // (sex, type) -> garments
    int transparent = 0, shaderTops = 0, shaderOthers = 0;
    for (const TCloth& c : catalog_) {
        ++count[{c.sex, c.clothType}];
        transparent += c.imageType == 2 ? 1 : 0;
        // The shader pass draws the garment's own slot: a top and a garment of another type.
        if (c.status == 2 && c.render == 1 && c.renderColors.size() >= 2) {
            shaderTops += c.clothType == 1 ? 1 : 0;
            shaderOthers += c.clothType != 1 ? 1 : 0;
        }
    }
    const struct {
        int sex, type, least;
    } wanted[] = {{2, 1, 2}, {2, 2, 2}, {2, 3, 2}, {2, 4, 2}, {2, 5, 2}, {2, 7, 1},
                  {2, 8, 1}, {2, 9, 1}, {1, 1, 1}, {1, 2, 1}, {1, 4, 1}};
    for (const auto& w : wanted)
        EXPECT_GE(count[std::make_pair(w.sex, w.type)], w.least) << "sex " << w.sex << " type " << w.type;
    EXPECT_GE(transparent, 1);
    EXPECT_GE(shaderTops, 1);
    EXPECT_GE(shaderOthers, 1);

    // Start-up dresses the standard female in the first garment of the catalog.
    const TCloth& first = catalog_.front();
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(first.sex, 2);
    EXPECT_TRUE(first.clothType == 1 || first.clothType == 5) << first.clothType;

    IniFile types(ResolvePath(QStringLiteral("cloths\\clothtype.ini")));
    ASSERT_EQ(types.readInteger("type", "count", 0), 9);
    for (int t = 1; t <= 9; ++t) {
        EXPECT_FALSE(types.readString("type", QStringLiteral("type%1").arg(t)).isEmpty()) << t;
        EXPECT_EQ(types.readInteger(QStringLiteral("type%1").arg(t), "bodyfit", -1), t == 6 ? 0 : 1) << t;
    }
}

TEST_F(GarmentContent, MapsTieEveryGarmentVertexToItsBodyVertex) {
    IniFile models(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    std::map<int, MeshData> shipped;  // the body containers the program loads, by sex
    for (int row : {1, 2}) {
        const QString s = QStringLiteral("type%1").arg(row);
        MeshData m;
        ASSERT_TRUE(LoadMeshFromContainer(ResolvePath(models.readString(s, "file3ds")).toStdString(), m,
                                          LineRule::AllCapped));
        shipped[models.readInteger(s, "sex", row)] = std::move(m);
    }
    for (const TCloth& c : catalog_) {
        SCOPED_TRACE(c.keyname.toStdString());
        const MeshData mesh = loadGarment(c);
        const auto map = ReadGarmentMap(GarmentMapPath(c.model));
        ASSERT_EQ(map.size(), mesh.positions.size());
        const MeshData& body = shipped.at(c.sex);
        int wrong = 0;
        for (size_t i = 0; i < map.size(); ++i) {
            const int b = map[i].bodyVertex;
            ASSERT_GE(b, 0);
            ASSERT_LT(static_cast<size_t>(b), body.positions.size());
            // Fields 3..5 hold the position of that vertex of the shipped body.
            const Vec3& p = body.positions[static_cast<size_t>(b)];
            if (std::abs(map[i].kept[0] - p.x) > 2e-3f || std::abs(map[i].kept[1] - p.y) > 2e-3f ||
                std::abs(map[i].kept[2] - p.z) > 2e-3f)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GarmentContent, GarmentsLieOutsideTheSkinTheyFollow) {
    for (const TCloth& c : catalog_) {
        if (c.clothType == 6) continue;
        SCOPED_TRACE(c.keyname.toStdString());
        const Body& body = bodies_.at(c.sex);
        const std::vector<osg::Vec3d> g = inBodyFrame(loadGarment(c), c.clothType);
        const auto map = ReadGarmentMap(GarmentMapPath(c.model));
        ASSERT_EQ(map.size(), g.size());
        int behind = 0, inside = 0;
        double far = 0;
        for (size_t i = 0; i < g.size(); ++i) {
            const int b = map[i].bodyVertex;
            const osg::Vec3d& pb = body.mesh.positions[static_cast<size_t>(b)];
            // Out along the skin's normal from the body vertex it follows...
            if ((g[i] - pb) * body.normal[static_cast<size_t>(b)] < -0.02) ++behind;
            far = std::max(far, (g[i] - pb).length());
            // ...and outside the skin round that vertex (three rings of triangles).
            std::set<int> near{b}, ring{b};
            for (int step = 0; step < 3; ++step) {
                std::set<int> next;
                for (int v : ring)
                    for (int w : body.neighbours[static_cast<size_t>(v)])
                        if (near.insert(w).second) next.insert(w);
                ring = next;
            }
            double best = 1e18, signedDistance = 0;
            for (int v : near)
                for (int t : body.trianglesOf[static_cast<size_t>(v)]) {
                    const auto& tri = body.mesh.triangles[static_cast<size_t>(t)];
                    if (!SameGroup(tri.region, body.mesh.vertexRegion[static_cast<size_t>(b)])) continue;
                    double w[3];
                    const osg::Vec3d q =
                        Closest(g[i], body.mesh.positions[tri.v[0]], body.mesh.positions[tri.v[1]],
                                body.mesh.positions[tri.v[2]], w);
                    const double d = (q - g[i]).length2();
                    if (d < best) {
                        best = d;
                        osg::Vec3d n = body.normal[tri.v[0]] * w[0] + body.normal[tri.v[1]] * w[1] +
                                       body.normal[tri.v[2]] * w[2];
                        n.normalize();
                        signedDistance = (g[i] - q) * n;
                    }
                }
            if (best < 1e18 && signedDistance < -0.05) ++inside;
        }
        EXPECT_EQ(behind, 0);
        EXPECT_EQ(inside, 0);
        // A garment follows a body vertex near it (loose skirts hang furthest).
        EXPECT_LT(far, 40.0);
    }
}

TEST_F(GarmentContent, GenerationIsDeterministic) {
    // A second run of a few garments (a shader favourite, a transparent one, one of the man's)
    // writes the same bytes as the first run of the whole catalog.
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    const QStringList keys = {QStringLiteral("blouse"), QStringLiteral("scarf"), QStringLiteral("overcoat")};
    garmentgen::WriteGarmentContent(again.path(), keys);
    int compared = 0;
    QDirIterator it(again.path() + QStringLiteral("/cloths"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(again.path()).relativeFilePath(path);
        QFile a(path), b(dir_->path() + u'/' + relative);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << relative.toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << relative.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 3 * 6);
}

// Self mode: the mannequin and the home-made garments load as the panel loads them (the first
// 501 lines), each with a texture and a display picture, one texture transparent; they are the
// standard body and garments at the self-mode slots' scale.
TEST_F(GarmentContent, SelfModeHasAMannequinAndHomeMadeGarments) {
    const QString root = dir_->path() + QStringLiteral("/");
    MeshData mannequin, woman;
    std::string error;
    ASSERT_TRUE(LoadMeshFromContainer((root + "model/mannequin/mannequin.mz").toStdString(), mannequin, LineRule::Head501, &error)) << error;
    ASSERT_TRUE(LoadMeshFromContainer((root + "model/3ds/woman.mz").toStdString(), woman, LineRule::AllCapped, &error)) << error;
    ASSERT_EQ(mannequin.positions.size(), woman.positions.size());
    EXPECT_NEAR(mannequin.positions[7].y, woman.positions[7].y * 0.3f, 1e-3);
    EXPECT_FALSE(QImage(root + "model/mannequin/mannequin.jpg").isNull());

    int garments = 0, transparent = 0;
    for (const QFileInfo& f : QDir(root + "cloths/diy").entryInfoList({"*.mz"}, QDir::Files, QDir::Name)) {
        MeshData mesh;
        EXPECT_TRUE(LoadMeshFromContainer(f.filePath().toStdString(), mesh, LineRule::Head501, &error)) << error;
        const QString stem = f.path() + u'/' + f.completeBaseName();
        QImage texture(stem + ".jpg");
        if (texture.isNull()) texture = QImage(stem + ".png");
        EXPECT_FALSE(texture.isNull()) << stem.toStdString();
        EXPECT_FALSE(QImage(stem + "_icon.png").isNull()) << stem.toStdString();
        transparent += texture.hasAlphaChannel() ? 1 : 0;
        ++garments;
    }
    EXPECT_GE(garments, 5);
    EXPECT_GE(transparent, 1);
}
