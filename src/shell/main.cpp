#include "shell/Application.h"
#include "shell/ItemHandOver.h"
#include "shell/MainForm.h"
#include "shell/StartupWindow.h"
#include "platform/SceneView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    mirra::UseProgramSurfaceFormats();

    // The only command-line argument is an item file. A running instance takes it over and this
    // process ends before it opens any window.
    const QString item = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!item.isEmpty() && mirra::ItemHandOver::sendToRunningInstance(item)) return 0;

    mirra::Application app(argc, argv);
    const qint64 appMs = sinceStart.elapsed();
    mirra::ItemHandOver handOver;
    if (!handOver.listen()) std::fprintf(stderr, "mirra: cannot listen for item hand-overs\n");

    int rc = 0;
    try {
        auto* startup = new mirra::TFStartup;
        startup->setAttribute(Qt::WA_DeleteOnClose);
        startup->show();
        const qint64 formStartMs = sinceStart.elapsed();
        mirra::Tmain_form main_form(startup);
        const qint64 formBuiltMs = sinceStart.elapsed();
        // Automation: MIRRA_SCREENSHOT=path saves the window once start-up is done;
        // MIRRA_EXIT_AFTER_SCREENSHOT=1 then ends the program. MIRRA_TIMING=1 prints the
        // start-up steps' times, when the first frame of the dressed person was drawn and the
        // time of every frame drawn.
        const QString shot = qEnvironmentVariable("MIRRA_SCREENSHOT");
        if (!shot.isEmpty())
            main_form.screenshotWhenReady(shot, qEnvironmentVariableIntValue("MIRRA_EXIT_AFTER_SCREENSHOT") == 1);
        bool dressed = false, firstDressedFrame = true;
        if (qEnvironmentVariableIntValue("MIRRA_TIMING") == 1) {
            QObject::connect(&main_form, &mirra::Tmain_form::startupFinished, &main_form, [&] {
                dressed = true;
                std::fprintf(stderr, "startup application at %lld ms, window from %lld to %lld ms, dressed at %lld ms\n",
                             static_cast<long long>(appMs), static_cast<long long>(formStartMs),
                             static_cast<long long>(formBuiltMs), static_cast<long long>(sinceStart.elapsed()));
                for (const auto& step : main_form.startupSequence().steps())
                    std::fprintf(stderr, "startup %-16s %8.1f ms %7.1f MiB\n", qPrintable(step.name), step.milliseconds,
                                 step.residentMiB);
            });
            QObject::connect(main_form.viewer(), &mirra::SceneView::frameDrawn, &main_form, [&] {
                const mirra::SceneView* v = main_form.viewer();
                std::fprintf(stderr, "frame %llu drawn in %.1f ms at %lld ms\n", static_cast<unsigned long long>(v->framesDrawn()),
                             v->lastFrameMs(), static_cast<long long>(sinceStart.elapsed()));
                if (dressed && std::exchange(firstDressedFrame, false))
                    std::fprintf(stderr, "startup first frame at %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            });
        }
        main_form.show();
        handOver.installer = [&main_form](const QString& path) {
            main_form.PendingItemPath = path;
            main_form.InstallPendingItem();
        };
        // The item named on the command line is handed over once, after start-up.
        if (!item.isEmpty()) QTimer::singleShot(0, &main_form, [&handOver, item] { handOver.handOver(item); });
        rc = app.exec();
    } catch (...) {
    }
    return rc;
}
