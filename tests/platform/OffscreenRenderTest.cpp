/*
 * Renders small scenes off screen and checks pixels of the returned QImage. Square builds an unlit
 * quad. RenderOffscreen takes a node, view and projection matrices, an image size and a clear
 * colour, and is called twice on the same node to show that a second render draws it afresh.
 * CameraProjection is checked against FieldOfViewY through the perspective parameters its matrix
 * encodes. main creates the GUI application before any test runs.
 */
#include "platform/ObjectTransform.h"
#include "platform/OffscreenRender.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <osg/Geometry>

using namespace mirra;

namespace {

// An unlit square filling x, y in [-0.5, 0.5] at z = 0, in one colour.
osg::ref_ptr<osg::Node> Square(const osg::Vec4& colour) {
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    v->push_back({-0.5f, -0.5f, 0});
    v->push_back({0.5f, -0.5f, 0});
    v->push_back({0.5f, 0.5f, 0});
    v->push_back({-0.5f, 0.5f, 0});
    g->setVertexArray(v.get());
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(colour);
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    // Lighting is off so the pixels carry exactly the given colour, which the tests compare for
    // equality.
    g->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return g;
}

}  // namespace

TEST(RenderOffscreen, DrawsTheSceneThroughTheGivenCamera) {
    const osg::Matrixd view =
        osg::Matrixd::lookAt(osg::Vec3d(0, 0, 2), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
    const osg::Matrixd ortho = osg::Matrixd::ortho(-1, 1, -1, 1, 0.1, 10);
    osg::ref_ptr<osg::Node> red = Square({1, 0, 0, 1});
    // The last argument is the clear colour, blue here, which shows at pixels outside the square.
    const QImage a = RenderOffscreen(red.get(), view, ortho, 80, 60, {0, 0, 1, 1});
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), QSize(80, 60));
    // With ortho -1..1 spread over 80 by 60 pixels, the square's -0.5..0.5 covers columns 20 to 60
    // and rows 15 to 45. So (40,17) is inside and (40,12) is background.
    EXPECT_EQ(a.pixelColor(40, 30), QColor(255, 0, 0));
    EXPECT_EQ(a.pixelColor(2, 2), QColor(0, 0, 255));
    // The square covers the middle half of both axes; rows run top-down.
    EXPECT_EQ(a.pixelColor(40, 17), QColor(255, 0, 0));
    EXPECT_EQ(a.pixelColor(40, 12), QColor(0, 0, 255));

    // The same node again, moved, in a second context: nothing stale from the first.
    osg::ref_ptr<osg::Group> shifted = new osg::Group;
    shifted->addChild(red.get());
    const QImage b = RenderOffscreen(
        shifted.get(),
        osg::Matrixd::lookAt(osg::Vec3d(0.5, 0, 2), osg::Vec3d(0.5, 0, 0), osg::Vec3d(0, 1, 0)), ortho, 80,
        60, {0, 0, 0, 1});
    ASSERT_FALSE(b.isNull());
    // With the camera moved to x = 0.5, the square sits at view x -1..0, columns 0 to 40. Column
    // 25 is red and column 70 shows the black clear colour.
    EXPECT_EQ(b.pixelColor(25, 30), QColor(255, 0, 0));
    EXPECT_EQ(b.pixelColor(70, 30), QColor(0, 0, 0));
}

TEST(CameraProjection, NarrowsWithTheFocalLength) {
    const osg::Matrixd wide = CameraProjection(129, 1.5), narrow = CameraProjection(186, 1.5);
    // A point at 45 degrees off the axis in y, one unit ahead.
    const auto ndcY = [](const osg::Matrixd& p) {
        // A larger focal length narrows the field of view, so the same point projects farther from
        // the centre and its normalised y grows.
        const osg::Vec4d c = osg::Vec4d(0, 0.3, -1, 1) * p;
        return c.y() / c.w();
    };
    EXPECT_LT(ndcY(wide), ndcY(narrow));
    double fovy, aspect, zn, zf;
    // getPerspective recovers the field of view and aspect the matrix encodes; it returns false
    // for a non-perspective matrix, which stops the test here.
    ASSERT_TRUE(wide.getPerspective(fovy, aspect, zn, zf));
    EXPECT_NEAR(fovy, FieldOfViewY(129), 1e-9);
    EXPECT_NEAR(aspect, 1.5, 1e-9);
}

int main(int argc, char** argv) {
    // Built before InitGoogleTest, so Qt removes its own options from argc and argv first; it
    // stays alive for every test.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
