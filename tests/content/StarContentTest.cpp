// The star content as the program reads it: three complete stars on one body, head and teeth
// topology and one head texture layout, the hair, expressions and skins, and face-lifting
// adjusters that are symmetric and leave the neck and the eyeballs alone.

#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"
#include "expression/HeadTables.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"
#include "scene/CharacterScene.h"
#include "star/FaceLifting.h"
#include "star/StarModels.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace mirra;

namespace {

// Test fixture that builds the star content once per suite and points the program folder at it for
// each test; the content is made by running the external tool named by MIRRA_CONTENT_TOOL.
class StarContent : public ::testing::Test {
protected:
    // A QGuiApplication is made only when no application object exists yet, on the offscreen
    // platform so no display is needed. The tool runs with "stars" and the temporary folder; an
    // ASSERT failing here returns only from this function.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Static because the application object keeps references to argc and argv for as long
            // as it lives.
            static int argc = 1;
            static char name[] = "star_content_test";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
        // Allocated once and shared by every test of the suite, so the tool runs a single time.
        dir_ = new QTemporaryDir;
        QProcess kit;
        kit.start(QStringLiteral(MIRRA_CONTENT_TOOL), {QStringLiteral("stars"), dir_->path()});
        // The timeout is in milliseconds: 300000 is five minutes. The call returns false on a
        // timeout or when the tool cannot start.
        ASSERT_TRUE(kit.waitForFinished(300000));
        ASSERT_EQ(kit.exitCode(), 0) << kit.readAllStandardError().toStdString();
    }
    // Every test reads the generated folder and gets a fresh recording dialog service; TearDown
    // clears both so later tests see neither.
    void SetUp() override {
        SetProgramFolder(dir_->path());
        RecordingDialogService::installFresh();
    }
    void TearDown() override {
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    static QTemporaryDir* dir_;
};
QTemporaryDir* StarContent::dir_ = nullptr;

// The first star's four meshes become the baseline, and the second and third are compared with it.
// Vertex counts and corner lists must match and the head texcoords must be equal, but the head
// positions must differ.
TEST_F(StarContent, ThreeCompleteStarsShareOneTopologyAndLayout) {
    const QStringList names = StarModels::StarNames();
    ASSERT_EQ(names.size(), 3);
    CharacterScene scene;
    StarModels stars(scene);
    std::vector<MeshData> first;
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        ASSERT_TRUE(StarModels::IsCompleteStar(n));
        ASSERT_TRUE(stars.LoadStarModel(n));
        EXPECT_FALSE(scene.pant(6).empty()) << "the hair";
        std::vector<MeshData> parts;
        // The order fixes the indices used below: 0 body, 1 head, 2 eye, 3 teeth.
        for (const char* p : {"starbody", "starhead", "stareye", "starteeth"}) parts.push_back(scene.star(QString::fromLatin1(p)).data());
        EXPECT_EQ(parts[1].positions.size(), size_t(head::kVertexCount));
        EXPECT_EQ(parts[3].objects.size(), 2u) << "upper and lower teeth";
        // Only the first star fills the baseline and skips the comparison.
        if (first.empty()) {
            first = parts;
            continue;
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].positions.size(), first[i].positions.size()) << i;
            EXPECT_EQ(parts[i].corners, first[i].corners) << i;
        }
        EXPECT_EQ(parts[1].texcoords, first[1].texcoords) << "one head texture layout";
        EXPECT_NE(parts[1].positions, first[1].positions) << "each star has its own face";
    }
    // After the loop, first holds the first star's meshes, so body deltas must have one entry per
    // body vertex.
    stars.LoadStarBodyDeltas();
    EXPECT_EQ(stars.StarBodyDeltas.size(), first[0].positions.size());
}

// Expressions load before any star. For each expression, delta set [0] must match the head's
// vertex count and [1] the teeth's; applying it must move "starhead" away from "starheadStd".
TEST_F(StarContent, ExpressionsAndSkinsFitTheStars) {
    CharacterScene scene;
    StarModels stars(scene);
    stars.LoadStarExpressions();
    ASSERT_GE(stars.StarExpNames.size(), 4);
    ASSERT_TRUE(stars.LoadStarModel(StarModels::StarNames().last()));
    for (size_t e = 0; e < stars.StarExpDeltas.size(); ++e) {
        EXPECT_EQ(stars.StarExpDeltas[e][0].size(), scene.star("starhead").data().positions.size()) << e;
        EXPECT_EQ(stars.StarExpDeltas[e][1].size(), scene.star("starteeth").data().positions.size()) << e;
        stars.ApplyStarExpression(int(e));
        EXPECT_NE(scene.star("starhead").data().positions, scene.star("starheadStd").data().positions) << e;
    }
    const auto skins = StarModels::Skins();
    ASSERT_GE(skins.size(), 3u);
    for (const auto& s : skins) EXPECT_TRUE(stars.ApplySkin(s.texture)) << s.texture.toStdString();
}

