// Body shaping: slider amounts, BMI, scan files, calibration and fat/thin tables, the live
// reshaping of a body and the garments that follow it, on fixtures and on the demo content.

#include "body/BodyShape.h"
#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "platform/Paths.h"
#include "scene/Container.h"
#include "scene/SlotLoading.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace mirra;

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tol, const char* what, size_t i) {
    EXPECT_NEAR(a.x, b.x, tol) << what << " " << i;
    EXPECT_NEAR(a.y, b.y, tol) << what << " " << i;
    EXPECT_NEAR(a.z, b.z, tol) << what << " " << i;
}

void ExpectAllNear(const std::vector<Vec3>& a, const std::vector<Vec3>& b, float tol, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) ExpectNear(a[i], b[i], tol, what, i);
}

Vec3 Add(Vec3 a, Vec3 b, float k = 1) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }

}  // namespace

// ------------------------------------------------------------------------------------------------
// Formulas

TEST(ParameterAmount, Rules) {
    struct Case {
        int p;
        float v, d, h, want;
    };
    const Case cases[] = {
        {0, 1802, 1802, 1802, 0},              // at the default
        {0, 1850, 1802, 1850, 4.8f},           // slider 0 itself, divided
        {5, 110, 100, 1802, 10},               // undivided
        {8, 110, 100, 1802, 10},               // undivided
        {3, 110, 100, 1802, 1},                // any other: divided
        {6, 800, 800, 1802, 0},                // at the neutral value
        {6, 800, 800, 1700, 4.5283f},          // default scaled by h / 1802: at the default, not neutral
        {9, 900, 800, 1802, 10},               // scaled, h at the reference
        {14, 400, 450, 1600, 0.0444f},         // 450 * 1600 / 1802 = 399.56
        {19, 330, 340, 1802, -1},              // scaled ones below the default
        {20, 700, 800, 1600, -10},             // index 20 is not scaled
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ParameterAmount(c.p, c.v, c.d, c.h), c.want, 1e-3) << "p " << c.p << " v " << c.v << " h " << c.h;
}

TEST(Bmi, SliderValues) {
    struct Case {
        double height, weight;
        int slider;                // ApplyMeasurements
        std::optional<int> wizard; // MeasureInWizard
    };
    const Case cases[] = {
        {168, 60, -3, -3},    // BMI 21.258: -3.06; wizard 21.3: -2.75
        {175, 72, 14, 14},    // BMI 23.51: 13.8
        {160, 84, 80, 80},    // BMI 32.81 asks for 83.6: held at 80
        {175, 100, 80, 80},   // far above
        {175, 49, -40, -40},  // BMI 16.0 asks for -42.5: held at -40
        {200, 40, -40, -40},  // far below
        {100, 16.333, -40, -40},
        {100, 22, 2, 2},      // exactly 2.5: halves go to even
        {100, 20, -12, -12},  // exactly -12.5
        {0, 60, 0, std::nullopt},   // no height: no division
        {-10, 60, 0, std::nullopt}, // a negative height is no height either
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BmiSliderValue(c.height, c.weight), c.slider) << c.height << "/" << c.weight;
        EXPECT_EQ(WizardBmiSliderValue(c.height, c.weight), c.wizard) << c.height << "/" << c.weight;
    }
    EXPECT_NEAR(Bmi(168, 60), 21.2585, 1e-4);
    EXPECT_EQ(Bmi(0, 60), 0);
}

// ------------------------------------------------------------------------------------------------
// Scan measurement files

