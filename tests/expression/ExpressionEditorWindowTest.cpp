// The expression editor in the running main window, on a fresh copy of the demo folder: bEdit
// shows it at the window's right above the viewer's bottom, and an action renamed through it is
// written to facename.ini and named on the expression panel's button.

#include "expression/ExpressionDialogs.h"
#include "expression/ExpressionEditor.h"
#include "expression/ExpressionPanel.h"
#include "platform/DialogService.h"
#include "platform/Ini.h"
#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace mirra;

TEST(ExpressionEditorWindow, bEditShowsTheEditorAndARenamedActionNamesItsButton) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ExpressionEditor& editor = form.expressionEditor();
    EXPECT_FALSE(editor.isVisible());
    QTest::mouseClick(form.findChild<QToolButton*>("bsExp"), Qt::LeftButton);
    QTest::mouseClick(form.expressionPanel().editButton(), Qt::LeftButton);
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.geometry(), QRect(form.width() - 513 - 5, form.viewer()->height() - 449, 513, 449));
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/expression-editor.png"));

    // Action 0 renamed through its dialog.
    ASSERT_FALSE(form.head().ExList.empty());
    const size_t items = form.head().ExList[0].items.size();
    RunExpressionDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<TFExList&>(d);
        dlg.Edit1->setText(QStringLiteral("新动作"));
        dialogs->answers = {true};
        dlg.BitBtn1Click();
    };
    QTreeWidgetItem* action = editor.TvexList->topLevelItem(0)->child(0);
    editor.TvexList->setCurrentItem(action);
    editor.N14Click();
    RunExpressionDialog = [](QDialog& d) { d.exec(); };
    EXPECT_EQ(form.head().ExList[0].name, QStringLiteral("新动作"));
    EXPECT_EQ(form.head().ExList[0].items.size(), items);
    EXPECT_EQ(IniFile(FaceNameIniPath()).readString(QStringLiteral("ex0"), QStringLiteral("name")), QStringLiteral("新动作"));
    EXPECT_EQ(form.expressionPanel().actionButton(0)->text(), QStringLiteral("新动作"));
    EXPECT_EQ(editor.TvexList->topLevelItem(0)->child(0)->text(0), QStringLiteral("新动作"));

    QTest::mouseClick(form.expressionPanel().editButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
