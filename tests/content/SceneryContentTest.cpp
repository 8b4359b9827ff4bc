// The scenery and face content as the program reads it: backgrounds, 3D sets and where they land,
// face pictures and their alignment with the built-in head, the outline template, the system
// expressions, the accessory categories; and that generating twice gives the same bytes.

#include "SceneryContent.h"
#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "expression/HeadModel.h"
#include "expression/HeadTables.h"
#include "platform/Mesh.h"
#include "platform/Numbers.h"
#include "platform/ObjectTransform.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QVector3D>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

using namespace mirra;

namespace {

QString portraitPath() {
    const QString p = QStringLiteral(MIRRA_SHARED_FIXTURES) + QStringLiteral("/portrait-frontal.png");
    return QFileInfo::exists(p) ? p : QString();
}

void generate(const QString& folder) {
    scenery::WriteScenery(folder);
    scenery::WriteFaces(folder, portraitPath());
    scenery::WriteAccessoryTypes(folder);
}

class SceneryContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "scenery_content_test";
            static char* argv[] = {name, nullptr};
            app_ = new QGuiApplication(argc, argv);
        }
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        generate(dir_->path());
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void TearDown() override { SetProgramFolder({}); }

    static QString folder() { return dir_->path(); }
    static QString path(const QString& relative) { return ResolvePathIn(folder(), relative); }
    static QImage picture(const QString& relative) {
        QImage img(path(relative));
        EXPECT_FALSE(img.isNull()) << relative.toStdString();
        return img;
    }

    static std::unique_ptr<QTemporaryDir> dir_;
    static QGuiApplication* app_;
};
std::unique_ptr<QTemporaryDir> SceneryContent::dir_;
QGuiApplication* SceneryContent::app_ = nullptr;

// Head-unit position of vertex k, straight from the tables.
QVector3D headUnits(int k) {
    const float* r = head::kVertexTable[k];
    return {16.0f * r[0] - 0.5f, 16.0f * r[1] - 1.4f, 16.0f * r[2]};
}

// Where a head-unit point falls in a 466 x 565 face picture: u = (Round(19.3 x) + 233) / 466,
// v = (Round(19.3 y) + 282) / 565 with v = 1 the top row.
QPointF facePixel(const QVector3D& p) {
    return {double(Round(p.x() * 19.3f) + 233), double(565 - (Round(p.y() * 19.3f) + 282))};
}

// The pupil's projection: the centroid of the pupil vertices on one side of the nose tip.
QPointF pupilPixel(bool leftOfPicture) {
    int tip = 1;
    for (int k = 1; k < head::kVertexCount; ++k)
        if (headUnits(k).z() > headUnits(tip).z()) tip = k;
    QVector3D sum;
    int n = 0;
    for (int k = 1; k < head::kVertexCount; ++k) {
        if (head::VertexPaint(head::kVertexPaint[k]) != head::VertexPaint::Pupil) continue;
        if ((headUnits(k).x() < headUnits(tip).x()) != leftOfPicture) continue;
        sum += headUnits(k);
        ++n;
    }
    return facePixel(sum / float(n));
}

