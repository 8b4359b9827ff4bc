// Self mode in the running main window, on a fresh copy of the demo folder: the shipped mannequin
// goes on when self mode first opens, and "选模特" loads another model or says why it cannot.

#include "catalog/BodyChooser.h"
#include "platform/DialogService.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

TEST(SelfModeRun, TheMannequinGoesOnAndTheChooserReportsBadFiles) {
    auto* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Before self mode is chosen the sbody mesh is empty. The click on bModel1 is what fills it.
    EXPECT_TRUE(form.scene().sbody().empty());
    QTest::mouseClick(form.findChild<QToolButton*>("bModel1"), Qt::LeftButton);
    EXPECT_FALSE(form.scene().sbody().empty()) << "self mode shows the shipped mannequin";
    EXPECT_TRUE(form.scene().sbody().visible());
    EXPECT_FALSE(form.scene().preview_mesh().visible());
    // The vertex count is kept so the test can later show that a failed load left the mannequin as
    // it was.
    const size_t vertices = form.scene().sbody().data().positions.size();

    QTest::mouseClick(form.findChild<QToolButton*>("bchbody"), Qt::LeftButton);
    auto* chooser = form.findChild<BodyChooser*>("PnlChBody");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    // A path of blanks only counts as no file. The chooser answers with a single prompt and does
    // not load anything.
    chooser->modelBox->setText(QStringLiteral("  "));
    QTest::mouseClick(chooser->findChild<QPushButton*>("bLoadMannequin"), Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("请选择模型文件."));
    // A path that does not exist gets past the empty check and fails in the load itself.
    chooser->modelBox->setText(QStringLiteral("/nowhere/doll.mz"));
    QTest::mouseClick(chooser->findChild<QPushButton*>("bLoadMannequin"), Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    // The whole path and the reason.
    EXPECT_TRUE(dialogs->shown[1].text.contains(QStringLiteral("/nowhere/doll.mz\n")));
    // section(u'\n', 1) keeps everything after the first newline, so "/nowhere/doll.mz\nreason"
    // gives "reason". That reason must not be empty.
    EXPECT_GT(dialogs->shown[1].text.section(u'\n', 1).size(), 0) << dialogs->shown[1].text.toStdString();
    EXPECT_EQ(form.scene().sbody().data().positions.size(), vertices) << "a failed load changes nothing";

    // bModel0 leaves self mode. The chooser closes and the mannequin is hidden.
    QTest::mouseClick(form.findChild<QToolButton*>("bModel0"), Qt::LeftButton);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_FALSE(form.scene().sbody().visible());
    // The installed dialog service is cleared at the end, as in the other tests here.
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
