/*
 * Checks the main window in a temporary program folder that main fills with one generated
 * background picture. Each test builds its own window: it must open and draw, and the startup
 * window must list its captions in order. Toolbar captions, mode switches and the panels tied to
 * the window's width are checked, and star and personal modes must swap the visible meshes.
 * Closing must ask through the recording dialog service. A last test checks that the Application
 * drops exceptions thrown from event handlers. main sets the program folder and the test surface
 * format before it builds the Application.
 */
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "shell/StartupWindow.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSurfaceFormat>
#include <QTest>
#include <gtest/gtest.h>

#include "../support/SceneFrames.h"
#include <set>
#include <stdexcept>

using namespace mirra;

namespace {

// Installs a fresh recording dialog service and returns it. The test uninstalls it with
// DialogService::install(nullptr).
RecordingDialogService* installRecorder() {
    auto* raw = RecordingDialogService::installFresh();
    return raw;
}

}  // namespace

TEST(MainForm, OpensAndDrawsTheScene) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Lumo网站 3D试衣间"));
    EXPECT_EQ(form.objectName(), "main_form");
    SceneView* view = form.findChild<SceneView*>("viewer_body");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForIdleView(view)) << "the 3D view does not draw";

    const QImage frame = view->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    std::set<QRgb> colours;
    // Samples every 7th pixel in both directions; more than 20 distinct colours means a real
    // picture, not a plain fill.
    for (int y = 0; y < frame.height(); y += 7)
        for (int x = 0; x < frame.width(); x += 7) colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "the drawn frame is blank";
    // The first background fills the view behind the person.
    EXPECT_TRUE(form.scene().Back().visible());
    EXPECT_EQ(form.scene().Back().materialName(), "Lib0");
    // The background picture has red 40 + x/3 and blue 120. At the right edge red is about 40 +
    // 317/3 = 145, hence above 120. The blue tolerance of 12 allows for JPEG and scaling.
    const QColor corner = frame.pixelColor(frame.width() - 3, frame.height() - 3);
    EXPECT_GT(corner.red(), 120);
    EXPECT_NEAR(corner.blue(), 120, 12);

    // Nothing changes: nothing is drawn.
    const quint64 before = view->framesDrawn();
    // After 300 ms with no change the frame counter must not have moved: the view draws only when
    // something changes.
    QTest::qWait(300);
    EXPECT_EQ(view->framesDrawn(), before);
}

