// The body's distance field and the solver, on a sphere: distances against the formula, exact
// queries against trying every triangle, and a square cloth dropped on the sphere.

#include "ClothFixtures.h"
#include "platform/ObjReader.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/ClothSolver.h"
#include "tryon/cloth/SignedDistanceField.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace mirra;
using namespace mirra::cloth;
using cloth_fixtures::Sphere;

namespace {

// Radius of the test sphere in metres; the field tests sample around it, and the drop starts the
// cloth 0.05 above its top.
constexpr double kRadius = 0.3;

// Copies positions in order into the osg::Vec3d form that SignedDistanceField::build takes, so the
// triangle indices still address the same vertices.
std::vector<osg::Vec3d> toVec3d(const std::vector<Vec3>& v) {
    std::vector<osg::Vec3d> out;
    for (const Vec3& p : v) out.emplace_back(p.x, p.y, p.z);
    return out;
}

// Subdivision level and build options are fixed here; only the thread count varies, so the thread
// test compares fields that differ in nothing else.
SignedDistanceField sphereField(int threads) {
    const auto sphere = Sphere(kRadius, 4);
    SignedDistanceField f;
    f.build(toVec3d(sphere.positions), sphere.triangles, {0.01, 3, threads});
    return f;
}

}  // namespace

// Three checks on exact(): bit-equal to bruteForce, within the faceting error of |p| - r, and p
// rebuilt as closest + normal * distance. sample() is then checked against the formula inside the
// band and only for its side outside it.
TEST(SignedDistanceField, MatchesTheSphereAndBruteForce) {
    const SignedDistanceField field = sphereField(2);
    // The mesh lies inside the true sphere by at most this much (its flat faces).
    const double facet = 0.0025;
    // Fixed seed, so a failing point repeats and its coordinates in the message can be rerun.
    std::mt19937 rng(7);
    // Offsets from -0.29 to 0.3 put points at radii 0.01 to 0.6: from next to the centre out to
    // twice the radius.
    std::uniform_real_distribution<double> u(-1, 1), nearSurface(-0.05, 0.05), anywhere(-0.29, 0.3);
    int inBand = 0;
    for (int i = 0; i < 400; ++i) {
        // Half the points near the surface, half anywhere from near the centre to well outside.
        osg::Vec3d dir(u(rng), u(rng), u(rng));
        dir.normalize();
        // Odd i takes the ±0.05 shell, even i the wide range.
        const osg::Vec3d p = dir * (kRadius + (i % 2 ? nearSurface(rng) : anywhere(rng)));
        const double truth = p.length() - kRadius;
        osg::Vec3d closest, normal;
        const double exact = field.exact(p, &closest, &normal);
        EXPECT_DOUBLE_EQ(exact, field.bruteForce(p)) << p.x() << " " << p.y() << " " << p.z();
        EXPECT_NEAR(exact, truth, facet);
        // Inside the sphere exact is negative, so normal * exact steps back outward; the identity
        // holds on both sides only if the normal points away from the body.
        EXPECT_NEAR((closest + normal * exact - p).length(), 0, 1e-9);
        osg::Vec3d g;
        const double s = field.sample(p, &g);
        // The 0.01 margin keeps points near the band's edge out of the strict check.
        if (std::abs(truth) < field.bandWidth() - 0.01) {
            ++inBand;
            EXPECT_NEAR(s, truth, facet + 0.001);
            EXPECT_GT(g * (p / p.length()), 0.99) << "the gradient points away from the centre";
        } else {
            // Beyond the band only the side counts: deep inside stays inside.
            EXPECT_EQ(s > 0, truth > 0) << truth;
            // Outside the band sample() is clamped: its magnitude is at least about the band
            // width, not the true distance.
            EXPECT_GE(std::abs(s), field.bandWidth() - 0.01);
        }
    }
    // About 200 points lie within 0.05 of the surface, so fewer than 61 in the band would mean the
    // strict branch barely ran.
    EXPECT_GT(inBand, 60);
    EXPECT_LT(field.sample(osg::Vec3d(0, 0, 0)), 0) << "the centre, far inside the band";
    // A point far outside the grid gets exactly the positive band width.
    EXPECT_EQ(field.sample(osg::Vec3d(5, 0, 0)), field.bandWidth()) << "outside the grid";
}

// EXPECT_EQ rather than EXPECT_NEAR: splitting the build over threads must give bit-identical
// values.
TEST(SignedDistanceField, TheNumberOfThreadsDoesNotChangeTheField) {
    const SignedDistanceField one = sphereField(1), two = sphereField(2), three = sphereField(3);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.4, 0.4);
    for (int i = 0; i < 200; ++i) {
        const osg::Vec3d p(u(rng), u(rng), u(rng));
        EXPECT_EQ(one.sample(p), two.sample(p));
        EXPECT_EQ(one.sample(p), three.sample(p));
    }
}

// At 300 m, asking for 0.01 cells would mean 60000 nodes per axis. The build must coarsen the
// cells, here above 1.0, and still answer. At (0, 0, 310) the distance is 310 - 300 = 10.
TEST(SignedDistanceField, ABodyInOtherUnitsGetsCoarserCellsNotAHugeGrid) {
    // A sphere of 300 m where centimetre cells were asked for: 60000^3 nodes.
    const auto sphere = Sphere(300, 3);
    SignedDistanceField f;
    f.build(toVec3d(sphere.positions), sphere.triangles, {0.01, 3, 2});
    EXPECT_GT(f.cellSize(), 1.0);
    EXPECT_LT(f.sample(osg::Vec3d(0, 0, 0)), 0);
    EXPECT_NEAR(f.exact(osg::Vec3d(0, 0, 310)), 10, 0.5);
}

