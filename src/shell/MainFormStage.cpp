// The stage of the main window: backgrounds and their panel, the camera and turning the person.

#include "platform/ObjectTransform.h"
#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "stage/BackgroundStage.h"
#include "stage/CameraPanel.h"
#include "stage/LightPage.h"
#include "stage/ScenePanel.h"
#include "stage/StageCamera.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace mirra {

namespace {

// The viewer's mouse: left-button drag turns the person, a right click takes a garment off.
class ViewerMouse : public QObject {
public:
    // Parented to the view, so it lives as long as the view it filters.
    ViewerMouse(SceneView& view, CharacterScene& scene, StageCamera& camera)
        : QObject(&view), view_(view), scene_(scene), camera_(camera) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                // Only the horizontal position reaches the camera, so turning follows x alone.
                camera_.mouseDown(int(e->position().x()));
            } else if (e->button() == Qt::RightButton) {
                // A right click picks under the pointer. The node path is copied into a plain
                // vector, and the object found on it goes to takeOff.
                const osg::NodePath path = view_.pick(e->position().toPoint());
                camera_.takeOff(scene_.objectOnPath(std::vector<osg::Node*>(path.begin(), path.end())));
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The drag hint is set on the first move, while the tooltip is still empty.
            if (view_.toolTip().isEmpty()) view_.setToolTip(QString::fromUtf8(StageCamera::kDragHint));
            camera_.mouseMove(int(e->position().x()));
            break;
        }
        case QEvent::Wheel: {
            // The wheel zooms: a longer focal length narrows the view, within the slider's range.
            const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            // One notch is 120 units and adds 10 to the focal length: 100 with two notches up
            // gives 120, and 495 with one notch up stops at 500.
            if (steps != 0) camera_.setFocalLength(std::clamp(camera_.focalLength() + 10.0 * steps, 80.0, 500.0));
            // Wheel events are consumed so the view does not also handle them; every other event
            // passes on.
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) camera_.mouseUp();
            break;
        default:
            break;
        }
        return false;
    }

private:
    SceneView& view_;
    CharacterScene& scene_;
    StageCamera& camera_;
};

}  // namespace

void Tmain_form::buildStage() {
    BackgroundStage::Host host;
    host.gauge = [this](int v) { setGauge(v); };
    host.viewerColour = [this](const QColor& c) { viewer_body->setBackgroundColor(c); };
    host.fitBack = [this] { fitBack(); };
    // The try-on views are captured from their own copy of the person when next needed.
    host.captureBodyViews = [this] { bodyViewsStale_ = true; };
    backStage_ = std::make_unique<BackgroundStage>(*scene_, backgrounds_, std::move(host));
    PnlScene = new ScenePanel(*backStage_, backgrounds_, PnlBody);
    PnlScene->lightLayout->addWidget(new LightPage(*lights_, PnlScene->tabLight));

    // The camera reports each change. The focal length is kept for Snapshot, and the view looks at
    // the Effect object's position.
    camera_ = std::make_unique<StageCamera>(*scene_, [this](const osg::Vec3d& eye, double focal) {
        camPosition_ = eye;
        focalLength_ = focal;
        viewer_body->lookAt(eye, scene_->Effect().transform().position, {0, 1, 0});
        // The near and far planes are 0.5 and 1000.
        viewer_body->setLens(FieldOfViewY(focal), 0.5, 1000);
    });
    PnlGlCam = new CameraPanel(*camera_, PnlBody);
    viewer_body->installEventFilter(new ViewerMouse(*viewer_body, *scene_, *camera_));

    // On resize, each panel is re-placed only while it is visible.
    connect(viewer_body, &SceneView::viewportResized, this, [this] {
        if (PnlScene->isVisible()) PnlScene->place();
        if (PnlGlCam->isVisible()) PnlGlCam->place();
    });
}

}  // namespace mirra