TEST(MainForm, StartupShowsItsCaptionsInOrder) {
    TFStartup startup;
    startup.show();
    // The form is given the startup window, so it posts its captions while it is built, before it
    // is shown.
    Tmain_form form(&startup);
    const QStringList expected = {
        "检测当前版本，请稍等...", "初始化系统，请稍等...", "正在装载模特信息，请稍等...", "正在搜索服饰，请稍等...",
        "正在装载服饰信息，请稍等...", "初始化场景，请稍等...", "初始化表情动作，请稍等...", "检查系统更新...",
        "正在进入系统...",
    };
    EXPECT_EQ(startup.captions(), expected);
    // Before showing, no model is selected (all -1). Showing the form fills in the defaults
    // checked below.
    EXPECT_EQ(form.CurrentModelSelection, (std::array<int, 4>{-1, -1, -1, -1}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // FormShow: standard mode, standard female, full-body camera.
    EXPECT_EQ(form.WorkingMode, 0);
    EXPECT_EQ(form.CurrentModelSelection, (std::array<int, 4>{2, 1, 2, -1}));
    EXPECT_NEAR(form.cameraPosition().y(), 31, 1e-9);
    EXPECT_NEAR(form.cameraPosition().z(), -31, 1e-9);
    EXPECT_EQ(form.focalLength(), 129);
    EXPECT_NEAR(form.scene().preview_mesh().transform().position.y(), -40, 1e-9);
}

TEST(MainForm, ToolbarsModesAndLayout) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"PnlCon", "bpCon", "bpModel1", "bpStar", "bModel", "chStar", "PnlRight", "PnlCh",
                             "sSelf", "sSelfCloth", "sSelfPeishi", "sSelfHair", "PnlScene", "PnlExp", "pro"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    struct Caption {
        const char* button;
        const char* text;
    } captions[] = {{"sFront", "正反"}, {"bsglcam", "镜头"}, {"bsFat", "调身材"}, {"bModel0", "标准模式"},
                    {"bModel1", "自选模式"}, {"Star1", "切换到明星模式"}, {"bchbody", "选模特"}, {"bTrueFace", "换真人脸"}};
    for (const auto& c : captions) {
        auto* b = form.findChild<QToolButton*>(c.button);
        ASSERT_NE(b, nullptr) << c.button;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << c.button;
    }
    // "照片试衣" is live; the 2D/3D switch sits in the same bar.
    auto* photo = form.findChild<QToolButton*>("bPhoto");
    EXPECT_TRUE(photo->isEnabled());
    EXPECT_TRUE(photo->toolTip().isEmpty());
    // The 2D/3D switch is a child of PnlCon itself.
    EXPECT_EQ(form.findChild<QToolButton*>("sbEx2D")->parentWidget(), form.findChild<QWidget*>("PnlCon"));
    EXPECT_FALSE(form.findChild<QWidget*>("bsCloth")->isVisible());

    auto* bpCon = form.findChild<QWidget*>("bpCon");
    auto* bpModel1 = form.findChild<QWidget*>("bpModel1");
    // Mode 1 swaps bpCon for bpModel1 and preview_mesh for sbody, and underlines the active mode's
    // button.
    QTest::mouseClick(form.findChild<QToolButton*>("bModel1"), Qt::LeftButton);
    EXPECT_EQ(form.WorkingMode, 1);
    EXPECT_FALSE(bpCon->isVisible());
    EXPECT_TRUE(bpModel1->isVisible());
    EXPECT_TRUE(form.scene().sbody().visible());
    EXPECT_FALSE(form.scene().preview_mesh().visible());
    EXPECT_TRUE(form.findChild<QToolButton*>("bModel1")->font().underline());
    QTest::mouseClick(form.findChild<QToolButton*>("bModel0"), Qt::LeftButton);
    EXPECT_EQ(form.WorkingMode, 0);
    EXPECT_TRUE(bpCon->isVisible());
    EXPECT_FALSE(form.scene().sbody().visible());

    // Resizing moves the panels that hang on the window's width.
    auto* pnlScene = form.findChild<QWidget*>("PnlScene");
    auto* chStar = form.findChild<QWidget*>("chStar");
    const int sceneLeft = pnlScene->x(), conLeft = bpCon->x(), starLeft = chStar->x();
    // Panels anchored to the right edge move by the same 100 pixels. The short wait lets the
    // resize be handled first.
    form.resize(form.width() + 100, form.height());
    QTest::qWait(50);
    EXPECT_EQ(pnlScene->x(), sceneLeft + 100);
    EXPECT_EQ(bpCon->x(), conLeft + 100);
    EXPECT_EQ(chStar->x(), starLeft + 100);
    // The first panel entry sits 1244 pixels left of the window's right edge.
    EXPECT_EQ(form.PanelLayout()[0].left, form.width() - 1244);
}

TEST(MainForm, StarAndPersonalModes) {
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* star1 = form.findChild<QToolButton*>("Star1");
    auto* star2 = form.findChild<QToolButton*>("Star2");
    // Without a star model the switch says it comes later (the person would vanish, clothes afloat).
    EXPECT_FALSE(star1->isEnabled());
    EXPECT_FALSE(star1->toolTip().isEmpty());
    // Called directly, because a click on the disabled button would do nothing.
    form.Star1Click();
    EXPECT_TRUE(star2->isVisible());
    EXPECT_FALSE(star1->isVisible());
    EXPECT_TRUE(form.findChild<QWidget*>("bpStar")->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>("bpCon")->isVisible());
    EXPECT_TRUE(form.scene().star("starbody").visible());
    EXPECT_FALSE(form.scene().preview_mesh().visible());
    EXPECT_FALSE(form.scene().hair().visible());
    EXPECT_TRUE(form.scene().pant(6).visible());
    QTest::mouseClick(star2, Qt::LeftButton);
    EXPECT_TRUE(star1->isVisible());
    EXPECT_FALSE(form.scene().star("starbody").visible());
    EXPECT_TRUE(form.scene().preview_mesh().visible());
    EXPECT_TRUE(form.scene().hair().visible());
    EXPECT_FALSE(form.scene().pant(6).visible());
    // Leaving star mode restores the earlier model selection, sex entry 2.
    EXPECT_EQ(form.CurrentModelSelection[0], 2);
}

TEST(MainForm, CloseAsksAndOnlyYesCloses) {
    auto* rec = installRecorder();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Each close asks once. The queued answer false refuses, so the window stays; the answer true
    // closes it, and two questions have been shown.
    rec->answers = {false};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(rec->shown.size(), 1u);
    EXPECT_EQ(rec->shown[0].caption, QString::fromUtf8("提示"));
    EXPECT_EQ(rec->shown[0].text, QString::fromUtf8("确实要关闭Mirra么？"));
    EXPECT_TRUE(rec->shown[0].question);

    rec->answers = {true};
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(rec->shown.size(), 2u);
    DialogService::install(nullptr);
}

namespace {
// Throws from event() for QEvent::User, so sending one such event tests the Application's
// handling.
class Thrower : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};
}  // namespace

TEST(Application, DropsExceptionsLeavingHandlers) {
    Thrower t;
    t.setObjectName("bThrow");
    // The dropped-exception count is read first, because it is global to the program and only its
    // growth by one is checked.
    const quint64 before = Application::droppedExceptions();
    QEvent e(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&t, &e));
    EXPECT_EQ(Application::droppedExceptions(), before + 1);
}

int main(int argc, char** argv) {
    // A program folder of our own with one background picture.
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Scene/2D"));
    // A gradient picture, red 40 + x/3, green 60 + y/2 and blue 120, so the drawn background is
    // not flat.
    QImage backdrop(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < backdrop.height(); ++y)
        for (int x = 0; x < backdrop.width(); ++x) backdrop.setPixel(x, y, qRgb(40 + x / 3, 60 + y / 2, 120));
    backdrop.save(home.filePath("Scene/2D/studio.jpg"));
    // The folder is set before the Application is built, so the main window finds
    // Scene/2D/studio.jpg.
    SetProgramFolder(home.path());
    UseTestSurfaceFormat();
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
