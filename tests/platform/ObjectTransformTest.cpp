/*
 * Tests ObjectTransform's orientation and matrix, and the FieldOfViewY lens helper. Each rotation
 * case starts from a fresh transform, applies its steps and compares the resulting direction and
 * up vectors. The matrix test checks that scale, orientation and position all show in where local
 * axes land. The lens test only compares angles and checks no exact values.
 */
#include "platform/ObjectTransform.h"

#include <gtest/gtest.h>

using mirra::ObjectTransform;

namespace {
// Compares each component with an absolute tolerance of 1e-9, since rotations computed through
// trig functions leave tiny residues instead of exact zeros.
void expectNear(const osg::Vec3d& a, const osg::Vec3d& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.z(), b.z(), 1e-9);
}
}  // namespace

TEST(ObjectTransform, RotationsAboutOwnAxes) {
    struct Case {
        const char* what;
        void (*apply)(ObjectTransform&);
        osg::Vec3d direction, up;
    } cases[] = {
        {"pitch 90", [](ObjectTransform& t) { t.pitch(90); }, {0, 1, 0}, {0, 0, -1}},
        {"roll 90", [](ObjectTransform& t) { t.roll(90); }, {0, 0, 1}, {-1, 0, 0}},
        {"turn 90", [](ObjectTransform& t) { t.turn(90); }, {1, 0, 0}, {0, 1, 0}},
        {"roll 180 then pitch 90",
         [](ObjectTransform& t) {
             // Roll 180 flips up to (0,-1,0), and pitch then tilts direction toward that flipped
             // up, so direction ends at (0,-1,0) rather than the (0,1,0) of a plain pitch 90.
             t.roll(180);
             t.pitch(90);
         },
         {0, -1, 0}, {0, 0, -1}},
        {"pitch angle is absolute",
         [](ObjectTransform& t) {
             // The expected vectors are those of pitch(90) from a fresh transform, so the earlier
             // turn of 33 degrees must leave no trace.
             t.turn(33);
             t.setPitchAngle(90);
         },
         {0, 1, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh transform per case, so no rotation carries over from the previous row.
        ObjectTransform t;
        c.apply(t);
        expectNear(t.direction, c.direction);
        expectNear(t.up, c.up);
    }
}

TEST(ObjectTransform, MatrixMapsLocalAxesScaledAndMoved) {
    ObjectTransform t;
    t.setPitchAngle(90);
    t.setUniformScale(0.03);
    t.position = {0, -40, 0};
    // Scale 0.03 turns 100 local units into 3. After pitch 90, local up is world (0,0,-1) and
    // local direction is world (0,1,0). So (0,100,0) lands at (0,0,-3) + (0,-40,0), and (0,0,100)
    // at (0,3,0) + (0,-40,0) = (0,-37,0).
    const osg::Matrixd m = t.matrix();
    expectNear(osg::Vec3d(0, 100, 0) * m, osg::Vec3d(0, -40, -3));    // local up
    expectNear(osg::Vec3d(0, 0, 100) * m, osg::Vec3d(0, -37, 0));     // local direction
    expectNear(osg::Vec3d(100, 0, 0) * m, t.right() * 3 + t.position);  // local right
}

TEST(CameraLens, LongerFocalLengthNarrowsTheView) {
    // A larger argument gives a narrower vertical field of view, and a zero argument must still
    // give an angle strictly between 0 and 180.
    EXPECT_GT(mirra::FieldOfViewY(129), mirra::FieldOfViewY(186));
    EXPECT_GT(mirra::FieldOfViewY(80), mirra::FieldOfViewY(500));
    EXPECT_GT(mirra::FieldOfViewY(0), 0);
    EXPECT_LT(mirra::FieldOfViewY(0), 180);
}
