/*
 * Projects centimetre positions in the person's frame onto the picture through EyeView, and keeps
 * a picture with a depth per pixel in DepthCanvas. EyeView takes its eye height, focus distance
 * and focal length in pixels from the full-body camera preset. Its front, side and floor methods
 * turn rectangles into four corners projected by at. DepthCanvas starts black with every depth at
 * 1e9, and paint and shade write colour and depth into it. focused converts each depth through
 * BlurAt into a blur radius for DepthBlur. paint composites in call order with no depth test, so
 * later calls cover earlier ones.
 */
#include "Perspective.h"

#include "Paint.h"
#include "body/StandardFrame.h"
#include "platform/ObjectTransform.h"

#include <algorithm>
#include <cmath>

namespace mirra::scenery {

EyeView::EyeView(QSize size) : width(size.width()), height(size.height()) {
    // Camera height and distance of the full-body preset in the person's frame: the preset looks
    // level at the person from kFullBodyView.eye.
    const osg::Matrixd toBody = osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
    // The eye is moved into the body frame, where its y is the height above the floor and its z
    // the distance to the person.
    const osg::Vec3d eye = kFullBodyView.eye * toBody;
    eyeHeight = eye.y();
    focusDistance = eye.z();
    horizon = height * 0.5;
    // Half the picture height over the tangent of half the vertical field of view; for example, a
    // 1000-pixel-high picture at 40 degrees gives 500 / tan(20°) ≈ 1374 pixels.
    focal = height * 0.5 / std::tan(FieldOfViewY(kFullBodyView.focalLength) * 0.5 * 3.14159265358979 / 180.0);
}

QPolygonF EyeView::front(double x0, double x1, double y0, double y1, double d) const {
    return QPolygonF{at(x0, y0, d), at(x1, y0, d), at(x1, y1, d), at(x0, y1, d)};
}

QPolygonF EyeView::side(double x, double d0, double d1, double y0, double y1) const {
    return QPolygonF{at(x, y0, d0), at(x, y0, d1), at(x, y1, d1), at(x, y1, d0)};
}

QPolygonF EyeView::floor(double x0, double x1, double d0, double d1, double y) const {
    return QPolygonF{at(x0, y, d0), at(x1, y, d0), at(x1, y, d1), at(x0, y, d1)};
}

double BlurAt(const EyeView& eye, double d, double k) {
    // Zero, negative, NaN and infinite depths all take the full background blur k.
    if (!(d > 0) || std::isinf(d)) return k;
    // Blur is zero at the focus distance: with focusDistance 300 and k 4, d 600 gives 2 pixels and
    // d 150 gives 4.
    return k * std::abs(1.0 - eye.focusDistance / d);
}

DepthCanvas::DepthCanvas(QSize size)
    : color_(size, QImage::Format_ARGB32_Premultiplied),
      depth_(size_t(size.width()) * size.height(), 1e9f),
      layer_(size, QImage::Format_ARGB32_Premultiplied) {
    color_.fill(Qt::black);
}

void DepthCanvas::paint(float d, const std::function<void(QPainter&)>& draw) {
    // The layer is cleared on every call so that only this draw's coverage sets depth.
    layer_.fill(Qt::transparent);
    {
        QPainter p(&layer_);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    {
        QPainter p(&color_);
        p.drawImage(0, 0, layer_);
    }
    const int w = layer_.width(), h = layer_.height();
    for (int y = 0; y < h; ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(layer_.constScanLine(y));
        // Alpha 128 or more means the drawing covers at least half of the pixel.
        for (int x = 0; x < w; ++x)
            if (qAlpha(l[x]) >= 128) depth_[size_t(y) * w + x] = d;
    }
}

void DepthCanvas::shade(const std::function<bool(int, int, QRgb&, float&)>& fn) {
    const int w = color_.width(), h = color_.height();
    for (int y = 0; y < h; ++y) {
        auto* c = reinterpret_cast<QRgb*>(color_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb col = c[x];
            float d = depth_[size_t(y) * w + x];
            // Colour and depth are written back only when fn returns true.
            if (fn(x, y, col, d)) {
                c[x] = col;
                depth_[size_t(y) * w + x] = d;
            }
        }
    }
}

QImage DepthCanvas::focused(const EyeView& eye, double k) const {
    std::vector<float> sigma(depth_.size());
    for (size_t i = 0; i < depth_.size(); ++i) sigma[i] = float(BlurAt(eye, depth_[i], k));
    return DepthBlur(color_, sigma);
}

}  // namespace mirra::scenery
