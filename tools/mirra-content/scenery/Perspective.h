#pragma once
// The default camera as a painter sees it: a pin-hole at the person's hip height looking level at
// the person, so the horizon runs through the middle of the picture. Distances are centimetres in
// the person's frame: x to the right of the picture, y up from the floor, d away from the camera.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <functional>
#include <vector>

namespace mirra::scenery {

struct EyeView {
    EyeView(QSize size);

    double width, height;
    double horizon;        // picture row of the eye level
    double focal;          // pixels per unit of x / d
    double eyeHeight;      // camera height above the floor, cm
    double focusDistance;  // camera to person, cm

    QPointF at(double x, double y, double d) const {
        return {width * 0.5 + focal * x / d, horizon - focal * (y - eyeHeight) / d};
    }
    // Distance of the floor seen at picture row `row` (below the horizon).
    double floorDistance(double row) const { return focal * eyeHeight / std::max(0.5, row - horizon); }
    // Floor point seen at a picture position.
    double floorX(double column, double d) const { return (column - width * 0.5) * d / focal; }
    // A quad on a vertical plane facing the camera (constant d).
    QPolygonF front(double x0, double x1, double y0, double y1, double d) const;
    // A quad on a side wall (constant x) from depth d0 to d1, heights y0..y1.
    QPolygonF side(double x, double d0, double d1, double y0, double y1) const;
    // A quad on the floor.
    QPolygonF floor(double x0, double x1, double d0, double d1, double y = 0) const;
};

// Blur deviation (pixels) of a point at distance d for a lens whose background blur is `k`
// pixels at infinity.
double BlurAt(const EyeView& eye, double d, double k);

// A picture with a depth per pixel, painted back to front; finished by a depth-of-field blur.
class DepthCanvas {
public:
    explicit DepthCanvas(QSize size);

    QImage& color() { return color_; }
    std::vector<float>& depth() { return depth_; }
    int width() const { return color_.width(); }
    int height() const { return color_.height(); }

    // Paints over what is there; pixels the painting covers at least half take depth d.
    void paint(float d, const std::function<void(QPainter&)>& draw);
    // Per-pixel painter: returns false for pixels it leaves alone.
    void shade(const std::function<bool(int x, int y, QRgb& colour, float& depth)>& fn);

    QImage focused(const EyeView& eye, double k) const;

private:
    QImage color_;
    std::vector<float> depth_;
    QImage layer_;
};

}  // namespace mirra::scenery
