// Turning the person and the camera: the front/back flip, spinning, dragging, the axes after a
// long spin, views without a direction, the person's height and what a right click takes off.

#include "platform/Frames.h"
#include "scene/CharacterScene.h"
#include "stage/StageCamera.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace mirra;

TEST(StageCamera, FrontFlipGoesOnToTheNextHalfTurn) {
    // (turn total before, turn made): halves round to even, mod keeps the dividend's sign.
    const std::pair<double, double> cases[] = {{0, 180}, {180, 180}, {30, 150}, {-30, 210}, {200, 160},
                                               {95, 85}, {0.5, 180}, {1.5, 178}, {-180, 180}};
    for (auto [total, turn] : cases) EXPECT_DOUBLE_EQ(FrontFlipAngle(total), turn) << total;

    CharacterScene scene;
    StageCamera camera(scene, {});
    camera.sFrontClick();
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, 180);
    camera.sFrontClick();
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, 360);
    camera.TurnPerson(0, 95 - 360, 0);
    camera.sFrontClick();
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, 180);
}

TEST(StageCamera, TurningFollowsTheCameraAndKeepsTheAxesOrthonormal) {
    CharacterScene scene;
    StageCamera camera(scene, {});
    SceneObject& garment = scene.pant(3);
    const ObjectTransform start = garment.transform();
    camera.TurnPerson(0, 90, 0);
    // About the camera's up axis (the camera looks down at 45 degrees): what lay along that axis
    // stays, what was across it turns a quarter.
    const osg::Vec3d axis = camera.viewUp();
    EXPECT_NEAR(axis * osg::Vec3d(0, 1, 1) / std::sqrt(2.0), 1, 1e-9);
    EXPECT_NEAR(garment.transform().direction * axis, start.direction * axis, 1e-9);
    EXPECT_NEAR(garment.transform().up * axis, start.up * axis, 1e-9);
    EXPECT_GT((garment.transform().direction - start.direction).length(), 0.5);
    EXPECT_EQ(garment.transform().position, start.position) << "turned about its own position";
    // pant1 keeps pant2's world placement.
    const osg::Matrixd a = scene.pant(1).worldMatrix(), b = scene.pant(2).worldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-9);

    for (int i = 0; i < 20000; ++i) camera.TurnPerson(0.7, 2, 1.3);
    const ObjectTransform& t = garment.transform();
    EXPECT_NEAR(t.direction.length(), 1, 1e-12);
    EXPECT_NEAR(t.up.length(), 1, 1e-12);
    EXPECT_NEAR(t.direction * t.up, 0, 1e-12);
    EXPECT_EQ(t.scale, start.scale);
}

TEST(StageCamera, SpinButtonsToggleAndDragTurnsByDistance) {
    CharacterScene scene;
    StageCamera camera(scene, {});
    camera.bsRightClick();
    EXPECT_TRUE(camera.spinning());
    EXPECT_EQ(camera.SpinDelta.y(), -2);
    camera.bssLeftClick();  // stops, whichever button
    EXPECT_FALSE(camera.spinning());
    camera.bssLeftClick();
    EXPECT_TRUE(camera.spinning());
    EXPECT_EQ(camera.SpinDelta.y(), 2);
    // Fixed steps per time: one second of spin is the same number of steps in one wake-up or many.
    const double before = camera.PersonTurnTotal;
    for (int i = 0; i < 60; ++i) camera.GcBody().advance(1.0 / 60);
    EXPECT_NEAR(camera.PersonTurnTotal - before, 120, 2.01);
    camera.bssLeftClick();
    EXPECT_FALSE(camera.spinning());

    const double total = camera.PersonTurnTotal;
    camera.mouseDown(300);
    camera.mouseMove(291);  // 9 px: nothing
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, total);
    camera.mouseMove(275);  // 25 px left: 2 degrees per move event
    camera.mouseMove(275);
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, total + 4);
    camera.mouseUp();
    camera.mouseMove(100);
    EXPECT_DOUBLE_EQ(camera.PersonTurnTotal, total + 4);
}

TEST(StageCamera, ViewsWithoutADirectionKeepTheLastView) {
    CharacterScene scene;
    osg::Vec3d applied;
    StageCamera camera(scene, [&](const osg::Vec3d& eye, double) { applied = eye; });
    camera.setPosition({0, 2, -2});
    EXPECT_EQ(applied, osg::Vec3d(0, 2, -2));
    for (osg::Vec3d bad : {osg::Vec3d(0, 0, 0), osg::Vec3d(0, 50, 0), osg::Vec3d(0, -3, 0)}) {
        camera.setPosition(bad);
        EXPECT_EQ(applied, osg::Vec3d(0, 2, -2));
        EXPECT_EQ(camera.position(), bad) << "the sliders' position is kept";
        EXPECT_FALSE(std::isnan(camera.viewRight().x()));
    }
    camera.setPosition({0, 50, -1});
    EXPECT_EQ(applied, osg::Vec3d(0, 50, -1));

    // "恢复默认" after the half-body view: default camera, the person stays where it is.
    scene.PlaceCharacter(1, -63);
    camera.set({0, 2, -2}, 186);
    camera.bsDefaultClick();
    EXPECT_EQ(applied, StageCamera::kDefaultPosition);
    EXPECT_EQ(camera.focalLength(), StageCamera::kDefaultFocal);
    EXPECT_EQ(scene.characterHeight(), -63);
    // "上" and "下" move from where the person stands.
    camera.bupClick();
    camera.bupClick();
    EXPECT_EQ(scene.characterHeight(), -61);
    camera.bDownClick();
    EXPECT_EQ(scene.characterHeight(), -62);
}

TEST(StageCamera, RightClickTakesOffGarmentsAndAccessoriesOnly) {
    CharacterScene scene;
    StageCamera camera(scene, {});
    struct Case {
        SceneObject* object;
        bool comesOff;
    } cases[] = {{&scene.pant(3), true},      {&scene.hat(1), true},      {&scene.sCloth(2), true},
                 {&scene.head(), false},      {&scene.Back3D_T(), false}, {&scene.sbody(), false},
                 {&scene.preview_mesh(), false}, {&scene.star(QStringLiteral("starbody")), false}, {&scene.Back(), false}};
    for (const Case& c : cases) {
        c.object->setVisible(true);
        EXPECT_EQ(camera.takeOff(c.object) != nullptr, c.comesOff) << qPrintable(c.object->name());
        EXPECT_EQ(c.object->visible(), !c.comesOff) << qPrintable(c.object->name());
    }
    EXPECT_EQ(camera.takeOff(nullptr), nullptr);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
