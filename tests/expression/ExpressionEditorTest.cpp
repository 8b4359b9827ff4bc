// The expression editors: the library's changes to facename.ini and the lists (kept entry for
// entry, presets protected, durations in tenths, references renumbered, failures reported), the
// dialogs driven through their handlers, and the editor panel's trees and menus.

#include "expression/ExpressionDialogs.h"
#include "expression/ExpressionEditor.h"
#include "expression/ExpressionLibrary.h"
#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "platform/DialogService.h"
#include "platform/Ini.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Creates one QApplication for the whole process on the first call; the static pointer keeps later
// calls from making another. Setting the offscreen platform matters only before that first
// creation.
void ensureApp() {
    // Static because QApplication keeps references to argc and argv for its lifetime.
    static int argc = 1;
    static char name[] = "expression_editor_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Two presets, two basic expressions of the user (3 is used by actions 1 and 2), three actions;
// action 2 holds one bad row: a duration that is not a number.
const char* const kFixture = R"([para]
para1=31.7
[faclist]
count=4
[fac0]
name=微笑
count=1
systype=1
fap0=48
[fac1]
name=皱眉
count=2
systype=1
fap0=34
fap1=35
[fac2]
name=努嘴
count=1
systype=0
fap0=95
[fac3]
name=眨眼
count=2
systype=0
fap0=16
fap1=17
[exlist]
count=3
[ex0]
cur=0
name=笑
count=1
fac0=0
ter0=5
[ex1]
cur=0
name=眨眼两次
count=1
fac0=3
ter0=5
[ex2]
cur=1
name=笑着眨眼
count=2
fac0=0
ter0=10
fac1=3
ter1=abc
)";

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lists as text, to compare them with what the file reads back.
QString dump(const HeadModel& m) {
    // One line per basic expression ("fac name systype count: units") and one per action ("ex name
    // cur count: fac/ter"). Comparing dumps checks a model against a reread file, or before
    // against after.
    QString s;
    for (const tFac& f : m.FacList) {
        s += QStringLiteral("fac %1 %2 %3:").arg(f.name).arg(f.systype).arg(f.count);
        for (int32_t u : f.faps) s += QStringLiteral(" %1").arg(u);
        s += u'\n';
    }
    for (const tFacListItem& x : m.ExList) {
        s += QStringLiteral("ex %1 %2 %3:").arg(x.name).arg(int(x.cur)).arg(x.count);
        for (const tFacListEntry& i : x.items) s += QStringLiteral(" %1/%2").arg(i.fac).arg(i.ter);
        s += u'\n';
    }
    return s;
}

// Each test gets a new temporary folder with kFixture written to facename.ini, and a model with
// the standard head tables and the lists loaded from that file.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        path = dir.filePath(QStringLiteral("facename.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFixture);
        f.close();
        model.BuildStandardHeadTables();
        model.LoadExpressionLists(path);
    }
    // What the file reads back, as text.
    QString reread() {
        HeadModel m;
        m.LoadExpressionLists(path);
        return dump(m);
    }
    QString value(const char* section, const char* key) {
        return IniFile(path).readString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<none>"));
    }

    QTemporaryDir dir;
    QString path;
    HeadModel model;
};

// The file is rebuilt holding only [para]. The added expression becomes fac0 with index 0, its
// name trimmed of spaces, systype 0 and count 2, while para1 stays.
TEST_F(Library, TheFirstBasicExpressionOfAFileWithoutFaclistIsNumberZero) {
    ASSERT_TRUE(QFile::remove(path));
    IniFile(path).writeString(QStringLiteral("para"), QStringLiteral("para1"), QStringLiteral("31.7"));
    model.LoadExpressionLists(path);
    ExpressionLibrary lib(model, path);
    ASSERT_TRUE(lib.addBasic(QStringLiteral(" 张嘴 "), {0, 15}));
    EXPECT_EQ(value("faclist", "count"), "1");
    EXPECT_EQ(value("fac0", "name"), QStringLiteral("张嘴"));
    EXPECT_EQ(value("fac0", "systype"), "0");
    EXPECT_EQ(value("fac0", "count"), "2");
    EXPECT_EQ(value("fac0", "fap1"), "15");
    EXPECT_EQ(value("para", "para1"), "31.7");
    ASSERT_EQ(model.FacList.size(), 1u);
    EXPECT_EQ(model.FacList[0].index, 0);
    EXPECT_EQ(reread(), dump(model));
}

