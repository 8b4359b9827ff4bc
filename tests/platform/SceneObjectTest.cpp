/*
 * Exercises the scene objects. FreeFormMesh turns MeshData into drawable geometry and keeps it in
 * step with later vertex edits, and SceneObject parents combine transforms into a world matrix.
 * MaterialLibrary and AttachTexture manage texture materials and the state sets bound to meshes.
 * Helpers build a textured square and a half-transparent two-colour image. The last test renders
 * through a real SceneView window and reads back a frame, so main prepares the surface format and
 * creates a QApplication first.
 */
#include "platform/Materials.h"
#include "platform/SceneObject.h"
#include "platform/SceneView.h"
#include "scene/Texture.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "../support/SceneFrames.h"

using namespace mirra;

namespace {

// A unit square in the xy plane, two triangles sharing vertices 0 and 2, textured.
MeshData square() {
    MeshData d;
    d.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    d.texcoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each corner uses the same index i for both its position and its texture coordinate.
    for (int i : {0, 1, 2, 0, 2, 3}) d.corners.push_back({i, i, -1});
    // faceStart marks where each face begins in corners, plus an end offset: face 0 is corners 0
    // to 2, face 1 corners 3 to 5.
    d.faceStart = {0, 3, 6};
    d.objects = {{"square", 0, 4, 0, 2}};
    return d;
}

QImage twoColourImage() {
    // Top half red, bottom half blue, half-transparent.
    QImage img(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.setPixelColor(x, y, y < 32 ? QColor(255, 0, 0, 128) : QColor(0, 0, 255, 128));
    return img;
}


}  // namespace

TEST(FreeFormMesh, VertexWritesReachTheDrawnMesh) {
    FreeFormMesh mesh("preview_mesh");
    mesh.setData(square());
    const auto* drawn = static_cast<const osg::Vec3Array*>(mesh.geometry()->getVertexArray());
    // The drawn array holds one vertex per corner (six), not one per position (four).
    ASSERT_EQ(drawn->size(), 6u);
    mesh.data().positions[2] = {5, 6, 7};  // shared by both triangles
    // updateVertices copies edited positions into the drawn array, so both corners that use
    // position 2 must move.
    mesh.updateVertices();
    int moved = 0;
    for (const auto& p : *drawn) moved += p == osg::Vec3(5, 6, 7);
    EXPECT_EQ(moved, 2);
    // Positions that were not written stay as they were.
    EXPECT_EQ(mesh.data().positions[0], (Vec3{-1, -1, 0}));  // identity kept
}

TEST(FreeFormMesh, PlacementAndParents) {
    SceneObject scene("Scene");
    FreeFormMesh pant1("pant1");
    scene.addChild(pant1);
    scene.turn(180);
    pant1.transform().setUniformScale(0.5);
    pant1.setPosition({0, 2, 0});
    // The child's 0.5 scale gives (0.5,0,0) and its position adds y = 2. The parent's turn of 180
    // then negates x and leaves y alone, giving (-0.5, 2, 0).
    const osg::Vec3d p = osg::Vec3d(1, 0, 0) * pant1.worldMatrix();
    EXPECT_NEAR(p.x(), -0.5, 1e-9);
    EXPECT_NEAR(p.y(), 2, 1e-9);
    pant1.setVisible(false);
    // Hiding shows up as the node's first child being switched off.
    EXPECT_FALSE(pant1.node()->getValue(0));
}

TEST(AttachTexture, BindsClearsAndBlends) {
    QTemporaryDir dir;
    const QString png = dir.filePath("skirt.png");
    ASSERT_TRUE(twoColourImage().save(png));
    FreeFormMesh mesh("pant1");
    mesh.setData(square());
    MaterialLibrary lib("Lib");
    lib.addTextureMaterial("old", twoColourImage());

    // Attaching clears the library first, so the earlier "old" material is gone; lookups by name
    // ignore case.
    EXPECT_TRUE(AttachTexture(mesh, lib, "Pass1", png, true));
    EXPECT_EQ(lib.size(), 1u);  // the previous texture is gone
    ASSERT_NE(lib.find("Pass1"), nullptr);
    EXPECT_TRUE(lib.find("pass1")->transparent);
    // The geometry uses the material's own state set, which goes into the transparent bin when
    // transparency is asked for.
    EXPECT_EQ(mesh.geometry()->getStateSet(), lib.find("Pass1")->stateSet.get());
    EXPECT_EQ(lib.find("Pass1")->stateSet->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));

    EXPECT_TRUE(AttachTexture(mesh, lib, "Pass1", png, false));
    // Attaching again with false replaces the material and clears its transparent flag.
    EXPECT_FALSE(lib.find("Pass1")->transparent);

    // An unreadable picture makes AttachTexture return false and leaves the library empty and the
    // geometry without a state set.
    EXPECT_FALSE(AttachTexture(mesh, lib, "Pass1", dir.filePath("missing.jpg"), false));
    EXPECT_EQ(lib.size(), 0u);
    EXPECT_EQ(mesh.geometry()->getStateSet(), nullptr);
}

TEST(MaterialLibrary, DeferredMaterialsAreReadOnFirstUse) {
    QTemporaryDir dir;
    const QString png = dir.filePath("back.png");
    ASSERT_TRUE(twoColourImage().save(png));
    MaterialLibrary lib("BackLib3D_T");
    lib.addDeferredTextureMaterial("Lib0", png, true);
    lib.addDeferredTextureMaterial("Lib1", dir.filePath("missing.jpg"));
    // Deferred materials count toward size before their pictures are read.
    EXPECT_EQ(lib.size(), 2u);
    Material* m = lib.find("lib0");
    ASSERT_NE(m, nullptr);
    // find reads the picture, clears deferred and applies the transparent flag given when the
    // material was added.
    EXPECT_FALSE(m->deferred);
    EXPECT_EQ(m->image().size(), QSize(64, 64));
    EXPECT_TRUE(m->transparent);
    EXPECT_EQ(m->stateSet->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));
    // find returns null for Lib1, whose picture can't be read, though size counted it.
    EXPECT_EQ(lib.find("Lib1"), nullptr);  // an unreadable picture gives no material
}

TEST(AttachTexture, DrawsTheTextureUpright) {
    SceneView view;
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FreeFormMesh mesh("m");
    mesh.setData(square());
    MaterialLibrary lib;
    // Conversion to RGB32 drops the alpha, so the colours are read at full strength.
    QImage img = twoColourImage().convertToFormat(QImage::Format_RGB32);
    lib.addTextureMaterial("t", img);
    mesh.setMaterial(&lib, "t");
    view.root()->addChild(mesh.node());
    mesh.geometry()->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    view.camera()->setViewMatrixAsLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // The ortho range -1..1 matches the square, so it fills the frame. The top quarter must come
    // out red and the bottom quarter blue, which puts the image's top rows at the square's top
    // edge.
    view.camera()->setProjectionMatrixAsOrtho(-1, 1, -1, 1, 0.1, 10);
    const QImage shot = SettledFrame(&view);
    const QColor top = shot.pixelColor(shot.width() / 2, shot.height() / 4);
    const QColor bottom = shot.pixelColor(shot.width() / 2, shot.height() * 3 / 4);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

int main(int argc, char** argv) {
    // Called before the QApplication is built, so whatever it configures is in place when the
    // window's context is created.
    UseTestSurfaceFormat();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
