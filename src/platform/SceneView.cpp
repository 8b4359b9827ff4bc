/*
 * Runs an embedded, single-threaded osgViewer inside a QOpenGLWidget and draws only on request.
 * The constructor builds the root group and viewer and connects the RedrawHub's redrawRequested
 * signal to requestFrame. requestFrame marks a frame pending and schedules a Qt update. paintGL
 * then draws one frame unless the view is held. resizeGL keeps the embedded window, the event
 * queue, the camera viewport and the projection at the same device-pixel size, and the mouse and
 * wheel handlers feed the OSG event queue and ask for a frame.
 */
#include "platform/SceneView.h"

#include "platform/Frames.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/State>
#include <osg/Viewport>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/ViewerEventHandlers>

namespace mirra {

namespace {
// Read only by the SceneView constructor, so a change affects only views made afterwards; -1
// leaves the default surface format's sample count alone.
int viewSamples = -1;
}

void SceneView::setViewSamples(int samples) { viewSamples = samples; }

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName(QStringLiteral("viewer_body"));
    if (viewSamples >= 0) {
        QSurfaceFormat f = format();
        f.setSamples(viewSamples);
        setFormat(f);
    }
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    root_ = new osg::Group;
    root_->setName("root");
    viewer_ = new osgViewer::Viewer;
    // The widget may still have zero size here, so the first size is clamped to at least 1 by 1;
    // resizeGL sets the real size later.
    window_ = viewer_->setUpViewerAsEmbeddedInWindow(0, 0, std::max(1, width()), std::max(1, height()));
    viewer_->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer_->setSceneData(root_.get());
    {
        // Two-sided lighting: open garments show their insides. The lights themselves belong to
        // the scene (the window turns the viewer's head light off and adds the scene's lights).
        osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
        model->setTwoSided(true);
        root_->getOrCreateStateSet()->setAttributeAndModes(model);
    }
    // No key and no quit event may mark the viewer done; only the widget's destruction ends its
    // frames.
    viewer_->setKeyEventSetsDone(0);
    viewer_->setQuitEventSetsDone(false);
    viewer_->getCamera()->setClearColor(osg::Vec4(0.16f, 0.17f, 0.20f, 1.0f));
    // The render loop is ours; OSG must not try to own the context.
    viewer_->setReleaseContextAtEndOfFrameHint(false);
    // The lens is ours: OSG must not fit near and far to the scene's bounds on its own.
    viewer_->getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);

    // The connection is kept so the destructor can cut it before the viewer goes away.
    hub_ = connect(&RedrawHub::instance(), &RedrawHub::redrawRequested, this, &SceneView::requestFrame);
}

// The hub is disconnected first so no redraw request arrives during teardown. The scene and viewer
// are then released with the widget's context current, so their GL objects are freed in the
// context that made them.
SceneView::~SceneView() {
    disconnect(hub_);
    makeCurrent();
    viewer_->setSceneData(nullptr);
    viewer_ = nullptr;
    doneCurrent();
}

void SceneView::setBackgroundColor(const QColor& colour) {
    // The colour's alpha is ignored, so the clear is always opaque.
    viewer_->getCamera()->setClearColor(osg::Vec4(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f));
    RequestRedraw();
}

QColor SceneView::backgroundColor() const {
    const osg::Vec4 c = viewer_->getCamera()->getClearColor();
    return QColor::fromRgbF(c.r(), c.g(), c.b());
}

// Widget pixels are logical and y grows downwards, while the intersector wants device pixels with
// y growing upwards. For example, with a ratio of 2, a 600-pixel-high viewport and the point (10,
// 50), x becomes 20 and y becomes 600 - 100 = 500. Before the first resize there is no viewport
// and the result is empty.
osg::NodePath SceneView::pick(const QPoint& widgetPixel) const {
    const qreal r = devicePixelRatioF();
    const osg::Viewport* vp = viewer_->getCamera()->getViewport();
    if (!vp) return {};
    const double x = widgetPixel.x() * r, y = vp->height() - widgetPixel.y() * r;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    osgUtil::IntersectionVisitor visitor(picker.get());
    visitor.setTraversalMask(kPickable);
    viewer_->getCamera()->accept(visitor);
    if (!picker->containsIntersections()) return {};
    return picker->getFirstIntersection().nodePath;
}

// Several requests before the next paint merge into one update(), and pending_ stays true until
// paintGL actually draws.
void SceneView::requestFrame() {
    pending_ = true;
    update();
}

