// The light controls: they start in agreement with the lights, each one acts on its own light's
// property at once (and asks for a frame), and a switch toggled by the keyboard stays in step.

#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "stage/LightPage.h"
#include "stage/Lights.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

class Page : public ::testing::Test {
public:
    // processEvents hands out the redraws requested during set-up, so redrawAsked sees only
    // requests made by a test.
    void SetUp() override {
        dialogs = RecordingDialogService::installFresh();
        root = new osg::Group;
        lights = std::make_unique<SceneLights>(root.get());
        page = std::make_unique<LightPage>(*lights);
        QCoreApplication::processEvents();  // hand out the redraws of the set-up
    }
    template <class T>
    T* find(const QString& name) {
        // Widgets are found by object name. A missing one records a non-fatal failure that names
        // it and returns null.
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    bool redrawAsked() {
        // The pending flag is read before the events are processed. Processing then delivers the
        // redraw, so the next call starts clear.
        const bool asked = RedrawHub::instance().pending();
        QCoreApplication::processEvents();
        return asked;
    }

    RecordingDialogService* dialogs = nullptr;
    osg::ref_ptr<osg::Group> root;
    std::unique_ptr<SceneLights> lights;
    std::unique_ptr<LightPage> page;
};

// Allows for float rounding in colours converted from 0 to 255, such as 51 / 255.
bool SameVec(const osg::Vec4& a, const osg::Vec4& b) { return (a - b).length() < 1e-5f; }

}  // namespace

TEST_F(Page, ControlsStartInAgreementWithTheLights) {
    struct Start {
        int n;
        int type;
        int x, y, z;
        int brightness;
        float attenuation;
        LightStyle style;
    };
    // Light 3 is a spot light and its list shows "聚光灯".
    const Start starts[] = {{1, 2, 58, 100, 43, 39, 3.9f, LightStyle::Omni},
                            {2, 2, -100, 89, -51, 14, 1.4f, LightStyle::Omni},
                            {3, 0, 30, -100, -100, 19, 1.9f, LightStyle::Spot}};
    for (const Start& s : starts) {
        // The trace adds the light number to each failure in this pass of the loop.
        SCOPED_TRACE(s.n);
        const QString n = QString::number(s.n);
        // Widget names are a prefix followed by the light number, for example "bx2" or "ll3".
        auto* cbl = find<QCheckBox>("cbl" + n);
        EXPECT_TRUE(cbl->isChecked());
        EXPECT_EQ(cbl->text(), "灯光" + n);
        auto* type = find<QComboBox>("cbType" + n);
        ASSERT_EQ(type->count(), 3);
        EXPECT_EQ(type->itemText(0), "聚光灯");
        EXPECT_EQ(type->itemText(1), "平面灯");
        EXPECT_EQ(type->itemText(2), "泛光灯");
        // The expected index is 0 for the spot light and 2 for the omni lights, matching the order
        // of the three list items.
        EXPECT_EQ(type->currentIndex(), s.type);
        EXPECT_EQ(find<QSlider>("bx" + n)->value(), s.x);
        EXPECT_EQ(find<QSlider>("by" + n)->value(), s.y);
        EXPECT_EQ(find<QSlider>("bz" + n)->value(), s.z);
        EXPECT_EQ(find<QLabel>("bxl" + n)->text(), QString::number(s.x));
        EXPECT_EQ(find<QLabel>("bzl" + n)->text(), QString::number(s.z));
        auto* l = find<QSlider>("l" + n);
        // With a range of 1 to 40, the attenuation runs from 0.1 to 4.0.
        EXPECT_EQ(l->minimum(), 1);
        EXPECT_EQ(l->maximum(), 40);
        EXPECT_EQ(l->value(), s.brightness);
        EXPECT_EQ(find<QLabel>("ll" + n)->text(), QString::number(s.brightness));
        EXPECT_EQ(find<QSlider>("by" + n)->minimum(), -100);
        EXPECT_EQ(find<QSlider>("by" + n)->maximum(), 100);
        for (const char* colour : {"ca", "cb", "cc"})
            EXPECT_EQ(find<LightColourButton>(colour + n)->colour(), QColor(Qt::white));

        const LightSettings& set = lights->settings(s.n);
        EXPECT_TRUE(set.shining);
        EXPECT_EQ(set.style, s.style);
        EXPECT_EQ(set.position, osg::Vec3(s.x, s.y, s.z));
        EXPECT_FLOAT_EQ(set.constantAttenuation, s.attenuation);
        // What the renderer gets.
        const osg::Light* light = lights->source(s.n)->getLight();
        // Light n uses OpenGL light n - 1, so light 1 is GL_LIGHT0.
        EXPECT_EQ(light->getLightNum(), s.n - 1);
        // The cut-off is 180 degrees for every light, including the spot light 3.
        EXPECT_FLOAT_EQ(light->getSpotCutoff(), 180.0f);
        EXPECT_FLOAT_EQ(light->getConstantAttenuation(), s.attenuation);
        EXPECT_FLOAT_EQ(light->getLinearAttenuation(), 0.0f);
        EXPECT_FLOAT_EQ(light->getQuadraticAttenuation(), 0.0f);
        // A w of 1 makes the position a point in space rather than a direction.
        EXPECT_EQ(light->getPosition(), osg::Vec4(s.x, s.y, s.z, 1));
        EXPECT_EQ(light->getDirection(), osg::Vec3(0, 0, -1));
    }
}

