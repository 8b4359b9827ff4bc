// Hairstyles, accessories and the shipped persons as the program reads them: catalog records,
// files that load, and where the items land on the standard figures when the wardrobe puts them
// on through the scene's own slot transforms.

#include "Figure.h"
#include "ItemCatalog.h"
#include "WardrobeContent.h"
#include "SceneryContent.h"

#include "BodyContent.h"
#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "catalog/Wardrobe.h"
#include "expression/HeadTables.h"
#include "platform/Ini.h"
#include "platform/Materials.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/Container.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace mirra;
using namespace mirra::accessorygen;

namespace {

// Writes the hairstyles, accessories and persons into one folder; both the suite setup and the
// determinism test call it, and that test compares the two outputs file by file.
void WriteEverything(const QString& folder) {
    WriteHairstyles(folder);
    WriteAccessories(folder);
    WritePersons(folder);
}

// The twelve categories as the scenery step ships them.
void WriteCategories(const QString& folder) {
    // Writes kAccessorySlots entries under "item", each with item, loc and high keys; loc comes
    // from kAccessoryCategoryNames. beginBatch() and endBatch() bracket the writes.
    IniFile ini(ResolvePathIn(folder, QStringLiteral("Peishi\\Peishitype.ini")));
    ini.beginBatch();
    ini.writeInteger("item", "count", kAccessorySlots);
    for (int i = 0; i < kAccessorySlots; ++i) {
        ini.writeString("item", QStringLiteral("item%1").arg(i), QStringLiteral("category %1").arg(i));
        ini.writeString("item", QStringLiteral("loc%1").arg(i),
                        QString::fromLatin1(kAccessoryCategoryNames[size_t(i)]));
        ini.writeInteger("item", QStringLiteral("high%1").arg(i), 1);
    }
    ini.endBatch();
}

// The bounds start inverted, so the first add() sets both corners; centre() of a box with no
// points is meaningless.
struct Box {
    osg::Vec3d lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    void add(const osg::Vec3d& p) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    osg::Vec3d centre() const { return (lo + hi) * 0.5; }
};

// Where the personal head shows the built-in head, in body-frame centimetres: taken from the
// head tables and the scene's head formula, not from the content kit.
struct HeadReference {
    std::vector<osg::Vec3d> points;
    osg::Vec3d noseTip{0, 0, -1e30}, pupils[2];
    double crownY = -1e30;
    // Converts the head table vertices from index 1 onwards into the body frame. crownY is their
    // highest y, and pupil vertices are averaged per side (x > 0 is side 0). The nose tip is the
    // non-pupil vertex within 0.5 of the midline that has the largest z.
    HeadReference() {
        const double h = kFullBodyView.personHeight;
        const osg::Matrixd toBody = osg::Matrixd::inverse(BodyFrameToWorld(h));
        int pupilCount[2] = {0, 0};
        for (int i = 1; i < head::kVertexCount; ++i) {
            const auto& r = head::kVertexTable[i];
            const osg::Vec3d p = HeadWorldPosition(osg::Vec3d(r[0], r[1], r[2]), h) * toBody;
            points.push_back(p);
            crownY = std::max(crownY, p.y());
            if (static_cast<head::VertexPaint>(head::kVertexPaint[i]) == head::VertexPaint::Pupil) {
                const int side = p.x() > 0 ? 0 : 1;
                pupils[side] += p;
                ++pupilCount[side];
            } else if (std::abs(p.x()) < 0.5 && p.z() > noseTip.z()) {
                noseTip = p;
            }
        }
        for (int s = 0; s < 2; ++s) pupils[s] /= pupilCount[s];
    }
};

// Möller–Trumbore hit of a ray with a triangle.
bool RayHits(const osg::Vec3d& o, const osg::Vec3d& d, const osg::Vec3d& a, const osg::Vec3d& b,
             const osg::Vec3d& c) {
    // A near-zero det means the ray is parallel to the plane; since |det| is tested, both faces
    // count. u and v are barycentric coordinates, and the last test keeps only hits in front of o.
    const osg::Vec3d e1 = b - a, e2 = c - a, pv = d ^ e2;
    const double det = e1 * pv;
    if (std::abs(det) < 1e-12) return false;
    const osg::Vec3d tv = o - a;
    const double u = (tv * pv) / det;
    if (u < 0 || u > 1) return false;
    const osg::Vec3d qv = tv ^ e1;
    const double v = (d * qv) / det;
    return v >= 0 && u + v <= 1 && (e2 * qv) / det > 0;
}

// The content is written once per suite into a temporary folder, and the catalogs are built from
// it. SetUp() points the program folder back there before each test, because one test switches the
// folder to another one.
class WardrobeContent : public ::testing::Test {
protected:
    // Categories must exist before BuildAccessoryCatalog(), which reads them; the program folder
    // is set before any catalog is built.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        WriteCategories(dir_->path());
        WriteEverything(dir_->path());
        SetProgramFolder(dir_->path());
        BuildHairCatalog();
        BuildAccessoryCatalog(ReadAccessoryCategories());
        hairs_ = ReadHairCatalog();
        items_ = ReadAccessoryCatalog();
        persons_ = ReadPersons();
    }
    // The program folder is cleared before the temporary directory is removed.
    static void TearDownTestSuite() {
        SetProgramFolder({});
        dir_.reset();
    }
    void SetUp() override { SetProgramFolder(dir_->path()); }

