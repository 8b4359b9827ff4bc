#pragma once
// The built-in head as the 466 x 565 face picture sees it. A head vertex (x, y) in head units
// takes the texture coordinate u = (Round(19.3 x) + 233) / 466, v = (Round(19.3 y) + 282) / 565,
// v growing upwards; in picture pixels (left, top) that is (Round(19.3 x) + 233, 283 - Round(19.3 y)).
// Painters use the same mapping without the rounding, which moves nothing by more than half a
// pixel.

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QVector3D>

#include <array>
#include <vector>

namespace mirra::scenery {

inline constexpr int kFaceWidth = 466;
inline constexpr int kFaceHeight = 565;
inline constexpr float kFaceScale = 19.3f;

// Head-unit positions of the built-in head at rest, vertex numbers 0..2925.
const std::vector<QVector3D>& RestHeadPositions();
// Triangles of the built-in head (vertex numbers).
const std::vector<std::array<int, 3>>& HeadTriangles();

// Picture position of a head-unit point, exactly as the texture coordinates put it.
QPointF FacePixelRounded(const QVector3D& p);
// The same without the rounding, for painting.
QPointF FacePixel(const QVector3D& p);
// Texture coordinate (u, v) of a head-unit point.
std::array<float, 2> FaceTexCoord(const QVector3D& p);

// Features of the head at rest, in picture pixels.
struct FaceFeatures {
    QPointF pupil[2];  // [0] the person's right (picture left), [1] left
    double irisRadius[2];
    QPolygonF eyeOpening[2];  // lid margins, in loop order
    QPointF noseTip;
    QPointF mouthCentre;           // middle of the lip line
    QPointF mouthCorner[2];        // [0] picture left
    QPointF chin;                  // lowest point of the chin on the midline
    std::vector<QPointF> brow[2];  // brow vertices
    double midline;                // picture column of the head's mirror plane
};
const FaceFeatures& HeadFaceFeatures();

// What the face picture shows of the head, per pixel (front-most surface, seen along -z).
struct FaceMap {
    int width = 0, height = 0;
    std::vector<float> coverage;              // 0..1
    std::vector<float> depth;                 // head-unit z of the front surface
    std::vector<QVector3D> normal;            // unit normal, towards the viewer
    std::vector<QVector3D> position;          // head-unit position
    std::vector<std::array<float, 7>> paint;  // weights of the head's paint classes (see VertexPaint)
    size_t at(int x, int y) const { return size_t(y) * width + x; }
};
// Rasterised with `supersample` x `supersample` samples per pixel, then averaged.
FaceMap BuildFaceMap(const std::vector<QVector3D>& positions, int supersample = 2);

}  // namespace mirra::scenery
