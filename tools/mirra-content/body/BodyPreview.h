#pragma once
// Review renders of the standard bodies with OpenSceneGraph, under the scene's own transforms and
// camera presets: the body mesh in its stored coordinates under the `preview_mesh` placement.

#include "BodyModel.h"
#include "platform/Mesh.h"

#include <QImage>
#include <QString>
#include <osg/Node>
#include <osg/ref_ptr>

#include <osg/Group>
#include <osg/Vec3d>

namespace mirra::bodygen {

// Textured, smooth-shaded geometry of a mesh as stored (OBJ order), e.g. a loaded container.
osg::ref_ptr<osg::Node> MakeMeshGeometry(const MeshData& mesh, const QImage& texture);

// Textured, smooth-shaded geometry of the body in its stored coordinates.
osg::ref_ptr<osg::Node> MakeBodyGeometry(const BodyMesh& mesh, const osg::Matrixd& toStored,
                                         const QImage& texture);

enum class ViewPreset { FullBody, HalfBody };

// The body at the preset's person height, turned about the camera's up axis through its position
// by `turnDegrees` (0 = facing the camera), lit by three lights fixed to the camera, seen through
// the preset's camera. Null image when offscreen rendering is unavailable.
QImage RenderBodyView(osg::Node* bodyGeometry, ViewPreset preset, double turnDegrees, int width, int height,
                      osg::Node* extra = nullptr);

// A close view of a body-frame point from a direction (body frame), `spanCm` across, with the
// body in its stored coordinates under the full-body placement; lit by the preview lights or by a
// light from the viewer only.
QImage RenderCloseUp(osg::Node* bodyGeometry, const osg::Vec3d& target, const osg::Vec3d& fromDirection,
                     double spanCm, int width, int height, bool headLight);

// Pictures side by side with captions under each, on a light background.
QImage ComposeSheet(const std::vector<QImage>& pictures, const std::vector<QString>& captions, int columns,
                    int captionHeight = 28, int fontPixels = 16);

// Review pictures of the bodies shipped in a program folder, written into `outDir`:
// bodies.png (every model from the front, the side and the back at the full-body preset, and
// from the front at the half-body preset), head.png (the personal head drawn over the standard
// female's head) and parameters.png (the standard female with each slider at its minimum and
// maximum, shaped through its calibration table as the body-shape editor does). Returns a
// message for the log; throws std::runtime_error when something cannot be read or drawn.
QString RenderBodyPreviews(const QString& programDir, const QString& outDir);

// The three preview lights fixed to a camera with the given axes, and lighting switched on, on `root`.
void AddPreviewLights(osg::Group* root, const osg::Vec3d& right, const osg::Vec3d& up, const osg::Vec3d& forward,
                      bool twoSided);

}  // namespace mirra::bodygen