namespace {

// One solve's input cloth, final positions, report, and every progress value the callback
// received, in order.
struct Drop {
    ClothMesh cloth;
    std::vector<Vec3> result;
    SolveReport report;
    std::vector<int> progress;
};

// Duration 8 gives the drop time to settle. The settle test expects the top 0.003 above the sphere
// for this thickness of 3.
ClothPackage dropSettings() {
    ClothPackage s;
    s.duration = 8;
    s.thickness = 3;
    return s;
}

Drop dropClothOnSphere(const ClothPackage& settings, const std::atomic_bool* cancel = nullptr) {
    Drop d;
    // 24 divisions give a 25 x 25 vertex grid 0.8 wide at height 0.35, so vertex 12 * 25 + 12 is
    // its centre.
    d.cloth.text = cloth_fixtures::SquareClothObj(24, 0.8, kRadius + 0.05);
    EXPECT_TRUE(ParseObj(d.cloth.text, d.cloth.mesh));
    const auto sphere = Sphere(kRadius, 4);
    ClothSolver solver(settings, 1.0);  // fixtures in metres
    // The body is set before the garment, the order each solve here uses.
    solver.setBody(sphere.positions, sphere.triangles, {0.01, 3, 2});
    solver.setGarment(d.cloth.mesh.positions, d.cloth.triangles());
    d.report = solver.solve([&](int p) { d.progress.push_back(p); }, cancel);
    d.result = solver.positions();
    return d;
}

}  // namespace

TEST(ClothSolver, SquareClothDroppedOnASphereSettlesOnIt) {
    const Drop d = dropClothOnSphere(dropSettings());
    EXPECT_EQ(d.report.end, SolveReport::End::Settled) << "rms speed " << d.report.rmsSpeed;
    ASSERT_EQ(d.result.size(), d.cloth.mesh.positions.size());

    const auto sphere = Sphere(kRadius, 4);
    SignedDistanceField field;
    // A field of its own, built separately from the solver's, judges where the vertices ended up.
    field.build(toVec3d(sphere.positions), sphere.triangles, {0.01, 3, 1});
    double lowest = 1e9;
    for (const Vec3& p : d.result) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_GE(field.exact(osg::Vec3d(p.x, p.y, p.z)), 0.0) << "a vertex inside the sphere";
        lowest = std::min(lowest, double(p.z));
    }
    // The cloth starts at z = 0.35; below 0.05 means its edges fell past the sphere's top and hang
    // down its sides.
    EXPECT_LT(lowest, 0.05) << "the cloth hangs down around the sphere";
    // Each edge's final length over its starting length must stay within 0.9 to 1.1: at most 10 %
    // stretch or shrink.
    for (const auto& t : d.cloth.triangles())
        for (int k = 0; k < 3; ++k) {
            const Vec3 &a0 = d.cloth.mesh.positions[size_t(t[k])], &b0 = d.cloth.mesh.positions[size_t(t[(k + 1) % 3])];
            const Vec3 &a1 = d.result[size_t(t[k])], &b1 = d.result[size_t(t[(k + 1) % 3])];
            const double r = std::hypot(a1.x - b1.x, a1.y - b1.y, a1.z - b1.z) / std::hypot(a0.x - b0.x, a0.y - b0.y, a0.z - b0.z);
            EXPECT_GE(r, 0.9);
            EXPECT_LE(r, 1.1);
        }
    // The centre rests on the top of the sphere, `thickness` above it.
    const Vec3& top = d.result[size_t(12 * 25 + 12)];
    EXPECT_NEAR(top.z, kRadius + 0.003, 0.003);
    EXPECT_NEAR(top.x, 0, 0.01);

    // Progress must rise from 0 to 100 without going back.
    ASSERT_FALSE(d.progress.empty());
    EXPECT_TRUE(std::is_sorted(d.progress.begin(), d.progress.end()));
    EXPECT_EQ(d.progress.front(), 0);
    EXPECT_EQ(d.progress.back(), 100);
}

TEST(ClothSolver, RunsRepeatExactlyAndStopWhenAsked) {
    ClothPackage s = dropSettings();
    // Half a second of simulation keeps the three solves of this test short.
    s.duration = 0.5;
    const Drop a = dropClothOnSphere(s), b = dropClothOnSphere(s);
    // Two solves with the same input must give bit-identical positions.
    EXPECT_EQ(a.result, b.result);

    // The flag is already set when solve starts, so it ends before any frame.
    std::atomic_bool cancel{true};
    const Drop c = dropClothOnSphere(s, &cancel);
    EXPECT_EQ(c.report.end, SolveReport::End::Cancelled);
    EXPECT_EQ(c.report.frames, 0);

    // A cloth starting inside the body comes out of it before the first step.
    ClothSolver solver(s, 1.0);
    // Cloth 0.2 wide at z = 0.1 has its farthest corner at about 0.17 from the centre, inside the
    // 0.3 radius, so every vertex starts inside.
    const auto sphere = Sphere(kRadius, 3);
    solver.setBody(sphere.positions, sphere.triangles, {0.01, 3, 1});
    ClothMesh cloth;
    ASSERT_TRUE(ParseObj(cloth_fixtures::SquareClothObj(8, 0.2, 0.1), cloth.mesh));
    solver.setGarment(cloth.mesh.positions, cloth.triangles());
    const SolveReport r = solver.solve();
    EXPECT_EQ(r.pushedOut, int(cloth.mesh.positions.size()));
    for (const Vec3& p : solver.positions()) EXPECT_GE(solver.field().exact(osg::Vec3d(p.x, p.y, p.z)), 0.0);
}