    // The mesh as the scene shows it after a tile click, in body-frame centimetres.
    static std::vector<osg::Vec3d> Worn(FreeFormMesh& slot) {
        // OSG multiplies row vectors, so p * toBody applies the slot's world matrix first and then
        // the inverse body-to-world transform.
        const osg::Matrixd toBody =
            slot.worldMatrix() * osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
        std::vector<osg::Vec3d> out;
        for (const Vec3& p : slot.data().positions) out.push_back(osg::Vec3d(p.x, p.y, p.z) * toBody);
        return out;
    }
    // Each test case gets a fresh scene with the startup orientation and a placed character, so no
    // earlier item stays worn.
    struct Dressed {
        CharacterScene scene;
        Wardrobe wardrobe{scene};
        Dressed() {
            scene.ApplyStartupOrientation(kModelPitch, kModelRoll);
            scene.PlaceCharacter(1, kFullBodyView.personHeight);
        }
    };
    // Triangles of a worn mesh as position triples.
    static std::vector<std::array<osg::Vec3d, 3>> Triangles(const MeshData& mesh,
                                                            const std::vector<osg::Vec3d>& at) {
        // Fans each face from its first corner, so corners c0..c3 give (c0,c1,c2) and (c0,c2,c3);
        // faceStart holds one entry more than there are faces.
        std::vector<std::array<osg::Vec3d, 3>> out;
        for (size_t f = 0; f + 1 < mesh.faceStart.size(); ++f)
            for (uint32_t k = mesh.faceStart[f] + 1; k + 1 < mesh.faceStart[f + 1]; ++k)
                out.push_back({at[size_t(mesh.corners[mesh.faceStart[f]].v)], at[size_t(mesh.corners[k].v)],
                               at[size_t(mesh.corners[k + 1].v)]});
        return out;
    }
    // Vertices lying more than `tolerance` inside the figure's surface of `regions`.
    static int Inside(const std::vector<osg::Vec3d>& pts, int sex, std::initializer_list<int> regions,
                      double tolerance) {
        // A point counts only when closest() reports a non-negative distance within 4.0, lies
        // inside, and is deeper than tolerance; points with a negative distance are skipped.
        const Figure& f = StandardFigure(sex);
        const SurfaceIndex index(f, f.triangles(regions));
        int inside = 0;
        for (const auto& p : pts) {
            const Figure::Hit h = index.closest(p, 4.0);
            if (h.distance >= 0 && h.inside && h.distance > tolerance) ++inside;
        }
        return inside;
    }