double luminance(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// Centroid of the darkest pixels (the pupil and iris) in a window around `around`.
QPointF darkCentroid(const QImage& img, QPointF around, int radius) {
    std::vector<double> lum;
    for (int y = int(around.y()) - radius; y <= int(around.y()) + radius; ++y)
        for (int x = int(around.x()) - radius; x <= int(around.x()) + radius; ++x)
            lum.push_back(luminance(img.pixel(x, y)));
    std::vector<double> sorted = lum;
    std::sort(sorted.begin(), sorted.end());
    const double cut = sorted[sorted.size() / 25];
    double sx = 0, sy = 0, n = 0;
    size_t i = 0;
    for (int y = int(around.y()) - radius; y <= int(around.y()) + radius; ++y)
        for (int x = int(around.x()) - radius; x <= int(around.x()) + radius; ++x, ++i)
            if (lum[i] <= cut) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    return {sx / n, sy / n};
}

// Mean row of the lips in a window: the pixels redder than the skin around them (redness taken
// relative to brightness, so dark and light skins alike).
QPointF lipCentre(const QImage& img, QPointF around, int rx, int ry) {
    std::vector<double> red;
    for (int y = int(around.y()) - ry; y <= int(around.y()) + ry; ++y)
        for (int x = int(around.x()) - rx; x <= int(around.x()) + rx; ++x) {
            const QRgb c = img.pixel(x, y);
            red.push_back(double(qRed(c) - qGreen(c)) / (qRed(c) + qGreen(c) + qBlue(c) + 1));
        }
    std::vector<double> sorted = red;
    std::sort(sorted.begin(), sorted.end());
    const double cut = sorted[sorted.size() * 85 / 100];
    double sx = 0, sy = 0;
    int n = 0;
    size_t i = 0;
    for (int y = int(around.y()) - ry; y <= int(around.y()) + ry; ++y)
        for (int x = int(around.x()) - rx; x <= int(around.x()) + rx; ++x, ++i)
            if (red[i] > cut) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    return {sx / n, sy / n};
}

std::map<QString, QByteArray> fileHashes(const QString& root) {
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out[QDir(root).relativeFilePath(file)] =
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return out;
}

}  // namespace

TEST_F(SceneryContent, BackgroundPicturesArePhotographicAndFullSize) {
    const QStringList files = FindFiles(path(QStringLiteral("Scene\\2D")), QStringLiteral("*.*"));
    ASSERT_GE(files.size(), 4);
    std::set<QByteArray> distinct;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const QImage img = picture(QStringLiteral("Scene\\2D\\") + f);
        EXPECT_EQ(img.size(), QSize(1280, 960));
        // A painted scene has thousands of colours, light and dark, and mostly gentle changes
        // from pixel to pixel; a test pattern or a flat fill does not.
        std::set<QRgb> colours;
        double lo = 255, hi = 0;
        int smooth = 0, pairs = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x + 1 < img.width(); ++x) {
                const double l = luminance(img.pixel(x, y));
                colours.insert(img.pixel(x, y));
                lo = std::min(lo, l);
                hi = std::max(hi, l);
                smooth += std::abs(l - luminance(img.pixel(x + 1, y))) < 6;
                ++pairs;
            }
        EXPECT_GT(colours.size(), 1500u);
        EXPECT_GT(hi - lo, 120);
        EXPECT_GT(double(smooth) / pairs, 0.8);
        QFile raw(path(QStringLiteral("Scene\\2D\\") + f));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        distinct.insert(QCryptographicHash::hash(raw.readAll(), QCryptographicHash::Sha256));
    }
    EXPECT_EQ(distinct.size(), size_t(files.size()));
}

