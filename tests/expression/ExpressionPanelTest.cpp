// The expression panel: its named controls, the message for an unset action, and the action
// buttons disabled while a looping action plays.

#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "platform/DialogService.h"

#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "expression_panel_test";
    static char* argv[] = {name, nullptr};
    // The platform must be chosen before the QApplication is built, so the panel's widgets need no
    // display; the static locals build one application for the whole process, and argc and argv
    // stay static because QApplication keeps referring to them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Fixture: a head with its standard tables, one basic expression, and two actions over it, where
// action 0 loops and action 1 plays once; the panel is built over the players and reads those two
// names.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        dialogs = RecordingDialogService::installFresh();
        model.BuildStandardHeadTables();
        model.FacList.push_back({0, "smile", 1, 1, {0}});
        model.ExList.push_back({0, QStringLiteral("微笑"), 1, true, {{0, 30}}});
        model.ExList.push_back({1, QStringLiteral("眨眼"), 1, false, {{0, 5}}});
        rest = model.HeadVertices;
        // The refresh callback does nothing and the clock reads clockMs, so each test moves time
        // by hand before polling the sequencer.
        players = std::make_unique<ExpressionPlayers>(model, [] {}, [this] { return clockMs; });
        panel = std::make_unique<ExpressionPanel>(*players);
    }
    // Returns null when no child has that object name, which is why the tests assert on the
    // pointer before using it.
    QToolButton* button(const char* name) { return panel->findChild<QToolButton*>(QString::fromLatin1(name)); }

    HeadModel model;
    std::vector<HeadVertex> rest;
    RecordingDialogService* dialogs = nullptr;
    std::unique_ptr<ExpressionPlayers> players;
    std::unique_ptr<ExpressionPanel> panel;
    qint64 clockMs = 0;
};

TEST_F(Panel, ControlsCarryTheirNamesAndTheActionsNames) {
    EXPECT_EQ(panel->objectName(), "PnlExp");
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("表情及语言"));
    // Only two actions exist, so buttons 2 to 5 carry an empty text and tooltip.
    const QString names[] = {QStringLiteral("微笑"), QStringLiteral("眨眼"), {}, {}, {}, {}};
    for (int k = 0; k < 6; ++k) {
        QToolButton* b = button(QStringLiteral("bEx%1").arg(k).toLatin1().constData());
        ASSERT_NE(b, nullptr) << k;
        EXPECT_EQ(b->text(), names[k]);
        EXPECT_EQ(b->toolTip(), names[k]);
    }
    ASSERT_NE(button("bsSkinSpeedButton94"), nullptr);
    EXPECT_EQ(button("bsSkinSpeedButton94")->text(), QStringLiteral("停止表情"));
    EXPECT_EQ(button("bsSkinSpeedButton94")->toolTip(), QStringLiteral("暂停"));
    ASSERT_NE(button("bEdit"), nullptr);
    QWidget bar;
    // The toggle is made into an outside bar rather than into the panel, so it is looked up on its
    // return value.
    QToolButton* toggle = panel->createToggleButton(&bar);
    EXPECT_EQ(toggle->objectName(), "bsExp");
    EXPECT_EQ(toggle->text(), QStringLiteral("做表情"));
}

TEST_F(Panel, AnUnsetActionShowsTheMessageAndLeavesTheButtonsEnabled) {
    // Slot 4 has no action in the model, so clicking it only shows the message and starts no
    // player.
    button("bEx4")->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("此表情未设置，可以点击表情编辑添加，谢谢！"));
    EXPECT_EQ(dialogs->shown[0].caption, QString());
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(button("bEx0")->isEnabled());
    EXPECT_EQ(players->liveCount(), 0);
}

TEST_F(Panel, ButtonsStayDisabledWhileALoopPlaysAndTheStopButtonEndsIt) {
    button("bEx0")->click();
    // Every action button is disabled while the loop plays, including the four with no action
    // behind them.
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(button(QStringLiteral("bEx%1").arg(k).toLatin1().constData())->isEnabled());
    // Five 50 ms polls: a looping action keeps the sequencer busy between passes.
    for (int pass = 0; pass < 5; ++pass) {
        clockMs += 50;
        players->sequencer().poll();
        EXPECT_TRUE(players->sequencer().busy());
    }
    // Stopping takes effect at the next poll, not on the click, so the clock is moved and polled
    // once more before busy is checked.
    button("bsSkinSpeedButton94")->click();
    clockMs += 50;
    players->sequencer().poll();
    EXPECT_FALSE(players->sequencer().busy());
    EXPECT_TRUE(button("bEx0")->isEnabled());
    // Settling puts back whatever the loop moved; the vertex count stays as it was.
    players->SettleExpressions();
    EXPECT_EQ(model.HeadVertices.size(), rest.size());
}

TEST_F(Panel, OpeningThePanelLaysItAlongTheViewerAndRunsTheSpeedTest) {
    QWidget viewer;
    viewer.resize(1400, 900);
    panel->setParent(&viewer);
    panel->resize(100, panel->height());  // the panel keeps its own height
    viewer.show();
    panel->hide();
    // A measured step time; opening the panel clears it to -1 and starts the speed test, which
    // shows up as one running player.
    players->StepTime = 12;
    QWidget bar;
    QToolButton* toggle = panel->createToggleButton(&bar);
    int opened = 0;
    QObject::connect(panel.get(), &ExpressionPanel::opened, [&] { ++opened; });
    toggle->click();
    EXPECT_TRUE(panel->isVisible());
    // The panel sits at x 2 with its bottom on the viewer's 900-pixel bottom, and a 1400-wide
    // viewer gives it a width of 1239; the 100 set above is overridden.
    EXPECT_EQ(panel->geometry(), QRect(2, 900 - panel->height(), 1239, panel->height()));
    EXPECT_EQ(players->StepTime, -1);
    EXPECT_EQ(players->runningCount(), 1);
    EXPECT_EQ(opened, 1);
    toggle->click();
    EXPECT_FALSE(panel->isVisible());
    // Hiding the panel does not emit opened again.
    EXPECT_EQ(opened, 1);
    // The viewer is a stack object and Qt deletes its children with it, so the panel owned by the
    // unique_ptr is detached first to avoid a second delete.
    panel->setParent(nullptr);
}

}  // namespace