// fac0 and fac1 carry systype=1 in the fixture, so both edits are refused with their messages, and
// the file bytes and the lists stay the same.
TEST_F(Library, PresetsCanBeNeitherModifiedNorDeleted) {
    ExpressionLibrary lib(model, path);
    const QByteArray before = readAll(path);
    const QString lists = dump(model);
    const ExpressionEdit modify = lib.modifyBasic(0, QStringLiteral("大笑"), {48, 49});
    EXPECT_FALSE(modify);
    EXPECT_EQ(modify.message, QStringLiteral("系统预设的基本表情不允许修改."));
    const ExpressionEdit remove = lib.removeBasic(1);
    EXPECT_FALSE(remove);
    EXPECT_EQ(remove.message, QStringLiteral("系统预设的基本表情不允许删除."));
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(dump(model), lists);
}

// The suffix "秒" and spaces are optional and a comma may stand for the decimal point; 12.5 seconds
// gives 125 tenths. Other suffixes, empty text, zero, negatives and 99999 give no value.
TEST_F(Library, DurationsAreWholeSecondsInTenths) {
    const struct {
        const char* text;
        std::optional<int> tenths;
    } cases[] = {{"12.5秒", 125}, {"0.5秒", 5}, {"2.5", 25}, {" 3 秒", 30}, {"1,5秒", 15}, {"0.1", 1},
                 {"abc", std::nullopt}, {"12.5s", std::nullopt}, {"", std::nullopt}, {"0", std::nullopt},
                 {"-1", std::nullopt}, {"99999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ExpressionLibrary::ParseDuration(QString::fromUtf8(c.text)), c.tenths) << c.text;
    EXPECT_EQ(ExpressionLibrary::FormatDuration(125), QStringLiteral("12.5秒"));

    ExpressionLibrary lib(model, path);
    // The fixture holds three actions, so the new one is written as ex3; passing true writes
    // cur=1.
    ASSERT_TRUE(lib.addAction(QStringLiteral("慢眨眼"), true, {{3, *ExpressionLibrary::ParseDuration(QStringLiteral("12.5秒"))}}));
    EXPECT_EQ(value("exlist", "count"), "4");
    EXPECT_EQ(value("ex3", "ter0"), "125");
    EXPECT_EQ(value("ex3", "cur"), "1");
    EXPECT_EQ(reread(), dump(model));
}

// Removing ex1 moves ex2's entries into ex1, as the index key of 2 and cur=1 show. Section ex2
// goes and the count drops to 2.
TEST_F(Library, DeletingAnActionMovesTheLaterOnesDown) {
    ExpressionLibrary lib(model, path);
    ASSERT_TRUE(lib.removeAction(1));
    EXPECT_EQ(value("exlist", "count"), "2");
    EXPECT_EQ(value("ex1", "name"), QStringLiteral("笑着眨眼"));
    EXPECT_EQ(value("ex1", "index"), "2");
    EXPECT_EQ(value("ex1", "cur"), "1");
    EXPECT_EQ(value("ex2", "name"), "<none>");
    EXPECT_FALSE(IniFile(path).sectionExists(QStringLiteral("ex2")));
    ASSERT_EQ(model.ExList.size(), 2u);
    EXPECT_EQ(model.ExList[1].name, QStringLiteral("笑着眨眼"));
    EXPECT_EQ(reread(), dump(model));
}

// fac3 is used by ex1 and ex2, so removing it is refused. The message names the first action using
// it, and the file stays untouched.
TEST_F(Library, ABasicExpressionInUseIsKeptAndTheLaterOnesAreRenumbered) {
    ExpressionPlayers players(model, [] {});
    ExpressionLibrary lib(model, path, &players);
    const QByteArray before = readAll(path);
    const ExpressionEdit used = lib.removeBasic(3);
    EXPECT_FALSE(used);
    EXPECT_EQ(used.caption, QStringLiteral("提示"));
    EXPECT_EQ(used.message, QStringLiteral("基本表情\"眨眼\"正被表情动作\"眨眼两次\"使用，不允许删除."));
    EXPECT_EQ(readAll(path), before);

    // Basic expression 3 becomes 2, and so do the actions' references to it.
    const std::vector<HeadVertex> rest = model.HeadVertices;
    // Playing basic 3 (units 16 and 17) and ticking once moves head vertices. Removing basic 2
    // must stop the players first, so the first vertex of unit 16 is back at its rest y.
    players.PlayBasicExpression(3);
    players.tick();
    ASSERT_TRUE(lib.removeBasic(2));
    EXPECT_EQ(players.runningCount(), 0);  // settled before the numbers changed
    EXPECT_EQ(model.HeadVertices[size_t(model.FapList[16].entries[0].vertex)].y,
              rest[size_t(model.FapList[16].entries[0].vertex)].y);
    // With the unused fac2 removed, fac3 moves to fac2 with index key 3. References are
    // renumbered: ex1 fac0 and ex2 fac1 go from 3 to 2, while ex2 fac0 stays 0.
    EXPECT_EQ(value("faclist", "count"), "3");
    EXPECT_EQ(value("fac2", "name"), QStringLiteral("眨眼"));
    EXPECT_EQ(value("fac2", "index"), "3");
    EXPECT_EQ(value("fac2", "fap1"), "17");
    EXPECT_FALSE(IniFile(path).sectionExists(QStringLiteral("fac3")));
    EXPECT_EQ(value("ex1", "fac0"), "2");
    EXPECT_EQ(value("ex2", "fac0"), "0");
    EXPECT_EQ(value("ex2", "fac1"), "2");
    EXPECT_EQ(value("ex2", "ter1"), "abc");  // the rest of the section as it was
    EXPECT_EQ(model.ExList[2].items[1].fac, 2);
    EXPECT_EQ(reread(), dump(model));
}

// The path lies under a regular file, so no folder can be made and every write fails. Each of the
// six edits must report the error prefix with the Error icon and leave the lists as they were.
TEST_F(Library, AFailedWriteIsReportedAndChangesNothing) {
    // A folder that cannot be made: its parent is a file.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile(blocked).open(QIODevice::WriteOnly);
    ExpressionLibrary lib(model, blocked + QStringLiteral("/face/facename.ini"));
    const QString lists = dump(model);
    // The edits run in order on one model; since each fails, indices 2 and 0 still name the
    // fixture's entries.
    const ExpressionEdit edits[] = {lib.addBasic(QStringLiteral("张嘴"), {0}), lib.modifyBasic(2, QStringLiteral("嘟嘴"), {95, 96}),
                                    lib.removeBasic(2), lib.addAction(QStringLiteral("动作"), false, {{2, 5}}),
                                    lib.modifyAction(0, QStringLiteral("动作"), false, {{2, 5}}), lib.removeAction(0)};
    for (const ExpressionEdit& e : edits) {
        EXPECT_FALSE(e);
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("保存表情失败："))) << e.message.toStdString();
        EXPECT_EQ(e.icon, MessageIcon::Error);
    }
    EXPECT_EQ(dump(model), lists);
}

