// Weather in the main window: the three "天气" buttons open the panel along the bottom of the
// viewer; a weather switched on keeps the view drawing and shows over the dressed person; with
// every weather off the view goes idle again. MIRRA_SHOTS=folder keeps the pictures.

#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "shell/Toolbars.h"
#include "stage/Weather.h"
#include "stage/WeatherPanel.h"
#include "../support/DemoFolder.h"
#include "../support/SceneFrames.h"

#include <QCheckBox>
#include <QDir>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

void Save(const QImage& img, const char* name) {
    const QString dir = qEnvironmentVariable("MIRRA_SHOTS");
    if (!dir.isEmpty()) img.save(QDir(dir).filePath(QString::fromLatin1(name)));
}

double meanLuma(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) sum += qGray(img.pixel(x, y));
    return sum / ((img.height() / 2) * (img.width() / 2));
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 30;
    return n;
}

// Runs `seconds` of weather at once, in the cadencer's own steps.
void RunWeather(Weather& w, double seconds) {
    for (int i = 0; i < int(seconds / Weather::kStepSeconds); ++i) w.step(Weather::kStepSeconds);
}

}  // namespace

TEST(WeatherWindow, ButtonsOpenThePanelAndWeatherShowsOverThePerson) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.resize(1200, 856);
    SceneView* view = form.viewer();
    ASSERT_TRUE(WaitForIdleView(view));
    WeatherPanel& panel = form.weatherPanel();
    Weather& weather = form.weather();

    // All three buttons work and no longer say the feature comes later.
    for (const char* name : {"bsSkinSpeedButton39", "bsSkinSpeedButton6", "bsSkinSpeedButton36"}) {
        SCOPED_TRACE(name);
        auto* b = form.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->text(), QStringLiteral("天气"));
        EXPECT_TRUE(b->toolTip().isEmpty());
        b->click();
        EXPECT_TRUE(panel.isVisible());
        b->click();
        EXPECT_FALSE(panel.isVisible());
    }
    form.findChild<QToolButton*>(QStringLiteral("bsSkinSpeedButton39"))->click();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), QRect(2, view->height() - panel.height(), view->width() - 5, panel.height()));

    const QImage clear = SettledFrame(view).convertToFormat(QImage::Format_RGB32);
    Save(form.grab().toImage(), "weather_window_clear.png");
    const quint64 idleFrames = view->framesDrawn();
    QTest::qWait(300);
    EXPECT_EQ(view->framesDrawn(), idleFrames) << "an idle view draws";

    // Rain: the view keeps drawing while it falls.
    panel.box(1)->setChecked(true);
    EXPECT_TRUE(weather.cadencerEnabled());
    const quint64 before = view->framesDrawn();
    // A slow software renderer on a busy machine may draw only a few frames a second.
    for (int i = 0; i < 200 && view->framesDrawn() <= before + 2; ++i) QTest::qWait(50);
    EXPECT_GT(view->framesDrawn(), before + 2) << "the view does not draw while the weather runs";
    EXPECT_GT(weather.GLCadencer1().steps(), 0u);

    struct Shot {
        const char* name;
        std::array<bool, 3> on;
        double minBrightening;  // mean brightness over the clear view
    };
    for (const Shot& s : {Shot{"weather_window_rain.png", {true, false, false}, 1},
                          Shot{"weather_window_snow.png", {false, true, false}, 1},
                          Shot{"weather_window_fog.png", {false, false, true}, 15},
                          Shot{"weather_window_all.png", {true, true, true}, 15}}) {
        SCOPED_TRACE(s.name);
        for (int n = 1; n <= 3; ++n) panel.box(n)->setChecked(s.on[size_t(n - 1)]);
        RunWeather(weather, s.on[2] ? 15 : 3);
        const QImage img = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        Save(form.grab().toImage(), s.name);
        ASSERT_EQ(img.size(), clear.size());
        EXPECT_GT(differingPixels(img, clear), img.width() * img.height() / 4 / 100) << "no weather to see";
        EXPECT_GT(meanLuma(img), meanLuma(clear) + s.minBrightening);
    }

    // Every weather off: the cadencer stops, the particles are hidden, the view goes idle.
    for (int n = 1; n <= 3; ++n) panel.box(n)->setChecked(false);
    EXPECT_FALSE(weather.cadencerEnabled());
    EXPECT_FALSE(weather.rendererVisible());
    const QImage after = SettledFrame(view).convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(differingPixels(after, clear), 20);
    const quint64 settled = view->framesDrawn();
    QTest::qWait(300);
    EXPECT_EQ(view->framesDrawn(), settled);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
