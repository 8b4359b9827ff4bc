#pragma once
// The 3D view's picture once it has drawn a few more frames, for tests that look at what is shown.

#include "platform/SceneView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

// Waits until the view has drawn `frames` more frames (30 s at most) and grabs its picture.
inline QImage SettledFrame(mirra::SceneView* view, int frames) {
    const quint64 start = view->framesDrawn();
    QElapsedTimer t;
    t.start();
    while (view->framesDrawn() < start + quint64(frames) && t.elapsed() < 30000) QTest::qWait(20);
    return view->grabFramebuffer();
}