// ---- Dialogs and the editor panel ----

class Editor : public Library {
protected:
    // Builds on Library's fixture. The recording dialog service is installed before the editor so
    // every message is caught; the editor is made over the shared players and the panel.
    void SetUp() override {
        Library::SetUp();
        dialogs = RecordingDialogService::installFresh();
        players = std::make_unique<ExpressionPlayers>(model, [] {});
        panel = std::make_unique<ExpressionPanel>(*players);
        editor = std::make_unique<ExpressionEditor>(model, path, *players, panel.get());
    }
    // RunExpressionDialog is a shared hook; resetting it to exec keeps one test's stub from
    // reaching the next.
    void TearDown() override { RunExpressionDialog = [](QDialog& d) { d.exec(); }; }

    // Selects the rows of a flat list.
    static void select(QTreeWidget* list, std::initializer_list<int> rows) {
        // Clears first, so only the listed rows end up selected.
        list->clearSelection();
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
    }
    // Root 0 of the basic tree holds presets and root 1 the user's own; actions are children of
    // the single action root.
    QTreeWidgetItem* basicNode(int root, int child) { return editor->TvEx->topLevelItem(root)->child(child); }
    QTreeWidgetItem* actionNode(int k) { return editor->TvexList->topLevelItem(0)->child(k); }

    RecordingDialogService* dialogs = nullptr;
    std::unique_ptr<ExpressionPlayers> players;
    std::unique_ptr<ExpressionPanel> panel;
    std::unique_ptr<ExpressionEditor> editor;
};