    static std::unique_ptr<QTemporaryDir> dir_;
    static std::vector<THair> hairs_;
    static std::vector<TPeishi> items_;
    static std::vector<THuman> persons_;
};

std::unique_ptr<QTemporaryDir> WardrobeContent::dir_;
std::vector<THair> WardrobeContent::hairs_;
std::vector<TPeishi> WardrobeContent::items_;
std::vector<THuman> WardrobeContent::persons_;

// Alpha range of a picture as the program's texture loader reads it (format judged by content).
std::pair<int, int> LoadedAlphaRange(const QString& path, double* opaqueShare = nullptr) {
    // Loads the texture through MaterialLibrary and returns {-1, -1} when that fails. The alpha
    // range is taken over ARGB32 pixels, and opaqueShare is the fraction of pixels at 255; for
    // example, 40 of 100 gives 0.4.
    MaterialLibrary lib;
    const Material* m = lib.addTextureMaterial(QStringLiteral("t"), path);
    if (!m) return {-1, -1};
    const QImage img = m->image().convertToFormat(QImage::Format_ARGB32);
    int lo = 255, hi = 0;
    size_t opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            lo = std::min(lo, a);
            hi = std::max(hi, a);
            opaque += a == 255;
        }
    if (opaqueShare) *opaqueShare = double(opaque) / (double(img.width()) * img.height());
    return {lo, hi};
}

// Each hairstyle needs an icon and a model of more than 1000 faces with one texcoord per position.
// There must be at least three hairstyles for each of sex 1 and sex 2.
TEST_F(WardrobeContent, EveryHairstyleRecordHasItsFilesAndTheyLoad) {
    std::map<int, int> perSex;
    for (const THair& h : hairs_) {
        SCOPED_TRACE(h.keyname.toStdString());
        ++perSex[h.sex];
        EXPECT_FALSE(QImage(h.icon).isNull());
        MeshData mesh;
        std::string error;
        ASSERT_TRUE(LoadMeshFromContainer(h.model.toStdString(), mesh, LineRule::Head501, &error)) << error;
        EXPECT_GT(mesh.faceCount(), 1000u);
        EXPECT_EQ(mesh.texcoords.size(), mesh.positions.size());
        // Strand texture with real transparency, and an opaque inner shell.
        double opaque = 0;
        const auto [lo, hi] = LoadedAlphaRange(h.image, &opaque);
        EXPECT_TRUE(h.image.endsWith(QLatin1String("_tietu.tga")));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 255);
        EXPECT_GT(opaque, 0.3);
    }
    EXPECT_GE(perSex[2], 3);
    EXPECT_GE(perSex[1], 3);
}

// Sex 2 must cover every accessory category; sex 1 must cover the eight listed ones.
TEST_F(WardrobeContent, EveryAccessoryRecordHasItsFilesAndTheyLoad) {
    std::map<int, std::set<int>> categoriesBySex;
    for (const TPeishi& p : items_) {
        SCOPED_TRACE(p.keyname.toStdString());
        categoriesBySex[p.sex].insert(p.item);
        EXPECT_FALSE(QImage(p.icon).isNull());
        MeshData mesh;
        std::string error;
        ASSERT_TRUE(LoadMeshFromContainer(p.model.toStdString(), mesh, LineRule::Head501, &error)) << error;
        EXPECT_GT(mesh.faceCount(), 0u);
        EXPECT_TRUE(p.image.endsWith(QLatin1String("_tietu.jpg")) ||
                    p.image.endsWith(QLatin1String("_tietu.tga")));
        const auto [lo, hi] = LoadedAlphaRange(p.image);
        EXPECT_EQ(hi, 255);
        // Glasses have see-through lenses.
        if (p.item == 0) {
            EXPECT_LT(lo, 255);
        }
    }
    EXPECT_EQ(categoriesBySex[2].size(), size_t(kAccessorySlots));
    for (int c : {0, 1, 2, 4, 5, 9, 10, 11})
        EXPECT_TRUE(categoriesBySex[1].count(c)) << "male category " << c;
}

