#pragma once
// A small software renderer for content previews: shaded triangles with a depth buffer,
// drawn into a QImage. Needs no display and gives the same picture on every machine.

#include <QColor>
#include <QImage>
#include <QVector3D>

#include <array>
#include <vector>

namespace mirra::content {

struct PreviewMesh {
    std::vector<QVector3D> positions;
    std::vector<QVector3D> colors;  // per vertex, 0..1; empty = light grey
    std::vector<std::array<int, 3>> triangles;
};

struct PreviewCamera {
    QVector3D eye{0, 0, 10};
    QVector3D target{0, 0, 0};
    QVector3D up{0, 1, 0};
    float viewHeight = 10;  // orthographic: world height shown
};

struct PreviewStyle {
    QColor background{236, 236, 240};
    int supersample = 2;
    bool wireframe = false;
    QColor wireColor{40, 40, 40};
};

// Smooth-shaded render (normals averaged per vertex, both faces lit) seen along the camera.
QImage RenderPreview(const PreviewMesh& mesh, const PreviewCamera& camera, QSize size,
                     const PreviewStyle& style = {});

// Vertex normals, area weighted.
std::vector<QVector3D> VertexNormals(const PreviewMesh& mesh);

}  // namespace mirra::content