// Checks object names, titles, menu entries in order and the layout of both trees. bEditClick
// toggles the editor: at 700 it sits at x 1400-513-5 = 882, y 700-449 = 251, size 513x449, and a
// second call hides it.
TEST_F(Editor, PanelMenusAndTreesCarryTheirNames) {
    EXPECT_EQ(editor->objectName(), "PnlexEdt");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->PnlBasic->title(), QStringLiteral("编辑基本表情"));
    EXPECT_EQ(editor->PnlList->title(), QStringLiteral("编辑表情动作"));
    for (const auto& [menu, names, texts] :
         {std::tuple{editor->PopExEdit, QStringList{"MenuItem2", "N53", "N54"}, QStringList{"增加基本表情", "修改基本表情", "删除基本表情"}},
          std::tuple{editor->PopExlist, QStringList{"N13", "N14", "N15"}, QStringList{"增加表情动作", "修改表情动作", "删除表情动作"}}})
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(menu->actions().at(i)->objectName(), names[i]);
            EXPECT_EQ(menu->actions().at(i)->text(), texts[i]);
        }
    EXPECT_EQ(editor->TvEx->toolTip(), QStringLiteral("右键弹出菜单进行编辑"));
    // Presets under the first root, the user's own with their units under the second.
    EXPECT_EQ(editor->TvEx->topLevelItem(0)->text(0), QStringLiteral("系统预设"));
    EXPECT_EQ(editor->TvEx->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(basicNode(1, 1)->text(0), QStringLiteral("眨眼"));
    EXPECT_EQ(basicNode(1, 1)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_EQ(basicNode(1, 1)->child(0)->text(0), QStringLiteral("左眼上眼皮往下"));
    EXPECT_EQ(editor->TvexList->topLevelItem(0)->text(0), QStringLiteral("自定义表情动作"));
    // ter0=10 tenths reads as 1.0 s; ter1=abc reads as 0.
    EXPECT_EQ(actionNode(2)->child(0)->text(0), QStringLiteral("微笑 1.0秒"));
    EXPECT_EQ(actionNode(2)->child(1)->text(0), QStringLiteral("眨眼 0.0秒"));

    QWidget window;
    window.resize(1400, 900);
    editor->setParent(&window);
    editor->bEditClick(700);
    EXPECT_TRUE(editor->isVisibleTo(&window));
    EXPECT_EQ(editor->geometry(), QRect(1400 - 513 - 5, 700 - 449, 513, 449));
    editor->bEditClick(700);
    EXPECT_FALSE(editor->isVisibleTo(&window));
    editor->setParent(nullptr);
}

// A basic node starts one player, and an action node starts the sequencer with its first item. A
// unit node below an expression starts nothing.
TEST_F(Editor, DoubleClicksPlayTheBasicExpressionAndPreviewTheAction) {
    editor->TvEx->setCurrentItem(basicNode(1, 1));
    editor->TvExDblClick();
    EXPECT_EQ(players->runningCount(), 1);
    players->SettleExpressions();
    editor->TvexList->setCurrentItem(actionNode(2));
    editor->TvexListDblClick();
    EXPECT_TRUE(players->sequencer().busy());
    EXPECT_EQ(players->runningCount(), 1);  // the first item; the next follows 50 ms later
    players->Shutdown();
    editor->TvEx->setCurrentItem(basicNode(1, 1)->child(0));  // a unit node plays nothing
    editor->TvExDblClick();
    EXPECT_EQ(players->runningCount(), 0);
}

// Each handler must show exactly one Information message. Basic-expression messages have an empty
// caption and action messages "提示". No dialog may open and the file must not change.
TEST_F(Editor, MenusRefuseWithoutASelectionAndForPresets) {
    const struct {
        QTreeWidgetItem* node;
        void (ExpressionEditor::*handler)();
        const char* caption;
        const char* text;
    } cases[] = {{nullptr, &ExpressionEditor::N53Click, "", "请选中要修改的基本表情."},
                 {basicNode(0, 0), &ExpressionEditor::N53Click, "", "系统预设的基本表情不允许修改."},
                 {nullptr, &ExpressionEditor::N54Click, "", "未选中要删除的基本表情."},
                 {basicNode(0, 1), &ExpressionEditor::N54Click, "", "系统预设的基本表情不允许删除."},
                 {nullptr, &ExpressionEditor::N14Click, "提示", "未选中要修改的表情动作."},
                 {nullptr, &ExpressionEditor::N15Click, "提示", "未选中要删除的表情动作."}};
    int opened = 0;
    RunExpressionDialog = [&](QDialog&) { ++opened; };
    const QByteArray before = readAll(path);
    for (const auto& c : cases) {
        dialogs->shown.clear();
        editor->TvEx->setCurrentItem(c.node);
        // Cleared so the action handlers see no selection.
        editor->TvexList->setCurrentItem(nullptr);
        (editor.get()->*c.handler)();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.text;
        EXPECT_EQ(dialogs->shown[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(readAll(path), before);
}

TEST_F(Editor, AddingABasicExpressionThroughTheDialogFillsTheTree) {
    // The stub replaces exec and drives the dialog. Rows 0 and 15 of the 97 units are moved in,
    // and the confirmation is answered Yes. The file then gets fac4 with fap1=15, and the tree a
    // third user node numbered 4 with two units.
    RunExpressionDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<TFEx&>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("基本表情编辑"));
        EXPECT_EQ(dlg.LbFap->topLevelItemCount(), 97);
        select(dlg.LbFap, {0, 15});
        dlg.SpeedButton1Click();
        dlg.Edit1->setText(QStringLiteral("张嘴"));
        dialogs->answers = {true};
        dlg.BitBtn1Click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    };
    editor->MenuItem2Click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("确定要增加基本表情\"张嘴\"么?"));
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(value("fac4", "fap1"), "15");
    ASSERT_EQ(editor->TvEx->topLevelItem(1)->childCount(), 3);
    EXPECT_EQ(basicNode(1, 2)->text(0), QStringLiteral("张嘴"));
    EXPECT_EQ(basicNode(1, 2)->data(0, Qt::UserRole).toInt(), 4);
    EXPECT_EQ(basicNode(1, 2)->childCount(), 2);

    // Modifying it starts from its units.
    RunExpressionDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<TFEx&>(d);
        EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("张嘴"));
        ASSERT_EQ(dlg.LbFac->topLevelItemCount(), 2);
        select(dlg.LbFac, {0});
        dlg.N2Click();
        dialogs->answers = {true};
        dlg.BitBtn1Click();
    };
    editor->TvEx->setCurrentItem(basicNode(1, 2));
    editor->N53Click();
    EXPECT_EQ(model.FacList[4].faps, std::vector<int32_t>{15});
    EXPECT_EQ(value("fac4", "fap1"), "<none>");
}

