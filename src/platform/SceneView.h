#pragma once
// OpenSceneGraph drawn inside a QOpenGLWidget: an embedded, single-threaded osgViewer that
// renders into the widget's framebuffer object and is redrawn continuously.

#include <QOpenGLWidget>
#include <QTimer>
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

    osgViewer::Viewer* viewer() const { return viewer_.get(); }
    osg::Camera* camera() const { return viewer_->getCamera(); }
    // Everything the program shows hangs below this group.
    osg::Group* root() const { return root_.get(); }

    // Perspective lens: vertical field of view in degrees and the depth range; kept on resize.
    void setLens(double fovY, double zNear, double zFar);
    double fovY() const { return fovY_; }

    // Frames drawn since the widget was created.
    quint64 framesDrawn() const { return frames_; }
    // Redraw interval of the continuous render loop, in milliseconds (0 stops it).
    void setRedrawInterval(int ms);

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
    QTimer redraw_;
    quint64 frames_ = 0;
    double fovY_ = 30, zNear_ = 0.1, zFar_ = 1000;
    void applyLens();
};

}  // namespace mirra
