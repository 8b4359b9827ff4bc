// The head's data model and its display meshes, without a window.

#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"
#include "expression/HeadTables.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace mirra;

namespace {

// Each test gets its own freshly built model.
HeadModel builtModel() {
    HeadModel m;
    m.BuildStandardHeadTables();
    return m;
}

TEST(HeadModel, StandardTablesFillTheArrays) {
    const HeadModel m = builtModel();
    // The counts equal the table sizes: 2926 vertices, 5776 triangles and 97 units.
    ASSERT_EQ(m.HeadVertices.size(), 2926u);
    ASSERT_EQ(m.HeadFaces.size(), 5776u);
    ASSERT_EQ(m.FapList.size(), 97u);
    // Vertex 0 and 1 share the position (1.8024, -13.4336, -1.2672), rounded to four places.
    for (int k : {0, 1}) {
        EXPECT_NEAR(m.HeadVertices[k].x, 1.8024, 5e-5);
        EXPECT_NEAR(m.HeadVertices[k].y, -13.4336, 5e-5);
        EXPECT_NEAR(m.HeadVertices[k].z, -1.2672, 5e-5);
    }
    // Only positions are set, and the base array is the same.
    EXPECT_EQ(std::memcmp(m.HeadVertices.data(), m.HeadBaseVertices.data(), m.HeadVertices.size() * sizeof(HeadVertex)), 0);
    for (int k = 0; k < 2926; ++k) {
        const HeadVertex& v = m.HeadVertices[k];
        ASSERT_TRUE(v.u == 0 && v.v == 0 && v.r == 0 && v.g == 0 && v.b == 0 && v.a == 0 && v.nx == 0 && v.ny == 0 && v.nz == 0) << k;
        // Exact equality requires the model to evaluate the same float expression, 16 times the
        // row value minus the offset.
        ASSERT_EQ(v.x, 16.0f * head::kVertexTable[k][0] - 0.5f) << k;
        ASSERT_EQ(v.y, 16.0f * head::kVertexTable[k][1] - 1.4f) << k;
        ASSERT_EQ(v.z, 16.0f * head::kVertexTable[k][2]) << k;
    }
}

// Table triangle (1, 2, 3) is stored as (1, 3, 2), and the last, (390, 381, 2665), as (390, 2665,
// 381), so the stored winding is reversed.
TEST(HeadModel, TrianglesSwapTheirLastTwoCorners) {
    const HeadModel m = builtModel();
    EXPECT_EQ(m.HeadFaces[0], (HeadTriangle{1, 3, 2}));
    EXPECT_EQ(m.HeadFaces.back(), (HeadTriangle{390, 2665, 381}));
}

TEST(HeadModel, UnitsComeFromTheDescriptorAndDisplacementTables) {
    const HeadModel m = builtModel();
    // Unit i keeps index i and a count equal to its entry list. Descriptor column 3 is the name
    // and column 2 is the unit.
    for (int i = 0; i < 97; ++i) {
        const tFap& f = m.FapList[i];
        EXPECT_EQ(f.index, i);
        EXPECT_EQ(f.count, int(f.entries.size()));
        EXPECT_EQ(f.name, QString::fromUtf8(head::kUnitDescriptorTable[i][3]));
        EXPECT_EQ(f.unit, QString::fromUtf8(head::kUnitDescriptorTable[i][2]));
    }
    EXPECT_EQ(m.FapList[63].name, QStringLiteral("下唇右部往下"));
    EXPECT_EQ(m.FapList[63].count, 7);
    const tFap& two = m.FapList[2];
    ASSERT_EQ(two.count, 3);
    // Entries keep the order of the displacement table.
    EXPECT_EQ(two.entries[0].vertex, 135);
    EXPECT_EQ(two.entries[1].vertex, 40);
    EXPECT_EQ(two.entries[2].vertex, 2);
    EXPECT_FLOAT_EQ(two.entries[2].dy, 0.5f);
}

// Every array is edited, including shrinking the base array and emptying unit 4, which normally
// has 8 entries. A rebuild must restore all of them.
TEST(HeadModel, RebuildDiscardsChanges) {
    HeadModel m = builtModel();
    const HeadModel fresh = builtModel();
    m.HeadVertices[7].x += 3;
    m.HeadVertices[7].r = kHeadVertexMoved;
    m.HeadBaseVertices.resize(10);
    m.HeadFaces.push_back({1, 2, 3});
    m.FapList[4].entries.clear();
    m.BuildStandardHeadTables();
    EXPECT_EQ(std::memcmp(m.HeadVertices.data(), fresh.HeadVertices.data(), fresh.HeadVertices.size() * sizeof(HeadVertex)), 0);
    EXPECT_EQ(m.HeadBaseVertices.size(), 2926u);
    EXPECT_EQ(m.HeadFaces, fresh.HeadFaces);
    EXPECT_EQ(m.FapList[4].entries.size(), 8u);
}

TEST(HeadModel, DisplayPositionUsesTheFaceParameters) {
    HeadModel m;
    // An unloaded model uses the defaults para1 31.7, para2 0 and para3 0.15, so the origin maps
    // to (para3, para1, para2).
    EXPECT_EQ(m.DisplayPosition(0, 0, 0), (std::array<float, 3>{0.15f, 31.7f, 0.0f}));
    m.FaceParams = {10.0f, 2.0f, -1.0f, 1.0f};
    // The mapping is 0.4 x + para3, 0.4 y + para1, 0.4 z + para2. Example: (1, 2, 3) with para1
    // 10, para2 2 and para3 -1 gives (-0.6, 10.8, 3.2).
    EXPECT_EQ(m.DisplayPosition(1, 2, 3), (std::array<float, 3>{0.4f * 1 - 1.0f, 0.4f * 2 + 10.0f, 0.4f * 3 + 2.0f}));
}

// Each test gets a new temporary folder. The file at path() exists only after write.
class FaceParameterFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("facename.ini")); }
    void write(const QByteArray& text) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// A missing file resets all four values to their defaults rather than keeping the earlier ones.
