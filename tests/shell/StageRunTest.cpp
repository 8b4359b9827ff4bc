// The stage in the running main window, on a fresh copy of the demo folder: the background panel
// and a 3D set, a right click that takes the garment under the pointer off and leaves the
// background alone, the spin, and the camera panel.

#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "shell/MainForm.h"
#include "stage/BackgroundStage.h"
#include "stage/CameraPanel.h"
#include "stage/ScenePanel.h"
#include "stage/StageCamera.h"
#include "../support/DemoFolder.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Saves an image of the window and the viewer under the given name. The Latin-1 literal is turned
// into a QString first.
void shot(Tmain_form& form, const char* name) { SaveWindowShot(form, form.viewer(), QString::fromLatin1(name)); }

// The widget pixel where a world point is drawn.
QPoint OnScreen(SceneView* view, const osg::Vec3d& world) {
    osg::Camera* cam = view->camera();
    // OSG multiplies row vectors from the left, so the point passes through the view, projection
    // and viewport window matrices in that order. The result is in device pixels, with the origin
    // at the bottom left.
    const osg::Vec3d w = world * cam->getViewMatrix() * cam->getProjectionMatrix() * cam->getViewport()->computeWindowMatrix();
    const qreal r = view->devicePixelRatioF();
    // Flipping y against the viewport height and dividing by the pixel ratio gives Qt's top-left
    // logical coordinates. For example, with ratio 2 and a viewport 800 high, window point (400,
    // 600) becomes (200, 100).
    return QPoint(int(w.x() / r), int((cam->getViewport()->height() - w.y()) / r));
}

}  // namespace

TEST(StageRun, ScenePanelShowsASetBehindThePerson) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ScenePanel& panel = form.scenePanel();
    QTest::mouseClick(form.findChild<QToolButton*>("bsBack"), Qt::LeftButton);
    ASSERT_TRUE(panel.isVisible());
    // QRect::bottom() is top + height - 1, so this puts the panel's last row on the viewer's last
    // row.
    EXPECT_EQ(panel.geometry().bottom(), form.viewer()->height() - 1) << "along the bottom of the viewer";
    EXPECT_EQ(panel.V2->count(), form.backgrounds().BackList2D.size());
    EXPECT_EQ(panel.V3->count(), form.backgrounds().BackList3D.size());
    // Tab 2 makes the panel grow to kLightsHeight, and going back to tab 1 restores kHeight.
    panel.PcBack->setCurrentIndex(2);
    EXPECT_EQ(panel.height(), ScenePanel::kLightsHeight);
    panel.PcBack->setCurrentIndex(1);
    EXPECT_EQ(panel.height(), ScenePanel::kHeight);

    int twoLayer = -1;
    // The loop keeps the last two-layer set it finds. A value of -1 means there is none.
    for (int i = 0; i < form.backgrounds().BackList3D.size(); ++i)
        if (Backgrounds::isTwoLayerSet(form.backgrounds().BackList3D[i])) twoLayer = i;
    ASSERT_GE(twoLayer, 0) << "the demo has a two-layer set";
    // This frame, taken before the choice, is what lets the test prove that the set changes the
    // picture.
    const QImage before = SettledFrame(form.viewer());
    panel.V3->setCurrentRow(twoLayer);
    // setCurrentRow does not emit itemClicked, so the signal is emitted by hand to run the same
    // handler a real click would.
    emit panel.V3->itemClicked(panel.V3->item(twoLayer));
    EXPECT_TRUE(form.scene().Back3D().visible());
    EXPECT_TRUE(form.scene().Back3D_T().visible());
    // With a 3D set on, the 2D Back sprite is hidden.
    EXPECT_FALSE(form.scene().Back().visible());
    EXPECT_FALSE(form.scene().Back3D().empty());
    const QImage after = SettledFrame(form.viewer());
    EXPECT_NE(before, after) << "the set is drawn";
    shot(form, "stage-3d-set");
    EXPECT_TRUE(form.findChild<QCheckBox*>("b3")->isChecked());
    // The person on show is untouched by a background change.
    EXPECT_TRUE(form.scene().preview_mesh().visible());
    DialogService::install(nullptr);
}

