// The standard-body content as the program reads it: files, meshes, frames and calibration.

#include "BodyContent.h"
#include "BodyModel.h"
#include "ScanBodies.h"
#include "body/StandardFrame.h"
#include "expression/HeadTables.h"
#include "platform/Ini.h"
#include "platform/Mesh.h"
#include "platform/ObjReader.h"
#include "platform/ObjectTransform.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

using namespace mirra;
using namespace mirra::bodygen;

namespace {

// Fixture that writes the whole standard-body content tree once per test suite into a temporary
// directory. Every test reads from that one shared tree through the static helpers below, so no
// test should write to it.
class BodyContent : public ::testing::Test {
protected:
    // Runs once before the first test. If the temporary directory cannot be created, the ASSERT
    // returns from this function before WriteBodyContent runs, and every test then sees an empty
    // folder.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        WriteBodyContent(dir_->path());
    }
    // Destroying the QTemporaryDir removes the generated tree, because auto-removal is on by
    // default.
    static void TearDownTestSuite() { dir_.reset(); }

    static QString folder() { return dir_->path(); }
    // Relative paths use backslashes, the same form the ini entries hold. Ini values are passed
    // straight through here, and ResolvePathIn resolves them against the generated folder.
    static QString path(const QString& relative) { return ResolvePathIn(folder(), relative); }

    // Uses EXPECT rather than ASSERT, so a failed load logs the loader's error and still returns
    // the partly filled or empty mesh. Callers then catch that through their own size or count
    // assertions.
    static MeshData loadMesh(const QString& relative) {
        MeshData mesh;
        std::string error;
        EXPECT_TRUE(LoadMeshFromContainer(path(relative).toStdString(), mesh, LineRule::AllCapped, &error))
            << error;
        return mesh;
    }

    // The calibration rows as the body-shape editor reads them.
    static std::vector<std::array<float, 6>> calibration(const QString& name) {
        // One calibration file exists per slider, named fcal-<slider name>.ini. Row j of the
        // result belongs to mesh vertex j, which the slider test relies on when it indexes
        // positions by row.
        QFile f(path(QStringLiteral("model\\3ds\\fcal-") + name + QStringLiteral(".ini")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        std::vector<std::array<float, 6>> rows;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            // Blank lines and lines that begin with 'f' are not data rows and add nothing to the
            // count.
            if (line.isEmpty() || line.startsWith(QLatin1Char('f'))) continue;
            const QStringList parts =
                line.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
            std::array<float, 6> r{};
            // When a line does not split into exactly six fields, ok is false and the loop never
            // runs. The row is still pushed as all zeros, so later rows keep their vertex index.
            // For example, "0.1, 0 0.2,1,0,1" splits into six fields.
            bool ok = parts.size() == 6;
            for (int i = 0; ok && i < 6; ++i) r[i] = parts[i].toFloat(&ok);
            EXPECT_TRUE(ok) << line.toStdString();
            rows.push_back(r);
        }
        return rows;
    }

    // Shared by all tests in the suite; it is set only in SetUpTestSuite.
    static std::unique_ptr<QTemporaryDir> dir_;
};
std::unique_ptr<QTemporaryDir> BodyContent::dir_;

// OSG multiplies row vectors on the left of a matrix. A stored container position is therefore
// taken through the body placement for the given person height into world space.
osg::Vec3d World(const Vec3& stored, double personHeight) {
    return osg::Vec3d(stored.x, stored.y, stored.z) * BodyMeshPlacement(personHeight).matrix();
}

// Normalised device coordinates through a camera preset, for a 4:3 view.
osg::Vec3d Project(const osg::Vec3d& world, const CameraPreset& preset) {
    // The view matrix is followed by a perspective projection with near plane 0.5 and far plane
    // 1000. After the divide by w below, points inside the view have x and y in [-1, 1].
    const osg::Matrixd m =
        CameraViewMatrix(preset) *
        osg::Matrixd::perspective(FieldOfViewY(preset.focalLength), 4.0 / 3.0, 0.5, 1000.0);
    const osg::Vec4d c = osg::Vec4d(world, 1.0) * m;
    return {c.x() / c.w(), c.y() / c.w(), c.z() / c.w()};
}

// The body-frame mesh of a loaded body, for measuring.
BodyMesh BodyFrameMesh(const MeshData& mesh) {
    // Turns the container mesh into a BodyMesh in the body frame, which MeasureGirth and the
    // region checks use.
    BodyMesh out;
    const osg::Matrixd toFrame = BodyMeshToBodyFrame();
    for (const auto& p : mesh.positions) out.positions.push_back(osg::Vec3d(p.x, p.y, p.z) * toFrame);
    // faceStart has one more entry than there are faces, so face f spans corners faceStart[f] up
    // to faceStart[f+1]. Each polygon becomes a fan around its first corner. For example, corners
    // 4..8 give the triangles (4,5,6) and (4,6,7).
    for (size_t f = 0; f + 1 < mesh.faceStart.size(); ++f) {
        const uint32_t a = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        for (uint32_t k = a + 1; k + 1 < e; ++k)
            out.triangles.push_back(
                {{mesh.corners[a].v, mesh.corners[k].v, mesh.corners[k + 1].v}, {0, 0, 0}, -1});
    }
    return out;
}

}  // namespace

