// What the lights do to a drawn surface: a sphere at the origin lit by the three scene lights,
// set through the light page, drawn offscreen from the default camera position (0, 31, -31).

#include "platform/DialogService.h"
#include "platform/OffscreenRender.h"
#include "stage/LightPage.h"
#include "stage/Lights.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <gtest/gtest.h>
#include <osg/ShapeDrawable>

using namespace mirra;

namespace {

// The pictures are 96 pixels square. Mean samples a circle of radius 96 / 5 = 19 around the centre
// pixel at 48, which lies well inside the drawn sphere.
constexpr int kSize = 96;

class Lit : public ::testing::Test {
public:
    void SetUp() override {
        dialogs = RecordingDialogService::installFresh();
        root = new osg::Group;
        osg::ref_ptr<osg::TessellationHints> hints = new osg::TessellationHints;
        hints->setDetailRatio(4);
        // The sphere has a radius of 10 at the origin, and the detail ratio of 4 tessellates it
        // more finely so the shading varies smoothly.
        root->addChild(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 10), hints));
        lights = std::make_unique<SceneLights>(root.get());
        page = std::make_unique<LightPage>(*lights);
    }

    QImage render(const osg::Vec3d& eye = {0, 31, -31}) {
        // The camera looks from the eye to the origin with +y up, and clears to opaque black, so
        // pixels the sphere does not cover stay black.
        const QImage image = RenderOffscreen(root.get(), osg::Matrixd::lookAt(eye, {0, 0, 0}, {0, 1, 0}),
                                             CameraProjection(129, 1.0), kSize, kSize, {0, 0, 0, 1});
        EXPECT_FALSE(image.isNull()) << "no offscreen context";
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // Only the given light shines.
    void only(int n) {
        // Only the checkboxes are toggled, and the page passes each change on to its light.
        for (int m = 1; m <= 3; ++m) page->controls(m).cbl->setChecked(m == n);
    }
    void pickColour(const char* button, const QColor& c) {
        // The colour is queued before the click so that the dialog returns it instead of
        // cancelling.
        dialogs->colors.push_back(c);
        page->findChild<LightColourButton*>(QString::fromLatin1(button))->click();
    }

    RecordingDialogService* dialogs = nullptr;
    osg::ref_ptr<osg::Group> root;
    std::unique_ptr<SceneLights> lights;
    std::unique_ptr<LightPage> page;
};

// Mean of a channel (0 = red, 1 = green, 2 = blue, -1 = all) over the sphere's middle, or over
// its left or right half (side -1 / +1).
double Mean(const QImage& image, int channel = -1, int side = 0) {
    double sum = 0;
    int count = 0;
    const int c = kSize / 2, r = kSize / 5;
    for (int y = c - r; y <= c + r; ++y)
        for (int x = c - r; x <= c + r; ++x) {
            // Pixels outside the circle are skipped. With side +1 only x > c is kept, with -1 only
            // x < c, so the centre column counts in neither half.
            if ((x - c) * (x - c) + (y - c) * (y - c) > r * r) continue;
            if (side * (x - c) <= 0 && side != 0) continue;
            const QRgb p = image.pixel(x, y);
            const int values[3] = {qRed(p), qGreen(p), qBlue(p)};
            sum += channel < 0 ? (values[0] + values[1] + values[2]) / 3.0 : values[channel];
            ++count;
        }
    return sum / count;
}

// This returns the largest single-channel difference at any pixel, and reads b at the coordinates
// of a.
int MaxDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

}  // namespace

TEST_F(Lit, ARedDiffuseColourReachesTheLitSurface) {
    // Black ambient and specular colours leave only the diffuse term of light 2, so the first
    // render shows the white diffuse light alone.
    only(2);
    pickColour("ca2", Qt::black);
    pickColour("cb2", Qt::black);
    const QImage white = render();
    pickColour("cc2", Qt::red);
    const QImage red = render();
    ASSERT_FALSE(red.isNull());
    EXPECT_GT(Mean(red, 0), 60);
    EXPECT_LT(Mean(red, 1), Mean(red, 0) / 4);
    EXPECT_LT(Mean(red, 2), Mean(red, 0) / 4);
    // Red diffuse keeps the red channel within 2 of the white render while green falls below a
    // quarter of its white value.
    EXPECT_NEAR(Mean(red, 0), Mean(white, 0), 2);
    EXPECT_LT(Mean(red, 1), Mean(white, 1) / 4);
}

