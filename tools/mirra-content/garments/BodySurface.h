#pragma once
// The standard body as a surface to dress: its texture charts read back as grids of rings
// (torso, legs, arms), arc lengths along the rings and along the body, landmark heights and a
// nearest-point query. Everything is in the body frame (centimetres, x to the person's left,
// y up, z to the front).

#include "BodyModel.h"

#include <osg/Vec3d>

#include <array>
#include <vector>

namespace mirra::garmentgen {

enum ChartId : int {
    kNoChart = -1,
    kTorsoChart = 0,
    kLegLeftChart,
    kLegRightChart,
    kArmLeftChart,
    kArmRightChart
};
constexpr int kGridCharts = 5;

// One chart of the body read as a grid: row 0 is the crotch ring (torso, legs) or the arm hole
// (arms); column 0 is the back centre (torso) or the inner side (legs, arms). Torso columns:
// 16 the right side, 32 the front centre, 48 the left side.
struct BodyGrid {
    int rows = 0, cols = 0;
    std::vector<int> vertex;         // rows x cols, -1 where the chart has no vertex
    std::vector<double> s;           // rows x (cols + 1): arc length along the row from column 0
    std::vector<double> t;           // rows x cols: arc length along the column from row 0
    std::vector<osg::Vec3d> centre;  // per row: centre of the ring
    std::vector<double> meanY;       // per row

    int at(int r, int c) const { return vertex[static_cast<size_t>(r * cols + ((c % cols) + cols) % cols)]; }
    double sAt(int r, int c) const { return s[static_cast<size_t>(r * (cols + 1) + c)]; }
    double tAt(int r, int c) const { return t[static_cast<size_t>(r * cols + ((c % cols) + cols) % cols)]; }
    // Arc length along row r from column a forwards (wrapping) to column b (0..cols).
    double arc(int r, int a, int b) const;
    // Direction along the grid's length at row r (towards higher rows).
    osg::Vec3d axis(int r) const;
};

struct GridCorner {
    int chart = kNoChart;
    int row = -1, col = -1;  // col runs 0..cols (cols: the seam copy of column 0)
};

// Heights (y) and lengths of the body the garments are cut against.
struct Landmarks {
    double neck, nape, bust, underbust, waist, abdomen, hip, crotch, thigh, knee, calf, ankle, sole, crown;
    double armLength;  // arm grid t from the arm hole to the wrist
    double elbow;      // arm grid t at the elbow
    double bustApexX;  // |x| of the bust apex
};

class BodySurface {
public:
    explicit BodySurface(bodygen::BodyMesh mesh);

    const bodygen::BodyMesh& mesh() const { return mesh_; }
    int vertexCount() const { return static_cast<int>(mesh_.positions.size()); }
    const osg::Vec3d& position(int v) const { return mesh_.positions[static_cast<size_t>(v)]; }
    const osg::Vec3d& normal(int v) const { return normals_[static_cast<size_t>(v)]; }
    int region(int v) const { return mesh_.vertexRegion[static_cast<size_t>(v)]; }
    const BodyGrid& grid(int chart) const { return grids_[static_cast<size_t>(chart)]; }
    const std::array<GridCorner, 3>& corners(int triangle) const {
        return corners_[static_cast<size_t>(triangle)];
    }
    int triangleChart(int triangle) const { return corners_[static_cast<size_t>(triangle)][0].chart; }
    // Grid row and column of a vertex on a chart, or -1.
    int rowOf(int chart, int v) const { return rowOf_[static_cast<size_t>(chart)][static_cast<size_t>(v)]; }
    int colOf(int chart, int v) const { return colOf_[static_cast<size_t>(chart)][static_cast<size_t>(v)]; }
    const Landmarks& landmarks() const { return landmarks_; }
    // Torso row whose mean height is nearest y.
    int torsoRowAt(double y) const;
    // Leg (arm) row whose t is nearest the given length along the limb.
    int limbRowAt(int chart, double t) const;

    struct Hit {
        bool found = false;
        osg::Vec3d point;   // nearest point of the surface
        osg::Vec3d normal;  // smooth normal there
        double signedDistance = 0;
    };
    // Nearest surface point within maxDistance among the triangles of the regions in `regions`
    // (bit 1 << region; all by default); the sign says on which side of the skin p lies.
    Hit nearest(const osg::Vec3d& p, double maxDistance, unsigned regions = ~0u) const;
    // The regions a garment vertex following body vertex v must stay out of: the trunk and legs
    // for trunk and leg vertices, the own arm for arm vertices.
    unsigned clearOf(int v) const;
    // Nearest body vertex among those the filter accepts (by region).
    int nearestVertex(const osg::Vec3d& p, const std::vector<int>& candidates) const;

private:
    void readCharts();
    void buildIndex();

    bodygen::BodyMesh mesh_;
    std::vector<osg::Vec3d> normals_;
    std::array<BodyGrid, kGridCharts> grids_;
    std::vector<std::array<GridCorner, 3>> corners_;
    std::array<std::vector<int>, kGridCharts> rowOf_, colOf_;
    Landmarks landmarks_{};
    // Uniform grid of triangles for the nearest-point query.
    osg::Vec3d lo_;
    double cell_ = 2.0;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<std::vector<int>> cells_;
    std::vector<osg::Vec3d> faceNormals_;
    std::vector<osg::Vec4d> faceBounds_;  // centre and radius of each triangle
};

}  // namespace mirra::garmentgen