// Checks that models.ini lists six types with the expected sex and body-type pairs, and that each
// type's files exist. Each image3ds picture must be 1024×1024 pixels, and the type's first value
// must equal the standard stature.
TEST_F(BodyContent, ModelsFileListsSixBodiesBySexAndType) {
    IniFile models(path(QStringLiteral("model\\ini\\models.ini")));
    EXPECT_EQ(models.readInteger("Angle", "Pitch", -1), kModelPitch);
    EXPECT_EQ(models.readInteger("Angle", "Roll", -1), kModelRoll);
    // Uses ASSERT so that the fixed table of six rows below is checked only when the file really
    // declares six types.
    ASSERT_EQ(models.readInteger("type", "count", 0), 6);
    const int items =
        IniFile(path(QStringLiteral("model\\ini\\female.ini"))).readInteger("Items", "count", 0);
    const struct {
        int row, sex, bodyType;
    } expected[] = {{1, 1, 1}, {2, 2, 1}, {3, 1, 2}, {4, 1, 3}, {5, 2, 2}, {6, 2, 3}};
    for (const auto& e : expected) {
        const QString section = QStringLiteral("type%1").arg(e.row);
        SCOPED_TRACE(section.toStdString());
        EXPECT_FALSE(models.readString("type", section).isEmpty());
        EXPECT_EQ(models.readInteger(section, "sex", 0), e.sex);
        EXPECT_EQ(models.readInteger(section, "bodytype", 0), e.bodyType);
        for (const char* key : {"image", "image3ds", "file3ds"})
            EXPECT_TRUE(QFile::exists(path(models.readString(section, key)))) << key;
        EXPECT_FALSE(QImage(path(models.readString(section, "image"))).isNull());
        EXPECT_EQ(QImage(path(models.readString(section, "image3ds"))).size(), QSize(1024, 1024));
        EXPECT_EQ(models.readFloat(section, "value1", 0), kStandardStature);
        // Every type must carry a positive value for each slider. The slider count comes from
        // female.ini.
        for (int k = 1; k <= items; ++k)
            EXPECT_GT(models.readFloat(section, QStringLiteral("value%1").arg(k), 0), 0) << k;
    }
}

// Every slider in both parameter files needs a name and a default strictly between its min and
// max. Each file must also declare one model and at least twenty items.
TEST_F(BodyContent, ParameterFilesFollowTheSliderRules) {
    IniFile calc(path(QStringLiteral("model\\ini\\caculate.ini")));
    EXPECT_EQ(calc.readInteger("type", "count", 0), 3);
    // Male file first: its items are item1_<k>, the female ones item2_<k>.
    for (int m : {1, 2}) {
        IniFile ini(
            path(m == 1 ? QStringLiteral("model\\ini\\male.ini") : QStringLiteral("model\\ini\\female.ini")));
        SCOPED_TRACE(ini.path().toStdString());
        EXPECT_EQ(ini.readInteger("models", "count", 0), 1);
        const int count = ini.readInteger("Items", "count", 0);
        EXPECT_GE(count, 20);
        for (int k = 1; k <= count; ++k) {
            // Gives section names such as item2_3 for the third female slider.
            const QString s = QStringLiteral("item%1_%2").arg(m).arg(k);
            const double lo = ini.readFloat(s, "min"), hi = ini.readFloat(s, "max"),
                         d = ini.readFloat(s, "default");
            EXPECT_FALSE(ini.readString(s, "name").isEmpty()) << s.toStdString();
            EXPECT_LT(lo, d) << s.toStdString();
            EXPECT_LT(d, hi) << s.toStdString();
        }
        // Index 0 is the stature in tenths of a centimetre, at the reference height of the
        // height-scaled parameters.
        EXPECT_EQ(ini.readFloat(QStringLiteral("item%1_1").arg(m), "default"), kStandardStature);
    }
}

