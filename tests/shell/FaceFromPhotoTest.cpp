// A face from a photo in the running main window, on a fresh copy of the demo folder: "换脸"
// opens the head editor beside the 3D view, the shared portrait arrives placed under the outline,
// is cut and finished, and the new face is in the photo list and on the personal head.

#include "face/HeadEditor.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

TEST(FaceFromPhoto, PortraitToFinishedFaceOnTheHead) {
    const QString portrait = QStringLiteral(MIRRA_SHARED_FIXTURES "/portrait-frontal.png");
    if (!QFileInfo::exists(portrait)) GTEST_SKIP() << "no shared portrait";
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    HeadEditor& e = form.headEditor();
    const size_t facesBefore = e.state().photoList.size();

    // "换脸" opens the editor in the right-hand panel, within the screen, in the half-body view.
    QTest::mouseClick(form.findChild<QToolButton*>("bsFace"), Qt::LeftButton);
    ASSERT_FALSE(e.PnlHEdit->isHidden());
    EXPECT_TRUE(form.halfBodyView());
    EXPECT_LE(form.frameGeometry().width(), form.screen()->availableGeometry().width());
    WaitPumping(50);
    EXPECT_GT(form.width(), 1200) << "the window grows to hold the 3D view beside the editor";
    EXPECT_FALSE(form.findChild<QTabWidget*>("PnlCh")->isVisible());

    // The photo from a file arrives placed: the eyes were found.
    e.bh1->setCurrentRow(0);
    dialogs->files.push_back(portrait);
    QTest::mouseClick(e.bh1_N, Qt::LeftButton);
    ASSERT_EQ(e.pcHead->currentIndex(), 1);
    EXPECT_TRUE(e.placement().fromFace);
    WaitPumping(50);
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS"))
        form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/facechange.png"));

    // Cut, then finish without matching the skin.
    QTest::mouseClick(e.bh2_N, Qt::LeftButton);
    ASSERT_EQ(e.pcHead->currentIndex(), 2);
    QTest::mouseClick(e.bh3_N, Qt::LeftButton);

    // The new face is stored under "head\person\", listed, and on the head.
    const QString face = e.state().CurrentFaceFile;
    EXPECT_TRUE(QFileInfo::exists(face)) << face.toStdString();
    EXPECT_EQ(QFileInfo(face).absolutePath(), QDir(ResolvePath(QStringLiteral("head\\person\\"))).absolutePath());
    EXPECT_EQ(form.CurrentPerson.headKey, e.state().CurrentHeadKey);
    EXPECT_EQ(e.state().photoList.size(), facesBefore + 1);
    bool listed = false;
    for (const auto& entry : e.state().photoList) listed |= entry.head.keyname == e.state().CurrentHeadKey;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(form.headDisplay().GLMesh2.visible());
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) {
        WaitForIdleView(form.viewer());
        form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/newface.png"));
    }

    // Finishing closed the editor and gave the panels back; "换脸" opens and closes it again.
    EXPECT_TRUE(e.PnlHEdit->isHidden());
    EXPECT_TRUE(form.findChild<QTabWidget*>("PnlCh")->isVisible());
    QToolButton* bsFace = form.findChild<QToolButton*>("bsFace");
    QTest::mouseClick(bsFace, Qt::LeftButton);
    EXPECT_FALSE(e.PnlHEdit->isHidden());
    QTest::mouseClick(bsFace, Qt::LeftButton);
    EXPECT_TRUE(e.PnlHEdit->isHidden());
    EXPECT_TRUE(form.findChild<QTabWidget*>("PnlCh")->isVisible());
    EXPECT_TRUE(form.findChild<QToolButton*>("bsFace")->isVisible());
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