// Every set by the file rules of the set list: one layer (B.png, B.jpg, B.mz) or two (a "_" in
// the name: B.png, B1.jpg, B2.tga, B1.mz, B2.mz); the containers unpack under the up-to-501 rule
// into textured meshes.
TEST_F(SceneryContent, SetsFollowTheFileRulesAndUnpack) {
    const QString dir = path(QStringLiteral("Scene\\3D"));
    const QStringList previews = FindFiles(dir, QStringLiteral("*.png"));
    ASSERT_FALSE(previews.isEmpty());
    int one = 0, two = 0;
    for (const QString& preview : previews) {
        SCOPED_TRACE(preview.toStdString());
        const QString b = preview.left(preview.indexOf(QLatin1Char('.')));
        const bool layered = preview.contains(QLatin1Char('_'));
        (layered ? two : one)++;
        EXPECT_FALSE(QImage(dir + '/' + preview).isNull());
        QStringList meshes;
        if (layered) {
            const QImage texture(dir + '/' + b + "1.jpg");
            EXPECT_FALSE(texture.isNull());
            const QImage layer(dir + '/' + b + "2.tga");
            ASSERT_FALSE(layer.isNull());
            ASSERT_TRUE(layer.hasAlphaChannel());
            int clear = 0, solid = 0, between = 0;
            for (int y = 0; y < layer.height(); y += 2)
                for (int x = 0; x < layer.width(); x += 2) {
                    const int a = qAlpha(layer.pixel(x, y));
                    (a == 0 ? clear : a == 255 ? solid : between)++;
                }
            EXPECT_GT(clear, 0);
            EXPECT_GT(solid, 0);
            EXPECT_GT(between, 0) << "a see-through layer has soft and translucent parts";
            meshes << b + "1.mz" << b + "2.mz";
        } else {
            EXPECT_FALSE(QImage(dir + '/' + b + ".jpg").isNull());
            meshes << b + ".mz";
        }
        for (const QString& m : meshes) {
            MeshData mesh;
            std::string error;
            ASSERT_TRUE(LoadMeshFromContainer((dir + '/' + m).toStdString(), mesh, LineRule::UpTo501, &error))
                << error;
            EXPECT_GT(mesh.faceCount(), 100u) << m.toStdString();
            EXPECT_EQ(mesh.texcoords.size(), mesh.positions.size());
            for (const Vec2& t : mesh.texcoords) {
                EXPECT_GE(t.x, 0.0f);
                EXPECT_LE(t.x, 1.0f);
                EXPECT_GE(t.y, 0.0f);
                EXPECT_LE(t.y, 1.0f);
            }
        }
    }
    EXPECT_GE(one, 1);
    EXPECT_GE(two, 1);
}

// Under Back3D's placement (scale 0.1, pitch angle 90, then roll 180 and pitch 225) each set's
// floor lies under the person's feet, a wall stands behind her and nothing stands where she is.
TEST_F(SceneryContent, SetsStandAroundThePerson) {
    ObjectTransform slot;
    slot.setUniformScale(0.1);
    slot.setPitchAngle(90);
    slot.roll(180);
    slot.pitch(225);
    const osg::Matrixd toPerson =
        slot.matrix() * osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
    const QString dir = path(QStringLiteral("Scene\\3D"));
    for (const QString& preview : FindFiles(dir, QStringLiteral("*.png"))) {
        SCOPED_TRACE(preview.toStdString());
        const QString b = preview.left(preview.indexOf(QLatin1Char('.')));
        const QString set = preview.contains(QLatin1Char('_')) ? b + "1.mz" : b + ".mz";
        MeshData mesh;
        ASSERT_TRUE(LoadMeshFromContainer((dir + '/' + set).toStdString(), mesh, LineRule::UpTo501));
        std::vector<osg::Vec3d> p;
        for (const Vec3& v : mesh.positions) p.push_back(osg::Vec3d(v.x, v.y, v.z) * toPerson);
        // A floor triangle under the feet, at the soles' height.
        bool floorUnderFeet = false;
        for (size_t f = 0; f + 1 < mesh.faceStart.size() && !floorUnderFeet; ++f) {
            const uint32_t s = mesh.faceStart[f];
            for (uint32_t k = s + 1; k + 1 < mesh.faceStart[f + 1]; ++k) {
                const osg::Vec3d& a = p[size_t(mesh.corners[s].v)];
                const osg::Vec3d& bb = p[size_t(mesh.corners[k].v)];
                const osg::Vec3d& c = p[size_t(mesh.corners[k + 1].v)];
                auto side = [](const osg::Vec3d& u, const osg::Vec3d& v) {
                    return (v.x() - u.x()) * (0 - u.z()) - (v.z() - u.z()) * (0 - u.x());
                };
                const double s0 = side(a, bb), s1 = side(bb, c), s2 = side(c, a);
                const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
                if (inside && std::abs(a.y()) < 2 && std::abs(bb.y()) < 2 && std::abs(c.y()) < 2)
                    floorUnderFeet = true;
            }
        }
        EXPECT_TRUE(floorUnderFeet);
        bool wallBehind = false;
        for (const osg::Vec3d& q : p) {
            if (q.z() < -120 && q.y() > 200 && std::abs(q.x()) < 100) wallBehind = true;
            EXPECT_FALSE(std::abs(q.x()) < 45 && q.y() > 3 && q.y() < 190 && std::abs(q.z()) < 35)
                << "set geometry where the person stands: " << q.x() << " " << q.y() << " " << q.z();
        }
        EXPECT_TRUE(wallBehind);
    }
}