// Checks that all six containers share one topology: the same vertex count, the same polygon sizes
// and the same corner vertex indices, but different positions. It then checks that every female
// slider has a calibration file with one row per vertex.
TEST_F(BodyContent, AllBodiesShareOneTopologyAndCalibrationCoversEveryVertex) {
    IniFile models(path(QStringLiteral("model\\ini\\models.ini")));
    const MeshData first = loadMesh(models.readString("type1", "file3ds"));
    // The vertex count is bounded from both sides, so a truncated mesh or a wrong file fails
    // early.
    ASSERT_GT(first.positions.size(), 8000u);
    ASSERT_LT(first.positions.size(), 20000u);
    for (int n = 2; n <= 6; ++n) {
        const MeshData other = loadMesh(models.readString(QStringLiteral("type%1").arg(n), "file3ds"));
        SCOPED_TRACE(n);
        ASSERT_EQ(other.positions.size(), first.positions.size());
        // Equal faceStart arrays mean the same number of faces, each with the same number of
        // corners in the same order.
        ASSERT_EQ(other.faceStart, first.faceStart);
        bool sameCorners = other.corners.size() == first.corners.size();
        for (size_t i = 0; sameCorners && i < first.corners.size(); ++i)
            sameCorners = other.corners[i].v == first.corners[i].v;
        EXPECT_TRUE(sameCorners);
        EXPECT_NE(other.positions, first.positions);
    }
    IniFile female(path(QStringLiteral("model\\ini\\female.ini")));
    const int count = female.readInteger("Items", "count", 0);
    for (int k = 1; k <= count; ++k) {
        const QString name = female.readString(QStringLiteral("item2_%1").arg(k), "name");
        const auto rows = calibration(name);
        EXPECT_EQ(rows.size(), first.positions.size()) << name.toStdString();
        // Column 3 weights the x displacement in the slider test. A calibration file whose x
        // weights are all zero fails here.
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r[3] != 0; }))
            << name.toStdString();
    }
}

// Writes the content a second time into a fresh directory and compares every file of the first
// tree byte for byte. Only files present in the first tree are visited.
TEST_F(BodyContent, GenerationIsDeterministic) {
    QTemporaryDir again;
    ASSERT_TRUE(again.isValid());
    WriteBodyContent(again.path());
    int files = 0;
    QDirIterator it(folder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString a = it.next();
        // The first folder's prefix is swapped for the second folder, keeping the leading
        // separator. For example, folder /t/a with file /t/a/model/ini/models.ini maps to
        // <again>/model/ini/models.ini.
        const QString b = again.path() + a.mid(folder().size());
        QFile fa(a), fb(b);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
        ASSERT_TRUE(fb.open(QIODevice::ReadOnly)) << b.toStdString();
        EXPECT_TRUE(fa.readAll() == fb.readAll()) << a.toStdString();
        ++files;
    }
    // Stops an empty tree from passing with nothing compared.
    EXPECT_GT(files, 0);
}

