#pragma once
// For tests that look at what the 3D view shows: the surface format they draw with, and the
// view's picture once it has drawn a few more frames.

#include "platform/SceneView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSurfaceFormat>
#include <QTest>

// OpenGL compatibility profile with a depth buffer, no multisampling (pictures compare exactly).
// Set before the application object is made.
inline void UseTestSurfaceFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

// Waits until the view has drawn every frame asked for (30 s at most): it draws on demand, so a
// view that has drawn and has nothing pending shows the current scene.
inline bool WaitForIdleView(mirra::SceneView* view, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(20);
    } while ((view->framesDrawn() == 0 || view->framePending()) && t.elapsed() < timeoutMs);
    return view->framesDrawn() > 0 && !view->framePending();
}

// The view's picture once it has drawn what was asked for.
inline QImage SettledFrame(mirra::SceneView* view) {
    WaitForIdleView(view);
    return view->grabFramebuffer();
}