// The brightness value is the attenuation times 10, so a higher value divides the light more and
// gives a darker sphere: the expected order is 1, 10, 39, 40 from brightest to darkest.
TEST_F(Lit, BrightnessSliderDividesTheLight) {
    only(1);
    QSlider* l1 = page->controls(1).l;
    const auto at = [&](int value) {
        l1->setValue(value);
        return Mean(render());
    };
    const double b39 = at(39), b40 = at(40), b10 = at(10), b1 = at(1);
    EXPECT_LT(b40, b39);
    EXPECT_GT(b1, b10);
    EXPECT_GT(b10, b39);
    EXPECT_GT(b39, 5) << "light 1 does not reach the surface";
}

TEST_F(Lit, TypesAndPositions) {
    only(1);
    QComboBox* type = page->controls(1).cbType;
    const auto moved = [&] {
        page->controls(1).bx->setValue(-80);
        page->controls(1).by->setValue(-60);
        page->controls(1).bz->setValue(-90);
        return render();
    };
    // This restores the start position (58, 100, 43), so the spot light comparison uses the same
    // position as the first omni picture.
    const auto reset = [&] {
        page->controls(1).bx->setValue(58);
        page->controls(1).by->setValue(100);
        page->controls(1).bz->setValue(43);
    };
    const QImage omni = render();
    const QImage omniMoved = moved();
    EXPECT_GT(MaxDifference(omni, omniMoved), 20) << "the position of a point light must matter";
    reset();
    type->setCurrentIndex(LightPage::kItemSpot);
    // A spot light with the cut-off of 180 lights as a point light does.
    EXPECT_LE(MaxDifference(render(), omni), 1);
    type->setCurrentIndex(LightPage::kItemParallel);
    const QImage parallel = render();
    EXPECT_GT(Mean(parallel), 5) << "the parallel light does not reach the surface";
    EXPECT_GT(MaxDifference(parallel, omni), 5);
    // Moving a parallel light changes nothing, because only its fixed direction is used.
    EXPECT_LE(MaxDifference(moved(), parallel), 1);
}

// The sphere with light 1 switched off must be darker than with all three lights on.
TEST_F(Lit, SwitchingLightOneOffRemovesOnlyLightOne) {
    const QImage all = render();
    page->controls(1).cbl->setChecked(false);
    const QImage off = render();
    EXPECT_LT(Mean(off), Mean(all) - 2);
    // The same picture as with light 1 shining nothing: lights 2 and 3 are as they were.
    page->controls(1).cbl->setChecked(true);
    pickColour("ca1", Qt::black);
    pickColour("cb1", Qt::black);
    pickColour("cc1", Qt::black);
    // Light 1 shining black must give the same picture as light 1 switched off, which shows that
    // lights 2 and 3 did not change.
    EXPECT_LE(MaxDifference(render(), off), 1);
}

TEST_F(Lit, LightsStayInTheWorldWhenTheCameraMoves) {
    only(2);
    // The position is set directly on the lights, without going through the page.
    lights->setPosition(2, {-100, 0, 0});
    // Seen from -z, world -x is on the right of the picture; seen from +z, on the left.
    const QImage front = render({0, 0, -40}), back = render({0, 0, 40});
    // Seen from the front, the lit side must be brighter by more than 20 on average; from the back
    // the sides swap.
    EXPECT_GT(Mean(front, -1, +1), Mean(front, -1, -1) + 20);
    EXPECT_GT(Mean(back, -1, -1), Mean(back, -1, +1) + 20);
}

int main(int argc, char** argv) {
    // The light page is a widget, so a QApplication is required.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