TEST_F(StarContent, FaceLiftingIsSymmetricAndLeavesNeckAndEyeballsAlone) {
    HeadModel model;
    HeadDisplay display(model);
    FaceLifting lift(model, display);
    lift.LoadFaceLiftAdjusters();
    ASSERT_GE(lift.StarAdjList.size(), 6u);
    // The mirror partner of each vertex: the nearest vertex to its reflection about the middle.
    const int n = head::kVertexCount;
    // cx is the mean x of the head table, and the reflection of x about it is 2*cx - x.
    double cx = 0;
    for (int k = 0; k < n; ++k) cx += head::kVertexTable[k][0];
    cx /= n;
    // Rows whose reflection meets no other row (the head table is not exactly symmetric
    // everywhere) have no partner to compare with.
    std::vector<int> mirror(n, -1);
    for (int k = 0; k < n; ++k) {
        const float* p = head::kVertexTable[k];
        // Only a vertex within 0.002 of the reflection counts, so mirror stays -1 otherwise.
        // Example: p.x = cx+0.1 reflects to cx-0.1; q.x = cx-0.1005 with the same y and z gives d
        // = 2.5e-7 < 4e-6, a partner.
        double best = 0.002 * 0.002;
        for (int j = 0; j < n; ++j) {
            const float* q = head::kVertexTable[j];
            const double d = std::pow(2 * cx - p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2);
            // The comma expression runs both assignments only when d < best, so the nearest vertex
            // wins. A vertex on the middle line can be its own partner.
            if (d < best) best = d, mirror[k] = j;
        }
    }
    const auto loops = head::BoundaryLoops();
    for (const tStarAdj& a : lift.StarAdjList) {
        SCOPED_TRACE(a.Name.toStdString());
        // Only the first delta set is checked; each axis moves by the delta times its weight.
        const auto& d = a.Deltas[0];
        ASSERT_EQ(d.size(), size_t(n));
        double largest = 0;
        // largest is the biggest summed effective move of any vertex. It must exceed 1e-4 so the
        // adjuster does something, and it scales the tolerances below.
        for (int k = 0; k < n; ++k) largest = std::max(largest, double(std::abs(d[k].dy * d[k].wy) + std::abs(d[k].dz * d[k].wz)) + std::abs(d[k].dx * d[k].wx));
        EXPECT_GT(largest, 1e-4);
        for (int k = 0; k < n; ++k) {
            const auto& p = d[size_t(k)];
            // With no partner q is p itself, but both mirror checks are skipped then.
            const auto& q = d[size_t(mirror[k] < 0 ? k : mirror[k])];
            // Reflection about the middle flips the sign of the x move and keeps the y move.
            if (mirror[k] >= 0) ASSERT_NEAR(p.dx * p.wx, -q.dx * q.wx, 1e-5 * largest + 1e-7) << k;
            if (mirror[k] >= 0) ASSERT_NEAR(p.dy * p.wy, q.dy * q.wy, 1e-5 * largest + 1e-7) << k;
            const auto paint = head::VertexPaint(head::kVertexPaint[k]);
            // Vertices painted as eyeball must not move at all: their net effective move must be
            // exactly zero.
            if (paint == head::VertexPaint::EyeWhite || paint == head::VertexPaint::Iris || paint == head::VertexPaint::Pupil)
                ASSERT_EQ(p.dx * p.wx + p.dy * p.wy + p.dz * p.wz, 0.f) << "eyeball " << k;
        }
        // The first boundary loop is checked as the neck: all three weights of each of its
        // vertices must be zero.
        for (int v : loops[0]) EXPECT_EQ(std::abs(d[size_t(v)].wx) + std::abs(d[size_t(v)].wy) + std::abs(d[size_t(v)].wz), 0.f) << "neck " << v;
    }
}

}  // namespace