TEST(ScanMeasurements, Parse) {
    QStringEncoder gb("GB18030");
    ASSERT_TRUE(gb.isValid());
    const QByteArray gbBytes = gb.encode(QString::fromUtf8("# 扫描仪导出\n腰围 = 70.5\n鞋码=38\n"));
    ASSERT_FALSE(gbBytes.contains("\xE8\x85\xB0"));  // really not UTF-8

    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<ScanMeasure> want;
        QString error;
    };
    const std::vector<Case> cases = {
        {"BOM, CRLF, blanks", QByteArray("\xEF\xBB\xBF 身高 = 168.53 \r\n腰围=64\r\n"),
         {{QString::fromUtf8("身高"), 168.53, 1}, {QString::fromUtf8("腰围"), 64, 2}}, {}},
        {"GB18030, comment, unknown name returned", gbBytes,
         {{QString::fromUtf8("腰围"), 70.5, 2}, {QString::fromUtf8("鞋码"), 38, 3}}, {}},
        {"skipped lines keep the numbering", QByteArray("// 单位 cm\n\n#\n臀围=92\n"),
         {{QString::fromUtf8("臀围"), 92, 4}}, {}},
        {"bad value names its line", QByteArray("身高=168\n\n腰围=abc\n臀围=92\n"), {},
         QString::fromUtf8("第3行的数值无法识别：腰围=abc")},
        {"no equals sign", QByteArray("身高 168\n"), {}, QString::fromUtf8("第1行的数值无法识别：身高 168")},
        {"empty value", QByteArray("身高=\n"), {}, QString::fromUtf8("第1行的数值无法识别：身高=")},
        {"a number with a unit is no number", QByteArray("腰围=64cm\n"), {},
         QString::fromUtf8("第1行的数值无法识别：腰围=64cm")},
        {"empty file", QByteArray(), {}, {}},
    };
    for (const Case& c : cases) {
        const ScanParseResult r = ParseScanMeasurements(c.bytes);
        EXPECT_EQ(r.error, c.error) << c.what;
        ASSERT_EQ(r.measures.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(r.measures[i].name, c.want[i].name) << c.what;
            EXPECT_DOUBLE_EQ(r.measures[i].value, c.want[i].value) << c.what;
            EXPECT_EQ(r.measures[i].line, c.want[i].line) << c.what;
        }
    }
}

TEST(ScanMeasurements, ImportedTenths) {
    const double w = ImportedTenths(168.53);
    EXPECT_DOUBLE_EQ(w, 1685.3);
    EXPECT_EQ(std::nearbyint(w), 1685);
    EXPECT_DOUBLE_EQ(w / 10, 168.53);
    EXPECT_DOUBLE_EQ(ImportedTenths(86.04), 860.4);
    EXPECT_DOUBLE_EQ(ImportedTenths(64.25), 642.5);
    EXPECT_EQ(std::nearbyint(ImportedTenths(64.25)), 642);  // halves to even
}

// ------------------------------------------------------------------------------------------------
// Tables

TEST(CalibrationTable, Parse) {
    const CalibrationTable t = ParseCalibrationTable(
        "f 12\r\n"
        "f 7\n"
        "fx\n"                         // a mark without a number: skipped
        "1,0,0,2,2,2\r\n"
        "bad,line\n"
        "\n"
        "0 1 0 3 3 3\n"                // blanks separate too
        "1,2,3\n"                      // too short: skipped
        "0, 0, -1 ,4,4,4,9\n"          // blanks around, a seventh value ignored
        "1e-3,0,0,1,1,x\n");           // a value that does not read: skipped
    EXPECT_EQ(t.marked, (std::vector<int>{12, 7}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (std::array<float, 6>{1, 0, 0, 2, 2, 2}));
    EXPECT_EQ(t.rows[1], (std::array<float, 6>{0, 1, 0, 3, 3, 3}));
    EXPECT_EQ(t.rows[2], (std::array<float, 6>{0, 0, -1, 4, 4, 4}));

    EXPECT_TRUE(ReadCalibrationTable(QStringLiteral("/nonexistent/fcal-x.ini")).rows.empty());
}

TEST(ShapeDeltas, ParseAndRead) {
    const std::vector<ShapeDelta> d = ParseShapeDeltas("1,2,3,0,0,1,1,1,2\n\n4,5,x,1\r\n7,8,9,1,0,0,3,0,0,5,99\n");
    ASSERT_EQ(d.size(), 4u);  // the empty line keeps its vertex; the final line end starts none
    EXPECT_EQ(d[0].z, 3);
    EXPECT_EQ(d[0].wz, 2);
    EXPECT_EQ(d[1].x, 0);
    EXPECT_EQ(d[2].x, 4);
    EXPECT_EQ(d[2].z, 0);  // does not read: stays 0
    EXPECT_EQ(d[2].dx, 1);
    EXPECT_EQ(d[2].wx, 0);  // missing
    EXPECT_EQ(d[3].wx, 3);
    EXPECT_EQ(d[3].spare, 5);

    QTemporaryDir dir;
    const QString path = dir.filePath("deltas.mz");
    std::string text = "1,2,3,0,0,1,1,1,2\n4,5,6,1,0,0,2,0,0\n";
    ScramblePayload(text, LineRule::All);
    WriteFileBytes(path.toStdString(), PackContainerBytes(text));
    const std::vector<ShapeDelta> r = ReadShapeDeltas(path);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].dx, 1);
    EXPECT_EQ(r[1].wx, 2);
    EXPECT_TRUE(ReadShapeDeltas(dir.filePath("missing.mz")).empty());
    WriteFileBytes(dir.filePath("damaged.mz").toStdString(), "not a container");
    EXPECT_TRUE(ReadShapeDeltas(dir.filePath("damaged.mz")).empty());
}

