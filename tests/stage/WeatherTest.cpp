// Weather: the boxes switch sources, sliders, cadencer and renderer in step; the sliders' ranges;
// emission, motion and life of the particles in fixed, seeded steps; the cap on catching up.

#include "stage/Weather.h"
#include "stage/WeatherPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <osg/NodeVisitor>

using namespace mirra;

namespace {

struct Stage {
    SceneObject effect{QStringLiteral("Effect")};
    osg::ref_ptr<osg::Group> root = new osg::Group;
    Weather weather{effect, root.get()};
};

struct PanelStage : Stage {
    QWidget viewer;
    WeatherPanel panel{weather, &viewer, &viewer};
};

enum class By { Mouse, Key, Code };

void toggle(WeatherPanel& panel, int n, By by) {
    QCheckBox* box = panel.box(n);
    switch (by) {
        case By::Mouse:
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            break;
        case By::Key:
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            break;
        case By::Code:
            box->setChecked(!box->isChecked());
            break;
    }
}

}  // namespace

TEST(WeatherSwitching, BoxesSourcesSlidersCadencerAndRendererStayInStep) {
    PanelStage s;
    s.viewer.resize(800, 600);
    s.viewer.show();
    s.panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.viewer));

    // At start everything is off.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_FALSE(s.panel.box(n)->isChecked());
        EXPECT_FALSE(s.panel.slider(n)->isEnabled());
        EXPECT_FALSE(s.weather.enabled(n - 1));
    }
    EXPECT_FALSE(s.weather.cadencerEnabled());
    EXPECT_FALSE(s.weather.rendererVisible());

    struct Case {
        const char* what;
        int box;
        By by;
        std::array<bool, 3> on;  // rain, snow, fog: box, source and slider alike
        bool running;            // cadencer runs and renderer shows
    };
    const Case cases[] = {
        {"rain on by mouse", 1, By::Mouse, {true, false, false}, true},
        {"snow on by keyboard", 2, By::Key, {true, true, false}, true},
        {"rain off keeps the others going", 1, By::Mouse, {false, true, false}, true},
        {"snow off stops everything", 2, By::Code, {false, false, false}, false},
        {"fog on by keyboard", 3, By::Key, {false, false, true}, true},
        {"rain on beside fog", 1, By::Code, {true, false, true}, true},
        {"fog off, rain still on", 3, By::Mouse, {true, false, false}, true},
        {"rain off by keyboard", 1, By::Key, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toggle(s.panel, c.box, c.by);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(s.panel.box(n)->isChecked(), c.on[size_t(n - 1)]) << "box " << n;
            EXPECT_EQ(s.weather.enabled(n - 1), c.on[size_t(n - 1)]) << "source " << n - 1;
            EXPECT_EQ(s.panel.slider(n)->isEnabled(), c.on[size_t(n - 1)]) << "slider " << n;
        }
        EXPECT_EQ(s.weather.cadencerEnabled(), c.running);
        EXPECT_EQ(s.weather.GLCadencer1().running(), c.running);
        EXPECT_EQ(s.weather.rendererVisible(), c.running);
    }

    // A press on the box that is released elsewhere does not toggle it: nothing switches.
    QCheckBox* c1 = s.panel.box(1);
    QTest::mousePress(c1, Qt::LeftButton, {}, QPoint(6, c1->height() / 2));
    QTest::mouseRelease(c1, Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_FALSE(c1->isChecked());
    EXPECT_FALSE(s.weather.enabled(kRain));
    EXPECT_FALSE(s.weather.cadencerEnabled());
}

TEST(WeatherSliders, RangesStartValuesAndEffectScales) {
    PanelStage s;
    struct Case {
        int n;
        int minimum, maximum, initial;
    };
    for (const Case& c : {Case{1, 0, 15, 10}, Case{2, 0, 10, 5}, Case{3, 4, 8, 6}}) {
        SCOPED_TRACE(c.n);
        QSlider* slider = s.panel.slider(c.n);
        EXPECT_EQ(slider->minimum(), c.minimum);
        EXPECT_EQ(slider->maximum(), c.maximum);
        EXPECT_EQ(slider->value(), c.initial);
        EXPECT_FLOAT_EQ(s.weather.scale(c.n - 1), float(c.initial));
        // Out of range values stop at the ends, and the source follows the slider.
        slider->setValue(c.minimum - 3);
        EXPECT_EQ(slider->value(), c.minimum);
        EXPECT_FLOAT_EQ(s.weather.scale(c.n - 1), float(c.minimum));
        slider->setValue(c.maximum + 3);
        EXPECT_EQ(slider->value(), c.maximum);
        EXPECT_FLOAT_EQ(s.weather.scale(c.n - 1), float(c.maximum));
    }
    // A slider keeps its value, and its source the scale, while the weather is switched off.
    s.panel.box(2)->setChecked(true);
    s.panel.slider(2)->setValue(7);
    s.panel.box(2)->setChecked(false);
    EXPECT_EQ(s.panel.slider(2)->value(), 7);
    EXPECT_FLOAT_EQ(s.weather.scale(kSnow), 7.0f);
}

