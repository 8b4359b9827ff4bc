#include "platform/SceneView.h"

#include "platform/Frames.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/State>
#include <osg/Viewport>
#include <osgViewer/ViewerEventHandlers>

namespace mirra {

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName(QStringLiteral("viewer_body"));
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    root_ = new osg::Group;
    root_->setName("root");
    viewer_ = new osgViewer::Viewer;
    window_ = viewer_->setUpViewerAsEmbeddedInWindow(0, 0, std::max(1, width()), std::max(1, height()));
    viewer_->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer_->setSceneData(root_.get());
    {
        // Two-sided lighting, as the viewer is set up to draw, and beside the head light a soft
        // fill from above the view, so that surfaces facing up (shoulders, the tops of the feet)
        // are not lit only at a grazing angle.
        osg::StateSet* ss = root_->getOrCreateStateSet();
        osg::ref_ptr<osg::LightModel> model = new osg::LightModel;
        model->setTwoSided(true);
        ss->setAttributeAndModes(model);
        osg::ref_ptr<osg::Light> fill = new osg::Light(1);
        fill->setPosition(osg::Vec4(0.0f, 1.0f, 0.35f, 0.0f));  // eye coordinates: up and towards the viewer
        fill->setAmbient(osg::Vec4(0.08f, 0.08f, 0.08f, 1.0f));
        fill->setDiffuse(osg::Vec4(0.42f, 0.41f, 0.40f, 1.0f));
        fill->setSpecular(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
        source->setLight(fill);
        source->setReferenceFrame(osg::LightSource::ABSOLUTE_RF);
        source->setLocalStateSetModes(osg::StateAttribute::ON);
        source->setStateSetModes(*ss, osg::StateAttribute::ON);
        root_->addChild(source);
    }
    viewer_->setKeyEventSetsDone(0);
    viewer_->setQuitEventSetsDone(false);
    viewer_->getCamera()->setClearColor(osg::Vec4(0.16f, 0.17f, 0.20f, 1.0f));
    // The render loop is ours; OSG must not try to own the context.
    viewer_->setReleaseContextAtEndOfFrameHint(false);
    // The lens is ours: OSG must not fit near and far to the scene's bounds on its own.
    viewer_->getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);

    hub_ = connect(&RedrawHub::instance(), &RedrawHub::redrawRequested, this, &SceneView::requestFrame);
}

SceneView::~SceneView() {
    disconnect(hub_);
    makeCurrent();
    viewer_->setSceneData(nullptr);
    viewer_ = nullptr;
    doneCurrent();
}

void SceneView::requestFrame() {
    pending_ = true;
    update();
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
    const int pw = std::max(1, int(w * r)), ph = std::max(1, int(h * r));
    window_->resized(0, 0, pw, ph);
    events()->windowResize(0, 0, pw, ph);
    viewer_->getCamera()->setViewport(0, 0, pw, ph);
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
    const double aspect = vp && vp->height() > 0 ? vp->width() / vp->height() : double(std::max(1, width())) / std::max(1, height());
    viewer_->getCamera()->setProjectionMatrixAsPerspective(fovY_, aspect, zNear_, zFar_);
    requestFrame();
}

void SceneView::paintGL() {
    if (!viewer_) return;
    // QOpenGLWidget draws into its own framebuffer object, not framebuffer 0.
    window_->setDefaultFboId(defaultFramebufferObject());
    pending_ = false;
    QElapsedTimer t;
    t.start();
    viewer_->frame();
    lastFrameMs_ = double(t.nsecsElapsed()) * 1e-6;
    ++frames_;
    emit frameDrawn();
}

void SceneView::mousePressEvent(QMouseEvent* e) {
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
    events()->mouseScroll(e->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                  : osgGA::GUIEventAdapter::SCROLL_DOWN);
    requestFrame();
}

}  // namespace mirra