TEST_F(Page, EachControlActsOnItsLightAtOnce) {
    struct Case {
        const char* what;
        int n;
        std::function<void(Page&)> act;
        std::function<bool(const LightSettings&)> holds;
        // Only the slider cases name a value label; the others leave both fields null and skip
        // that check.
        const char* label = nullptr;  // the value label and what it shows afterwards
        const char* shows = nullptr;
    };
    // Each slider case changes one coordinate of the light's start position. For example, x = -7
    // turns (58, 100, 43) into (-7, 100, 43). Setting 250 on z is clamped to the slider's maximum
    // of 100. Brightness 25 gives an attenuation of 2.5.
    const Case cases[] = {
        {"type 聚光灯", 1, [](Page& p) { p.find<QComboBox>("cbType1")->setCurrentIndex(0); },
         [](const LightSettings& s) { return s.style == LightStyle::Spot; }},
        {"type 平面灯", 2, [](Page& p) { p.find<QComboBox>("cbType2")->setCurrentIndex(1); },
         [](const LightSettings& s) { return s.style == LightStyle::Parallel; }},
        {"type 泛光灯", 3, [](Page& p) { p.find<QComboBox>("cbType3")->setCurrentIndex(2); },
         [](const LightSettings& s) { return s.style == LightStyle::Omni; }},
        {"x", 1, [](Page& p) { p.find<QSlider>("bx1")->setValue(-7); },
         [](const LightSettings& s) { return s.position == osg::Vec3(-7, 100, 43); }, "bxl1", "-7"},
        {"y", 2, [](Page& p) { p.find<QSlider>("by2")->setValue(0); },
         [](const LightSettings& s) { return s.position == osg::Vec3(-100, 0, -51); }, "byl2", "0"},
        {"z", 3, [](Page& p) { p.find<QSlider>("bz3")->setValue(100); },
         [](const LightSettings& s) { return s.position == osg::Vec3(30, -100, 100); }, "bzl3", "100"},
        {"z beyond the range", 3, [](Page& p) { p.find<QSlider>("bz3")->setValue(250); },
         [](const LightSettings& s) { return s.position.z() == 100; }, "bzl3", "100"},
        {"brightness 1", 1, [](Page& p) { p.find<QSlider>("l1")->setValue(1); },
         [](const LightSettings& s) { return std::abs(s.constantAttenuation - 0.1f) < 1e-6f; }, "ll1", "1"},
        {"brightness 40", 2, [](Page& p) { p.find<QSlider>("l2")->setValue(40); },
         [](const LightSettings& s) { return std::abs(s.constantAttenuation - 4.0f) < 1e-6f; }, "ll2", "40"},
        {"brightness 25", 3, [](Page& p) { p.find<QSlider>("l3")->setValue(25); },
         [](const LightSettings& s) { return std::abs(s.constantAttenuation - 2.5f) < 1e-6f; }, "ll3", "25"},
        {"ambient from the dialog", 1,
         [](Page& p) {
             p.dialogs->colors.push_back(QColor(255, 0, 0));
             p.find<LightColourButton>("ca1")->click();
         },
         [](const LightSettings& s) { return SameVec(s.ambient, {1, 0, 0, 1}) && SameVec(s.diffuse, {1, 1, 1, 1}); }},
        {"specular from the dialog", 2,
         [](Page& p) {
             p.dialogs->colors.push_back(QColor(0, 51, 204));
             p.find<LightColourButton>("cb2")->click();
         },
         [](const LightSettings& s) {
             // (0, 51, 204) divided by 255 gives (0, 0.2, 0.8). The second check shows that the
             // clicked button changed only its own colour.
             return SameVec(s.specular, {0, 0.2f, 0.8f, 1}) && SameVec(s.ambient, {1, 1, 1, 1});
         }},
        {"diffuse from the dialog", 3,
         [](Page& p) {
             p.dialogs->colors.push_back(QColor(128, 64, 1));
             p.find<LightColourButton>("cc3")->click();
         },
         [](const LightSettings& s) {
             return SameVec(s.diffuse, {128 / 255.0f, 64 / 255.0f, 1 / 255.0f, 1}) && SameVec(s.specular, {1, 1, 1, 1});
         }},
        {"switch off", 2, [](Page& p) { p.find<QCheckBox>("cbl2")->click(); },
         [](const LightSettings& s) { return !s.shining; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the start-up state.
        page.reset();
        lights.reset();
        lights = std::make_unique<SceneLights>(root.get());
        page = std::make_unique<LightPage>(*lights);
        QCoreApplication::processEvents();
        // The settings are copied before the action, so the comparison below uses the old values
        // and not references that the action would change.
        std::array<LightSettings, 3> before{lights->settings(1), lights->settings(2), lights->settings(3)};

        c.act(*this);
        EXPECT_TRUE(c.holds(lights->settings(c.n)));
        EXPECT_TRUE(redrawAsked());
        if (c.label) {
            EXPECT_EQ(find<QLabel>(c.label)->text(), c.shows);
        }
        // The renderer's light agrees with the settings.
        const osg::Light* light = lights->source(c.n)->getLight();
        const LightSettings& s = lights->settings(c.n);
        // Positions are compared through lightPosition, because the renderer's position is not the
        // raw slider position for every light type.
        EXPECT_EQ(light->getPosition(), lights->lightPosition(c.n));
        EXPECT_EQ(light->getAmbient(), s.ambient);
        EXPECT_EQ(light->getDiffuse(), s.diffuse);
        EXPECT_EQ(light->getSpecular(), s.specular);
        EXPECT_FLOAT_EQ(light->getConstantAttenuation(), s.constantAttenuation);
        // The other lights are untouched.
        for (int m = 1; m <= 3; ++m) {
            if (m == c.n) continue;
            const LightSettings& o = lights->settings(m);
            const LightSettings& b = before[size_t(m - 1)];
            // All of the compared fields must be equal for each light that was not acted on.
            EXPECT_TRUE(o.shining == b.shining && o.style == b.style && o.position == b.position &&
                        o.ambient == b.ambient && o.diffuse == b.diffuse && o.specular == b.specular &&
                        o.constantAttenuation == b.constantAttenuation)
                << "light " << m;
        }
    }
}

TEST_F(Page, ACancelledColourDialogChangesNothing) {
    auto* cc = find<LightColourButton>("cc1");
    // The queue of colours is empty, so the dialog call counts as cancelled. It is still recorded,
    // with empty text.
    cc->click();  // no answer queued: cancelled
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.isEmpty());
    EXPECT_EQ(cc->colour(), QColor(Qt::white));
    EXPECT_TRUE(SameVec(lights->settings(1).diffuse, {1, 1, 1, 1}));
    // No redraw is requested, because nothing changed.
    EXPECT_FALSE(redrawAsked());
}

TEST_F(Page, DropDownGivesTheAutomaticColourBack) {
    auto* cc = find<LightColourButton>("cc2");
    dialogs->colors.push_back(QColor(0, 255, 0));
    cc->click();
    ASSERT_TRUE(SameVec(lights->settings(2).diffuse, {0, 1, 0, 1}));
    ASSERT_NE(cc->menu(), nullptr);
    const QList<QAction*> actions = cc->menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The first menu entry, "自动", is the action expected to restore the automatic colour.
    EXPECT_EQ(actions.front()->text(), "自动");
    actions.front()->trigger();
    // Triggering it sets the button back to white and the diffuse colour back to (1, 1, 1, 1).
    EXPECT_EQ(cc->colour(), QColor(Qt::white));
    EXPECT_TRUE(SameVec(lights->settings(2).diffuse, {1, 1, 1, 1}));
}

TEST_F(Page, ParallelLightShinesAlongTheFixedDirectionWhereverItIsPlaced) {
    find<QComboBox>("cbType1")->setCurrentIndex(LightPage::kItemParallel);
    // A w of 0 makes the position a direction, so moving the sliders does not change it.
    EXPECT_EQ(lights->lightPosition(1), osg::Vec4(0, 0, -1, 0));
    find<QSlider>("bx1")->setValue(-90);
    find<QSlider>("by1")->setValue(-90);
    EXPECT_EQ(lights->lightPosition(1), osg::Vec4(0, 0, -1, 0));
    EXPECT_EQ(lights->source(1)->getLight()->getPosition(), osg::Vec4(0, 0, -1, 0));
    // The position is kept and used again once the light is a point light.
    find<QComboBox>("cbType1")->setCurrentIndex(LightPage::kItemOmni);
    // x and y were stored while the light was parallel, and z keeps its start value of 43, so the
    // point light reappears at (-90, -90, 43).
    EXPECT_EQ(lights->lightPosition(1), osg::Vec4(-90, -90, 43, 1));
}

TEST_F(Page, SwitchFollowsMouseAndKeyboardAndSwitchesOnlyItsLight) {
    auto* cbl1 = find<QCheckBox>("cbl1");
    osg::StateSet* ss = root->getStateSet();
    const auto lightOn = [&](int n) {
        // The check reads the OpenGL light mode on the root's state set, so it shows what the
        // renderer will do, not only the settings.
        return (ss->getMode(GLenum(GL_LIGHT0 + SceneLights::glLightNumber(n))) & osg::StateAttribute::ON) != 0;
    };
    QTest::mouseClick(cbl1, Qt::LeftButton);
    EXPECT_FALSE(cbl1->isChecked());
    EXPECT_FALSE(lights->settings(1).shining);
    EXPECT_FALSE(lightOn(1));
    EXPECT_TRUE(lightOn(2));
    EXPECT_TRUE(lightOn(3));
    // The keyboard toggles the box without a mouse-up; the light follows the box.
    cbl1->setFocus();
    // Space toggles the focused checkbox, and the light must follow the box's checked state.
    QTest::keyClick(cbl1, Qt::Key_Space);
    EXPECT_TRUE(cbl1->isChecked());
    EXPECT_TRUE(lights->settings(1).shining);
    EXPECT_TRUE(lightOn(1));
    QTest::keyClick(cbl1, Qt::Key_Space);
    EXPECT_FALSE(cbl1->isChecked());
    EXPECT_FALSE(lights->settings(1).shining);
    // Lights 2 and 3 stay on throughout.
    EXPECT_TRUE(lights->settings(2).shining && lights->settings(3).shining);
}

TEST_F(Page, FitsThePanelPage) {
    // The page control of the scene panel is 265 pixels high with its tab bar.
    const QSize hint = page->sizeHint();
    // This allows 30 pixels of the panel's 265 for the tab bar.
    EXPECT_LE(hint.height(), 265 - 30);
    EXPECT_LE(hint.width(), 1230);
}

int main(int argc, char** argv) {
    // Widgets need a QApplication rather than a QCoreApplication.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
