#pragma once
// OpenSceneGraph drawn inside a QOpenGLWidget: an embedded, single-threaded osgViewer that
// renders into the widget's framebuffer object. It draws on demand (see platform/Frames.h):
// when a redraw was requested, the widget was resized or exposed, or the mouse acted on it.

#include <QColor>
#include <QOpenGLWidget>
#include <osg/Group>
#include <osg/ref_ptr>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

namespace mirra {

class SceneView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // Multisampling of the views' own framebuffers, for views made afterwards; negative (the
    // default): the default surface format's. The windows they sit in only show the finished
    // picture and need none.
    static void setViewSamples(int samples);

    osgViewer::Viewer* viewer() const { return viewer_.get(); }
    osg::Camera* camera() const { return viewer_->getCamera(); }
    // Everything the program shows hangs below this group.
    osg::Group* root() const { return root_.get(); }

    // Perspective lens: vertical field of view in degrees and the depth range; kept on resize.
    void setLens(double fovY, double zNear, double zFar);
    double fovY() const { return fovY_; }

    // Points the camera from `eye` at `centre`, with `up` upwards.
    void lookAt(const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up);

    // The colour behind everything the scene does not cover.
    void setBackgroundColor(const QColor& colour);
    QColor backgroundColor() const;

    // The nodes from the root to the nearest drawn surface under a widget pixel (empty when there
    // is none). Nodes whose mask lacks kPickable are not looked at.
    osg::NodePath pick(const QPoint& widgetPixel) const;
    static constexpr unsigned kPickable = 0x1;

    // Frames drawn since the widget was created.
    quint64 framesDrawn() const { return frames_; }
    // Wall time of the last frame drawn, in milliseconds.
    double lastFrameMs() const { return lastFrameMs_; }
    // A frame has been asked for and not drawn yet.
    bool framePending() const { return pending_; }
    // Asks for one frame (coalesced with other requests until it is drawn).
    void requestFrame();
    // While held the view draws nothing (the window sets itself up and nobody sees a frame yet);
    // frames asked for meanwhile are drawn once it is released.
    void setHeld(bool held);

signals:
    void frameDrawn();
    void viewportResized(int width, int height);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    osgGA::EventQueue* events() const;

    osg::ref_ptr<osgViewer::Viewer> viewer_;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window_;
    osg::ref_ptr<osg::Group> root_;
    quint64 frames_ = 0;
    double lastFrameMs_ = 0;
    bool pending_ = false;
    bool held_ = false;
    QMetaObject::Connection hub_;
    double fovY_ = 30, zNear_ = 0.1, zFar_ = 1000;
    void applyLens();
};

// The surface formats the program runs with: compatibility profile, depth and stencil, no
// multisampled window surfaces; the 3D view draws 4x multisampled into its own framebuffer (a
// multisampled window surface would cost its size four times over). Call before the application.
void UseProgramSurfaceFormats();

}  // namespace mirra
