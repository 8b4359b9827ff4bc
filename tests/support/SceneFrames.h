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

// Waits until the view has drawn `frames` more frames (30 s at most) and grabs its picture.
inline QImage SettledFrame(mirra::SceneView* view, int frames) {
    const quint64 start = view->framesDrawn();
    QElapsedTimer t;
    t.start();
    while (view->framesDrawn() < start + quint64(frames) && t.elapsed() < 30000) QTest::qWait(20);
    return view->grabFramebuffer();
}
