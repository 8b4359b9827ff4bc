#pragma once
// Item meshes as the content kit builds them: vertices carrying position, normal and texture
// coordinate, triangles drawn in the order they were added (blended items rely on it), named
// objects, a few swept and turned primitives, and the OBJ text the containers hold.

#include <osg/Matrixd>
#include <osg/Vec2d>
#include <osg/Vec3d>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mirra::accessorygen {

using osg::Vec2d;
using osg::Vec3d;

// A rectangle of a texture atlas, in texture coordinates (v = 0 is the bottom row).
struct UvRect {
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    Vec2d at(double s, double t) const { return {u0 + (u1 - u0) * s, v0 + (v1 - v0) * t}; }
};

class ItemMesh {
public:
    struct Object {
        std::string name;
        size_t firstVertex = 0, firstTriangle = 0;
    };

    std::vector<Vec3d> positions, normals;
    std::vector<Vec2d> uvs;
    std::vector<std::array<int, 3>> triangles;
    std::vector<Object> objects;

    void beginObject(const std::string& name);
    int vertex(const Vec3d& p, const Vec2d& uv, const Vec3d& n = Vec3d());
    void triangle(int a, int b, int c) { triangles.push_back({a, b, c}); }
    void quad(int a, int b, int c, int d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // Appends another mesh's vertices and triangles to the current object.
    void append(const ItemMesh& other);

    // Smooth normals over the triangles added since `firstVertex`, shared between vertices at the
    // same position (texture seams do not show).
    void smoothNormals(size_t firstVertex = 0);
    // Positions and normals mapped by `m` (row-vector convention; uniform scale expected).
    void transform(const osg::Matrixd& m);

    // A grid of (rows + 1) x (cols + 1) vertices, (row, col) -> position, uv; quads wound so that
    // d(position)/d(col) x d(position)/d(row) is the front. `closedCols` joins the last column to
    // the first (the uv is still taken at col = cols). Returns the first vertex.
    int grid(int rows, int cols, const std::function<Vec3d(int, int)>& position,
             const std::function<Vec2d(int, int)>& uv, bool flip = false);
};

// A tube swept along `path` (open or closed). Each path point carries its outward direction
// `side`; the cross-section `profile` (x along `side`, y along the binormal tangent x side) is a
// closed loop given counter-clockwise. Texture: u along the path over `uv` width, `uRepeat`
// times back and forth; v around.
void Sweep(ItemMesh& mesh, const std::vector<Vec3d>& path, const std::vector<Vec3d>& side,
           const std::vector<Vec2d>& profile, bool closedPath, const UvRect& uv, double uRepeat = 1);

// A surface of revolution about `axis` through `origin`: profile points (radius, height) from
// one end to the other; `xAxis` fixes where the texture seam lies. `rx` and `rz` stretch the
// section into an ellipse, `squareness` (2 = round) into a superellipse. Texture: u around, v
// along the profile.
struct Turned {
    Vec3d origin, axis{0, 1, 0}, xAxis{1, 0, 0};
    double rx = 1, rz = 1, squareness = 2;
    int segments = 32;
};
void Lathe(ItemMesh& mesh, const Turned& t, const std::vector<Vec2d>& profile, const UvRect& uv);

// Profiles.
std::vector<Vec2d> CircleProfile(double radius, int segments);
std::vector<Vec2d> EllipseProfile(double rx, double ry, int segments);
// A rounded rectangle, half extents w x h, corner radius r.
std::vector<Vec2d> RoundedRectProfile(double w, double h, double r, int cornerSegments);
std::vector<Vec2d> SphereProfile(double radius, int rings);

// Wavefront OBJ text with stored coordinates `toStored` applied, at least `minLines` lines long
// (comment lines fill up a short text). Precision is fixed, so equal meshes give equal text.
std::string ObjText(const ItemMesh& mesh, const osg::Matrixd& toStored, size_t minLines = 501);

}  // namespace mirra::accessorygen