// Projects every vertex of the female container through the full-body preset. The body must lie
// inside ±0.98 in x and y and span more than 1.6 of the 2.0 view height.
TEST_F(BodyContent, FullBodyPresetShowsTheWholeUprightPersonFacingTheCamera) {
    const MeshData mesh = loadMesh(QStringLiteral("model\\3ds\\woman.mz"));
    double lo = 1e9, hi = -1e9, left = 1e9, right = -1e9;
    for (const auto& p : mesh.positions) {
        const osg::Vec3d n = Project(World(p, kFullBodyView.personHeight), kFullBodyView);
        lo = std::min(lo, n.y());
        hi = std::max(hi, n.y());
        left = std::min(left, n.x());
        right = std::max(right, n.x());
    }
    EXPECT_GT(lo, -0.98);
    EXPECT_LT(hi, 0.98);
    EXPECT_GT(left, -0.98);
    EXPECT_LT(right, 0.98);
    EXPECT_GT(hi - lo, 1.6) << "the person fills most of the view height";

    // Head up: the built-in head, where the personal head shows it, is at the top of the view;
    // facing the camera: its nose (the foremost head vertex) is nearer than the head's middle.
    osg::Vec3d centre;
    // The head table is read from index 1 onward, so the nose search starts there. The centre
    // below is likewise averaged over kVertexCount - 1 vertices.
    int nose = 1;
    for (int i = 1; i < head::kVertexCount; ++i) {
        if (head::kVertexTable[i][2] > head::kVertexTable[nose][2]) nose = i;
        const auto& r = head::kVertexTable[i];
        const osg::Vec3d w = HeadWorldPosition({r[0], r[1], r[2]}, kFullBodyView.personHeight);
        centre += w;
        // Each head vertex must project within 0.3 of the topmost body vertex, which puts the head
        // at the top of the view.
        EXPECT_GT(Project(w, kFullBodyView).y(), hi - 0.3);
    }
    centre /= head::kVertexCount - 1;
    const auto& r = head::kVertexTable[nose];
    const osg::Vec3d noseWorld = HeadWorldPosition({r[0], r[1], r[2]}, kFullBodyView.personHeight);
    // The nose must be at least one world unit nearer the eye than the head's centre. This holds
    // only if the face points toward the camera.
    EXPECT_LT((noseWorld - kFullBodyView.eye).length(), (centre - kFullBodyView.eye).length() - 1.0);
}

