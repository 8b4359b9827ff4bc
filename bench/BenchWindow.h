#pragma once
// What the benchmarks that open the main window share: the surface format the program draws with,
// waiting for the view to draw what was asked, starting the window, and the processor time used.

#include "platform/SceneView.h"
#include "shell/MainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace mirra::bench {

// OpenGL compatibility profile with a depth buffer and the program's multisampling; set before the
// application object is made.
inline void UseBenchSurfaceFormat(int samples = 4) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(samples);
    QSurfaceFormat::setDefaultFormat(format);
}

// Waits (30 s at most) until the view has drawn and nothing is pending.
inline bool WaitIdle(SceneView* view, int pollMs = 2) {
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(pollMs);
    } while ((view->framesDrawn() == 0 || view->framePending()) && t.elapsed() < 30000);
    return !view->framePending();
}

// Shows the window and waits for its first frames; false, with a message naming the bench, when
// the view does not draw.
inline bool StartWindow(Tmain_form& form, const char* bench) {
    form.show();
    if (QTest::qWaitForWindowExposed(&form) && WaitIdle(form.viewer())) return true;
    std::fprintf(stderr, "%s: the view does not draw\n", bench);
    return false;
}

// One frame of the view, from the request to the picture reaching the window, in milliseconds.
inline double SwappedFrameMs(SceneView* view) {
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    const auto c = QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] { swapped = true; });
    view->requestFrame();
    while (!swapped && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of the process so far, in seconds.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Share of one core the process takes while the event loop runs for `ms` (1.0 = a whole core).
inline double CpuShare(int ms) {
    const double c0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTest::qWait(ms);
    return (CpuSeconds() - c0) / (double(t.nsecsElapsed()) * 1e-9);
}

}  // namespace mirra::bench
