#include "stage/StageCamera.h"

#include "platform/Frames.h"
#include "scene/CharacterScene.h"

#include <cmath>

namespace mirra {

double FrontFlipAngle(double personTurnTotal) {
    const double a = std::fmod(std::nearbyint(personTurnTotal), 180.0);  // FE_TONEAREST: halves to even
    return 180.0 - a;
}

StageCamera::StageCamera(CharacterScene& scene, Apply apply) : scene_(scene), apply_(std::move(apply)) {
    spin_ = std::make_unique<Ticker>(kSpinStepSeconds, [this](double) { TurnPerson(SpinDelta.x(), SpinDelta.y(), SpinDelta.z()); });
}

StageCamera::~StageCamera() = default;

osg::Vec3d StageCamera::viewDirection() const {
    osg::Vec3d d = -viewEye_;  // the target is the origin
    d.normalize();
    return d;
}

osg::Vec3d StageCamera::viewRight() const {
    osg::Vec3d r = viewDirection() ^ osg::Vec3d(0, 1, 0);
    r.normalize();
    return r;
}

osg::Vec3d StageCamera::viewUp() const {
    osg::Vec3d u = viewRight() ^ viewDirection();
    u.normalize();
    return u;
}

void StageCamera::apply() {
    // No direction (at the target) or no right axis (straight above or below): keep the last view.
    const osg::Vec3d d = -eye_;
    const double len = d.length();
    const bool usable = len > 1e-6 && (d ^ osg::Vec3d(0, 1, 0)).length() > 1e-6 * len;
    if (usable) viewEye_ = eye_;
    if (apply_) apply_(viewEye_, focal_);
    emit cameraChanged();
}

void StageCamera::setPosition(const osg::Vec3d& eye) {
    eye_ = eye;
    apply();
}

void StageCamera::setFocalLength(double focal) {
    focal_ = focal;
    apply();
}

void StageCamera::set(const osg::Vec3d& eye, double focal) {
    eye_ = eye;
    focal_ = focal;
    apply();
}

void StageCamera::bsDefaultClick() {
    eye_ = kDefaultPosition;
    focal_ = kDefaultFocal;
    apply();
}

void StageCamera::TurnPerson(double pitch, double turn, double roll) {
    PersonTurnTotal += turn;
    // The person stands along the default camera's up axis (the scene leans it back to face the
    // camera), so turning about the camera's up axis spins it about its own length.
    const osg::Vec3d right = viewRight(), up = viewUp(), dir = viewDirection();
    SceneObject* pant1 = &scene_.pant(1);
    for (SceneObject* o : scene_.personObjects()) {
        if (o == pant1) continue;  // follows pant2
        ObjectTransform& t = o->transform();
        // Pitch lifts the front towards the camera's up, turn is counter-clockwise seen from
        // above, roll is about the line of sight.
        if (pitch != 0) t.rotateAbout(-right, pitch);
        if (turn != 0) t.rotateAbout(up, turn);
        if (roll != 0) t.rotateAbout(dir, roll);
        o->updatePlacement();
    }
    scene_.syncPant1();
    RequestRedraw();
}

void StageCamera::sFrontClick() { TurnPerson(0, FrontFlipAngle(PersonTurnTotal), 0); }

bool StageCamera::spinning() const { return spin_->running(); }

void StageCamera::toggleSpin(double turn) {
    SpinDelta = osg::Vec3d(0, turn, 0);
    if (spin_->running())
        spin_->stop();
    else
        spin_->start();
    emit spinChanged(spin_->running());
}

void StageCamera::bssLeftClick() { toggleSpin(2); }
void StageCamera::bsRightClick() { toggleSpin(-2); }

void StageCamera::mouseDown(int x) {
    DragTurning = true;
    DragStartX = x;
}

void StageCamera::mouseMove(int x) {
    if (!DragTurning) return;
    const int degrees = -((x - DragStartX) / 10);  // truncates towards zero
    if (degrees != 0) TurnPerson(0, degrees, 0);
}

void StageCamera::mouseUp() { DragTurning = false; }

void StageCamera::bupClick() { scene_.PlaceCharacter(1, scene_.characterHeight() + 1); }
void StageCamera::bDownClick() { scene_.PlaceCharacter(1, scene_.characterHeight() - 1); }

SceneObject* StageCamera::takeOff(SceneObject* object) {
    if (!object) return nullptr;
    bool removable = false;
    for (int i = 1; i <= kGarmentSlots; ++i) removable |= object == &scene_.pant(i);
    for (int i = 0; i < kAccessorySlots; ++i) removable |= object == &scene_.hat(i);
    for (int i = 1; i <= kHomeMadeSlots; ++i) removable |= object == &scene_.sCloth(i);
    if (!removable) return nullptr;
    object->setVisible(false);
    return object;
}

}  // namespace mirra
