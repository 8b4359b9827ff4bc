#pragma once
// One picture of a scene graph, drawn without a window: a pbuffer context and a multisampled
// framebuffer object, read back into a QImage. Works on a virtual display with Mesa's llvmpipe.

#include <QImage>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/Vec4>

namespace mirra {

// Draws `scene` with the given view and projection matrices into a width x height picture
// cleared to `clearColour`. The camera adds no light of its own: the scene brings its lights.
// Returns a null image when no offscreen context can be made.
QImage RenderOffscreen(osg::Node* scene, const osg::Matrixd& view, const osg::Matrixd& projection, int width,
                       int height, osg::Vec4 clearColour);

// Projection of the scene camera for a focal length and a viewport aspect (width / height).
osg::Matrixd CameraProjection(double focalLength, double aspect, double zNear = 0.5, double zFar = 1000.0);

}  // namespace mirra