TEST(StageRun, RightClickTakesOffTheGarmentUnderThePointer) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    FreeFormMesh* worn = nullptr;
    // The loop stops at the first slot, from 1 to kGarmentSlots, that is both visible and
    // non-empty.
    for (int t = 1; t <= kGarmentSlots && !worn; ++t)
        if (form.scene().pant(t).visible() && !form.scene().pant(t).empty()) worn = &form.scene().pant(t);
    ASSERT_NE(worn, nullptr) << "the demo starts dressed";

    // A right click on the background sprite (the top left corner) changes nothing.
    QTest::mouseClick(form.viewer(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(worn->visible());
    EXPECT_TRUE(form.scene().Back().visible());

    // The bound is in the node's own coordinates. The next line moves its centre into world space
    // through the first parental path only.
    const osg::BoundingSphere bound = worn->node()->getBound();
    const QPoint at = OnScreen(form.viewer(), bound.center() * osg::computeLocalToWorld(worn->node()->getParentalNodePaths().front()));
    // If the garment's centre lands outside the viewer, the click would miss, so the test stops
    // here.
    ASSERT_TRUE(form.viewer()->rect().contains(at));
    QTest::mouseClick(form.viewer(), Qt::RightButton, {}, at);
    EXPECT_FALSE(worn->visible()) << "clicked at " << at.x() << "," << at.y();
    EXPECT_TRUE(form.scene().preview_mesh().visible()) << "the body stays";
    shot(form, "stage-taken-off");
    DialogService::install(nullptr);
}

TEST(StageRun, SpinDrawsWhileItRunsAndTheCameraPanelFollowsTheCamera) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    StageCamera& camera = form.stageCamera();
    EXPECT_EQ(camera.focalLength(), 129);

    // This frame count is the baseline for the spin.
    const quint64 frames = form.viewer()->framesDrawn();
    QTest::mouseClick(form.findChild<QToolButton*>("bssLeft"), Qt::LeftButton);
    // Frames keep coming while it spins (a slow software renderer may draw few per second).
    for (int i = 0; i < 100 && form.viewer()->framesDrawn() < frames + 4; ++i) WaitPumping(50);
    EXPECT_GT(camera.PersonTurnTotal, 0);
    // frames + 3 < framesDrawn means at least four frames were drawn during the spin.
    EXPECT_GT(form.viewer()->framesDrawn(), frames + 3);
    shot(form, "stage-spinning");
    // After bsRight the test requires the spin to have stopped.
    QTest::mouseClick(form.findChild<QToolButton*>("bsRight"), Qt::LeftButton);
    EXPECT_FALSE(camera.spinning());
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    const quint64 still = form.viewer()->framesDrawn();
    // After idle, 300 ms of event pumping must add no frames.
    WaitPumping(300);
    EXPECT_EQ(form.viewer()->framesDrawn(), still) << "a still person draws nothing";

    QTest::mouseClick(form.findChild<QToolButton*>("bsglcam"), Qt::LeftButton);
    CameraPanel& panel = form.cameraPanel();
    ASSERT_TRUE(panel.isVisible());
    // The slider value has to reach both the camera and the form.
    panel.bsfocal->setValue(300);
    EXPECT_EQ(camera.focalLength(), 300);
    EXPECT_EQ(form.focalLength(), 300);
    // After rHeadClick the panel has to follow the camera without the slider being touched.
    form.rHeadClick();
    EXPECT_EQ(panel.bsfocal->value(), 186) << "the panel shows the preset's focal length";
    // The wheel zooms within the slider's range.
    const double focal = camera.focalLength();
    // The angle delta of (0, 240) is two notches of 120. The test expects it to raise the focal
    // length by exactly 20.
    QWheelEvent wheel(QPointF(100, 100), form.viewer()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 240), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.viewer(), &wheel);
    EXPECT_EQ(camera.focalLength(), focal + 20);
    EXPECT_EQ(panel.bsfocal->value(), int(focal + 20));
    // bsDefault resets the camera position, and the py slider then has to show 31.
    QTest::mouseClick(panel.bsDefault, Qt::LeftButton);
    EXPECT_EQ(form.cameraPosition(), StageCamera::kDefaultPosition);
    EXPECT_EQ(panel.py->value(), 31);
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
