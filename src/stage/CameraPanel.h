#pragma once
// The panel `PnlGlCam` ("镜头"): focal length, the default camera, the camera position and the
// person's height.

#include <QFrame>

class QLabel;
class QSlider;
class QToolButton;

namespace mirra {

class StageCamera;

class CameraPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;

    CameraPanel(StageCamera& camera, QWidget* parent);

    // "镜头": shows or hides the panel along the bottom of the viewer.
    void bsglcamClick();
    void place();
    // The sliders and labels show the camera.
    void sync();

    QSlider* bsfocal = nullptr;
    QLabel* bsfocalcap = nullptr;
    QToolButton* bsDefault = nullptr;
    QSlider* px = nullptr;
    QSlider* py = nullptr;
    QSlider* pz = nullptr;
    QLabel* lpx = nullptr;
    QLabel* lpy = nullptr;
    QLabel* lpz = nullptr;
    QToolButton* bup = nullptr;
    QToolButton* bDown = nullptr;

private:
    StageCamera& camera_;
};

}  // namespace mirra