TEST_F(BodyContent, HalfBodyPresetShowsHeadAndShoulders) {
    // Checks the half-body preset. The head must be fully inside the view with its top above 0.6.
    // Some body vertices must fall below the view and some inside it. The widest shoulder point
    // must also be in view.
    const MeshData mesh = loadMesh(QStringLiteral("model\\3ds\\woman.mz"));
    // The whole head is in view near the top.
    double crown = -1e9;
    for (const auto& r : head::kVertexTable) {
        const osg::Vec3d n =
            Project(HeadWorldPosition({r[0], r[1], r[2]}, kHalfBodyView.personHeight), kHalfBodyView);
        EXPECT_LT(std::abs(n.x()), 1.0);
        EXPECT_LT(std::abs(n.y()), 1.0);
        crown = std::max(crown, n.y());
    }
    EXPECT_GT(crown, 0.6);
    // Shoulders are in view (the widest part of the upper body), the feet are not.
    int below = 0, inView = 0;
    // Vertices with a projected y below -1.0 are counted as below the view; all others, including
    // any above the top, count as in view.
    for (const auto& p : mesh.positions) {
        const osg::Vec3d n = Project(World(p, kHalfBodyView.personHeight), kHalfBodyView);
        (n.y() < -1.0 ? below : inView)++;
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(inView, 0);
    const BodyMesh frame = BodyFrameMesh(mesh);
    const osg::Matrixd toWorld = BodyFrameToWorld(kHalfBodyView.personHeight);
    double shoulderY = -1e9, shoulderX = 0;
    // The body frame is in centimetres, as the scan test compares its height with kStandardStature
    // / 10. The shoulder is taken as the vertex with the largest |x| between 130 and 155 cm up.
    for (const auto& p : frame.positions)
        if (p.y() > 130 && p.y() < 155 && std::abs(p.x()) > shoulderX) {
            shoulderX = std::abs(p.x());
            shoulderY = p.y();
        }
    // Uses z = 0, so the point tested lies on the body's mid-plane at shoulder height and width.
    const osg::Vec3d s = Project(osg::Vec3d(shoulderX, shoulderY, 0) * toWorld, kHalfBodyView);
    EXPECT_LT(std::abs(s.x()), 1.0);
    EXPECT_GT(s.y(), -0.8);
}

TEST_F(BodyContent, PersonalHeadLandsOnTheBodysHead) {
    for (const char* file : {"model\\3ds\\woman.mz", "model\\3ds\\man.mz", "model\\3ds\\woman_plump.mz"}) {
        SCOPED_TRACE(file);
        const MeshData mesh = loadMesh(QString::fromLatin1(file));
        std::vector<osg::Vec3d> body;
        // Every body vertex is placed in world space once per container, so the inner search below
        // stays a plain distance loop.
        for (const auto& p : mesh.positions) body.push_back(World(p, kFullBodyView.personHeight));
        double worst = 0;
        for (int i = 1; i < head::kVertexCount; ++i) {
            const auto& r = head::kVertexTable[i];
            const osg::Vec3d w = HeadWorldPosition({r[0], r[1], r[2]}, kFullBodyView.personHeight);
            double best = 1e9;
            // Squared lengths are compared, and the root is taken only for each head vertex's
            // nearest match.
            for (const auto& b : body) best = std::min(best, (b - w).length2());
            worst = std::max(worst, std::sqrt(best));
        }
        // World units; a millimetre on the person is 0.03.
        EXPECT_LT(worst, 0.003);
    }
}

TEST_F(BodyContent, SlidersChangeTheBodyByWhatTheirUnitsPromise) {
    const MeshData mesh = loadMesh(QStringLiteral("model\\3ds\\woman.mz"));
    // The generated standard female is used only for its girth planes. Before and after meshes are
    // then cut at the same places.
    const BodyMesh standard = BuildBody(StandardBodyPlan(2, 1), PlaceBuiltInHead());
    IniFile female(path(QStringLiteral("model\\ini\\female.ini")));
    const int count = female.readInteger("Items", "count", 0);
    // Returns the zero-based slider index for a name, or -1 when no female item carries it.
    const auto find = [&](const char* name) {
        for (int k = 1; k <= count; ++k)
            if (female.readString(QStringLiteral("item2_%1").arg(k), "name") == QString::fromUtf8(name))
                return k - 1;
        return -1;
    };
    // Height is measured as the body-frame y extent in centimetres.
    const auto stature = [](const BodyMesh& m) {
        double lo = 1e9, hi = -1e9;
        for (const auto& p : m.positions) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        return hi - lo;
    };
    const auto girth = [&](Girth g) {
        return [&standard, g](const BodyMesh& m) {
            // The plane is copied, so setting its region to -1 leaves the standard body's planes
            // unchanged.
            GirthPlane plane = standard.girthPlanes[static_cast<int>(g)];
            plane.region = -1;
            return MeasureGirth(m, plane);
        };
    };
    const struct {
        const char* name;
        double tenths;  // slider move from the default
        std::function<double(const BodyMesh&)> measure;
        double expected;  // centimetres
    } cases[] = {
        {"腰围", 50, girth(Girth::Waist), 5.0},
        {"腰围", -50, girth(Girth::Waist), -5.0},
        {"胸围", 80, girth(Girth::Bust), 8.0},
        {"臀围", 60, girth(Girth::Hip), 6.0},
        {"大腿围", 40, girth(Girth::Thigh), 4.0},
        {"身高", 100, stature, 10.0},
        {"腿长", 40, stature, 4.0},
    };
    const BodyMesh before = BodyFrameMesh(mesh);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int p = find(c.name);
        ASSERT_GE(p, 0);
        const auto rows = calibration(QString::fromUtf8(c.name));
        ASSERT_EQ(rows.size(), mesh.positions.size());
        // The displacement amount of the body-shape editor at the reference height.
        const double amount = (p == 5 || p == 8) ? c.tenths : c.tenths / 10.0;
        MeshData shaped = mesh;
        // Each axis moves by amount × direction × weight. For example, amount 5 with row (0.2, 0,
        // 0, 1, 0, 0) moves x by 1.0 and leaves y and z alone.
        for (size_t j = 0; j < rows.size(); ++j) {
            shaped.positions[j].x += static_cast<float>(amount * rows[j][0] * rows[j][3]);
            shaped.positions[j].y += static_cast<float>(amount * rows[j][1] * rows[j][4]);
            shaped.positions[j].z += static_cast<float>(amount * rows[j][2] * rows[j][5]);
        }
        const double change = c.measure(BodyFrameMesh(shaped)) - c.measure(before);
        // The tolerance is 8% of the expected change plus 0.1 cm. For 5.0 cm that is 0.08 × 5 +
        // 0.1 = 0.5.
        EXPECT_NEAR(change, c.expected, 0.08 * std::abs(c.expected) + 0.1);
    }
}