// ------------------------------------------------------------------------------------------------
// Reshaping

namespace {

// Four body vertices; table 0 covers all, table 1 only the first two (a short table), the
// fat/thin table only the first three.
class Shaper : public ::testing::Test {
protected:
    void SetUp() override {
        base = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
        reference = {{0, 0, -1}, {10, 0, -1}, {0, 10, -1}, {0, 0, 9}};
        s.setParameterCount(3);
        s.setCalibration(0, ParseCalibrationTable("1,0,0,2,2,2\n0,1,0,1,1,1\n0,0,1,3,3,3\n1,1,1,1,2,3\n"));
        s.setCalibration(1, ParseCalibrationTable("0,0,1,1,1,1\n1,0,0,0.5,0.5,0.5\n"));
        s.setFatThinTable(ParseShapeDeltas("0,0,0,1,0,0,1,1,1\n0,0,0,0,1,0,1,2,1\n0,0,0,0,0,1,1,1,4\n"));
        s.setBody(base, reference);
    }
    // What the positions must be: base + a0*coef0 + a1*coef1 + t*fat.
    std::vector<Vec3> expected(float a0, float a1, float t) const {
        const Vec3 c0[4] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {1, 2, 3}};
        const Vec3 c1[4] = {{0, 0, 1}, {0.5f, 0, 0}, {}, {}};
        const Vec3 f[4] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 4}, {}};
        std::vector<Vec3> out = base;
        for (size_t j = 0; j < 4; ++j) out[j] = Add(Add(Add(out[j], c0[j], a0), c1[j], a1), f[j], t);
        return out;
    }
    std::vector<Vec3> base, reference;
    BodyShaper s;
};

}  // namespace

TEST_F(Shaper, SlidersAndFatThinAdd) {
    ExpectAllNear(s.positions(), base, 0, "fresh body");
    EXPECT_FALSE(s.update());

    s.setAmount(0, 2);
    EXPECT_TRUE(s.update());
    ExpectAllNear(s.positions(), expected(2, 0, 0), 1e-5f, "slider 0");

    s.setFatThin(3);  // fat/thin on top of the slider offsets
    EXPECT_TRUE(s.update());
    ExpectAllNear(s.positions(), expected(2, 0, 3), 1e-5f, "slider 0 and fat/thin");

    s.setAmount(1, -4);  // a slider on top of fat/thin
    EXPECT_TRUE(s.update());
    ExpectAllNear(s.positions(), expected(2, -4, 3), 1e-5f, "both sliders and fat/thin");

    s.setFatThin(0);  // fat/thin gone: slider offsets stay
    s.update();
    ExpectAllNear(s.positions(), expected(2, -4, 0), 1e-5f, "fat/thin back at 0");

    s.setAmount(1, -4);  // the same amount again
    EXPECT_FALSE(s.update());

    // Offsets against the base, follow offsets against the map reference.
    const std::vector<Vec3> want = expected(2, -4, 0);
    const std::vector<Vec3> off = s.offsets();
    for (size_t j = 0; j < 4; ++j) {
        ExpectNear(off[j], Add(want[j], base[j], -1), 1e-5f, "offset", j);
        ExpectNear(s.followOffsets()[j], Add(want[j], reference[j], -1), 1e-5f, "follow", j);
    }
    const Vec3 mean = s.meanOffset({0, 1, -1, 99});  // numbers out of range left out
    EXPECT_NEAR(mean.x, (off[0].x + off[1].x) / 2, 1e-5);
    EXPECT_NEAR(mean.z, (off[0].z + off[1].z) / 2, 1e-5);
    EXPECT_EQ(s.meanOffset({}), Vec3{});

    s.resetShape();
    EXPECT_TRUE(s.update());
    ExpectAllNear(s.positions(), base, 0, "reset");
}

