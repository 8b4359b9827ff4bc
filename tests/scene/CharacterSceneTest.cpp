/*
 * Checks the slot layout CharacterScene builds: each named slot's visibility, uniform scale,
 * parent and starting orientation. It also checks how PlaceCharacter moves the slots and how the
 * hide and working-mode calls switch groups of slots. Slots are reached by name through find or by
 * accessors such as pant(n) and hat(n), which must return the same objects.
 */
#include "scene/CharacterScene.h"

#include <gtest/gtest.h>

using namespace mirra;

namespace {
void expectNear(const osg::Vec3d& a, const osg::Vec3d& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}
}  // namespace

TEST(CharacterScene, SlotsAsCreated) {
    CharacterScene s;
    struct Case {
        const char* name;
        bool visible;
        double scale;
    } cases[] = {
        {"preview_mesh", true, 0.03}, {"head", true, 0.1},   {"GLMesh2", true, 0.55},     {"GLMeshstd", false, 0.58},
        {"GLLines2", true, 0.5},      {"hair", true, 0.5},   {"pant1", false, 0.03},      {"pant6", false, 0.1},
        {"pant9", false, 0.03},       {"hat0", true, 0.03},  {"hat11", true, 0.03},       {"sbody", false, 0.1},
        {"sCloth5", false, 0.1},      {"starbody", true, 0.1}, {"starheadStd", false, 0.1}, {"stareyeStd", true, 0.1},
        {"Back3D", false, 0.1},       {"Back3D_T", false, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* o = s.find(c.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->visible(), c.visible);
        // Only the scale's x component is checked, as the uniform-scale value.
        EXPECT_NEAR(o->transform().scale.x(), c.scale, 1e-12);
    }
    // Name lookup ignores case and returns the same object pant(3) gives.
    EXPECT_EQ(s.find("PANT3"), &s.pant(3));
    EXPECT_EQ(s.find("nothing"), nullptr);
    EXPECT_EQ(s.pant(1).parent(), &s.Scene());
    // Mesh slots are created with a pitch of 90; the face meshes with -9.
    expectNear(s.preview_mesh().transform().up, {0, 0, -1});
    expectNear(s.Back3D().transform().direction, {0, 1, 0});
    // A pitch of θ raises direction to y = sin θ, so -9 degrees gives y = -sin 9°, about -0.156.
    EXPECT_NEAR(s.GLMesh2().transform().direction.y(), -std::sin(osg::DegreesToRadians(9.0)), 1e-9);
}

TEST(CharacterScene, StartupOrientationAndPlacement) {
    CharacterScene s;
    s.ApplyStartupOrientation(45, 180);
    s.PlaceCharacter(1, -40);
    // Mode 1 sets the y position to -40 for the mesh and accessory slots, and to -39.4 (0.6
    // higher) for hair, GLMesh2 and GLLines2.
    EXPECT_NEAR(s.preview_mesh().transform().position.y(), -40, 1e-12);
    EXPECT_NEAR(s.hat(7).transform().position.y(), -40, 1e-12);
    EXPECT_NEAR(s.hair().transform().position.y(), -39.4, 1e-12);
    EXPECT_NEAR(s.GLMesh2().transform().position.y(), -39.4, 1e-12);
    EXPECT_NEAR(s.GLLines2().transform().position.y(), -39.4, 1e-12);
    // Every garment slot of the same scale shows a mesh in the same place, pant1 included.
    const osg::Vec3d local(10, 200, -30);
    for (int type : {1, 3, 9}) {
        SCOPED_TRACE(type);
        // The world matrix includes the Scene parent, so each pant slot must map the same local
        // point to the same world point as preview_mesh.
        expectNear(local * s.pant(type).worldMatrix(), local * s.preview_mesh().worldMatrix(), 1e-9);
    }
    s.PlaceCharacter(2, 1.5);
    // Mode 2 sets x and leaves y at -40; pant1 must follow preview_mesh there too.
    EXPECT_NEAR(s.preview_mesh().transform().position.x(), 1.5, 1e-12);
    expectNear(local * s.pant(1).worldMatrix(), local * s.preview_mesh().worldMatrix(), 1e-9);
    // Unknown modes change nothing.
    s.PlaceCharacter(3, 99);
    EXPECT_NEAR(s.preview_mesh().transform().position.y(), -40, 1e-12);
}

TEST(CharacterScene, HidingAndWorkingModes) {
    CharacterScene s;
    for (int t = 1; t <= 9; ++t) s.pant(t).setVisible(true);
    s.HideGarmentSlots();
    // Only slots 1 to 5 are hidden; 6 to 9 keep the visibility set above.
    for (int t = 1; t <= 9; ++t) EXPECT_EQ(s.pant(t).visible(), t > 5) << t;
    s.HideAccessorySlots();
    for (int c = 0; c < kAccessorySlots; ++c) EXPECT_FALSE(s.hat(c).visible());

    s.pant(6).setVisible(true);
    // Mode 1 hides the preview mesh and pant7, shows sbody and the sCloth slots, and leaves pant6
    // as it was.
    s.ShowWorkingMode(1);
    EXPECT_FALSE(s.preview_mesh().visible());
    EXPECT_FALSE(s.pant(7).visible());
    EXPECT_TRUE(s.pant(6).visible());  // keeps its state
    EXPECT_TRUE(s.sbody().visible());
    EXPECT_TRUE(s.sCloth(5).visible());
    // Mode 0 shows the preview and hat slots again and hides sbody.
    s.ShowWorkingMode(0);
    EXPECT_TRUE(s.preview_mesh().visible());
    EXPECT_TRUE(s.hat(0).visible());
    EXPECT_FALSE(s.sbody().visible());
    s.ShowWorkingMode(2);  // changes nothing
    EXPECT_TRUE(s.preview_mesh().visible());
}
