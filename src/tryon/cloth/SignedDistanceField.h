#pragma once
// Signed distance to a triangle mesh (the body), negative inside.
//
// A regular grid holds the exact signed distance at every node within `bandCells` cells of the
// surface (the narrow band); nodes further out hold plus or minus the band width, their side
// found by a flood fill from the grid's border, so the mesh should be closed. `sample` is the
// fast query the solver uses (trilinear over the grid, with its gradient); `exact` finds the
// closest point on the mesh with the triangles of a bucket grid, and `bruteForce` tries every
// triangle. The sign of an exact distance comes from the angle-weighted pseudo-normal of the
// closest face, edge or vertex. A grid that would exceed 12 million nodes gets coarser cells
// (`cellSize()` tells the one used).

#include <osg/Vec3d>

#include <array>
#include <cstdint>
#include <vector>

namespace mirra::cloth {

struct SdfOptions {
    double cellSize = 0.005;  // grid spacing, in the mesh's units
    int bandCells = 3;        // exact distances this many cells either side of the surface
    int threads = 0;          // 0: as many as the machine has
};

class SignedDistanceField {
public:
    void build(const std::vector<osg::Vec3d>& positions, const std::vector<std::array<int, 3>>& triangles,
               const SdfOptions& options = {});

    // Trilinear distance; `gradient` (unit length where defined) points away from the body.
    // Outside the grid: the band width, gradient zero.
    double sample(const osg::Vec3d& p, osg::Vec3d* gradient = nullptr) const;
    // Exact signed distance; `closest` gets the closest point on the mesh, `normal` the unit
    // direction from it towards the outside.
    double exact(const osg::Vec3d& p, osg::Vec3d* closest = nullptr, osg::Vec3d* normal = nullptr) const;
    double bruteForce(const osg::Vec3d& p) const;

    double bandWidth() const { return band_; }
    double cellSize() const { return h_; }
    size_t triangleCount() const { return tris_.size(); }
    bool empty() const { return dist_.empty(); }

private:
    struct Hit {
        double d2 = 1e300;
        int tri = -1;
        int feature = 0;
        osg::Vec3d point;
    };
    void testTriangle(const osg::Vec3d& p, int t, Hit& hit) const;
    double signedFrom(const osg::Vec3d& p, const Hit& hit, osg::Vec3d* closest, osg::Vec3d* normal) const;
    size_t node(int i, int j, int k) const { return (size_t(k) * size_t(ny_) + size_t(j)) * size_t(nx_) + size_t(i); }

    std::vector<osg::Vec3d> pos_;
    std::vector<std::array<int, 3>> tris_;
    std::vector<osg::Vec3d> faceNormal_;                // unit face normals
    std::vector<osg::Vec3d> vertexNormal_;              // angle-weighted
    std::vector<std::array<osg::Vec3d, 3>> edgeNormal_; // per triangle: edges ab, bc, ca

    osg::Vec3d origin_;
    double h_ = 0, band_ = 0;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<float> dist_;
    std::vector<int32_t> nearest_;  // closest triangle of a band node, -1 elsewhere

    // Bucket grid of triangles for exact queries.
    osg::Vec3d bucketOrigin_;
    double bucketSize_ = 0;
    int bx_ = 0, by_ = 0, bz_ = 0;
    std::vector<uint32_t> bucketStart_;
    std::vector<int32_t> bucketTris_;
};

}  // namespace mirra::cloth