TEST_F(Shaper, ThereAndBackLeavesNoDrift) {
    s.setFatThin(-7.5f);
    s.update();
    const std::vector<Vec3> start = s.positions();
    const float steps[] = {0.1f, 3.7f, -12.25f, 0.3f, 1e3f, -0.01f, 7.0f / 3.0f};
    for (int turn = 0; turn < 200; ++turn) {
        for (size_t p = 0; p < 3; ++p) s.setAmount(p, steps[(turn + p) % 7] * float(turn % 5));
        s.update();
    }
    for (size_t p = 0; p < 3; ++p) s.setAmount(p, 0);
    s.update();
    ExpectAllNear(s.positions(), start, 1e-4f, "after many moves");

    // One slider back to its start while another stays moved.
    s.setAmount(1, 5);
    s.update();
    const std::vector<Vec3> one = s.positions();
    for (int turn = 0; turn < 200; ++turn) {
        s.setAmount(0, steps[turn % 7] * float(turn));
        s.update();
    }
    s.setAmount(0, 0);
    s.update();
    ExpectAllNear(s.positions(), one, 1e-4f, "one slider there and back");
}

TEST_F(Shaper, FaultyInputReadsNothingPastAnArray) {
    // A table longer than the body, an out-of-range parameter, no parameters at all.
    s.setCalibration(2, ParseCalibrationTable("1,0,0,1,1,1\n1,0,0,1,1,1\n1,0,0,1,1,1\n1,0,0,1,1,1\n1,0,0,1,1,1\n"));
    s.setCalibration(7, ParseCalibrationTable("1,0,0,1,1,1\n"));
    s.setAmount(7, 5);
    EXPECT_EQ(s.amount(7), 0);
    s.setAmount(2, 1);
    s.update();
    EXPECT_NEAR(s.positions()[3].x, 1, 1e-6);

    // A body with fewer vertices than the tables and a reference of another count.
    s.setBody({{1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(s.amount(2), 0);  // amounts reset with a new body
    s.setAmount(0, 1);
    s.setAmount(1, 1);
    s.setFatThin(1);
    s.update();
    ExpectNear(s.positions()[0], {4, 1, 2}, 1e-6f, "one-vertex body", 0);
    ExpectNear(s.followOffsets()[0], {3, 0, 1}, 1e-6f, "reference ignored", 0);

    // Dropping a moved parameter takes its offsets away.
    s.setParameterCount(1);
    s.setFatThin(0);
    s.update();
    ExpectNear(s.positions()[0], {3, 1, 1}, 1e-6f, "parameter dropped", 0);
    s.setParameterCount(0);
    s.update();
    ExpectNear(s.positions()[0], {1, 1, 1}, 0, "no parameters", 0);

    // An empty body, a non-finite amount.
    s.setParameterCount(2);
    s.setAmount(0, std::nanf(""));
    EXPECT_EQ(s.amount(0), 0);
    s.setBody({});
    s.setAmount(0, 3);
    s.update();
    EXPECT_TRUE(s.positions().empty());
    EXPECT_EQ(s.meanOffset({0}), Vec3{});
}

TEST(GarmentFollower, FollowsWithoutAddingUp) {
    const std::vector<Vec3> gbase = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    std::vector<GarmentMapLine> map(4);
    map[0].bodyVertex = 1;
    map[1].bodyVertex = 0;
    map[2].bodyVertex = 9;   // out of range
    map[3].bodyVertex = -1;  // negative
    // vertex 4 has no line
    const GarmentFollower g(gbase, map);
    const std::vector<Vec3> offsets = {{0, 0, 1}, {10, 0, 0}};
    std::vector<Vec3> pos = gbase;
    pos[4] = {50, 50, 50};  // a stale position goes back to the base
    for (int turn = 0; turn < 3; ++turn) EXPECT_EQ(g.apply(pos, offsets), 2u);
    EXPECT_EQ(pos, (std::vector<Vec3>{{11, 1, 1}, {2, 2, 3}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}));

    EXPECT_EQ(g.apply(pos, {}), 0u);  // no offsets: back at the base
    EXPECT_EQ(pos, gbase);

    std::vector<Vec3> shorter(2);
    EXPECT_EQ(g.apply(shorter, offsets), 2u);  // only what the positions hold
    EXPECT_TRUE(GarmentFollower().empty());
}

TEST(NeckRing, HighestOpeningOfAnOpenBody) {
    // A square tube along the body's up axis, open at both ends: the ring is the upper opening.
    const osg::Matrixd toMesh = BodyFrameToBodyMesh();
    MeshData m;
    for (double y : {0.0, 100.0, 150.0})
        for (auto [x, z] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}) {
            const osg::Vec3d p = osg::Vec3d(x, y, z) * toMesh;
            m.positions.push_back({float(p.x()), float(p.y()), float(p.z())});
        }
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < 4; ++k) {
            const int a = ring * 4 + k, b = ring * 4 + (k + 1) % 4;
            m.faceStart.push_back(uint32_t(m.corners.size()));
            for (int v : {a, b, b + 4, a + 4}) m.corners.push_back({v, -1, -1});
        }
    m.faceStart.push_back(uint32_t(m.corners.size()));
    m.objects.push_back({"body", 0, 12, 0, 8});
    std::vector<int> ring = NeckRingVertices(m);
    std::sort(ring.begin(), ring.end());
    EXPECT_EQ(ring, (std::vector<int>{8, 9, 10, 11}));
    EXPECT_TRUE(NeckRingVertices(MeshData{}).empty());
}

// ------------------------------------------------------------------------------------------------
// The demo content

namespace {

std::vector<Vec3> VertexNormals(const MeshData& mesh, const std::vector<Vec3>& pos) {
    std::vector<osg::Vec3d> acc(pos.size());
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        const uint32_t b = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        for (uint32_t k = b + 1; k + 1 < e; ++k) {
            const int i0 = mesh.corners[b].v, i1 = mesh.corners[k].v, i2 = mesh.corners[k + 1].v;
            auto P = [&](int i) { return osg::Vec3d(pos[size_t(i)].x, pos[size_t(i)].y, pos[size_t(i)].z); };
            const osg::Vec3d n = (P(i1) - P(i0)) ^ (P(i2) - P(i0));
            for (int i : {i0, i1, i2}) acc[size_t(i)] += n;
        }
    }
    // Outward: the normals must point away from the middle on the whole.
    osg::Vec3d mid;
    for (const Vec3& p : pos) mid += osg::Vec3d(p.x, p.y, p.z) / double(pos.size());
    double out = 0;
    for (size_t i = 0; i < pos.size(); ++i) out += acc[i] * (osg::Vec3d(pos[i].x, pos[i].y, pos[i].z) - mid);
    std::vector<Vec3> n(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        osg::Vec3d a = acc[i];
        a.normalize();
        if (out < 0) a = -a;
        n[i] = {float(a.x()), float(a.y()), float(a.z())};
    }
    return n;
}

struct Depth {
    double worst = 0;   // most negative signed distance, cm
    size_t behind = 0;  // vertices more than the tolerance behind their body vertex
    size_t mapped = 0;
    size_t worstVertex = 0;
    int worstBodyVertex = -1;
    double worstGap = 0;  // distance of the worst vertex from its body vertex, cm
};

Depth GarmentDepth(const std::vector<Vec3>& garment, const std::vector<GarmentMapLine>& map,
                   const std::vector<Vec3>& body, const std::vector<Vec3>& normals, double unitsPerCm,
                   double toleranceCm) {
    Depth d;
    for (size_t i = 0; i < std::min(garment.size(), map.size()); ++i) {
        const int b = map[i].bodyVertex;
        if (b < 0 || size_t(b) >= body.size()) continue;
        const Vec3 &g = garment[i], &p = body[size_t(b)], &n = normals[size_t(b)];
        const double s = ((g.x - p.x) * n.x + (g.y - p.y) * n.y + (g.z - p.z) * n.z) / unitsPerCm;
        if (s < d.worst) {
            d.worst = s;
            d.worstVertex = i;
            d.worstBodyVertex = b;
            d.worstGap = std::sqrt((g.x - p.x) * (g.x - p.x) + (g.y - p.y) * (g.y - p.y) + (g.z - p.z) * (g.z - p.z)) / unitsPerCm;
        }
        if (s < -toleranceCm) ++d.behind;
        ++d.mapped;
    }
    return d;
}

}  // namespace

