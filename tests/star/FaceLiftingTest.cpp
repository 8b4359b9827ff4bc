// Face-lifting adjusters on the built-in head: reading the files, a slider there and back, two
// sliders adding up, and reopening the panel without applying a share twice.

#include "StarFixtures.h"
#include "star/FaceLifting.h"

#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace mirra;
using namespace mirra::startest;

namespace {

// Lines "dx,dy,dz,wx,wy,wz" for vertices 0..count-1 from a function of the vertex number.
std::string Lines(int count, const std::function<std::string(int)>& line) {
    std::string s;
    for (int j = 0; j < count; ++j) s += line(j) + "\n";
    return s;
}

class FaceLift : public ::testing::Test {
protected:
    void SetUp() override {
        model.BuildStandardHeadTables();
        display.BuildHeadMeshes();
        const QString f = dir.path() + "/";
        // a: vertex 5 up by 0.5 raw units at 100; every vertex a little forward.
        WriteContainer(f + "01-a.mz", Lines(HeadModel::kVertexCount, [](int j) {
                           return j == 5 ? std::string("0,1,0,0,0.5,0") : std::string("0,0,1,0,0,0.01");
                       }), LineRule::All);
        WriteContainer(f + "02-a.mz", Lines(10, [](int) { return std::string("9,9,9,1,1,1"); }), LineRule::All);
        // b: the first 100 vertices sideways, the rest untouched (a short file).
        WriteContainer(f + "03-b.mz", Lines(100, [](int j) { return "1,0,0," + std::to_string(0.002 * (j + 1)) + ",0,0"; }),
                       LineRule::All);
        WriteContainer(f + "04-bad.mz", "0,0,1,0,0,1\n0,zero,1,0,0,1\n", LineRule::All);
        lift.LoadFaceLiftAdjusters(dir.path());
        lift.beforeBaseCopy = [this] { ++settles; };
        lift.slidersReset = [this] { ++resets; };
        rest = model.HeadVertices;
    }

    static float maxDiff(const std::vector<HeadVertex>& a, const std::vector<HeadVertex>& b) {
        float m = 0;
        for (size_t k = 0; k < a.size(); ++k)
            m = std::max({m, std::abs(a[k].x - b[k].x), std::abs(a[k].y - b[k].y), std::abs(a[k].z - b[k].z)});
        return m;
    }
    // The head as rest plus the shares of adjusters at the given slider values.
    std::vector<HeadVertex> expected(const std::vector<std::pair<int, int>>& shares) const {
        std::vector<HeadVertex> out = rest;
        for (const auto& [a, v] : shares) {
            const auto& d = lift.StarAdjList[size_t(a)].Deltas[0];
            for (size_t j = 0; j < d.size() && j < out.size(); ++j) {
                out[j].x += 16 * (v / 100.f) * d[j].dx * d[j].wx;
                out[j].y += 16 * (v / 100.f) * d[j].dy * d[j].wy;
                out[j].z += 16 * (v / 100.f) * d[j].dz * d[j].wz;
            }
        }
        return out;
    }

    QTemporaryDir dir;
    HeadModel model;
    HeadDisplay display{model};
    FaceLifting lift{model, display};
    std::vector<HeadVertex> rest;
    int settles = 0, resets = 0;
};

TEST_F(FaceLift, ReadsOneAdjusterPerNameAndLeavesOutABadFile) {
    ASSERT_EQ(lift.StarAdjList.size(), 2u);
    EXPECT_EQ(lift.StarAdjList[0].Name, "a");
    EXPECT_EQ(lift.StarAdjList[0].Files, QStringList({"01-a.mz"}));
    EXPECT_EQ(lift.StarAdjList[0].Deltas[0].size(), size_t(HeadModel::kVertexCount));
    EXPECT_EQ(lift.StarAdjList[1].Name, "b");
    EXPECT_EQ(lift.StarAdjList[1].Deltas[0].size(), 100u);
    EXPECT_EQ(FaceLifting::AdjusterName("07-鼻梁高低.x.mz"), QString::fromUtf8("鼻梁高低"));
    EXPECT_EQ(FaceLifting::AdjusterName("nodash.mz"), QString());
    FaceLifting empty{model, display};
    empty.LoadFaceLiftAdjusters(dir.path() + "/none");
    EXPECT_TRUE(empty.StarAdjList.empty());
}

TEST_F(FaceLift, ASliderThereAndBackReturnsEveryVertex) {
    lift.BeginAdjusting();
    EXPECT_EQ(settles, 1);
    lift.bmiChange(0, 100);
    // (0, 1, 0, 0, 0.5, 0) at 100: half a raw unit, 8 head units up.
    EXPECT_NEAR(model.HeadVertices[5].y, rest[5].y + 8, 1e-4);
    EXPECT_NEAR(maxDiff(model.HeadVertices, expected({{0, 100}})), 0, 1e-4);
    // Texture coordinates and marks stay.
    EXPECT_EQ(model.HeadVertices[5].u, rest[5].u);
    EXPECT_EQ(model.HeadVertices[5].g, rest[5].g);
    lift.bmiChange(0, -350);
    lift.bmiChange(0, 0);
    EXPECT_NEAR(maxDiff(model.HeadVertices, rest), 0, 1e-4);
    // A short file moves only the vertices it has lines for.
    lift.bmiChange(1, 350);
    EXPECT_GT(std::abs(model.HeadVertices[99].x - rest[99].x), 0.1f);
    EXPECT_NEAR(maxDiff(std::vector<HeadVertex>(model.HeadVertices.begin() + 100, model.HeadVertices.end()),
                        std::vector<HeadVertex>(rest.begin() + 100, rest.end())),
                0, 1e-4);
}

TEST_F(FaceLift, TwoSlidersAddAndEachReadsFromTheCurrentBase) {
    lift.BeginAdjusting();
    lift.bmiChange(0, 100);
    lift.bmiChange(1, 50);
    EXPECT_NEAR(maxDiff(model.HeadVertices, expected({{0, 100}, {1, 50}})), 0, 1e-4);
    // Moving b made a's result the base: a reads 0 again, so a share is never applied twice.
    EXPECT_EQ(lift.SliderValues, std::vector<int>({0, 50}));
    EXPECT_GE(resets, 2);
    lift.bmiChange(0, 20);
    EXPECT_NEAR(maxDiff(model.HeadVertices, expected({{0, 120}, {1, 50}})), 0, 1e-4);
    lift.bmiChange(0, 0);
    EXPECT_NEAR(maxDiff(model.HeadVertices, expected({{0, 100}, {1, 50}})), 0, 1e-4);
}

TEST_F(FaceLift, ReopeningThePanelDoesNotApplyAShareTwice) {
    lift.BeginAdjusting();
    lift.bmiChange(0, 100);
    const std::vector<HeadVertex> shaped = model.HeadVertices;
    const int resetsBefore = resets;
    lift.BeginAdjusting();
    EXPECT_EQ(resets, resetsBefore + 1);
    EXPECT_EQ(lift.SliderValues, std::vector<int>({0, 0}));
    EXPECT_EQ(lift.LastAdjuster, -1);
    // The slider now reads 0 over a base that holds the 100: a small move is a small change.
    lift.bmiChange(0, 1);
    EXPECT_NEAR(model.HeadVertices[5].y, shaped[5].y + 0.08f, 1e-3);
    lift.bmiChange(0, 0);
    EXPECT_NEAR(maxDiff(model.HeadVertices, shaped), 0, 1e-4);
    EXPECT_EQ(settles, 2);
}

}  // namespace