// Index 0 must be the sex-2 person with head key "0" on model 2, and index 1 the sex-1 "default"
// on model 1; the rest must use models 3 and above, with at least three distinct ones.
TEST_F(WardrobeContent, ShippedPersonsStartWithTheTwoTheStartUpDressingExpects) {
    ASSERT_GE(persons_.size(), 5u);
    const THuman& woman = persons_[0];
    EXPECT_EQ(woman.sex, 2);
    EXPECT_EQ(woman.headKey, QStringLiteral("0"));
    EXPECT_EQ(woman.model, 2);
    const THuman& man = persons_[1];
    EXPECT_EQ(man.name, QStringLiteral("default"));
    EXPECT_EQ(man.sex, 1);
    EXPECT_EQ(man.model, 1);
    // The others stand on the plump and slim models.
    std::set<int> models;
    for (size_t i = 2; i < persons_.size(); ++i) models.insert(persons_[i].model);
    EXPECT_GE(models.size(), 3u);
    for (int m : models) EXPECT_GE(m, 3);
}

// Every person names a head and a hairstyle of the catalogues and a model row of its own sex, with
// that row's texture and measures.
TEST_F(WardrobeContent, ShippedPersonsNameExistingHeadsHairsAndModels) {
    // Heads come from the scenery step's faces, written to a separate folder. The program folder
    // is switched back before any assertion can end the test.
    QTemporaryDir faces;
    ASSERT_TRUE(faces.isValid());
    scenery::WriteFaces(faces.path(), QString());
    SetProgramFolder(faces.path());
    BuildHeadCatalog();
    std::map<QString, int> headSex;
    for (const THead& h : ReadHeadCatalog()) headSex[h.keyname] = h.sex;
    SetProgramFolder(dir_->path());
    ASSERT_FALSE(headSex.empty());
    std::map<QString, int> hairSex;
    for (const THair& h : hairs_) hairSex[h.keyname] = h.sex;
    const auto& params = bodygen::BodyParameters();
    for (const THuman& p : persons_) {
        SCOPED_TRACE(p.name.toStdString());
        ASSERT_EQ(headSex.count(p.headKey), 1u) << p.headKey.toStdString();
        EXPECT_EQ(headSex[p.headKey], p.sex);
        ASSERT_EQ(hairSex.count(p.hairKey), 1u) << p.hairKey.toStdString();
        EXPECT_EQ(hairSex[p.hairKey], p.sex);
        const bodygen::StandardModel* model = nullptr;
        for (const auto& m : bodygen::StandardModels())
            if (m.row == p.model) model = &m;
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->sex, p.sex);
        EXPECT_EQ(p.bodyTexture, bodygen::TexturePath(*model));
        // Each person's measures must equal the standard body plan of its model's sex and body
        // type, one per body parameter, in the same order.
        EXPECT_EQ(p.height, kStandardStature / 10);
        ASSERT_EQ(p.measureCount, int(params.size()));
        const bodygen::BodyPlan plan = bodygen::StandardBodyPlan(model->sex, model->bodyType);
        for (size_t k = 0; k < params.size(); ++k)
            EXPECT_DOUBLE_EQ(p.measures[k].second, bodygen::ParameterValue(plan, int(k))) << k;
    }
}

// The head point (38 % down, centred) and the shoulder point (3 px above the bottom) must be more
// than 30 lightness darker than the corner, and the head must be near grey.
TEST_F(WardrobeContent, NoFacePictureIsAGreySilhouette) {
    const QImage img(ResolvePathIn(dir_->path(), QStringLiteral("model\\pic\\noface.png")));
    ASSERT_FALSE(img.isNull());
    const QColor corner = img.pixelColor(2, 2), head = img.pixelColor(img.width() / 2, img.height() * 38 / 100),
                 shoulders = img.pixelColor(img.width() / 2, img.height() - 3);
    EXPECT_LT(head.lightness(), corner.lightness() - 30);
    EXPECT_LT(shoulders.lightness(), corner.lightness() - 30);
    EXPECT_LT(std::abs(head.red() - head.blue()), 20) << "neutral grey";
}