TEST_F(SceneryContent, FacePicturesFillTheFaceBox) {
    for (const char* sub : {"head\\female\\", "head\\male\\"}) {
        const QStringList faces = FindFiles(path(QString::fromLatin1(sub)), QStringLiteral("*.bmp"));
        EXPECT_GE(faces.size(), 2) << sub;
        for (const QString& f : faces)
            EXPECT_EQ(picture(QString::fromLatin1(sub) + f).size(), QSize(466, 565)) << f.toStdString();
    }
    EXPECT_FALSE(picture(QStringLiteral("head\\female\\0.bmp")).isNull());
    // The head catalogue lists them with their sex.
    SetProgramFolder(folder());
    BuildHeadCatalog();
    std::map<QString, int> sexOf;
    for (const THead& h : ReadHeadCatalog()) sexOf[h.keyname] = h.sex;
    EXPECT_EQ(sexOf.count(QStringLiteral("0")), 1u);
    EXPECT_EQ(sexOf[QStringLiteral("0")], 2);
    int male = 0;
    for (const auto& [key, sex] : sexOf) male += sex == 1;
    EXPECT_GE(male, 2);
}

// The pupils and the lips of every face picture lie where the head's own pupils and lips project.
// The pupils, the mouth corners and the lips of every face picture lie where the head's own
// pupils, mouth corners and lips project.
TEST_F(SceneryContent, FacesLineUpWithTheHead) {
    const QPointF pupils[2] = {pupilPixel(true), pupilPixel(false)};
    QVector3D lips;
    int n = 0, left = -1, right = -1;
    for (int k = 1; k < head::kVertexCount; ++k)
        if (head::VertexPaint(head::kVertexPaint[k]) == head::VertexPaint::Lip && headUnits(k).z() > 2) {
            lips += headUnits(k);
            ++n;
            if (left < 0 || headUnits(k).x() < headUnits(left).x()) left = k;
            if (right < 0 || headUnits(k).x() > headUnits(right).x()) right = k;
        }
    const QPointF mouth = facePixel(lips / float(n));
    const QPointF corners[2] = {facePixel(headUnits(left)), facePixel(headUnits(right))};
    for (const char* file : {"head\\female\\0.bmp", "head\\female\\1.bmp", "head\\female\\2.bmp",
                             "head\\male\\3.bmp", "head\\male\\4.bmp"}) {
        SCOPED_TRACE(file);
        const QImage img = picture(QString::fromLatin1(file)).convertToFormat(QImage::Format_RGB32);
        for (const QPointF& pupil : pupils) {
            const QPointF found = darkCentroid(img, pupil, 22);
            EXPECT_LT(QLineF(found, pupil).length(), 4.0)
                << "pupil at " << found.x() << "," << found.y() << " not " << pupil.x() << "," << pupil.y();
        }
        // The corners of the mouth are its darkest points nearby (they sit a little inside the
        // outermost lip vertices): centred on the lips, and as far apart.
        const QPointF l = darkCentroid(img, corners[0], 10), r = darkCentroid(img, corners[1], 10);
        EXPECT_LT(std::abs(0.5 * (l.x() + r.x()) - 0.5 * (corners[0].x() + corners[1].x())), 4.0)
            << "mouth corners at " << l.x() << " and " << r.x();
        EXPECT_NEAR(r.x() - l.x(), corners[1].x() - corners[0].x(), 20.0);
        EXPECT_LT(std::abs(l.y() - corners[0].y()) + std::abs(r.y() - corners[1].y()), 10.0);
        const QPointF found = lipCentre(img, mouth, 80, 26);
        EXPECT_LT(std::abs(found.y() - mouth.y()), 6.0) << "lips at " << found.y() << " not " << mouth.y();
    }
}