namespace {

// Each nine-number row holds a base position, a direction and a weight per axis. A row gives base
// + direction × weight × t on each axis, taken into the body frame. t ranges from kFatThinMin
// (thin) to kFatThinMax (heavy).
std::vector<osg::Vec3d> FatThinShape(const std::vector<std::array<double, 9>>& rows, double t) {
    const osg::Matrixd toFrame = BodyMeshToBodyFrame();
    std::vector<osg::Vec3d> out;
    for (const auto& r : rows)
        out.push_back(osg::Vec3d(r[0] + r[3] * r[6] * t, r[1] + r[4] * r[7] * t, r[2] + r[5] * r[8] * t) * toFrame);
    return out;
}

}  // namespace

// One line per body vertex from the body's own positions; the heavy end widens the belly, hips,
// thighs and upper arms, the thin end narrows them; head, hands and feet stay; the arms stay
// clear of the trunk and the legs of each other.
TEST_F(BodyContent, FatThinTablesShapeTheTrunkAndLimbsButNotHeadHandsOrFeet) {
    const PlacedHead head = PlaceBuiltInHead();
    for (int sex : {1, 2}) {
        SCOPED_TRACE(sex);
        const QString container = sex == 1 ? QStringLiteral("model\\3ds\\man.mz") : QStringLiteral("model\\3ds\\woman.mz");
        const MeshData mesh = loadMesh(container);
        const auto rows = ReadFatThinTable(path(FatThinPath(sex)));
        ASSERT_EQ(rows.size(), mesh.positions.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only x and z of each row are compared with the container vertex, within 1e-3.
            ASSERT_NEAR(rows[i][0], mesh.positions[i].x, 1e-3) << i;
            ASSERT_NEAR(rows[i][2], mesh.positions[i].z, 1e-3) << i;
        }
        // The generated body supplies the regions, girth planes, crotch height and acromion used
        // below. It must have the same vertex count as the table.
        const BodyMesh body = BuildBody(StandardBodyPlan(sex, 1), head);
        ASSERT_EQ(body.positions.size(), rows.size());
        const GirthPlane& wrist = body.girthPlanes[int(Girth::Wrist)];
        const double ankleY = body.girthPlanes[int(Girth::Ankle)].point.y();
        BodyMesh heavy = body, thin = body;
        heavy.positions = FatThinShape(rows, kFatThinMax);
        thin.positions = FatThinShape(rows, kFatThinMin);
        int still = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const osg::Vec3d& p = body.positions[i];
            const osg::Vec3d q(std::abs(p.x()), p.y(), p.z());
            const int region = body.vertexRegion[i];
            // The wrist plane is tested with |x|, so one plane covers both arms. A hand vertex is
            // any arm vertex on the negative side of that plane.
            const bool hand = (region == kArmLeft || region == kArmRight) && (q - wrist.point) * wrist.normal < 0;
            const bool foot = (region == kLegLeft || region == kLegRight) && p.y() < ankleY;
            // Hand vertices, foot vertices and every vertex with index at or beyond
            // bodyVertexCount must move less than 0.02 cm at both ends.
            if (!(hand || foot || int(i) >= body.bodyVertexCount)) continue;
            ++still;
            EXPECT_LT((heavy.positions[i] - p).length(), 0.02) << i;
            EXPECT_LT((thin.positions[i] - p).length(), 0.02) << i;
        }
        // More than 3000 fixed vertices are required, so the stillness check cannot pass on a
        // near-empty set.
        EXPECT_GT(still, 3000);
        const struct {
            Girth girth;
            double minGrowth;  // cm at the heavy end
        } girths[] = {{Girth::Abdomen, 14}, {Girth::Waist, 12}, {Girth::Hip, 7},     {Girth::Bust, 5},
                      {Girth::Thigh, 6},    {Girth::UpperArm, 4}, {Girth::Neck, 2}};
        for (const auto& g : girths) {
            GirthPlane plane = body.girthPlanes[int(g.girth)];
            const double base = MeasureGirth(body, plane), fat = MeasureGirth(heavy, plane),
                         lean = MeasureGirth(thin, plane);
            EXPECT_GT(fat - base, g.minGrowth) << int(g.girth);
            // The thin end must shrink by at least 0.4 of the heavy growth floor. For the waist
            // that means at least 4.8 cm below the base girth.
            EXPECT_LT(lean, base - 0.4 * g.minGrowth) << int(g.girth);
        }
        // No self-intersection at either end: the legs keep to their side, each arm vertex below
        // the shoulders lies outside the trunk (against the outward normal of the nearest trunk vertex).
        for (const BodyMesh* shape : {&heavy, &thin}) {
            // Vertex normals are sums of raw cross products, so larger triangles weigh more. The
            // direction follows the triangles' winding.
            std::vector<osg::Vec3d> normal(shape->positions.size());
            for (const auto& t : shape->triangles) {
                const osg::Vec3d n = (shape->positions[t.v[1]] - shape->positions[t.v[0]]) ^
                                     (shape->positions[t.v[2]] - shape->positions[t.v[0]]);
                for (int v : t.v) normal[v] += n;
            }
            double legGap = 1e9;
            int armInside = 0;
            for (size_t i = 0; i < shape->positions.size(); ++i) {
                const osg::Vec3d& p = shape->positions[i];
                // Only leg vertices between the ankle and 2 cm below the crotch are measured. The
                // left leg must keep x > 0 and the right leg x < 0, so legGap stays positive.
                const bool thighDown = p.y() > ankleY && p.y() < body.crotchHeight - 2;
                if (body.vertexRegion[i] == kLegLeft && thighDown) legGap = std::min(legGap, p.x());
                if (body.vertexRegion[i] == kLegRight && thighDown) legGap = std::min(legGap, -p.x());
                // Only left-arm vertices more than 12 cm below the left acromion are tested.
                if (body.vertexRegion[i] != kArmLeft || p.y() > body.leftAcromion.y() - 12) continue;
                size_t best = 0;
                double bd = 1e18;
                // The nearest torso vertex is found by a full scan over all vertices.
                for (size_t j = 0; j < shape->positions.size(); ++j) {
                    if (body.vertexRegion[j] != kTorso) continue;
                    const double d = (shape->positions[j] - p).length2();
                    if (d < bd) bd = d, best = j;
                }
                osg::Vec3d n = normal[best];
                n.normalize();
                // An arm vertex counts as inside when it lies less than 0.1 cm out along that
                // torso vertex's normal.
                if ((p - shape->positions[best]) * n < 0.1) ++armInside;
            }
            EXPECT_GT(legGap, 0.0);
            EXPECT_EQ(armInside, 0);
        }
    }
}

