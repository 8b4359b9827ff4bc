#include "platform/OffscreenRender.h"

#include "platform/ObjectTransform.h"

#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgViewer/Viewer>

#include <cstring>

namespace mirra {

namespace {

constexpr int kSupersample = 2;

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
                       int outWidth, int outHeight, osg::Vec4 clearColour) {
    if (outWidth <= 0 || outHeight <= 0) return {};
    // Drawn at twice the size and filtered down: smooth edges without multisampled buffers,
    // which Mesa's offscreen framebuffers do not always offer.
    const int width = outWidth * kSupersample, height = outHeight * kSupersample;
    osg::ref_ptr<osg::GraphicsContext> gc = MakePbuffer(width, height);
    if (!gc.valid()) return {};

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    image->setInternalTextureFormat(GL_RGBA8);
    std::memset(image->data(), 0, image->getTotalSizeInBytes());

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer->setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, width, height);
    camera->setClearColor(clearColour);
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setViewMatrix(view);
    camera->setProjectionMatrix(projection);
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT, osg::Camera::FRAME_BUFFER);
    camera->attach(osg::Camera::COLOR_BUFFER, image.get());
    camera->attach(osg::Camera::DEPTH_BUFFER, GL_DEPTH_COMPONENT24);
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    viewer->setSceneData(scene);
    viewer->realize();
    if (!viewer->isRealized()) return {};
    viewer->frame();

    // The scene may be drawn again in another context that gets the same id: forget ours.
    if (scene) scene->releaseGLObjects(gc->getState());
    viewer->setSceneData(nullptr);
    viewer = nullptr;

    QImage out(width, height, QImage::Format_RGBA8888);
    const int rowBytes = width * 4;
    for (int y = 0; y < height; ++y)  // GL rows run bottom-up
        std::memcpy(out.scanLine(height - 1 - y), image->data(0, y), rowBytes);
    return out.convertToFormat(QImage::Format_ARGB32)
        .scaled(outWidth, outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

osg::Matrixd CameraProjection(double focalLength, double aspect, double zNear, double zFar) {
    return osg::Matrixd::perspective(FieldOfViewY(focalLength), aspect, zNear, zFar);
}

}  // namespace mirra