TEST_F(FaceParameterFile, MissingFileOrKeysGiveDefaults) {
    HeadModel m;
    m.FaceParams = {1, 2, 3, 4};
    m.LoadFaceParameters(path());
    EXPECT_FLOAT_EQ(m.FaceParams.para1, 31.7f);
    EXPECT_FLOAT_EQ(m.FaceParams.para2, 0.0f);
    EXPECT_FLOAT_EQ(m.FaceParams.para3, 0.15f);
    EXPECT_FLOAT_EQ(m.FaceParams.scale, 0.55f);
    // Section and key names match without regard to case, and CRLF line ends are read. Keys the
    // file lacks take their defaults.
    write("[PARA]\r\nPara3=2.5\r\n");
    m.LoadFaceParameters(path());
    EXPECT_FLOAT_EQ(m.FaceParams.para1, 31.7f);
    EXPECT_FLOAT_EQ(m.FaceParams.para3, 2.5f);
}

// Keys are read in the order para1, para2, para3, scale. The first one that is not a number
// throws, so values before it stay and values after it keep their defaults.
TEST_F(FaceParameterFile, ANonNumberEndsTheReading) {
    write("[para]\npara1=30\npara2=abc\npara3=7\nscale=0.9\n");
    HeadModel m;
    EXPECT_THROW(m.LoadFaceParameters(path()), std::runtime_error);
    EXPECT_FLOAT_EQ(m.FaceParams.para1, 30.0f);   // read before the failure
    EXPECT_FLOAT_EQ(m.FaceParams.para3, 0.15f);   // never reached
    EXPECT_FLOAT_EQ(m.FaceParams.scale, 0.55f);
}