TEST_F(SceneryContent, OutlineTemplateMarksTheNoseTip) {
    const QImage t =
        picture(QStringLiteral("model\\3ds\\dp-lunkuo.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(t.size(), QSize(466, 565));
    int clear = 0, lines = 0;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) (qAlpha(t.pixel(x, y)) == 0 ? clear : lines)++;
    EXPECT_GT(clear, lines * 3) << "the photo must show through";
    EXPECT_GT(lines, 2000);
    int tip = 1;
    for (int k = 1; k < head::kVertexCount; ++k)
        if (headUnits(k).z() > headUnits(tip).z()) tip = k;
    const QPointF nose = facePixel(headUnits(tip));
    const QRgb c = t.pixel(int(nose.x()), int(nose.y()));
    EXPECT_EQ(qAlpha(c), 255);
    EXPECT_GT(qRed(c), 200);
    EXPECT_LT(qGreen(c), 80);
}

TEST_F(SceneryContent, FaceNameIniReadsBack) {
    HeadModel model;
    model.BuildStandardHeadTables();
    const QString ini = path(QStringLiteral("model\\face\\facename.ini"));
    model.LoadFaceParameters(ini);
    EXPECT_FLOAT_EQ(model.FaceParams.para1, float(kStandardFace.para1));
    EXPECT_FLOAT_EQ(model.FaceParams.para2, float(kStandardFace.para2));
    EXPECT_FLOAT_EQ(model.FaceParams.para3, float(kStandardFace.para3));
    EXPECT_FLOAT_EQ(model.FaceParams.scale, float(kStandardFace.scale));
    model.LoadExpressionLists(ini);
    ASSERT_GE(model.FacList.size(), 18u);  // 0, the 13 mouth shapes and more
    for (size_t i = 0; i < model.FacList.size(); ++i) {
        const tFac& f = model.FacList[i];
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(f.systype, 1);
        EXPECT_FALSE(f.name.isEmpty());
        EXPECT_EQ(size_t(f.count), f.faps.size());
        EXPECT_GT(f.count, 0);
        for (int u : f.faps) {
            EXPECT_GE(u, 0);
            EXPECT_LT(u, 97);
        }
    }
    ASSERT_GE(model.ExList.size(), 6u);  // one per button bEx0..bEx5
    for (const tFacListItem& a : model.ExList) {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_FALSE(a.name.isEmpty());
        ASSERT_EQ(size_t(a.count), a.items.size());
        for (const tFacListEntry& e : a.items) {
            EXPECT_GT(e.fac, 0);
            EXPECT_LT(size_t(e.fac), model.FacList.size());
            EXPECT_GT(e.ter, 0);
        }
    }
}

// The basic expressions the lip-sync table plays (1..13) make the mouth shapes its visemes need.
TEST_F(SceneryContent, MouthShapesFollowTheVisemes) {
    HeadModel model;
    model.BuildStandardHeadTables();
    model.LoadExpressionLists(path(QStringLiteral("model\\face\\facename.ini")));
    // Lip vertices on the front of the mouth, split at the line between the lips.
    std::vector<int> upper, lower;
    int leftCorner = -1, rightCorner = -1;
    double line = 0;
    int n = 0;
    for (int k = 1; k < head::kVertexCount; ++k)
        if (head::VertexPaint(head::kVertexPaint[k]) == head::VertexPaint::MouthInside) {
            line += headUnits(k).y();
            ++n;
        }
    line /= n;
    for (int k = 1; k < head::kVertexCount; ++k) {
        if (head::VertexPaint(head::kVertexPaint[k]) != head::VertexPaint::Lip || headUnits(k).z() < 2)
            continue;
        (headUnits(k).y() > line ? upper : lower).push_back(k);
        if (leftCorner < 0 || headUnits(k).x() < headUnits(leftCorner).x()) leftCorner = k;
        if (rightCorner < 0 || headUnits(k).x() > headUnits(rightCorner).x()) rightCorner = k;
    }
    struct Shape {
        double opening;  // how far the lips part (head units)
        double width;    // how much wider the mouth gets
        double lowerUp;  // how far the lower lip rises
    };
    auto shape = [&](int fac) {
        std::map<int, QVector3D> moved;
        for (int u : model.FacList.at(size_t(fac)).faps)
            for (const tFapEntry& e : model.FapList.at(size_t(u)).entries)
                moved[e.vertex] += QVector3D(e.dx, e.dy, e.dz);
        auto meanDy = [&](const std::vector<int>& vs) {
            double s = 0;
            for (int v : vs) s += moved.count(v) ? moved[v].y() : 0;
            return s / double(vs.size());
        };
        const double w = (moved.count(rightCorner) ? moved[rightCorner].x() : 0) -
                         (moved.count(leftCorner) ? moved[leftCorner].x() : 0);
        return Shape{meanDy(upper) - meanDy(lower), w, meanDy(lower)};
    };
    // Viseme 21 (p b m) plays 1: closed lips. Viseme 2 (aa) plays 11: the widest opening.
    EXPECT_LE(shape(1).opening, 0.05);
    for (int fac = 1; fac <= 13; ++fac)
        if (fac != 11) {
            EXPECT_GT(shape(11).opening, shape(fac).opening) << fac;
        }
    // Visemes 7 (w, uw) and 8 (ow) play 2 and 13: rounded lips, narrower, parted.
    for (int fac : {2, 13}) {
        EXPECT_LT(shape(fac).width, -0.3) << fac;
        EXPECT_GT(shape(fac).opening, 0.1) << fac;
    }
    // Viseme 6 (iy, ih) plays 9: spread lips.
    EXPECT_GT(shape(9).width, 0.3);
    // Viseme 18 (f, v) plays 4: the lower lip comes up to the teeth.
    EXPECT_GT(shape(4).lowerUp, 0.1);
    // Visemes that open the mouth all part the lips.
    for (int fac : {3, 5, 6, 8, 10, 12, 13}) EXPECT_GT(shape(fac).opening, 0.2) << fac;
}

TEST_F(SceneryContent, AccessoryCategoriesReadBack) {
    SetProgramFolder(folder());
    const std::vector<TPeishiType> types = ReadAccessoryCategories();
    const char* folders[] = {"glasses", "hat",     "shoes",    "necklace", "bag",   "yaodai",
                             "crown",   "earings", "jiaolian", "rings",    "scarf", "bracelet"};
    ASSERT_EQ(types.size(), 12u);
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].number, int(i));
        EXPECT_EQ(types[i].folder, QString::fromLatin1(folders[i]));
        EXPECT_FALSE(types[i].caption.isEmpty());
    }
}

TEST_F(SceneryContent, GeneratingAgainGivesTheSameBytes) {
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    generate(again.path());
    // Tests before this one may have added catalogue files to the first folder; every file of a
    // fresh run must be there with the same bytes.
    const auto first = fileHashes(folder()), second = fileHashes(again.path());
    ASSERT_GE(second.size(), 20u);
    for (const auto& [file, hash] : second) {
        auto it = first.find(file);
        ASSERT_NE(it, first.end()) << file.toStdString();
        EXPECT_EQ(hash, it->second) << file.toStdString();
    }
}
