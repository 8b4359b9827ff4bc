/*
 * Shows start-up progress in a frameless splash window and runs the start-up sequence one step at
 * a time, timing each step. StartupSequence::run walks the steps in the order they were added and
 * skips any step already marked done, including those recorded by timed. It passes each non-empty
 * caption to TFStartup::setCaption, then stores the step's duration and the resident memory after
 * it. setCaption repaints at once and pumps events, so the caption is on screen while the step
 * blocks the event loop.
 */
#include "shell/StartupWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

namespace mirra {

namespace {
// Resident memory of the process in MiB (0 where /proc is not there).
double ResidentMiB() {
    // statm starts with the total and resident sizes in pages. A failed open or read leaves
    // resident at 0, so the result is 0 MiB.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages times page size, in MiB: 25600 resident pages of 4096 bytes give 100 MiB.
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
}  // namespace

TFStartup::TFStartup(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TFStartup"));
    setFixedSize(420, 120);
    setStyleSheet(QStringLiteral(
        "#TFStartup { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2d3140, stop:1 #1d2029);"
        " border: 1px solid #4a5068; }"
        "QLabel#title { color: #f0f0f5; font-size: 20px; font-weight: bold; }"
        "QLabel#caption { color: #c8cad6; font-size: 13px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* title = new QLabel(QStringLiteral("Mirra 3D试衣间"), this);
    title->setObjectName(QStringLiteral("title"));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(caption_);
}

void TFStartup::setCaption(const QString& caption) {
    shown_ << caption;
    caption_->setText(caption);
    // Only a visible window is repainted. processEvents lets the paint reach the screen while the
    // caller's step still runs, and it leaves user input unhandled during start-up.
    if (isVisible()) {
        caption_->repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void StartupSequence::add(const QString& caption, const QString& name, std::function<void()> run) {
    steps_.push_back({caption, name, std::move(run), 0});
}

void StartupSequence::timed(const QString& name, const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    // Stored with done set and no run function, so a later run() skips it. Its empty caption keeps
    // the window unchanged.
    steps_.push_back({{}, name, {}, double(t.nsecsElapsed()) / 1e6, true, ResidentMiB()});
}

void StartupSequence::run(TFStartup* window) {
    for (Step& step : steps_) {
        if (step.done) continue;
        // Marked before it runs, so a step that throws is not run again by a later call.
        step.done = true;
        if (!step.caption.isEmpty() && window) window->setCaption(step.caption);
        QElapsedTimer t;
        t.start();
        try {
            if (step.run) step.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mirra: start-up step %s failed: %s\n", qPrintable(step.name), e.what());
        } catch (...) {
            std::fprintf(stderr, "mirra: start-up step %s failed\n", qPrintable(step.name));
        }
        // nsecsElapsed divided by 1e6 gives milliseconds. It is recorded for failed steps too.
        step.milliseconds = double(t.nsecsElapsed()) / 1e6;
        step.residentMiB = ResidentMiB();
    }
}

}  // namespace mirra
