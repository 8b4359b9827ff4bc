#pragma once
// The 3D sets of "Scene\3D". A set is authored in the person's frame (centimetres, x to the
// camera's right, y up from the soles, z towards the camera at the full-body preset) and stored in
// the coordinates of the `Back3D` slot, so that under the slot's scale and start-up rotations its
// floor lies under the person's feet and its back wall behind her.

#include "TexturedRaster.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector2D>

#include <osg/Matrixd>
#include <osg/Vec3d>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mirra::scenery {

// A textured mesh in the person's frame: per vertex a position, a texture coordinate (OBJ
// convention, v = 0 at the bottom of the picture) and a normal; triangles wound counter-clockwise
// seen from the side the normal points to.
class SetMesh {
public:
    void object(const std::string& name);
    int vertex(const osg::Vec3d& p, const QVector2D& uv, const osg::Vec3d& n);
    void triangle(int a, int b, int c);

    // A surface sampled on an (ns + 1) x (nt + 1) grid of at(s, t), s and t in 0..1, mapped onto the
    // texture rectangle `uv` (u0 = left, v0 = bottom); its normals point to the side of `towards`.
    void surface(const std::function<osg::Vec3d(double s, double t)>& at, int ns, int nt, const QRectF& uv,
                 const osg::Vec3d& towards);

    size_t vertexCount() const { return positions_.size(); }
    size_t triangleCount() const { return triangles_.size(); }
    const std::vector<osg::Vec3d>& positions() const { return positions_; }

    // OBJ text (v, vt, vn, f v/vt/vn) with positions and normals mapped through `toLocal`.
    std::string objText(const osg::Matrixd& toLocal) const;
    // Triangles mapped through `toWorld`, for previews.
    std::vector<TexturedTriangle> triangles(const osg::Matrixd& toWorld) const;

private:
    struct Object {
        std::string name;
        size_t firstTriangle;
    };
    std::vector<osg::Vec3d> positions_, normals_;
    std::vector<QVector2D> uvs_;
    std::vector<std::array<int, 3>> triangles_;
    std::vector<Object> objects_;
};

// The slot `Back3D` (and `Back3D_T`) after creation and the start-up rotations.
osg::Matrixd SetSlotMatrix();
// Person's frame to the slot's own coordinates (what the OBJ text holds), and to the world.
osg::Matrixd PersonToSetLocal();
osg::Matrixd PersonToWorld();

struct SetLayer {
    SetMesh mesh;
    QImage texture;  // RGB for the opaque layer, ARGB for the transparent one
};

struct Set3D {
    QString base;     // B: the preview's name up to its first "."
    bool twoLayers;   // B contains "_"
    SetLayer layer1;  // the set
    SetLayer layer2;  // the transparent layer of a two-layer set
};

inline constexpr QSize kSetPreviewSize{320, 240};
inline constexpr int kSetJpegQuality = 92;

// The shipped sets, in listing order.
std::vector<Set3D> BuildSets();

// The set seen from the default camera, as the set list's thumbnail shows it.
QImage RenderSetPreview(const Set3D& set, QSize size, const std::vector<TexturedBatch>& extra = {});
// `extra` followed by the set's layers in world space, the second one blended.
std::vector<TexturedBatch> SetBatches(const Set3D& set, const std::vector<TexturedBatch>& extra);

}  // namespace mirra::scenery