// Every standard body with every garment of its sex: the garments follow the body through their
// maps, sliders moved there and back leave nothing behind, and no garment vertex sinks behind the
// body vertex it follows.
TEST(DemoContent, GarmentsFollowEveryBody) {
    const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
    if (demo.isEmpty() || !QFileInfo::exists(demo + QStringLiteral("/model/ini/models.ini")))
        GTEST_SKIP() << "no demo program folder";
    // On a copy of the bodies and garments, with the garment catalog made as start-up makes it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char* folder : {"model", "cloths"}) {
        QDirIterator it(demo + u'/' + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = home.path() + u'/' + QDir(demo).relativeFilePath(from);
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
        }
    }
    SetProgramFolder(home.path());
    QFile::remove(ResolvePath(QStringLiteral("cloths\\cloths.ini")));
    BuildGarmentCatalog();

    const std::vector<TModelClass> rows = ReadBodyModels();
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<TModelInstant> models = ReadModels([](int) { return 0; });
    ASSERT_EQ(models.size(), 6u);
    const std::vector<TCloth> garments = ReadGarmentCatalog();

    const double unitsPerCm = osg::Matrixd::transform3x3(osg::Vec3d(1, 0, 0), BodyFrameToBodyMesh()).length();
    // A garment vertex lies on or in front of its body vertex (along the body vertex normal), up to
    // 0.5 cm. The maps do not quite meet that everywhere: where a garment vertex sits a few cm
    // beside its body vertex and the body turns there, the normal of another body or of a shaped
    // body points past it. Measured on the demo content: the plump bodies at the armpit (body
    // vertex 7319, 139 cm up) up to 2.97 cm behind for 2-6 vertices of every top and coat; with
    // the thigh, leg and waist sliders at their ends, the crotch (body vertex 238) up to 1.73 cm for
    // 3-7 vertices of the trousers. So a few vertices per garment are let through, and none may be
    // deeper than 3.5 cm; a garment that follows the wrong vertices or adds up shifts sinks
    // hundreds of vertices.
    const double toleranceCm = 0.5;
    const size_t kFewBehind = 8;
    const double kDeepestCm = 3.5;

    // The calibration tables of each sex's parameter names.
    std::map<int, std::vector<CalibrationTable>> tables;
    for (int sex : {1, 2})
        for (const tItemClass& item : rows[size_t(sex - 1)].items)
            tables[sex].push_back(ReadCalibrationTable(
                ResolvePath(QStringLiteral("model\\3ds\\fcal-") + item.name + QStringLiteral(".ini"))));

    std::map<int, std::vector<Vec3>> standard;
    for (const TModelInstant& m : models)
        if (m.row == 1 || m.row == 2) {
            MeshData mesh;
            ASSERT_EQ(LoadMeshDataFromContainer(m.file3ds, mesh, LineRule::AllCapped), SlotLoad::Loaded) << m.row;
            standard[m.sex] = mesh.positions;
        }
    ASSERT_EQ(standard.size(), 2u);

    for (const TModelInstant& model : models) {
        SCOPED_TRACE(model.caption.toStdString());
        MeshData body;
        ASSERT_EQ(LoadMeshDataFromContainer(model.file3ds, body, LineRule::AllCapped), SlotLoad::Loaded);
        ASSERT_EQ(body.positions.size(), standard[model.sex].size());
        const TModelClass& row = rows[size_t(model.sex - 1)];
        const std::vector<CalibrationTable>& cal = tables[model.sex];
        for (size_t p = 0; p < cal.size(); ++p)
            EXPECT_EQ(cal[p].rows.size(), body.positions.size()) << row.items[p].name.toStdString();

        BodyShaper shaper;
        shaper.setParameterCount(row.items.size());
        for (size_t p = 0; p < cal.size(); ++p) shaper.setCalibration(p, cal[p]);
        shaper.setBody(body.positions, standard[model.sex]);

        // The neck ring lies on the body at the neck.
        const std::vector<int> neck = NeckRingVertices(body);
        ASSERT_GE(neck.size(), 8u);
        {
            const osg::Matrixd toFrame = BodyMeshToBodyFrame();
            double y = 0;
            for (int v : neck) {
                const Vec3& p = body.positions[size_t(v)];
                y += (osg::Vec3d(p.x, p.y, p.z) * toFrame).y() / double(neck.size());
            }
            EXPECT_GT(y, 130);
            EXPECT_LT(y, 165);
        }

        struct Worn {
            QString key;
            MeshData mesh;
            GarmentFollower follower;
        };
        std::vector<Worn> worn;
        for (const TCloth& c : garments) {
            if (c.sex != model.sex) continue;
            const QString mapPath = GarmentMapPath(c.model);
            if (!QFileInfo::exists(mapPath)) continue;
            Worn w{c.keyname, {}, {}};
            ASSERT_EQ(LoadMeshDataFromContainer(c.model, w.mesh, LineRule::Head501), SlotLoad::Loaded) << c.keyname.toStdString();
            std::vector<GarmentMapLine> map = ReadGarmentMap(mapPath);
            EXPECT_EQ(map.size(), w.mesh.positions.size()) << c.keyname.toStdString();
            w.follower = GarmentFollower(w.mesh.positions, std::move(map));
            worn.push_back(std::move(w));
        }
        ASSERT_FALSE(worn.empty());

        auto checkDepth = [&](const char* shape) {
            const std::vector<Vec3> normals = VertexNormals(body, shaper.positions());
            auto heightOf = [&](int v) {
                if (v < 0) return 0.0;
                const Vec3& p = shaper.positions()[size_t(v)];
                return (osg::Vec3d(p.x, p.y, p.z) * BodyMeshToBodyFrame()).y();
            };
            Depth worst;
            QString worstKey;
            for (Worn& w : worn) {
                const Depth d = GarmentDepth(w.mesh.positions, w.follower.map(), shaper.positions(), normals,
                                             unitsPerCm, toleranceCm);
                EXPECT_LE(d.behind, kFewBehind) << w.key.toStdString() << " " << shape << ": " << d.behind << " of "
                                        << d.mapped << " vertices behind, worst " << d.worst << " cm at garment vertex "
                                        << d.worstVertex << " (body vertex " << d.worstBodyVertex << ", height "
                                        << heightOf(d.worstBodyVertex) << " cm, " << d.worstGap << " cm from it)";
                EXPECT_GE(d.worst, -kDeepestCm) << w.key.toStdString() << " " << shape;
                if (d.worst < worst.worst) worst = d, worstKey = w.key;
            }
            std::printf("depth %s %s: %zu garments, worst %.2f cm (%s, %zu vertices beyond %.1f cm)\n",
                        model.caption.toUtf8().constData(), shape, worn.size(), worst.worst,
                        worstKey.toUtf8().constData(), worst.behind, toleranceCm);
        };

        for (Worn& w : worn) EXPECT_EQ(w.follower.apply(w.mesh.positions, shaper.followOffsets()), w.mesh.positions.size());
        checkDepth("as made");
        std::vector<std::vector<Vec3>> start;
        for (const Worn& w : worn) start.push_back(w.mesh.positions);

        // A few sliders to their ends, the way the panel computes their amounts.
        const float h = row.items[0].max;
        for (size_t p : {size_t(0), size_t(2), size_t(5), size_t(6), size_t(10)}) {
            const tItemClass& item = row.items[p];
            shaper.setAmount(p, ParameterAmount(int(p), p % 2 ? item.min : item.max, item.defaultValue, h));
        }
        ASSERT_TRUE(shaper.update());
        for (Worn& w : worn) w.follower.apply(w.mesh.positions, shaper.followOffsets());
        EXPECT_NE(shaper.positions(), body.positions);
        checkDepth("shaped");

        // And back.
        shaper.resetShape();
        ASSERT_TRUE(shaper.update());
        ExpectAllNear(shaper.positions(), body.positions, 1e-4f, "body back");
        for (size_t i = 0; i < worn.size(); ++i) {
            worn[i].follower.apply(worn[i].mesh.positions, shaper.followOffsets());
            ExpectAllNear(worn[i].mesh.positions, start[i], 1e-4f, "garment back");
        }
    }
}