// A second run into a fresh folder must yield at least the given number of files, each
// byte-identical to the suite's copy.
TEST_F(WardrobeContent, GenerationIsDeterministic) {
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    WriteEverything(again.path());
    QStringList files;
    for (QDirIterator it(again.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(again.path()).relativeFilePath(it.next());
    EXPECT_GE(files.size(), (6 + 20) * 3 + 2);
    for (const QString& f : files) {
        QFile a(again.filePath(f)), b(dir_->filePath(f));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << f.toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << f.toStdString();
    }
}

TEST_F(WardrobeContent, HairstylesCoverTheScalpWithoutFloatingOrSinkingIn) {
    const HeadReference head;
    // The cranium: the head above the brows.
    osg::Vec3d cranium;
    int n = 0;
    // Averages the head points in the top 10 of the head, up to crownY, to get the cranium's
    // centre.
    for (const auto& p : head.points)
        if (p.y() > head.crownY - 10) {
            cranium += p;
            ++n;
        }
    cranium /= double(n);
    for (const THair& h : hairs_) {
        SCOPED_TRACE(h.keyname.toStdString());
        Dressed d;
        HairTile tile;
        tile.record = h;
        d.wardrobe.WearHairstyle(tile);
        ASSERT_EQ(d.wardrobe.CurrentHairKey, h.keyname);
        const auto pts = Worn(d.scene.hair());
        Box box;
        for (const auto& p : pts) box.add(p);
        // Centred on the head, resting on its crown.
        EXPECT_NEAR(box.centre().x(), 0.0, 1.0);
        EXPECT_GT(box.hi.y() - head.crownY, 0.1);
        EXPECT_LT(box.hi.y() - head.crownY, 5.0);
        // Nothing of the hair inside the head.
        EXPECT_EQ(Inside(pts, h.sex, {bodygen::kHead}, 0.05), 0);
        // Every ray from the cranium's centre through the top of the scalp meets hair, give or
        // take a parting: a ray counts as covered when it hits, or when the rays a degree to
        // either side of it do.
        const auto tris = Triangles(d.scene.hair().data(), pts);
        const osg::Vec3d o(0.037, head.crownY - 10.3, cranium.z());
        // Azimuth 0 points along +z and 90° along +x; an elevation of 90° points straight up.
        const auto hits = [&](double el, double az) {
            const double e = osg::DegreesToRadians(el), a = osg::DegreesToRadians(az);
            const osg::Vec3d dir(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a));
            return std::any_of(tris.begin(), tris.end(),
                               [&](const auto& t) { return RayHits(o, dir, t[0], t[1], t[2]); });
        };
        int rays = 0, misses = 0;
        // Six elevations (45 to 85) times 24 azimuths gives 144 rays, each offset half a step. da
        // grows as 1 / cos(elevation), so the side rays keep a similar angular spread; at 85° it
        // is about 13.8°.
        for (int el = 45; el <= 85; el += 8)
            for (int az = 0; az < 360; az += 15) {
                ++rays;
                const double e = el, a = az + 7.5, da = 1.2 / std::cos(osg::DegreesToRadians(e));
                if (hits(e, a) || (hits(e, a - da) && hits(e, a + da)) ||
                    (hits(e - 1.2, a) && hits(e + 1.2, a)))
                    continue;
                ++misses;
                ADD_FAILURE() << "bare scalp at elevation " << e << ", azimuth " << a;
            }
        EXPECT_EQ(misses, 0) << "of " << rays << " rays";
    }
}

TEST_F(WardrobeContent, AccessoriesSitWhereTheyBelong) {
    const HeadReference head;
    struct Expectation {
        std::function<void(const std::vector<osg::Vec3d>&, const Box&, int sex)> check;
    };
    const auto nearest = [](const std::vector<osg::Vec3d>& pts, const osg::Vec3d& to) {
        double best = 1e30;
        for (const auto& p : pts) best = std::min(best, (p - to).length());
        return best;
    };
    const std::map<int, Expectation> expect = {
        {0, {[&](const auto& pts, const Box& b, int sex) {  // glasses: on the nose, lenses before the eyes
             EXPECT_LT(nearest(pts, head.noseTip), 2.5);
             EXPECT_NEAR(b.centre().x(), 0.0, 0.3);
             EXPECT_NEAR(b.centre().y(), 0.5 * (head.pupils[0].y() + head.pupils[1].y()), 2.0);
             EXPECT_GT(b.hi.z(), head.pupils[0].z() + 0.5);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kHead}, 0.05), 0);
         }}},
        {1, {[&](const auto&, const Box& b, int) {  // hat: on the head, over the crown
             EXPECT_NEAR(b.centre().x(), 0.0, 0.5);
             EXPECT_GT(b.hi.y(), head.crownY + 1.5);
             EXPECT_LT(b.hi.y(), head.crownY + 8);
             EXPECT_GT(b.lo.y(), head.pupils[0].y() - 3);
         }}},
        {2, {[&](const auto& pts, const Box&, int sex) {  // shoes: round each foot
             const Figure& f = StandardFigure(sex);
             // Foot vertices are those of one leg lying more than 4 below the left ankle's height,
             // and shoe points are split by the sign of x; axes 0 and 2 are x and z.
             for (double side : {1.0, -1.0}) {
                 Box foot, shoe;
                 for (int i : f.triangles({side > 0 ? bodygen::kLegLeft : bodygen::kLegRight}))
                     for (int v : f.mesh().triangles[size_t(i)].v)
                         if (f.mesh().positions[size_t(v)].y() < f.anchors().leftAnkle.y() - 4)
                             foot.add(f.mesh().positions[size_t(v)]);
                 for (const auto& p : pts)
                     if (p.x() * side > 0) shoe.add(p);
                 for (int k : {0, 2}) {  // round the foot, not far beyond it
                     EXPECT_LE(shoe.lo[k], foot.lo[k]) << "axis " << k;
                     EXPECT_GE(shoe.hi[k], foot.hi[k]) << "axis " << k;
                     EXPECT_LT(foot.lo[k] - shoe.lo[k], 2.0) << "axis " << k;
                     EXPECT_LT(shoe.hi[k] - foot.hi[k], 2.0) << "axis " << k;
                 }
                 EXPECT_LE(shoe.lo.y(), foot.lo.y());  // under the sole
                 EXPECT_GT(shoe.lo.y(), foot.lo.y() - 2.0);
                 EXPECT_LT(shoe.hi.y(), f.anchors().leftAnkle.y() + 1.0);
             }
         }}},
        {3, {[&](const auto& pts, const Box& b, int sex) {  // necklace: round the neck's foot
             const Anchors& A = StandardFigure(sex).anchors();
             EXPECT_LT(b.hi.y(), A.napeY + 1);
             EXPECT_GT(b.lo.y(), A.napeY - 12);
             EXPECT_LT(b.hi.x() - b.lo.x(), 24);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kTorso, bodygen::kNeckJoin}, 0.05), 0);
         }}},
        {4, {[&](const auto& pts, const Box& b, int sex) {  // bag: the strap over the left shoulder
             const Anchors& A = StandardFigure(sex).anchors();
             EXPECT_NEAR(b.hi.y(), A.leftShoulderTop.y(), 2.5);
             EXPECT_LT(b.lo.y(), A.waistY);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kTorso}, 0.05), 0);
         }}},
        {5, {[&](const auto& pts, const Box& b, int sex) {  // belt: round the waist
             const Anchors& A = StandardFigure(sex).anchors();
             EXPECT_LT(b.hi.y() - b.lo.y(), 6);
             EXPECT_NEAR(b.centre().y(), sex == 2 ? A.waistY : A.waistY - 6, 2.0);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kTorso}, 0.05), 0);
         }}},
        {6, {[&](const auto& pts, const Box& b, int sex) {  // crown: on top of the head, over the hair
             EXPECT_GT(b.hi.y(), head.crownY + 1.5);
             EXPECT_NEAR(b.centre().x(), 0.0, 0.5);
             const Figure& f = StandardFigure(sex);
             const SurfaceIndex index(f, f.triangles({bodygen::kHead}));
             for (const auto& p : pts) {
                 // Every crown point must be more than 1.5 from the head surface; the loop stops
                 // at the first failure to keep the output short.
                 const Figure::Hit h = index.closest(p, 1.5);
                 EXPECT_TRUE(h.distance < 0) << "closer than 1.5 cm to the scalp";
                 if (h.distance >= 0) break;
             }
         }}},
        {7, {[&](const auto& pts, const Box&, int sex) {  // earrings: hanging from both lobes
             const Anchors& A = StandardFigure(sex).anchors();
             for (const osg::Vec3d& lobe : {A.lobeLeft, A.lobeRight}) {
                 EXPECT_LT(nearest(pts, lobe), 0.8);
                 double top = -1e30;
                 for (const auto& p : pts)
                     if (p.x() * lobe.x() > 0) top = std::max(top, p.y());
                 EXPECT_LT(top, lobe.y() + 0.5);
             }
         }}},
        {8, {[&](const auto& pts, const Box&, int sex) {  // anklet: round the left ankle
             const Anchors& A = StandardFigure(sex).anchors();
             for (const auto& p : pts) EXPECT_LT((p - A.leftAnkle).length(), 5.0);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kLegLeft}, 0.05), 0);
         }}},
        {9, {[&](const auto& pts, const Box&, int sex) {  // ring: round the left ring finger
             const Anchors& A = StandardFigure(sex).anchors();
             for (const auto& p : pts) {
                 const osg::Vec3d d = p - A.leftRingFinger;
                 EXPECT_LT(std::abs(d * A.leftRingFingerAxis - 0.7), 0.8);
                 EXPECT_LT((d - A.leftRingFingerAxis * (d * A.leftRingFingerAxis)).length(), 2.4);
             }
             EXPECT_EQ(Inside(pts, sex, {bodygen::kArmLeft}, 0.05), 0);
         }}},
        {10, {[&](const auto& pts, const Box& b, int sex) {  // scarf: round the neck
             const Anchors& A = StandardFigure(sex).anchors();
             EXPECT_GT(b.hi.y(), A.napeY);
             EXPECT_LT(b.hi.y(), head.pupils[0].y() - 6);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kTorso, bodygen::kNeckJoin}, 0.05), 0);
         }}},
        {11, {[&](const auto& pts, const Box&, int sex) {  // bracelet: round the left wrist
             const Anchors& A = StandardFigure(sex).anchors();
             for (const auto& p : pts) EXPECT_LT((p - A.leftWrist).length(), 5.0);
             EXPECT_EQ(Inside(pts, sex, {bodygen::kArmLeft}, 0.05), 0);
         }}},
    };
    for (const TPeishi& item : items_) {
        SCOPED_TRACE(item.keyname.toStdString());
        Dressed d;
        AccessoryTile tile;
        // The tile is set up against the scene before it is worn; the slot is then found by
        // category through hat(), and its hint must be the item's keyname.
        SetUpAccessoryTile(tile, item, d.scene);
        d.wardrobe.WearAccessory(tile);
        ASSERT_TRUE(d.scene.hat(item.item).visible());
        ASSERT_EQ(d.scene.hat(item.item).hint, item.keyname);
        const auto pts = Worn(d.scene.hat(item.item));
        Box box;
        for (const auto& p : pts) box.add(p);
        // Every category that a shipped item uses must have an expectation in the map.
        ASSERT_TRUE(expect.count(item.item));
        expect.at(item.item).check(pts, box, item.sex);
    }
}

}  // namespace
