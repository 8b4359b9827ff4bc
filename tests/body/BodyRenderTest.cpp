// The standard female drawn by OpenSceneGraph under the scene's transforms and camera presets:
// where the person is in the picture.

#include "BodyModel.h"
#include "BodyPreview.h"
#include "body/StandardFrame.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

using namespace mirra;
using namespace mirra::bodygen;

namespace {

struct Silhouette {
    int top = -1, bottom = -1, left = -1, right = -1;
    std::vector<int> width;  // per row
};

// Pixels that differ clearly from the background colour of the preview renders.
Silhouette Find(const QImage& img) {
    Silhouette s;
    s.width.assign(img.height(), 0);
    const QColor bg = img.pixelColor(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                    std::abs(c.blue() - bg.blue()) <
                30)
                continue;
            ++s.width[y];
            if (s.top < 0) s.top = y;
            s.bottom = y;
            if (s.left < 0 || x < s.left) s.left = x;
            s.right = std::max(s.right, x);
        }
    return s;
}

class BodyRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const BodyMesh mesh = BuildBody(StandardBodyPlan(2, 1), PlaceBuiltInHead());
        QImage skin(8, 8, QImage::Format_RGB32);
        skin.fill(QColor(200, 150, 120));
        node_ = MakeBodyGeometry(mesh, BodyFrameToBodyMesh(), skin);
    }
    static void TearDownTestSuite() { node_ = nullptr; }
    static osg::ref_ptr<osg::Node> node_;
};
osg::ref_ptr<osg::Node> BodyRender::node_;

}  // namespace

TEST_F(BodyRender, FullBodyPresetShowsThePersonUprightAndCentredFromEverySide) {
    const int w = 300, h = 450;
    for (double turn : {0.0, 90.0, 180.0}) {
        SCOPED_TRACE(turn);
        const QImage img = RenderBodyView(node_.get(), ViewPreset::FullBody, turn, w, h);
        ASSERT_FALSE(img.isNull());
        const Silhouette s = Find(img);
        ASSERT_GE(s.top, 0);
        EXPECT_GT(s.top, 0);
        EXPECT_LT(s.bottom, h - 1);
        EXPECT_GT(s.bottom - s.top, h * 8 / 10);
        // Turning about the body's own axis keeps it in the middle.
        EXPECT_NEAR((s.left + s.right) / 2.0, w / 2.0, w * 0.08);
        if (turn == 90.0) continue;  // in profile the head is about as deep as the shoulders
        // Head up: the rows near the top are narrower than the shoulders below them.
        const int headRow = s.top + (s.bottom - s.top) / 20;
        int shoulders = 0;
        for (int y = s.top; y < s.top + (s.bottom - s.top) / 4; ++y)
            shoulders = std::max(shoulders, s.width[y]);
        EXPECT_LT(s.width[headRow] * 2, shoulders);
    }
}

TEST_F(BodyRender, HalfBodyPresetShowsTheUpperBody) {
    const int w = 400, h = 400;
    const QImage img = RenderBodyView(node_.get(), ViewPreset::HalfBody, 0, w, h);
    ASSERT_FALSE(img.isNull());
    const Silhouette s = Find(img);
    ASSERT_GE(s.top, 0);
    EXPECT_GT(s.top, 0);                 // the crown is in view
    EXPECT_LT(s.top, h / 6);             // near the top
    EXPECT_EQ(s.bottom, h - 1);          // the body goes on below the picture
    EXPECT_GT(s.right - s.left, w / 2);  // the shoulders span most of the width
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
