// Frame time of the main window while it speaks (the mouth's players stepped and the head mesh
// refreshed each frame) beside idle frames of the same half-body view, on the demo program folder
// (MIRRA_HOME, or the build's own). A speaking frame is one step of the expression players plus
// the draw that follows it; an idle frame is the draw alone. Turns alternate; medians.
// Ends with "ratio speaking_frame_vs_idle VALUE". Needs a display (run under xvfb-run).

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "expression/SpeechController.h"
#include "platform/Frames.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"

#include <QLineEdit>
#include <QSurfaceFormat>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <vector>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

bool waitDrawn(SceneView* view) {
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(1);
    } while (view->framePending() && t.elapsed() < 30000);
    return !view->framePending();
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseBenchSurfaceFormat(4);
    Application app(argc, argv);
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 15;

    Tmain_form form;
    if (!bench::StartWindow(form, "speech_frame_bench")) return 1;
    SceneView* view = form.viewer();
    if (form.speech().voices().empty()) {
        std::fprintf(stderr, "speech_frame_bench: no voices\n");
        return 1;
    }
    QTest::mouseClick(form.findChild<QToolButton*>("bsExp"), Qt::LeftButton);  // half-body view, speed test
    form.headDisplay().ShowHeadMesh();  // the personal head is drawn, as after a face is mapped
    WaitPumping(500);
    ExpressionPlayers& players = form.expressionPlayers();
    auto* text = form.expressionPanel().findChild<QLineEdit*>("edtSpeak");
    QString words;
    for (int i = 0; i < 20; ++i) words += QStringLiteral("爸爸妈妈，你们好，今天天气真不错。");
    text->setText(words);
    auto* speak = form.expressionPanel().findChild<QToolButton*>("bs");

    std::vector<double> speakingTurns, idleTurns, tickTurns;
    int skipped = 0;
    for (int turn = 0; turn < 7; ++turn) {
        // Speaking: one step of the players, then a frame; only steps that move the mouth count.
        if (!form.speech().speaking()) QTest::mouseClick(speak, Qt::LeftButton);
        WaitPumping(200);
        std::vector<double> ms, tickMs;
        for (int i = 0; int(ms.size()) < frames && i < 10 * frames; ++i) {
            const bool moving = players.runningCount() > 0;
            const double t = TimedMs([&] { players.tick(); });
            view->requestFrame();
            waitDrawn(view);
            if (!moving) {
                ++skipped;
                continue;
            }
            tickMs.push_back(t);
            ms.push_back(t + view->lastFrameMs());
        }
        // Idle: the same view with a closed mouth and nothing running.
        form.speech().bstClick();
        players.SettleExpressions();
        bench::WaitIdle(view, 5);
        std::vector<double> idle;
        for (int i = 0; i < frames; ++i) {
            view->requestFrame();
            waitDrawn(view);
            idle.push_back(view->lastFrameMs());
        }
        if (turn == 0) continue;  // warm-up
        speakingTurns.push_back(Median(ms));
        tickTurns.push_back(Median(tickMs));
        idleTurns.push_back(Median(idle));
    }
    const double s = Median(speakingTurns), e = Median(idleTurns);
    std::printf("speaking frame %.2f ms (players' step %.3f ms), idle frame %.2f ms (%dx%d); %d frames between visemes left out\n",
                s, Median(tickTurns), e, view->width(), view->height(), skipped);
    std::printf("ratio speaking_frame_vs_idle %.3f\n", e > 0 ? s / e : 0.0);
    return 0;
}