TEST(WeatherPanelPlacement, ToggledAlongTheViewerBottomAndRaised) {
    QWidget host;
    host.resize(1000, 700);
    SceneObject effect(QStringLiteral("Effect"));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    Weather weather(effect, root.get());
    WeatherPanel panel(weather, &host, &host);
    auto* other = new QWidget(&host);  // a panel on top of it
    other->setGeometry(0, 0, 1000, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_EQ(panel.objectName(), QStringLiteral("PnlWeather"));
    EXPECT_FALSE(panel.isVisible());
    panel.bWeatherClick();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), QRect(2, 700 - panel.height(), 995, panel.height()));
    EXPECT_TRUE(panel.isAncestorOf(host.childAt(500, 700 - panel.height() / 2)) ||
                host.childAt(500, 700 - panel.height() / 2) == &panel)
        << "the panel is in front";
    panel.bWeatherClick();
    EXPECT_FALSE(panel.isVisible());
    // Rolled up, the panel is its caption bar; it opens along the bottom all the same.
    panel.setRolledUp(true);
    panel.bWeatherClick();
    EXPECT_EQ(panel.geometry().bottom(), 699);
    EXPECT_LT(panel.height(), 40);
    panel.setRolledUp(false);
    EXPECT_GT(panel.height(), 40);
}

TEST(WeatherSteps, EmissionMotionAndLifeFollowTheSettings) {
    Stage s;
    s.weather.enable(kRain, true);
    s.weather.enable(kSnow, true);
    s.weather.enable(kFog, true);
    s.weather.step(Weather::kStepSeconds);
    // One particle per interval: 25 of rain and of snow, 5 of fog in a step of 0.025 s.
    EXPECT_NEAR(double(s.weather.manager(kRain).particles.size()), 25, 1);
    EXPECT_NEAR(double(s.weather.manager(kSnow).particles.size()), 25, 1);
    EXPECT_NEAR(double(s.weather.manager(kFog).particles.size()), 5, 1);

    // One second: Effect has turned 10 degrees, carrying dc_emitter around the vertical axis.
    for (int i = 1; i < 40; ++i) s.weather.step(Weather::kStepSeconds);
    const osg::Vec3d p = s.weather.emitterPosition();
    EXPECT_NEAR(p.y(), 3, 1e-9);
    EXPECT_NEAR(std::hypot(p.x(), p.z()), 1.5, 1e-9);
    EXPECT_NEAR(std::atan2(std::abs(p.z()), p.x()) * 180 / M_PI, 10, 0.01);

    osg::Vec3d towardsCentre = -p;
    towardsCentre.normalize();
    struct Case {
        int n;
        double speed;
        osg::Vec3d centre, spread;
        double life;
    };
    // Rain and snow start around the emitter (±25) and fly to the origin; fog rises from below
    // Effect (±40, ±10, ±30) at about 2 units a second.
    for (const Case& c : {Case{kRain, 10, p, {25, 25, 25}, 3}, Case{kSnow, 4, p, {25, 25, 25}, 3},
                          Case{kFog, 2, {0, -1, 0}, {40, 10, 30}, 15}}) {
        SCOPED_TRACE(c.n);
        for (const Particle& q : s.weather.manager(c.n).particles) {
            ASSERT_LT(q.age, c.life);
            const osg::Vec3d start = osg::Vec3d(q.position) - osg::Vec3d(q.velocity) * q.age;
            // The emitter moved a little during the second; allow for it.
            for (int a = 0; a < 3; ++a) ASSERT_LE(std::abs(start[a] - c.centre[a]), c.spread[a] + 0.3);
            if (c.n == kFog) {
                ASSERT_NEAR(q.velocity.y(), 2, 0.2 + 1e-6);
                ASSERT_LE(std::abs(q.velocity.x()), 0.2 + 1e-6);
            } else {
                ASSERT_NEAR(q.velocity.length(), c.speed, 1e-4);
                ASSERT_GT(osg::Vec3d(q.velocity) * towardsCentre / c.speed, 0.99);
            }
        }
    }

    // Rain and snow live 3 s, fog 15 s: counts settle at rate × life.
    for (int i = 0; i < 40 * 4; ++i) s.weather.step(Weather::kStepSeconds);
    EXPECT_NEAR(double(s.weather.manager(kRain).particles.size()), 3000, 30);
    EXPECT_NEAR(double(s.weather.manager(kFog).particles.size()), 1000, 10);  // 5 s of fog so far

    // A source switched off emits no more; its particles fly on and die.
    s.weather.enable(kRain, false);
    s.weather.step(Weather::kStepSeconds);
    EXPECT_LT(s.weather.manager(kRain).particles.size(), 3000u);
    for (int i = 0; i < 40 * 3; ++i) s.weather.step(Weather::kStepSeconds);
    EXPECT_TRUE(s.weather.manager(kRain).particles.empty());
    EXPECT_FALSE(s.weather.manager(kSnow).particles.empty());
}

