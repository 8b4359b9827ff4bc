#pragma once
// One picture of a scene graph, drawn without a window: a pbuffer context and a multisampled
// framebuffer object, read back into a QImage. Works on a virtual display with Mesa's llvmpipe.

#include <QImage>
#include <functional>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/Vec4>

namespace mirra {

// The part of the picture one pass draws, in drawn pixels (twice the picture's, bottom-up as GL
// counts them) out of the whole drawn size. Screen-space objects (the background sprite) take
// it to draw their share.
struct OffscreenTile {
    int x0, y0, x1, y1;
    int width, height;
};

// Draws `scene` with the given view and projection matrices into a width x height picture
// cleared to `clearColour`. The camera adds no light of its own: the scene brings its lights.
// Large pictures are drawn in tiles of at most kOffscreenTile drawn pixels a side, each filtered
// down into the picture as it is read, so memory stays near the picture's own size and no buffer
// exceeds what the renderer allows. `tile` is told each tile before it is drawn.
// Returns a null image when no offscreen context can be made.
QImage RenderOffscreen(osg::Node* scene, const osg::Matrixd& view, const osg::Matrixd& projection, int width,
                       int height, osg::Vec4 clearColour, const std::function<void(const OffscreenTile&)>& tile = {});
constexpr int kOffscreenTile = 2048;

// Projection of the scene camera for a focal length and a viewport aspect (width / height).
osg::Matrixd CameraProjection(double focalLength, double aspect, double zNear = 0.5, double zFar = 1000.0);

}  // namespace mirra
