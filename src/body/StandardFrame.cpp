/*
 * Turns the fixed numbers of StandardFrame.h into transforms and matrices: the body mesh and
 * personal head placements, the head display formula from raw table coordinate to world, the
 * camera view, and maps between the body frame and the world or the body mesh. Matrices use OSG's
 * row-vector convention, so the leftmost factor acts first. Nothing is stored; the body-frame maps
 * come from the full-body preset.
 */
#include "body/StandardFrame.h"

namespace mirra {

ObjectTransform BodyMeshPlacement(double personHeight, double pitch, double roll) {
    ObjectTransform t;
    t.setUniformScale(kBodyMeshScale);
    t.setPitchAngle(kBodyMeshCreatePitch);
    t.roll(roll);
    t.pitch(pitch);
    t.position.set(0.0, personHeight, 0.0);
    return t;
}

ObjectTransform HeadMeshPlacement(double personHeight, double faceScale) {
    ObjectTransform t;
    t.setUniformScale(kHeadMeshCreateScale);
    t.setPitchAngle(kHeadMeshCreatePitch);
    t.pitch(kHeadMeshShowPitch);
    t.roll(kHeadMeshShowRoll);
    t.setUniformScale(faceScale);
    t.position.set(0.0, personHeight + kHeadMeshRaise, 0.0);
    return t;
}

osg::Matrixd HeadMeshMatrix(double personHeight, double faceScale) {
    const osg::Matrixd placement = HeadMeshPlacement(personHeight, faceScale).matrix();
    if (!kHeadMeshQuarterTurn) return placement;
    // (x, y, z) -> (x, -z, y)
    const osg::Matrixd quarter(1, 0, 0, 0,   //
                               0, 0, 1, 0,   //
                               0, -1, 0, 0,  //
                               0, 0, 0, 1);
    // Row-vector order: the quarter turn acts on the local position first, then the placement
    // carries it into the world.
    return quarter * placement;
}

osg::Vec3d HeadUnitPosition(const osg::Vec3d& raw) {
    // Single precision, as the head arrays hold it.
    const float x = 16.0f * static_cast<float>(raw.x()) - 0.5f;
    const float y = 16.0f * static_cast<float>(raw.y()) - 1.4f;
    const float z = 16.0f * static_cast<float>(raw.z());
    return {x, y, z};
}

osg::Vec3d HeadDisplayPosition(const osg::Vec3d& hu, const StandardFaceParameters& face) {
    // Continuing that example with kStandardFace: (0.4·1.1 + 0.2, 0.4·0.2 + 90.4, 0.4·0.8 − 1.0) ≈
    // (0.64, 90.48, −0.68).
    const float x = 0.4f * static_cast<float>(hu.x()) + static_cast<float>(face.para3);
    const float y = 0.4f * static_cast<float>(hu.y()) + static_cast<float>(face.para1);
    const float z = 0.4f * static_cast<float>(hu.z()) + static_cast<float>(face.para2);
    return {x, y, z};
}

osg::Vec3d HeadWorldPosition(const osg::Vec3d& raw, double personHeight, const StandardFaceParameters& face) {
    return HeadDisplayPosition(HeadUnitPosition(raw), face) * HeadMeshMatrix(personHeight, face.scale);
}

osg::Matrixd CameraViewMatrix(const CameraPreset& preset) {
    return osg::Matrixd::lookAt(preset.eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
}

namespace {
// Camera axes of the full-body preset: the body frame's x, y and z in the world.
struct CameraAxes {
    osg::Vec3d right, up, back;
};
CameraAxes FullBodyCameraAxes() {
    // With eye (0, 31, −31): forward (0, −0.707, 0.707), right (−1, 0, 0), up (0, 0.707, 0.707),
    // back (0, 0.707, −0.707). An eye on the y axis would make the cross product zero.
    osg::Vec3d forward = -kFullBodyView.eye;
    forward.normalize();
    osg::Vec3d right = forward ^ osg::Vec3d(0, 1, 0);
    right.normalize();
    osg::Vec3d up = right ^ forward;
    up.normalize();
    return {right, up, -forward};
}
}  // namespace

osg::Matrixd BodyFrameToWorld(double personHeight) {
    const CameraAxes a = FullBodyCameraAxes();
    const double s = kWorldUnitsPerCm;
    const osg::Vec3d origin = osg::Vec3d(0, personHeight, 0) + a.up * kBodyFrameLift;
    // Rows are the scaled axes and then the origin, so a body point times this matrix lands in the
    // world: (0, 100, 0) cm at height −40 goes to about (0, −17.2, 22.8).
    return osg::Matrixd(a.right.x() * s, a.right.y() * s, a.right.z() * s, 0,  //
                        a.up.x() * s, a.up.y() * s, a.up.z() * s, 0,           //
                        a.back.x() * s, a.back.y() * s, a.back.z() * s, 0,     //
                        origin.x(), origin.y(), origin.z(), 1);
}

osg::Matrixd BodyFrameToBodyMesh() {
    const double h = kFullBodyView.personHeight;
    // Undoing the mesh placement at the same height takes the world point back into the mesh's
    // stored coordinates.
    return BodyFrameToWorld(h) * osg::Matrixd::inverse(BodyMeshPlacement(h).matrix());
}

osg::Matrixd BodyMeshToBodyFrame() { return osg::Matrixd::inverse(BodyFrameToBodyMesh()); }

}  // namespace mirra