// The action dialog opens on action 2 in the mode asking to modify it. The cases run in turn on
// one dialog, so each keeps the earlier changes. Every OK must show one message, keep the dialog
// open and write nothing; the fourth is refused by the question answered No.
TEST_F(Editor, ValidationANoOrAFailedWriteKeepTheDialogOpenAndTheDataUnchanged) {
    const QByteArray before = readAll(path);
    const QString lists = dump(model);
    TFExList dlg(editor->library());
    dlg.Mode = 2;
    dlg.Target = 2;
    dlg.FormShow();
    dlg.show();
    ASSERT_EQ(dlg.LbFac->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.LbFac->topLevelItem(1)->text(2), QStringLiteral("0.0秒"));  // the bad row reads as 0
    EXPECT_TRUE(dlg.Bcur->isChecked());
    const struct {
        std::function<void()> arrange;
        const char* text;  // the message; empty: the question was answered No
    } cases[] = {
        {[&] { dlg.Edit1->setText(QStringLiteral("  ")); }, "未对表情动作命名."},
        {[&] { dlg.Edit1->setText(QStringLiteral("笑着眨眼")); }, "持续时间\"0.0秒\"不是有效的秒数（0.1～3600秒）."},
        {[&] { dlg.LbFac->topLevelItem(1)->setText(2, QStringLiteral("abc秒")); }, "持续时间\"abc秒\"不是有效的秒数（0.1～3600秒）."},
        {[&] { dlg.LbFac->topLevelItem(1)->setText(2, QStringLiteral("12.5秒")); }, ""},
        {[&] {
             select(dlg.LbFac, {0, 1});
             dlg.N2Click();
         },
         "表情内容为空."},
    };
    for (const auto& c : cases) {
        dialogs->shown.clear();
        c.arrange();
        dlg.BitBtn1Click();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.text;
        if (*c.text) {
            EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("提示"));
        } else {
            EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("确定要修改表情动作\"笑着眨眼\"么?"));
        }
        EXPECT_TRUE(dlg.isVisible()) << c.text;
        EXPECT_EQ(readAll(path), before) << c.text;
        EXPECT_EQ(dump(model), lists) << c.text;
    }

    // A write that fails says so and keeps the dialog open.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile(blocked).open(QIODevice::WriteOnly);
    ExpressionLibrary broken(model, blocked + QStringLiteral("/facename.ini"));
    TFEx basic(broken);
    basic.show();
    basic.Edit1->setText(QStringLiteral("张嘴"));
    select(basic.LbFap, {0});
    basic.SpeedButton1Click();
    dialogs->shown.clear();
    dialogs->answers = {true};
    basic.BitBtn1Click();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[1].text.startsWith(QStringLiteral("保存表情失败：")));
    EXPECT_EQ(dialogs->shown[1].icon, MessageIcon::Error);
    EXPECT_TRUE(basic.isVisible());
    EXPECT_EQ(dump(model), lists);
}

