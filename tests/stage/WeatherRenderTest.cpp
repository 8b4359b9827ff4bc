// What the weather draws: rain as long thin streaks along their fall, snow as small upright
// flakes, fog as a veil that brightens the view, all over an opaque wall that stands in front.

#include "platform/ObjectTransform.h"
#include "platform/OffscreenRender.h"
#include "stage/Weather.h"

#include <QDir>
#include <QGuiApplication>
#include <cmath>
#include <gtest/gtest.h>
#include <osg/Geometry>

using namespace mirra;

namespace {

constexpr int kW = 320, kH = 240;

// An opaque grey wall facing +z at z = `z`, wide enough to fill the view.
osg::ref_ptr<osg::Node> Wall(float z) {
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    for (auto [x, y] : {std::pair{-500.f, -500.f}, {500.f, -500.f}, {500.f, 500.f}, {-500.f, 500.f}})
        v->push_back({x, y, z});
    g->setVertexArray(v.get());
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back({0.2f, 0.2f, 0.22f, 1});
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    g->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return g;
}

double meanLuma(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += qGray(img.pixel(x, y));
    return sum / (img.width() * img.height());
}

// Elongation of what is brighter than `background` + 12: the ratio of the principal spreads of
// the bright pixels, and the direction of the longer one (degrees from the picture's x axis,
// y upwards).
struct Blob {
    int pixels = 0;
    double elongation = 0, angle = 0;
};
Blob Measure(const QImage& img, int background) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, w = 0;
    Blob b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int d = qGray(img.pixel(x, y)) - background;
            if (d <= 12) continue;
            ++b.pixels;
            const double yy = -y;
            w += d;
            sx += d * x;
            sy += d * yy;
            sxx += d * x * x;
            syy += d * yy * yy;
            sxy += d * x * yy;
        }
    if (w == 0) return b;
    const double mx = sx / w, my = sy / w;
    const double cxx = sxx / w - mx * mx, cyy = syy / w - my * my, cxy = sxy / w - mx * my;
    const double tr = cxx + cyy, det = cxx * cyy - cxy * cxy;
    const double l1 = tr / 2 + std::sqrt(std::max(0.0, tr * tr / 4 - det)), l2 = tr / 2 - std::sqrt(std::max(0.0, tr * tr / 4 - det));
    b.elongation = std::sqrt(l1 / std::max(l2, 1e-6));
    b.angle = std::atan2(l1 - cxx, cxy) * 180 / M_PI;
    return b;
}

void Save(const QImage& img, const char* name) {
    const QString dir = qEnvironmentVariable("MIRRA_SHOTS");
    if (!dir.isEmpty()) img.save(QDir(dir).filePath(QString::fromLatin1(name)));
}

}  // namespace

// One particle of rain or snow, seen from in front (+z) across the wall: rain is a long streak
// that lies along its slanted fall, snow a small flake twice as tall as wide.
TEST(WeatherRender, RainStreaksAreLongAlongTheFallAndSnowFlakesUpright) {
    struct Case {
        int n;
        const char* shot;
        double minElongation, maxElongation;
    };
    for (const Case& c : {Case{kRain, "weather_rain_streak.png", 6, 1000}, Case{kSnow, "weather_snow_flake.png", 1.4, 3}}) {
        SCOPED_TRACE(c.n);
        SceneObject effect(QStringLiteral("Effect"));
        osg::ref_ptr<osg::Group> root = new osg::Group;
        root->addChild(Wall(-200));
        Weather weather(effect, root.get());
        weather.switchWeather(c.n, true, false);
        weather.setScale(c.n, 10);
        weather.step(0.001);  // exactly one particle
        ASSERT_EQ(weather.manager(c.n).particles.size(), 1u);
        const osg::Vec3d at = weather.manager(c.n).particles[0].position;
        const osg::Vec3d velocity = weather.manager(c.n).particles[0].velocity;
        // The wall stands between the camera and the particle.
        root->replaceChild(root->getChild(0), Wall(float(at.z()) + 5));
        const osg::Matrixd view = osg::Matrixd::lookAt(at + osg::Vec3d(0, 0, 20), at, osg::Vec3d(0, 1, 0));
        const QImage img = RenderOffscreen(root.get(), view, CameraProjection(141, double(kW) / kH), kW, kH, {0, 0, 0, 1});
        ASSERT_FALSE(img.isNull());
        Save(img, c.shot);
        const int wall = qGray(img.pixel(2, 2));
        const Blob b = Measure(img, wall);
        ASSERT_GT(b.pixels, 10) << "nothing drawn over the wall";
        EXPECT_GT(b.elongation, c.minElongation);
        EXPECT_LT(b.elongation, c.maxElongation);
        const double expected = c.n == kRain ? std::atan2(velocity.y(), velocity.x()) * 180 / M_PI : 90;
        double off = std::fmod(std::abs(b.angle - expected), 180.0);
        off = std::min(off, 180 - off);
        EXPECT_LT(off, 8) << "long axis at " << b.angle << " degrees";
    }
}

// Fog over the default view of the person (camera at (0, 31, -31) looking at the origin):
// brighter than the clear view, and still a veil, not a white wall; the person's plane is not
// hidden behind any depth.
TEST(WeatherRender, FogBrightensTheViewWithoutWhitingItOut) {
    SceneObject effect(QStringLiteral("Effect"));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(Wall(-5));
    Weather weather(effect, root.get());
    const osg::Matrixd view = osg::Matrixd::lookAt(osg::Vec3d(0, 31, -31), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
    const osg::Matrixd projection = CameraProjection(141, double(kW) / kH);
    weather.switchWeather(kFog, true, false);
    weather.setRendererVisible(false);
    const QImage clear = RenderOffscreen(root.get(), view, projection, kW, kH, {0.1f, 0.1f, 0.12f, 1});
    for (int i = 0; i < 40 * 15; ++i) weather.step(Weather::kStepSeconds);  // a full fog life
    weather.setRendererVisible(true);
    const QImage foggy = RenderOffscreen(root.get(), view, projection, kW, kH, {0.1f, 0.1f, 0.12f, 1});
    ASSERT_FALSE(clear.isNull());
    ASSERT_FALSE(foggy.isNull());
    Save(foggy, "weather_fog.png");
    const double a = meanLuma(clear), b = meanLuma(foggy);
    EXPECT_GT(b, a + 25) << "clear " << a << ", fog " << b;
    EXPECT_LT(b, 215) << "the fog whites the view out";
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
