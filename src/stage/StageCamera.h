#pragma once
// The camera `glcam` and turning the person: TurnPerson, the front/back flip, the spin (`GcBody`),
// dragging with the left button, the camera controls of PnlGlCam and taking a garment off with a
// right click. Window-free but for the view it reads the camera from.

#include <QObject>
#include <QString>
#include <osg/Vec3d>

#include <functional>
#include <memory>

namespace mirra {

class CharacterScene;
class SceneObject;
class Ticker;

class StageCamera : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultFocal = 129;
    static inline const osg::Vec3d kDefaultPosition{0, 31, -31};
    // The spin turns SpinDelta per step at this rate, whatever the frame rate.
    static constexpr double kSpinStepSeconds = 1.0 / 60;
    static inline const char* const kDragHint = "拖动鼠标左键转动，右键点击服装脱下";

    // `apply` points the view: from the camera position at the target (the origin) with the
    // focal length.
    using Apply = std::function<void(const osg::Vec3d& eye, double focalLength)>;
    StageCamera(CharacterScene& scene, Apply apply);
    ~StageCamera() override;

    // The camera. A position at the target or straight above or below it has no view direction:
    // the view stays as it was (the position is still kept, for the next change).
    void setPosition(const osg::Vec3d& eye);
    void setFocalLength(double focal);
    void set(const osg::Vec3d& eye, double focal);
    const osg::Vec3d& position() const { return eye_; }
    double focalLength() const { return focal_; }
    // The position the view was last pointed from.
    const osg::Vec3d& viewPosition() const { return viewEye_; }
    void bsDefaultClick();

    // Turns every person object about axes through its own position: pitch about the camera's
    // right axis, turn about its up axis, roll about its viewing direction (degrees).
    void TurnPerson(double pitch, double turn, double roll);
    double PersonTurnTotal = 0;

    // "正反": on to the next multiple of 180 beyond the opposite side.
    void sFrontClick();
    // "左转" / "右转": starts a spin that way, or stops a running one.
    void bssLeftClick();
    void bsRightClick();
    bool spinning() const;
    Ticker& GcBody() { return *spin_; }
    osg::Vec3d SpinDelta;  // pitch, turn, roll per step

    // Left-button drag: the further from the press point, the faster the turn.
    void mouseDown(int x);
    void mouseMove(int x);
    void mouseUp();
    bool DragTurning = false;
    int DragStartX = 0;

    // "上" / "下": the person one unit up or down from where it stands.
    void bupClick();
    void bDownClick();

    // A right click picked `object` (null for nothing): garments, accessories and home-made
    // garments come off; anything else stays. Returns the object taken off.
    SceneObject* takeOff(SceneObject* object);

    // Camera axes as seen from the position towards the target.
    osg::Vec3d viewDirection() const;
    osg::Vec3d viewUp() const;
    osg::Vec3d viewRight() const;

signals:
    void cameraChanged();
    void spinChanged(bool spinning);

private:
    void apply();
    void toggleSpin(double turn);

    CharacterScene& scene_;
    Apply apply_;
    osg::Vec3d eye_ = kDefaultPosition;
    osg::Vec3d viewEye_ = kDefaultPosition;
    double focal_ = kDefaultFocal;
    std::unique_ptr<Ticker> spin_;
};

// "a mod 180" with the sign of a, after rounding half to even: the angle "正反" turns by is 180 − it.
double FrontFlipAngle(double personTurnTotal);

}  // namespace mirra
