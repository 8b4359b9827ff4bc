#pragma once
// Mesh data of a free-form scene object, as read from OBJ text.
//
// Vertex identity: `positions` keeps the OBJ `v` lines in file order, untouched by rendering.
// Calibration tables, garment maps and body offsets index this order. Each mesh object (`o`/`g`)
// owns the run of `v` lines that appeared under it and the faces written under it; face corners
// hold indices into the file-wide arrays.

#include <cstdint>
#include <string>
#include <vector>

namespace mirra {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

// One polygon corner: 0-based indices into MeshData arrays; -1 where the OBJ gave none.
struct FaceCorner {
    int32_t v = -1;
    int32_t vt = -1;
    int32_t vn = -1;
    bool operator==(const FaceCorner&) const = default;
};

struct MeshObject {
    std::string name;
    uint32_t firstVertex = 0;   // first `v` line that appeared under this object
    uint32_t vertexCount = 0;   // number of `v` lines under this object
    uint32_t firstFace = 0;     // index into MeshData::faceStart
    uint32_t faceCount = 0;
};

struct MeshData {
    std::vector<Vec3> positions;     // `v`, in file order
    std::vector<Vec2> texcoords;     // `vt`, in file order
    std::vector<Vec3> normals;       // `vn`, in file order
    std::vector<FaceCorner> corners; // all polygon corners, polygon after polygon
    std::vector<uint32_t> faceStart; // polygon i spans corners[faceStart[i] .. faceStart[i+1]); one extra end entry
    std::vector<MeshObject> objects; // at least one object when any geometry was read

    size_t faceCount() const { return faceStart.empty() ? 0 : faceStart.size() - 1; }
    void clear() { *this = MeshData{}; }
};

}  // namespace mirra
