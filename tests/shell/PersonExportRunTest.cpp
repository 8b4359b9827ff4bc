// "导出人物模型" in the running main window, on a fresh copy of the demo folder.

#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

TEST(PersonExportRun, ExportsIntoTheProgramFolderAndSaysWhere) {
    // RecordingDialogService::installFresh hands back the recorder, and this test reads it after
    // every menu click to see which message the export showed.
    auto* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The export runs only once WaitForIdleView has reported true. A false result stops the test
    // here, before any menu click.
    ASSERT_TRUE(WaitForIdleView(form.viewer()));

    // Twice in a row, most likely within one second: two files, neither overwritten.
    QStringList written;
    for (int i = 0; i < 2; ++i) {
        dialogs->shown.clear();
        // Each call to MenuItem5Click must leave exactly one message in the recorder, because the
        // list is cleared just before the call.
        form.MenuItem5Click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        const ShownMessage& m = dialogs->shown.front();
        EXPECT_EQ(m.caption, QStringLiteral("提示"));
        EXPECT_EQ(m.icon, MessageIcon::Information);
        const QString head = QStringLiteral("导出完毕：“"), tail = QStringLiteral("”.");
        ASSERT_TRUE(m.text.startsWith(head) && m.text.endsWith(tail)) << m.text.toStdString();
        // The path is cut out by the lengths of the two fixed pieces. The head "导出完毕：“" is 6
        // characters and the tail "”." is 2, so a text of length n gives mid(6, n - 8).
        // fromNativeSeparators turns backslashes into slashes so that the folder comparison holds
        // on every platform.
        const QString path = QDir::fromNativeSeparators(m.text.mid(head.size(), m.text.size() - head.size() - tail.size()));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(ProgramFolder()).absoluteFilePath());
        // The base name must be exactly 14 digits, optionally followed by an underscore and a
        // number. That suffix is what lets two exports in the same second get different names.
        EXPECT_TRUE(QFileInfo(path).completeBaseName().contains(QRegularExpression("^\\d{14}(_\\d+)?$"))) << path.toStdString();
        EXPECT_TRUE(path.endsWith(".obj"));
        // chopped(4) drops ".obj", so "x.obj" yields the siblings "x.mtl", "x.glb" and
        // "x_preview_mesh.jpg".
        const QString stem = path.chopped(4);
        for (const QString& file : {path, stem + ".mtl", stem + ".glb", stem + "_preview_mesh.jpg"})
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        written << path;
    }
    EXPECT_NE(written[0], written[1]);

    // Nothing to export: a warning with the reason, no "完毕".
    dialogs->shown.clear();
    // With the preview mesh hidden there is nothing to export.
    form.scene().preview_mesh().setVisible(false);
    form.MenuItem5Click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown.front().icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs->shown.front().text.startsWith(QStringLiteral("导出失败："))) << dialogs->shown.front().text.toStdString();
    // Visibility is put back so the form is left as it was found.
    form.scene().preview_mesh().setVisible(true);
}

// Every test in this file runs through RunOnDemoCopy instead of the default gtest main.
int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
