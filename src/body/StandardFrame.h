#pragma once
// Where the standard person stands. The scene places the body mesh, the personal head and the
// camera with fixed transforms (slot scale and pitch, start-up roll and pitch, PlaceCharacter
// heights, camera presets, the head display formula); the shipped bodies are authored against
// them. Every number the content was authored against is here, and the content kit, the tests
// and the scene read them from here.
//
// The body's own frame, in which the body generator works: centimetres, x to the person's left,
// y up from the soles, z to the front. At the full-body preset it stands upright facing the
// camera: its y axis is the camera's up direction, its z axis points at the camera, its x axis
// is the camera's right.

#include "platform/ObjectTransform.h"

#include <osg/Matrixd>
#include <osg/Vec3d>

namespace mirra {

// Body mesh slot (`preview_mesh`): created with this scale and pitch angle.
inline constexpr double kBodyMeshScale = 0.03;
inline constexpr double kBodyMeshCreatePitch = 90.0;
// Section "Angle" of "model\ini\models.ini" as shipped (the documented defaults): roll, then
// pitch, relative, at start-up. With these the slot's own x, y and z axes are the camera's right,
// forward and up at the full-body preset: item meshes for these slots stand along +z and face -y.
inline constexpr int kModelPitch = 45;
inline constexpr int kModelRoll = 180;

// Personal head (`GLMesh2`): created with scale 0.55 and pitch angle -9; pitched by 55 and then
// rolled by 180 when first shown; raised 0.6 above the person height.
inline constexpr double kHeadMeshCreateScale = 0.55;
inline constexpr double kHeadMeshCreatePitch = -9.0;
inline constexpr double kHeadMeshShowPitch = 55.0;
inline constexpr double kHeadMeshShowRoll = 180.0;
inline constexpr double kHeadMeshRaise = 0.6;
// The head tables stand along +y and face +z; the placement above alone would show them with
// the crown pointing away from the camera and the face upwards. So the personal head's geometry
// is drawn turned a quarter turn about its own x axis (y to z) inside that placement; see
// HeadMeshMatrix.
inline constexpr bool kHeadMeshQuarterTurn = true;

// Face parameters shipped in "model\face\facename.ini", section "para".
struct StandardFaceParameters {
    double para1;  // added to the display y
    double para2;  // added to the display z
    double para3;  // added to the display x
    double scale;  // uniform scale of `GLMesh2`
};
inline constexpr StandardFaceParameters kStandardFace{90.4, -1.0, 0.2, 0.587};

// Camera presets: the camera looks at the origin with up (0, 1, 0).
struct CameraPreset {
    osg::Vec3d eye;
    double focalLength;
    double personHeight;  // PlaceCharacter mode 1 value
};
inline const CameraPreset kFullBodyView{{0.0, 31.0, -31.0}, 129.0, -40.0};
inline const CameraPreset kHalfBodyView{{0.0, 2.0, -2.0}, 186.0, -63.0};

// Placement of the body frame at the full-body preset: world units per centimetre, and how far
// the frame's origin (between the soles) lies above the body mesh's position along the camera's
// up direction. The body stands on the line through that position along the camera's up
// direction: the axis the person is turned about.
inline constexpr double kWorldUnitsPerCm = 0.322;
inline constexpr double kBodyFrameLift = 0.0;

// Stature of every standard body in tenths of a centimetre; also the reference height of the
// height-scaled body parameters.
inline constexpr int kStandardStature = 1802;

// `preview_mesh` after creation and the start-up rotations, at the given person height.
ObjectTransform BodyMeshPlacement(double personHeight, double pitch = kModelPitch, double roll = kModelRoll);
// `GLMesh2` after creation, its first showing and the face scale, at the given person height.
ObjectTransform HeadMeshPlacement(double personHeight, double faceScale = kStandardFace.scale);

// Local-to-world matrix of the personal head's display positions (turn and placement).
osg::Matrixd HeadMeshMatrix(double personHeight, double faceScale = kStandardFace.scale);

// Head-unit position of a raw head-table coordinate, and its display position.
osg::Vec3d HeadUnitPosition(const osg::Vec3d& raw);
osg::Vec3d HeadDisplayPosition(const osg::Vec3d& headUnits, const StandardFaceParameters& face = kStandardFace);
// World position of a raw head-table coordinate on `GLMesh2` at the given person height.
osg::Vec3d HeadWorldPosition(const osg::Vec3d& raw, double personHeight,
                             const StandardFaceParameters& face = kStandardFace);

// View matrix of a camera preset (OSG row-vector convention).
osg::Matrixd CameraViewMatrix(const CameraPreset& preset);

// Body frame (centimetres) to world at the given person height.
osg::Matrixd BodyFrameToWorld(double personHeight = kFullBodyView.personHeight);
// Body frame to the stored coordinates of the body mesh, and back. The same at every person
// height, since the mesh moves with it.
osg::Matrixd BodyFrameToBodyMesh();
osg::Matrixd BodyMeshToBodyFrame();

}  // namespace mirra