// Every hand parts into fingers: a cut across the middle finger halfway along it meets four
// separate finger sections.
TEST_F(BodyContent, HandsHaveFourSeparateFingers) {
    const PlacedHead head = PlaceBuiltInHead();
    for (const StandardModel& m : StandardModels()) {
        SCOPED_TRACE(m.file);
        // Where the generator put this body's middle finger.
        const BodyMesh standard = BuildBody(StandardBodyPlan(m.sex, m.bodyType), head);
        const BodyMesh body = BodyFrameMesh(loadMesh(ContainerPath(m)));
        for (int side : {1, -1}) {
            const osg::Vec3d mirror(side, 1, 1);
            const auto flip = [&](const osg::Vec3d& v) { return osg::Vec3d(v.x() * side, v.y(), v.z()); };
            // The standard female's middle finger; other bodies' hands lie near it.
            osg::Vec3d at = flip(standard.leftFingerRoot[2] + standard.leftFingerAxis[2] * 1.6);
            const osg::Vec3d axis = flip(standard.leftFingerAxis[2]);
            // Slice segments near the hand, joined into chains by shared ends.
            std::vector<std::pair<osg::Vec3d, osg::Vec3d>> segs;
            for (const auto& t : body.triangles) {
                osg::Vec3d p[3];
                double d[3];
                bool near = true;
                for (int k = 0; k < 3; ++k) {
                    p[k] = body.positions[t.v[k]];
                    // d is the signed distance from the cutting plane. Only triangles with all
                    // three corners within 8 units of the cut point are sliced.
                    d[k] = (p[k] - at) * axis;
                    near = near && (p[k] - at).length() < 8;
                }
                if (!near) continue;
                std::vector<osg::Vec3d> hits;
                for (int k = 0; k < 3; ++k) {
                    const int j = (k + 1) % 3;
                    // A sign change along an edge gives the crossing at fraction d[k] / (d[k] -
                    // d[j]). For example, d = -1 and 3 give 0.25 of the way along. A corner at
                    // exactly 0 counts as non-negative.
                    if ((d[k] < 0) != (d[j] < 0)) hits.push_back(p[k] + (p[j] - p[k]) * (d[k] / (d[k] - d[j])));
                }
                if (hits.size() == 2) segs.push_back({hits[0], hits[1]});
            }
            std::vector<int> group(segs.size());
            for (size_t i = 0; i < segs.size(); ++i) group[i] = int(i);
            // Union-find with path compression. Segments whose ends coincide within 1e-4 (squared
            // 1e-8) join one chain, and each chain is one closed section.
            const std::function<int(int)> root = [&](int i) { return group[i] == i ? i : group[i] = root(group[i]); };
            for (size_t i = 0; i < segs.size(); ++i)
                for (size_t j = i + 1; j < segs.size(); ++j)
                    if ((segs[i].first - segs[j].first).length2() < 1e-8 || (segs[i].first - segs[j].second).length2() < 1e-8 ||
                        (segs[i].second - segs[j].first).length2() < 1e-8 || (segs[i].second - segs[j].second).length2() < 1e-8)
                        group[root(int(i))] = root(int(j));
            std::set<int> loops;
            for (size_t i = 0; i < segs.size(); ++i) loops.insert(root(int(i)));
            // At least four separate chains must appear on each side, one per finger section.
            EXPECT_GE(loops.size(), 4u) << "side " << side;
            (void)mirror;
        }
    }
}