TEST_F(Editor, DurationDialogStartsFromTheRowsAndSetsThemAll) {
    TFExList dlg(editor->library());
    dlg.Mode = 2;
    dlg.Target = 2;
    dlg.FormShow();
    dlg.LbFac->topLevelItem(1)->setText(2, QStringLiteral("12.5秒"));
    {
        select(dlg.LbFac, {0, 1});
        TFLastTime t(dlg);
        EXPECT_EQ(t.windowTitle(), QStringLiteral("修改持续时间"));
        EXPECT_EQ(t.Edit1->text(), QStringLiteral("微笑; 眨眼; "));
        EXPECT_EQ(t.Edit2->text(), "0.5");
        t.SpinButton1UpClick();
        EXPECT_EQ(t.Edit2->text(), "0.6");
        t.BitBtn1Click();
        EXPECT_EQ(t.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.LbFac->topLevelItem(0)->text(2), QStringLiteral("0.6秒"));
        EXPECT_EQ(dlg.LbFac->topLevelItem(1)->text(2), QStringLiteral("0.6秒"));
    }
    {
        dlg.LbFac->topLevelItem(1)->setText(2, QStringLiteral("12.5秒"));
        select(dlg.LbFac, {1});
        TFLastTime t(dlg);
        EXPECT_EQ(t.Edit2->text(), "12.5");  // the whole number of seconds
        t.Edit2->setText(QStringLiteral("3.0"));
        t.SpinButton1UpClick();  // 3.0 is the top of the spin button
        EXPECT_EQ(t.Edit2->text(), "3.0");
        t.Edit2->setText(QStringLiteral("0.2"));
        t.SpinButton1DownClick();
        EXPECT_EQ(t.Edit2->text(), "0.2");
        t.Edit2->setText(QStringLiteral("两秒"));
        dialogs->shown.clear();
        t.BitBtn1Click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_NE(t.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.LbFac->topLevelItem(1)->text(2), QStringLiteral("12.5秒"));
    }
    // Saved, the action keeps 12.5 s as 125 tenths.
    dialogs->answers = {true};
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 0.6 s is written as 6 tenths and 12.5 s as 125.
    EXPECT_EQ(value("ex2", "ter0"), "6");
    EXPECT_EQ(value("ex2", "ter1"), "125");
}

// A No answer removes nothing; a Yes removes 努嘴, leaving 眨眼 as number 2 in the tree, shown in
// action 1 with ter0=5 as 0.5 s. Removing action 0 leaves two actions: button 0 takes 眨眼两次 and
// button 2 becomes empty.
TEST_F(Editor, DeletingRenumbersTheTreesAndRefreshesTheButtons) {
    // Basic expression 2 goes; 眨眼 becomes number 2 in the tree and in the actions' items.
    editor->TvEx->setCurrentItem(basicNode(1, 0));
    dialogs->answers = {false};
    editor->N54Click();
    EXPECT_EQ(model.FacList.size(), 4u);
    dialogs->answers = {true};
    editor->N54Click();
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("确定要删除基本表情\"努嘴\"么?"));
    ASSERT_EQ(editor->TvEx->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(basicNode(1, 0)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(actionNode(1)->child(0)->text(0), QStringLiteral("眨眼 0.5秒"));

    // Deleting action 0 moves the buttons' captions.
    editor->TvexList->setCurrentItem(actionNode(0));
    dialogs->answers = {true};
    editor->N15Click();
    EXPECT_EQ(editor->TvexList->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(panel->actionButton(0)->text(), QStringLiteral("眨眼两次"));
    EXPECT_EQ(panel->actionButton(2)->text(), QString());
    EXPECT_EQ(reread(), dump(model));
}

}  // namespace
