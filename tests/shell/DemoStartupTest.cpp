// Starts the main window on a fresh copy of the demo program folder the build lays down.

#include "body/StandardFrame.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"
#include "../support/SceneFrames.h"
#include "shell/StartupWindow.h"

#include <QDirIterator>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/Transform>
#include <cmath>

using namespace mirra;

TEST(DemoStartup, StartsDressedInFrontOfTheFirstBackground) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();

    TFStartup startup;
    startup.show();
    Tmain_form form(&startup);
    EXPECT_EQ(startup.captions(),
              QStringList({"检测当前版本，请稍等...", "初始化系统，请稍等...", "正在装载模特信息，请稍等...",
                           "正在搜索服饰，请稍等...", "正在装载服饰信息，请稍等...", "初始化场景，请稍等...",
                           "初始化表情动作，请稍等...", "检查系统更新...", "正在进入系统..."}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(startup.isVisible());

    CharacterScene& scene = form.scene();
    // The standard female, her face "0", her hairstyle and the first catalog garment.
    EXPECT_EQ(form.CurrentModelSelection, (std::array<int, 4>{2, 1, 2, -1}));
    EXPECT_FALSE(scene.preview_mesh().empty());
    ASSERT_NE(scene.preview_mesh().materialLibrary(), nullptr);
    EXPECT_TRUE(scene.preview_mesh().materialName().startsWith("Body_lib"));
    EXPECT_EQ(form.wardrobe().CurrentHeadKey, "0");
    EXPECT_TRUE(form.headDisplay().GLMesh2.visible());
    EXPECT_TRUE(form.headDisplay().ShowHeadMeshDone);
    EXPECT_FALSE(form.wardrobe().CurrentHairKey.isEmpty());
    EXPECT_TRUE(scene.hair().visible());
    EXPECT_FALSE(scene.hair().empty());
    ASSERT_FALSE(form.store().garments.empty());
    const TCloth& first = form.store().garments.front();
    FreeFormMesh& slot = scene.pant(first.clothType);
    EXPECT_TRUE(slot.visible());
    EXPECT_EQ(slot.hint, first.keyname);
    ASSERT_NE(slot.materialLibrary(), nullptr);
    EXPECT_NE(slot.materialLibrary()->find("Pass1"), nullptr);
    EXPECT_TRUE(scene.Back().visible());
    EXPECT_EQ(scene.Back().materialName(), "Lib0");
    for (int c = 0; c < kAccessorySlots; ++c) EXPECT_FALSE(scene.hat(c).visible()) << c;

    // Her personal head meets the body's neck: the head's lowest ring and the body's ring at the
    // same height have the same centre and size, in the body's frame (centimetres).
    {
        const osg::Matrixd toBody = osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
        struct Ring {
            osg::Vec3d centre;
            double radius = 0;
        };
        auto ringOf = [&](osg::Geometry* g, double y0, double y1) {
            const osg::Matrixd m = osg::computeLocalToWorld(g->getParentalNodePaths().at(0)) * toBody;
            std::vector<osg::Vec3d> in;
            for (const osg::Vec3f& v : *static_cast<osg::Vec3Array*>(g->getVertexArray())) {
                const osg::Vec3d p = osg::Vec3d(v) * m;
                if (p.y() >= y0 && p.y() <= y1) in.push_back(p);
            }
            Ring r;
            for (const osg::Vec3d& p : in) r.centre += p / double(in.size());
            for (const osg::Vec3d& p : in) r.radius += std::hypot(p.x() - r.centre.x(), p.z() - r.centre.z()) / double(in.size());
            return r;
        };
        osg::Geometry* head = form.headDisplay().GLMesh2.geometry();
        double lowest = 1e9;
        const osg::Matrixd hm = osg::computeLocalToWorld(head->getParentalNodePaths().at(0)) * toBody;
        for (const osg::Vec3f& v : *static_cast<osg::Vec3Array*>(head->getVertexArray())) lowest = std::min(lowest, (osg::Vec3d(v) * hm).y());
        const Ring neck = ringOf(head, lowest, lowest + 0.8);
        const Ring body = ringOf(scene.preview_mesh().geometry(), lowest, lowest + 0.8);
        EXPECT_NEAR(neck.radius, body.radius, 0.3);
        EXPECT_LT((neck.centre - body.centre).length(), 0.3);
    }

    // A tile click dresses at once.
    const auto& tiles = form.catalogs().garmentTiles();
    ASSERT_GE(tiles.size(), 2u);
    TFrameCloth* other = nullptr;
    for (TFrameCloth* t : tiles)
        if (t->tile().record.clothType != first.clothType && t->tile().record.sex == 2) other = t;
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(other->Image1, Qt::LeftButton);
    FreeFormMesh& otherSlot = scene.pant(other->tile().record.clothType);
    EXPECT_TRUE(otherSlot.visible());
    EXPECT_EQ(otherSlot.hint, other->tile().record.keyname);

    // Mode switch and back.
    QTest::mouseClick(form.findChild<QToolButton*>("bModel1"), Qt::LeftButton);
    EXPECT_FALSE(scene.preview_mesh().visible());
    QTest::mouseClick(form.findChild<QToolButton*>("bModel0"), Qt::LeftButton);
    EXPECT_TRUE(scene.preview_mesh().visible());

    // The picture: a person in the middle, the background around her.
    const QImage frame = SettledFrame(form.viewer());
    ASSERT_FALSE(frame.isNull());
    const QColor corner = frame.pixelColor(4, frame.height() / 2);
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(std::abs(corner.red() - middle.red()) + std::abs(corner.green() - middle.green()) +
                  std::abs(corner.blue() - middle.blue()),
              30);

    dialogs->answers = {false, true};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.close());
    EXPECT_EQ(dialogs->shown.back().text, QString::fromUtf8("确实要关闭Mirra么？"));
    DialogService::install(nullptr);
}

TEST(DemoStartup, DrawsOnlyWhenSomethingChanges) {
    DialogService::install(std::make_unique<RecordingDialogService>());
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SceneView* view = form.viewer();
    ASSERT_TRUE(WaitForIdleView(view));

    // Idle after start-up: no frames for a second.
    const quint64 idle = view->framesDrawn();
    WaitPumping(1000);
    EXPECT_EQ(view->framesDrawn(), idle) << "the idle program keeps drawing";

    // A tile click draws the change, then the view rests again.
    const auto& tiles = form.catalogs().garmentTiles();
    ASSERT_GE(tiles.size(), 2u);
    QTest::mouseClick(tiles[1]->Image1, Qt::LeftButton);
    ASSERT_TRUE(WaitForIdleView(view));
    const quint64 clicked = view->framesDrawn();
    EXPECT_GE(clicked, idle + 1);
    EXPECT_LE(clicked, idle + 3);
    WaitPumping(500);
    EXPECT_EQ(view->framesDrawn(), clicked);

    // A ticker (a spin of the person) draws while it runs and not after.
    Ticker spin(0.02, [&](double) { form.scene().preview_mesh().turn(2); });
    spin.start();
    // A slow software renderer on a busy machine may draw only a few frames a second.
    for (int i = 0; i < 200 && view->framesDrawn() < clicked + 3; ++i) WaitPumping(50);
    spin.stop();
    EXPECT_GE(view->framesDrawn(), clicked + 3);
    ASSERT_TRUE(WaitForIdleView(view));
    const quint64 stopped = view->framesDrawn();
    WaitPumping(500);
    EXPECT_EQ(view->framesDrawn(), stopped);

    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