// The scan bodies: plain OBJ in the body containers' frame with another topology than the
// standard body, a skin picture, and measurement lines naming body parameters.
TEST_F(BodyContent, ScanBodiesLoadWithTheirPicturesAndMeasures) {
    // Checks every scan body: its OBJ mesh, its picture and its measure file. The comment-line and
    // unknown-key counts are totals over all scans.
    const MeshData standard = loadMesh(QStringLiteral("model\\3ds\\woman.mz"));
    IniFile female(path(QStringLiteral("model\\ini\\female.ini")));
    std::set<QString> names;
    for (int k = 1; k <= female.readInteger("Items", "count", 0); ++k)
        names.insert(female.readString(QStringLiteral("item2_%1").arg(k), "name"));
    int comments = 0, unknown = 0;
    ASSERT_GE(ScanBodies().size(), 2u);
    for (const ScanBody& scan : ScanBodies()) {
        SCOPED_TRACE(scan.name);
        MeshData mesh;
        std::string error;
        ASSERT_TRUE(ParseObj(ReadFileBytes(path(ScanMeshPath(scan)).toStdString()), mesh, &error)) << error;
        // A scan must not have the standard vertex count, which shows it does not reuse the
        // standard topology.
        EXPECT_NE(mesh.positions.size(), standard.positions.size());
        // ASSERT stops the test at the first corner that indexes outside the positions.
        for (const auto& c : mesh.corners) ASSERT_TRUE(c.v >= 0 && size_t(c.v) < mesh.positions.size());
        const BodyMesh frame = BodyFrameMesh(mesh);
        double lo = 1e9, hi = -1e9;
        for (const auto& p : frame.positions) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
        EXPECT_NEAR(lo, 0, 1.5);
        // kStandardStature is in tenths of a centimetre, so dividing by 10 gives the height in
        // body-frame centimetres.
        EXPECT_NEAR(hi, kStandardStature / 10.0, 3.0);
        EXPECT_FALSE(QImage(path(ScanTexturePath(scan))).isNull());
        QFile f(path(ScanMeasurePath(scan)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        int known = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1Char('#'))) {
                ++comments;
                continue;
            }
            // Each line must split into exactly two parts at '=', so a key or value containing '='
            // fails.
            const QStringList kv = line.split(QLatin1Char('='));
            ASSERT_EQ(kv.size(), 2) << line.toStdString();
            bool ok = false;
            const double v = kv[1].toDouble(&ok);
            // Every value must parse and lie strictly between 5 and 200.
            EXPECT_TRUE(ok && v > 5 && v < 200) << line.toStdString();
            if (names.count(kv[0])) ++known;
            else ++unknown;
            // The stature entry must match the mesh's own y extent within 0.06 cm.
            if (kv[0] == QStringLiteral("身高")) EXPECT_NEAR(v, hi - lo, 0.06) << "the stature of the scanned mesh";
        }
        EXPECT_GE(known, 10);
    }
    // Across all scans there must be exactly one comment line and one key that is not a female
    // slider name.
    EXPECT_EQ(comments, 1);
    EXPECT_EQ(unknown, 1);
}
