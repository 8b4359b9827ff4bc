/*
 * Renders a scene offscreen into a QImage at twice the requested size, then averages each 2 x 2
 * block down to one pixel. A tiny pbuffer only supplies the GL context, and the drawing goes to a
 * framebuffer object read back into one tile-sized osg::Image. Large pictures are drawn tile by
 * tile: each tile narrows the projection to its part of the view and then copies its filtered
 * pixels into the output. onTile is called before each tile is drawn and once more with the whole
 * buffer at the end. An empty QImage comes back when a size is not positive, the context cannot be
 * made or the viewer does not realize.
 */
#include "platform/OffscreenRender.h"

#include "platform/ObjectTransform.h"

#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cstring>

namespace mirra {

namespace {

constexpr int kSupersample = 2;

// Requests 8 bits per colour channel, a 24-bit depth buffer, a single buffer and no window, on the
// display and screen OSG finds in the environment.
osg::ref_ptr<osg::GraphicsContext> MakePbuffer(int width, int height) {
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->x = 0;
    traits->y = 0;
    traits->width = width;
    traits->height = height;
    traits->red = traits->green = traits->blue = traits->alpha = 8;
    traits->depth = 24;
    traits->windowDecoration = false;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->sharedContext = nullptr;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    return osg::GraphicsContext::createGraphicsContext(traits.get());
}

}  // namespace

QImage RenderOffscreen(osg::Node* scene, const osg::Matrixd& view, const osg::Matrixd& projection,
                       int outWidth, int outHeight, osg::Vec4 clearColour, const std::function<void(const OffscreenTile&)>& onTile) {
    if (outWidth <= 0 || outHeight <= 0) return {};
    // Drawn at twice the size and filtered down: smooth edges without multisampled buffers,
    // which Mesa's offscreen framebuffers do not always offer.
    const int width = outWidth * kSupersample, height = outHeight * kSupersample;
    // Tiles never exceed the supersampled picture, and the image buffer holds just one tile,
    // reused for every tile.
    const int tileW = std::min(width, kOffscreenTile), tileH = std::min(height, kOffscreenTile);
    // The framebuffer object is the target; the pbuffer only carries the context.
    osg::ref_ptr<osg::GraphicsContext> gc = MakePbuffer(16, 16);
    if (!gc.valid()) return {};

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(tileW, tileH, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    image->setInternalTextureFormat(GL_RGBA8);

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer->setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, tileW, tileH);
    camera->setClearColor(clearColour);
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Keeps the caller's near and far planes as given; otherwise OSG would derive them from the
    // scene's bounds and alter the projection.
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setViewMatrix(view);
    // Draws into a framebuffer object and falls back to the context's own framebuffer when that is
    // unavailable.
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT, osg::Camera::FRAME_BUFFER);
    camera->attach(osg::Camera::COLOR_BUFFER, image.get());
    camera->attach(osg::Camera::DEPTH_BUFFER, GL_DEPTH_COMPONENT24);
    // The context is single-buffered, so drawing and reading both use the front buffer.
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    viewer->setSceneData(scene);
    viewer->realize();
    if (!viewer->isRealized()) return {};

    QImage out(outWidth, outHeight, QImage::Format_ARGB32);
    for (int y0 = 0; y0 < height; y0 += tileH) {
        for (int x0 = 0; x0 < width; x0 += tileW) {
            // In the last row or column the tile's buffer reaches past the picture; x1 and y1
            // limit the copy to pixels inside it.
            const int x1 = std::min(width, x0 + tileW), y1 = std::min(height, y0 + tileH);
            // The tile's share of the view: its rectangle of normalized device coordinates
            // stretched over the whole tile buffer.
            const double xa = 2.0 * x0 / width - 1, xb = 2.0 * (x0 + tileW) / width - 1;
            const double ya = 2.0 * y0 / height - 1, yb = 2.0 * (y0 + tileH) / height - 1;
            // Example: a tile spanning xa = -1 to xb = 0 gets x scale 2 and offset 1, so x = -1
            // maps to -1 and x = 0 maps to 1, filling the tile buffer.
            camera->setProjectionMatrix(projection * osg::Matrixd::scale(2 / (xb - xa), 2 / (yb - ya), 1) *
                                        osg::Matrixd::translate(-(xa + xb) / (xb - xa), -(ya + yb) / (yb - ya), 0));
            // The rectangle is in supersampled pixels and uses the full tile size, even where it
            // extends past width or height.
            if (onTile) onTile({x0, y0, x0 + tileW, y0 + tileH, width, height});
            viewer->frame();
            // Each 2 x 2 block of drawn pixels is one picture pixel; GL rows run bottom-up.
            for (int y = y0; y < y1; y += kSupersample) {
                // Drawn row 0 is the bottom one, so it becomes output row outHeight - 1.
                const int outY = outHeight - 1 - y / kSupersample;
                auto* row = reinterpret_cast<QRgb*>(out.scanLine(outY));
                const uchar* a0 = image->data(0, y - y0);
                const uchar* a1 = image->data(0, y - y0 + 1);
                for (int x = x0; x < x1; x += kSupersample) {
                    const uchar* p = a0 + (x - x0) * 4;
                    const uchar* q = a1 + (x - x0) * 4;
                    // Adding 2 before dividing by 4 rounds to the nearest value: samples 0, 0,
                    // 255, 255 give 512 / 4 = 128.
                    const int r = (p[0] + p[4] + q[0] + q[4] + 2) / 4, g = (p[1] + p[5] + q[1] + q[5] + 2) / 4;
                    const int b = (p[2] + p[6] + q[2] + q[6] + 2) / 4, al = (p[3] + p[7] + q[3] + q[7] + 2) / 4;
                    row[x / kSupersample] = qRgba(r, g, b, al);
                }
            }
        }
    }

    // The scene may be drawn again in another context that gets the same id: forget ours.
    if (scene) scene->releaseGLObjects(gc->getState());
    // Detaches the scene and releases the viewer before returning.
    viewer->setSceneData(nullptr);
    viewer = nullptr;
    // The final call reports the whole buffer once all tiles are drawn.
    if (onTile) onTile({0, 0, width, height, width, height});
    return out;
}

osg::Matrixd CameraProjection(double focalLength, double aspect, double zNear, double zFar) {
    // Uses the same focal-length-to-vertical-angle mapping as FieldOfViewY, in degrees.
    return osg::Matrixd::perspective(FieldOfViewY(focalLength), aspect, zNear, zFar);
}

}  // namespace mirra