TEST(WeatherSteps, SpriteSizesFollowAspectAndScaleAndZeroScaleGivesNothingToSee) {
    Stage s;
    struct Case {
        int n;
        float scale, width, height;
    };
    // width = √aspect × size × scale, height = size ÷ √aspect × scale
    for (const Case& c : {Case{kRain, 10, std::sqrt(0.05f) * 0.1f * 10, 0.1f / std::sqrt(0.05f) * 10},
                          Case{kSnow, 5, std::sqrt(0.5f) * 0.1f * 5, 0.1f / std::sqrt(0.5f) * 5},
                          Case{kFog, 6, 1.5f * 6, 1.5f * 6}, Case{kRain, 0, 0, 0}}) {
        SCOPED_TRACE(c.n);
        s.weather.setScale(c.n, c.scale);
        s.weather.enable(c.n, true);
        s.weather.step(Weather::kStepSeconds);
        const ParticleManager& m = s.weather.manager(c.n);
        ASSERT_FALSE(m.particles.empty()) << "the source still emits";
        const Particle& last = m.particles.back();
        EXPECT_FLOAT_EQ(m.spriteWidth(last), c.width);
        EXPECT_FLOAT_EQ(m.spriteHeight(last), c.height);
        // What is drawn: the shape of the newest sprite (half width, half height).
        const auto* shape = static_cast<const osg::Vec4Array*>(m.geometry->getTexCoordArray(1));
        ASSERT_EQ(shape->size(), m.particles.size() * 4);
        EXPECT_FLOAT_EQ(shape->back().x(), c.width / 2);
        EXPECT_FLOAT_EQ(shape->back().y(), c.height / 2);
        s.weather.enable(c.n, false);
    }
}

TEST(WeatherSteps, SameSeedSameParticlesAndAPauseCatchesUpOnlyTheCappedSteps) {
    auto run = [](uint32_t seed) {
        Stage s;
        s.weather.reseed(seed);
        for (int n = 0; n < 3; ++n) s.weather.enable(n, true);
        for (int i = 0; i < 30; ++i) s.weather.step(Weather::kStepSeconds);
        std::vector<float> out;
        for (int n = 0; n < 3; ++n)
            for (const Particle& p : s.weather.manager(n).particles)
                out.insert(out.end(), {p.position.x(), p.position.y(), p.position.z(), p.velocity.y(), p.angle});
        return out;
    };
    const std::vector<float> a = run(7), b = run(7), c = run(8);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // The cadencer drives the steps: a one-minute stall is followed by at most the capped steps.
    Stage s;
    s.weather.switchWeather(kRain, true, false);
    ASSERT_TRUE(s.weather.GLCadencer1().running());
    EXPECT_EQ(s.weather.GLCadencer1().stepSeconds(), Weather::kStepSeconds);
    EXPECT_EQ(s.weather.GLCadencer1().advance(60.0), Weather::kMaxCatchUpSteps);
    EXPECT_LE(s.weather.manager(kRain).particles.size(), size_t(Weather::kMaxCatchUpSteps * 25 + 1));
    // Normal wake-ups go on from there.
    EXPECT_EQ(s.weather.GLCadencer1().advance(0.05), 2);
    // Switched off, particles in flight stay where they are and are not drawn.
    s.weather.switchWeather(kRain, false, false);
    const std::vector<Particle> before = s.weather.manager(kRain).particles;
    EXPECT_EQ(s.weather.GLCadencer1().advance(1.0), 0);
    ASSERT_EQ(s.weather.manager(kRain).particles.size(), before.size());
    EXPECT_EQ(s.weather.manager(kRain).particles.front().position, before.front().position);
    EXPECT_FALSE(s.weather.rendererVisible());
}

TEST(WeatherNodes, ParticlesHangUnderOneSwitchThatPickingSkips) {
    Stage s;
    ASSERT_EQ(s.root->getNumChildren(), 1u);
    EXPECT_EQ(s.root->getChild(0), s.weather.GLParticleFXRenderer1());
    EXPECT_EQ(s.weather.GLParticleFXRenderer1()->getName(), "GLParticleFXRenderer1");
    EXPECT_EQ(s.weather.dc_emitter().parent(), &s.effect);

    struct Count : osg::NodeVisitor {
        Count(osg::Node::NodeMask mask) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setTraversalMask(mask); }
        void apply(osg::Drawable&) override { ++drawables; }
        int drawables = 0;
    };
    Count drawn(~0u), picked(kPickableNodeBit);
    s.root->accept(drawn);
    s.root->accept(picked);
    EXPECT_EQ(drawn.drawables, 3);
    EXPECT_EQ(picked.drawables, 0);
    // Depth test off: particles lie over everything.
    EXPECT_EQ(s.weather.GLParticleFXRenderer1()->getStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
