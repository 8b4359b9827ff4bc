#pragma once
// A small software renderer for textured previews: perspective or orthographic camera, near-plane
// clipping, perspective-correct texture coordinates, bilinear sampling, optional Lambert shading,
// and alpha-blended batches drawn after the opaque ones. Needs no display and gives the same
// picture on every run.

#include <QColor>
#include <QImage>
#include <QVector2D>
#include <QVector3D>

#include <vector>

namespace mirra::scenery {

struct TexturedTriangle {
    QVector3D p[3];
    QVector2D uv[3];  // OBJ convention: v = 0 is the bottom row of the picture
    QVector3D n[3];   // used when the batch is lit; zero vectors take the face normal
};

struct TexturedBatch {
    std::vector<TexturedTriangle> triangles;
    QImage texture;  // ARGB32; a null picture draws `flat`
    QColor flat{200, 200, 200};
    bool blended = false;  // drawn after the opaque batches, in triangle order, without depth writes
    bool lit = false;      // Lambert shading from the camera's side; otherwise the texture as is
};

struct RasterCamera {
    QVector3D eye{0, 0, 10};
    QVector3D target{0, 0, 0};
    QVector3D up{0, 1, 0};
    float fovY = 50;        // degrees; perspective when orthoHeight is 0
    float orthoHeight = 0;  // world height shown by an orthographic camera
    float nearPlane = 0.05f;
};

// A background with alpha below 255 gives a premultiplied ARGB picture with the coverage kept.
QImage RenderTextured(const std::vector<TexturedBatch>& batches, const RasterCamera& camera, QSize size,
                      QColor background, int supersample = 2);

// Bilinear sample (premultiplied result) at texture coordinate (u, v), wrapping.
QRgb SampleBilinear(const QImage& argb, float u, float v);

}  // namespace mirra::scenery
