#pragma once
// Polygon meshes with face-varying texture coordinates and a region tag per face, refined by
// Catmull-Clark subdivision. The refined topology depends only on the input topology, so meshes
// that share a cage topology share the refined topology too.

#include <osg/Vec2d>
#include <osg/Vec3d>

#include <cstdint>
#include <vector>

namespace mirra::bodygen {

struct PolyFace {
    std::vector<int> v;   // position indices, counter-clockwise seen from outside
    std::vector<int> uv;  // texture coordinate index per corner
    int region = 0;
};

struct PolyMesh {
    std::vector<osg::Vec3d> positions;
    std::vector<osg::Vec2d> uvs;
    std::vector<PolyFace> faces;
};

// One Catmull-Clark step. Boundary edges are creased (cubic B-spline boundary curves).
// New positions: the old vertices first (their refined positions, same order), then one per
// edge, then one per face. Texture coordinates are refined bilinearly.
PolyMesh CatmullClark(const PolyMesh& in);

// Drops positions no face refers to and renumbers the faces; `oldToNew` (optional) receives
// the new index of every old position (-1 for dropped ones).
void CompactPositions(PolyMesh& mesh, std::vector<int>* oldToNew = nullptr);

}  // namespace mirra::bodygen
