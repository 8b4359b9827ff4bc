#pragma once
// The built-in head: raw vertex rows, triangles and the 97 movement units, generated at build
// time by mirra-headgen and compiled in.

#include <cstdint>
#include <vector>

namespace mirra::head {

constexpr int kVertexCount = 2926;    // vertex numbers 0..2925; 0 repeats 1 and is in no triangle
constexpr int kTriangleCount = 5776;
constexpr int kUnitCount = 97;
constexpr int kUnitEntryCount = 1167;
constexpr int kFaceRegionFirst = 2;   // units move only vertices 2..404
constexpr int kFaceRegionLast = 404;

// Raw x, y, z per vertex number.
extern const float kVertexTable[kVertexCount][3];
// Corners a, b, c (1..2925) per triangle.
extern const int32_t kTriangleTable[kTriangleCount][3];
// Per unit: number, entry count, unit text, name.
extern const char* const kUnitDescriptorTable[kUnitCount][4];

// A unit's displacement entries: vertex number stored as a float, dx, dy, dz.
struct DisplacementTable {
    const float (*entries)[4];
    int32_t size;
};
extern const DisplacementTable kDisplacementTables[kUnitCount];

// What each vertex is, for previews and checks (not part of the program's own data).
enum class VertexPaint : uint8_t { Skin = 0, Lip = 1, Brow = 2, EyeWhite = 3, Iris = 4, Pupil = 5, MouthInside = 6 };
extern const uint8_t kVertexPaint[kVertexCount];

// The closed loops of edges that only one triangle runs, as vertex numbers in the direction the
// triangles run them, each from its lowest number, largest loop first: the neck opening, then the
// two eye openings.
std::vector<std::vector<int>> BoundaryLoops();

}  // namespace mirra::head
