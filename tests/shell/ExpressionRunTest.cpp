// Expressions in the running main window, on a fresh copy of the demo folder: "做表情" opens the
// panel in the half-body view, an action moves the personal head and the view draws while it plays;
// stopping settles the face exactly where it was.

#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "expression/SpeechController.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

TEST(ExpressionRun, AnActionMovesTheFaceAndStoppingSettlesIt) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_FALSE(form.head().ExList.empty()) << "the demo has expression actions";
    // The rest pose is copied by value, so the later comparisons still see it while HeadVertices
    // changes in place during the action.
    const std::vector<HeadVertex> rest = form.head().HeadVertices;

    QTest::mouseClick(form.findChild<QToolButton*>("bsExp"), Qt::LeftButton);
    ExpressionPanel& panel = form.expressionPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(form.halfBodyView());
    EXPECT_EQ(panel.actionButton(0)->text(), form.head().ExList.front().name);

    // Waiting for an idle view first makes the frame count a baseline that only drawing caused by
    // the action can raise.
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    const quint64 frames = form.viewer()->framesDrawn();
    QTest::mouseClick(panel.actionButton(0), Qt::LeftButton);
    bool moved = false;
    // Polls at most 100 times at 20 ms, about two seconds, and the inner loop stops at the first
    // vertex whose x, y or z differs from the rest pose.
    for (int i = 0; i < 100 && !moved; ++i) {
        WaitPumping(20);
        for (size_t k = 0; k < rest.size() && !moved; ++k)
            moved = rest[k].x != form.head().HeadVertices[k].x || rest[k].y != form.head().HeadVertices[k].y ||
                    rest[k].z != form.head().HeadVertices[k].z;
    }
    EXPECT_TRUE(moved) << "the face does not move";
    // A slow software renderer on a busy machine may draw only a few frames a second.
    for (int i = 0; i < 100 && form.viewer()->framesDrawn() <= frames + 2; ++i) WaitPumping(50);
    EXPECT_GT(form.viewer()->framesDrawn(), frames + 2) << "the view does not draw while the face moves";

    // StopAction is followed by SettleExpressions. The exact float equality below needs settling
    // to restore every coordinate bit for bit, not just closely.
    form.expressionPlayers().StopAction();
    form.expressionPlayers().SettleExpressions();
    for (size_t k = 0; k < rest.size(); ++k) {
        ASSERT_EQ(rest[k].x, form.head().HeadVertices[k].x) << k;
        ASSERT_EQ(rest[k].y, form.head().HeadVertices[k].y) << k;
        ASSERT_EQ(rest[k].z, form.head().HeadVertices[k].z) << k;
    }
    DialogService::install(nullptr);
}

TEST(ExpressionRun, SpeakingMovesTheMouthAndStoppingClosesIt) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Skips rather than fails when the speech controller offers no voices, so a machine without
    // speech synthesis still passes.
    if (form.speech().voices().empty()) GTEST_SKIP() << "no voices";
    const std::vector<HeadVertex> rest = form.head().HeadVertices;
    QTest::mouseClick(form.findChild<QToolButton*>("bsExp"), Qt::LeftButton);
    auto* text = form.expressionPanel().findChild<QLineEdit*>("edtSpeak");
    ASSERT_NE(text, nullptr);
    text->setText(QStringLiteral("爸爸妈妈，你好。"));
    QTest::mouseClick(form.expressionPanel().findChild<QToolButton*>("bs"), Qt::LeftButton);
    bool moved = false;
    // At most 150 waits of 20 ms, about three seconds. Only x and y are compared here; z is not
    // checked.
    for (int i = 0; i < 150 && !moved; ++i) {
        WaitPumping(20);
        for (size_t k = 0; k < rest.size() && !moved; ++k)
            moved = rest[k].y != form.head().HeadVertices[k].y || rest[k].x != form.head().HeadVertices[k].x;
    }
    EXPECT_TRUE(moved) << "the mouth does not move while speaking";
    // If MIRRA_SHOTS is set to a folder, a grab of the settled window is saved there as
    // speaking.png. If it is unset or empty, nothing is written.
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) {
        WaitForIdleView(form.viewer());
        form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/speaking.png"));
    }
    // "bst" stops the speech. After 100 ms of pumping and a settle, only y must be back at rest,
    // which is where a closed mouth shows.
    QTest::mouseClick(form.expressionPanel().findChild<QToolButton*>("bst"), Qt::LeftButton);
    WaitPumping(100);
    form.expressionPlayers().SettleExpressions();
    for (size_t k = 0; k < rest.size(); ++k) ASSERT_EQ(rest[k].y, form.head().HeadVertices[k].y) << k;
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