// Without an argument the file is Model/Face/FaceName.ini under the program folder. The folder is
// cleared again so later tests do not see it.
TEST_F(FaceParameterFile, ProgramFolderFileIsRead) {
    QDir(dir.path()).mkpath(QStringLiteral("Model/Face"));
    QFile f(dir.filePath(QStringLiteral("Model/Face/FaceName.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[para]\nscale=0.7\n");
    f.close();
    SetProgramFolder(dir.path());
    HeadModel m;
    m.LoadFaceParameters();
    SetProgramFolder(QString());
    EXPECT_FLOAT_EQ(m.FaceParams.scale, 0.7f);
}

// List entries sit at their section number. An index key overrides the position (fac1 has index
// 5), and without it the index is the position. Expression items pair fac and ter keys with the
// same number.
TEST_F(FaceParameterFile, ExpressionListsKeepFilePositions) {
    write("[faclist]\ncount=2\n[fac0]\nname=闭嘴\ncount=2\nsystype=1\nfap0=0\nfap1=13\n"
          "[fac1]\nname=笑\ncount=1\nsystype=0\nfap0=48\nindex=5\n"
          "[exlist]\ncount=1\n[ex0]\nname=说话\ncount=2\ncur=1\nfac0=1\nter0=4\nfac1=0\nter1=10\n");
    HeadModel m;
    m.LoadExpressionLists(path());
    ASSERT_EQ(m.FacList.size(), 2u);
    EXPECT_EQ(m.FacList[0].name, QStringLiteral("闭嘴"));
    EXPECT_EQ(m.FacList[0].systype, 1);
    EXPECT_EQ(m.FacList[0].faps, (std::vector<int32_t>{0, 13}));
    EXPECT_EQ(m.FacList[0].index, 0);
    EXPECT_EQ(m.FacList[1].index, 5);
    ASSERT_EQ(m.ExList.size(), 1u);
    EXPECT_TRUE(m.ExList[0].cur);
    ASSERT_EQ(m.ExList[0].items.size(), 2u);
    EXPECT_EQ(m.ExList[0].items[1].fac, 0);
    EXPECT_EQ(m.ExList[0].items[1].ter, 10);
}

// Damaged counts read no more entries than the file holds (a count of two billion once built
// that many entries); a section missing between present ones still keeps its position.
TEST_F(FaceParameterFile, DamagedCountsAreBoundedByTheFile) {
    write("[faclist]\ncount=2000000000\n[fac0]\nname=a\ncount=2000000000\nfap0=3\n[fac2]\nname=c\ncount=1\nfap0=4\n"
          "[exlist]\ncount=-5\n[ex0]\nname=x\ncount=1\nfac0=0\nter0=2\n");
    HeadModel m;
    m.LoadExpressionLists(path());
    // fac0 and fac2 are present, so fac1 becomes an empty placeholder that keeps fac2 at position
    // 2.
    ASSERT_EQ(m.FacList.size(), 3u);
    EXPECT_EQ(m.FacList[0].faps.size(), 3u);  // bounded by the section's three keys
    EXPECT_EQ(m.FacList[0].faps[0], 3);
    EXPECT_TRUE(m.FacList[1].name.isEmpty());
    EXPECT_EQ(m.FacList[2].faps, (std::vector<int32_t>{4}));
    // A negative count yields no expressions even though ex0 is in the file.
    EXPECT_TRUE(m.ExList.empty());
    // A far section number does not fill the gap up to it.
    write("[faclist]\ncount=2000000000\n[fac1999999999]\nname=far\n");
    m.LoadExpressionLists(path());
    // At most two entries: the placeholder gap up to the far number is not created.
    EXPECT_LE(m.FacList.size(), 2u);
}

// The display holds a reference to model, and SetUp builds the standard head and its meshes before
// each test.
class HeadDisplayTest : public ::testing::Test {
protected:
    HeadModel model;
    HeadDisplay display{model};
    void SetUp() override { display.InitStandardHead(); }
    // Drawn position of mesh vertex k.
    osg::Vec3 drawn(const HeadMeshObject& mesh, int k) const {
        return (*static_cast<const osg::Vec3Array*>(mesh.geometry()->getVertexArray()))[k];
    }
    // The display coordinates that a model vertex should be drawn at.
    osg::Vec3 displayOf(int vertex) const {
        const HeadVertex& v = model.HeadVertices[vertex];
        const auto p = model.DisplayPosition(v.x, v.y, v.z);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(HeadDisplayTest, MeshesHoldThreeRecordsPerTriangleInStoredWinding) {
    // 17328 is 3 × 5776: three records for every triangle, without sharing.
    EXPECT_EQ(display.GLMesh2.vertexCount(), 17328);
    EXPECT_EQ(display.GLMeshstd.vertexCount(), 17328);
    // Face 0 is (1, 3, 2): its records arrive as vertices 3, 1, 2.
    EXPECT_EQ(drawn(display.GLMesh2, 0), displayOf(3));
    EXPECT_EQ(drawn(display.GLMesh2, 1), displayOf(1));
    EXPECT_EQ(drawn(display.GLMesh2, 2), displayOf(2));
    // Every record is a copy of its source with the display position, in both meshes.
    for (int t = 0; t < 5776; t += 97) {
        const HeadTriangle& f = model.HeadFaces[t];
        const int src[3] = {f.q, f.p, f.r};
        for (int c = 0; c < 3; ++c) {
            const int k = 3 * t + c;
            EXPECT_EQ(drawn(display.GLMesh2, k), displayOf(src[c]));
            EXPECT_EQ(std::memcmp(&display.GLMesh2.vertexAt(k), &display.GLMeshstd.vertexAt(k), sizeof(HeadVertex)), 0);
        }
    }
    // GLMesh2 takes the face scale, 0.55 by default, while the standard mesh has a fixed 0.58. All
    // three objects start hidden.
    EXPECT_EQ(display.GLMesh2.transform().scale, osg::Vec3d(0.55f, 0.55f, 0.55f));
    EXPECT_EQ(display.GLMeshstd.transform().scale, osg::Vec3d(0.58f, 0.58f, 0.58f));
    EXPECT_FALSE(display.GLMesh2.visible());
    EXPECT_FALSE(display.GLLines2.visible());
    EXPECT_FALSE(display.GLMeshstd.visible());
}

// The build reads FaceParams.scale at that moment, leaves the standard mesh at 0.58 and clears any
// line nodes.
TEST_F(HeadDisplayTest, BuildUsesTheCurrentScaleAndEmptiesTheLines) {
    model.FaceParams.scale = 0.8f;
    display.GLLines2.nodes.push_back({1, 2, 3});
    display.BuildHeadMeshes();
    EXPECT_TRUE(display.GLLines2.nodes.empty());
    EXPECT_EQ(display.GLMesh2.transform().scale, osg::Vec3d(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(display.GLMeshstd.transform().scale, osg::Vec3d(0.58f, 0.58f, 0.58f));
}

// Every vertex is moved and marked, yet the drawn records must stay byte for byte the same,
// because no record names a source vertex yet.
TEST_F(HeadDisplayTest, RefreshBeforeAnyPhotoMappingChangesNothing) {
    for (HeadVertex& v : model.HeadVertices) {
        v.x += 1;
        v.r = kHeadVertexMoved;
    }
    const std::vector<HeadVertex> before = display.GLMesh2.vertices();
    display.RefreshHeadMesh();
    EXPECT_EQ(std::memcmp(before.data(), display.GLMesh2.vertices().data(), before.size() * sizeof(HeadVertex)), 0);
}

TEST_F(HeadDisplayTest, RefreshCopiesMovedVerticesToEveryUse) {
    // As after a photo mapping: every record names its source vertex.
    for (int i = 0; i < 2926; ++i) model.HeadVertices[i].g = float(i);
    display.BuildHeadMeshes();
    const std::vector<HeadVertex> stdBefore = display.GLMeshstd.vertices();
    model.HeadVertices[135].y += 0.5f;
    model.HeadVertices[135].r = kHeadVertexMoved;
    model.HeadVertices[136].y += 0.5f;  // moved without the mark: not refreshed
    const int changes = display.GLMesh2.structureChangeCount();
    display.RefreshHeadMesh();
    // The refresh counts as exactly one structure change.
    EXPECT_EQ(display.GLMesh2.structureChangeCount(), changes + 1);
    int uses = 0;
    for (int k = 0; k < display.GLMesh2.vertexCount(); ++k) {
        const HeadVertex& rec = display.GLMesh2.vertexAt(k);
        const int src = int(rec.g);
        if (src == 135) {
            ++uses;
            EXPECT_EQ(rec.r, kHeadVertexMoved);
            EXPECT_EQ(drawn(display.GLMesh2, k), displayOf(135));
        } else if (src == 136) {
            EXPECT_NE(drawn(display.GLMesh2, k), displayOf(136));
        }
    }
    // Vertex 135 lies in several triangles, so more than two records must follow it. The standard
    // mesh is left untouched.
    EXPECT_GT(uses, 2);
    EXPECT_EQ(std::memcmp(stdBefore.data(), display.GLMeshstd.vertices().data(), stdBefore.size() * sizeof(HeadVertex)), 0);
}

// A second Show leaves the matrix as the first one set it, so the turn is applied only once.
TEST_F(HeadDisplayTest, ShowTurnsTheHeadOnce) {
    const osg::Matrixd start = display.GLMesh2.transform().matrix();
    display.ShowHeadMesh();
    const osg::Matrixd once = display.GLMesh2.transform().matrix();
    display.ShowHeadMesh();
    EXPECT_TRUE(display.GLMesh2.visible());
    EXPECT_TRUE(display.GLLines2.visible());
    EXPECT_FALSE(display.GLMeshstd.visible());
    EXPECT_EQ(display.GLMesh2.transform().matrix(), once);
    EXPECT_NE(once, start);
    // Pitch -9 then 55 and a roll of 180: the head's up turns through 46 degrees about x and
    // is then flipped.
    ObjectTransform expect;
    expect.pitch(-9);
    expect.setUniformScale(0.55f);
    expect.pitch(55);
    expect.roll(180);
    // The expected matrix repeats the same steps in order, pitch, scale, pitch, roll, and is
    // compared element by element to within 1e-9.
    const osg::Matrixd want = expect.matrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(once(r, c), want(r, c), 1e-9);
}

}  // namespace
