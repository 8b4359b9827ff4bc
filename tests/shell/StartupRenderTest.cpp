// The start-up view: the dressed standard female centred and whole in front of the first
// background, compared with a committed baseline picture (scripts/update-baselines.sh writes it).

#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"
#include "../support/SceneFrames.h"

#include <QDirIterator>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Both frames are converted to 32-bit RGB so that pixel() reads them, and the baseline converted
// further down, the same way before they are compared.
QImage settle(SceneView* view) { return SettledFrame(view).convertToFormat(QImage::Format_RGB32); }

// Sums the absolute red, green and blue differences and ignores alpha, so the result runs from 0
// to 765; for example (41, 43, 51) against (61, 43, 41) gives 20 + 0 + 10 = 30.
int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

}  // namespace

TEST(StartupRender, PersonCentredAndWholeBeforeTheBackground) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The frame size has to stay fixed because the baseline must have exactly the size of the new
    // frame, or the comparison below stops at its size check.
    form.resize(1200, 856);
    const QImage withPerson = settle(form.viewer());

    // The same view without the person shows where she stands.
    std::vector<std::pair<SceneObject*, bool>> shown;
    // Each object is saved with its own visibility so that restoring puts back exactly what was
    // shown, rather than showing objects that were hidden before.
    for (SceneObject* o : form.scene().personObjects()) shown.emplace_back(o, o->visible());
    // The head display's GLMesh2 is hidden and restored together with the person objects.
    shown.emplace_back(&form.headDisplay().GLMesh2, form.headDisplay().GLMesh2.visible());
    for (auto& [o, v] : shown) o->setVisible(false);
    const QImage backOnly = settle(form.viewer());
    for (auto& [o, v] : shown) o->setVisible(v);
    ASSERT_EQ(withPerson.size(), backOnly.size());

    // The box starts inverted, with left at the width and right at -1, so any pixel that differs
    // by more than 40 between the two frames widens it; if no pixel differs, right stays -1 and
    // the next assertion fails.
    int left = withPerson.width(), right = -1, top = withPerson.height(), bottom = -1;
    for (int y = 0; y < withPerson.height(); ++y)
        for (int x = 0; x < withPerson.width(); ++x)
            if (colourDistance(withPerson.pixel(x, y), backOnly.pixel(x, y)) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no person drawn";
    const int w = withPerson.width(), h = withPerson.height();
    // The centre of the box may be off the middle by 8% of the width, which is 96 pixels for a
    // 1200-pixel-wide frame.
    EXPECT_NEAR((left + right) / 2.0, w / 2.0, w * 0.08) << "person not centred";
    EXPECT_GT(top, 2) << "head cut off";
    EXPECT_LT(bottom, h - 3) << "feet cut off";
    EXPECT_GT(bottom - top, h * 0.7) << "person too small";
    // The background fills the rest: the corners are not the viewer's clear colour.
    const QRgb clear = qRgb(41, 43, 51);
    // The pixel at (2, 2) is taken from the frame without the person, so it shows only the
    // background.
    EXPECT_GT(colourDistance(backOnly.pixel(2, 2), clear), 20);

    const QString baselinePath = QStringLiteral(MIRRA_TEST_DATA "/baselines/startup.png");
    // When the variable is 1, the current frame becomes the new baseline and the comparison is
    // skipped.
    if (qEnvironmentVariableIntValue("MIRRA_UPDATE_BASELINES") == 1) {
        ASSERT_TRUE(withPerson.save(baselinePath));
        GTEST_SKIP() << "baseline written to " << baselinePath.toStdString();
    }
    const QImage baseline(baselinePath);
    ASSERT_FALSE(baseline.isNull()) << "no baseline; run scripts/update-baselines.sh";
    ASSERT_EQ(baseline.size(), withPerson.size());
    // Mean colour difference per pixel, and the share of pixels that differ clearly.
    double sum = 0;
    int differing = 0;
    const QImage b = baseline.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = colourDistance(withPerson.pixel(x, y), b.pixel(x, y));
            sum += d;
            differing += d > 60;
        }
    // Both limits must hold: an average distance under 6, and fewer than 2% of pixels differing by
    // more than 60, which on 1,000,000 pixels allows at most 19,999.
    EXPECT_LT(sum / (w * h), 6.0);
    EXPECT_LT(double(differing) / (w * h), 0.02);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