void SceneView::setHeld(bool held) {
    held_ = held;
    // On release, a frame asked for while held (or a paint skipped while held) is scheduled now.
    if (!held_ && pending_) requestFrame();
}

void SceneView::lookAt(const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up) {
    viewer_->getCamera()->setViewMatrixAsLookAt(eye, centre, up);
    requestFrame();
}

osgGA::EventQueue* SceneView::events() const { return window_->getEventQueue(); }

void SceneView::initializeGL() {
    // OSG's default state assumes the fixed-function pipeline of a compatibility context.
    viewer_->getCamera()->getGraphicsContext()->getState()->setUseModelViewAndProjectionUniforms(false);
}

void SceneView::resizeGL(int w, int h) {
    const qreal r = devicePixelRatioF();
    // Device-pixel size, never below 1: for example, w = 800 at a ratio of 1.5 gives 1200.
    const int pw = std::max(1, int(w * r)), ph = std::max(1, int(h * r));
    window_->resized(0, 0, pw, ph);
    events()->windowResize(0, 0, pw, ph);
    viewer_->getCamera()->setViewport(0, 0, pw, ph);
    // Must follow setViewport, because applyLens reads the aspect ratio from the camera's
    // viewport.
    applyLens();
    emit viewportResized(pw, ph);
}

void SceneView::setLens(double fovY, double zNear, double zFar) {
    fovY_ = fovY;
    zNear_ = zNear;
    zFar_ = zFar;
    applyLens();
}

void SceneView::applyLens() {
    const osg::Viewport* vp = viewer_->getCamera()->getViewport();
    // For example, a 1200 by 600 viewport gives an aspect of 2. Without a viewport, the widget's
    // logical size (each side at least 1) is used instead.
    const double aspect = vp && vp->height() > 0 ? vp->width() / vp->height() : double(std::max(1, width())) / std::max(1, height());
    viewer_->getCamera()->setProjectionMatrixAsPerspective(fovY_, aspect, zNear_, zFar_);
    requestFrame();
}

void SceneView::paintGL() {
    if (!viewer_) return;
    // A paint that arrives while held is only remembered, so that setHeld(false) asks for it
    // again.
    if (held_) {
        pending_ = true;
        return;
    }
    // QOpenGLWidget draws into its own framebuffer object, not framebuffer 0.
    window_->setDefaultFboId(defaultFramebufferObject());
    // Cleared before drawing, so a request made while frame() runs sets the flag again instead of
    // being lost.
    pending_ = false;
    QElapsedTimer t;
    t.start();
    viewer_->frame();
    // Nanoseconds times 1e-6 gives milliseconds; the time covers the whole viewer frame (events,
    // update, cull and draw).
    lastFrameMs_ = double(t.nsecsElapsed()) * 1e-6;
    ++frames_;
    emit frameDrawn();
}

void SceneView::mousePressEvent(QMouseEvent* e) {
    // Left maps to OSG button 1, middle to 2, and every other button (right or extra) to 3.
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::MiddleButton ? 2 : 3;
    const qreal r = devicePixelRatioF();
    events()->mouseButtonPress(float(e->position().x() * r), float(e->position().y() * r), button);
    requestFrame();
}

void SceneView::mouseReleaseEvent(QMouseEvent* e) {
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::MiddleButton ? 2 : 3;
    const qreal r = devicePixelRatioF();
    events()->mouseButtonRelease(float(e->position().x() * r), float(e->position().y() * r), button);
    requestFrame();
}

void SceneView::mouseMoveEvent(QMouseEvent* e) {
    const qreal r = devicePixelRatioF();
    events()->mouseMotion(float(e->position().x() * r), float(e->position().y() * r));
    // A drag may move the view; a plain hover changes nothing drawn.
    if (e->buttons() != Qt::NoButton) requestFrame();
}

void SceneView::wheelEvent(QWheelEvent* e) {
    // Only the sign of the vertical wheel delta is used: a zero or negative delta counts as
    // scrolling down, and horizontal wheel motion is ignored.
    events()->mouseScroll(e->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                  : osgGA::GUIEventAdapter::SCROLL_DOWN);
    requestFrame();
}

// Must run before any SceneView is constructed, because the constructor reads the sample count
// that setViewSamples stores.
void UseProgramSurfaceFormats() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    SceneView::setViewSamples(4);
}

}  // namespace mirra
