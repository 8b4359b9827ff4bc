#pragma once
// The personal head's data: the working and base vertex arrays, the triangles, the built-in
// movement units, the basic expressions and expression actions, and the face parameters.
// Window-free: the display meshes live in HeadDisplay.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace mirra {

// One vertex of the head, laid out as the mesh vertex list stores it (48 bytes).
struct HeadVertex {
    float u = 0, v = 0;                 // texture coordinate of the face photo
    float r = 0, g = 0, b = 0, a = 0;   // r: -1 once an expression moved it; g: source vertex number
    float nx = 0, ny = 0, nz = 0;       // normal, never computed
    float x = 0, y = 0, z = 0;          // position in head units
};
static_assert(sizeof(HeadVertex) == 48, "HeadVertex must match the 48-byte vertex record");

// Moved mark of HeadVertex::r.
constexpr float kHeadVertexMoved = -1.0f;

struct tFapEntry {
    int32_t vertex = 0;
    float dx = 0, dy = 0, dz = 0;  // full displacement in head units
};

// A built-in movement unit.
struct tFap {
    int32_t index = 0;
    QString name;
    QString unit;  // "MNS", "MW", "ES", "ENS", "IRISD" or "NO"; informational
    int32_t count = 0;
    std::vector<tFapEntry> entries;
};

// A basic expression: a set of movement units.
struct tFac {
    int32_t index = 0;
    QString name;
    int32_t count = 0;
    int32_t systype = 0;  // 1 = system preset, 0 = made by the user
    std::vector<int32_t> faps;
};

struct tFacListEntry {
    int32_t fac = 0;  // basic expression number
    int32_t ter = 0;  // duration in tenths of a second = animation steps
};

// An expression action: basic expressions played side by side.
struct tFacListItem {
    int32_t index = 0;
    QString name;
    int32_t count = 0;
    bool cur = false;  // loops
    std::vector<tFacListEntry> items;
};

struct FaceParameters {
    float para1 = 31.7f;
    float para2 = 0.0f;
    float para3 = 0.15f;
    float scale = 0.55f;
};

struct HeadTriangle {
    int32_t p = 0, q = 0, r = 0;
    bool operator==(const HeadTriangle&) const = default;
};

class HeadModel {
public:
    static constexpr int kVertexCount = 2926;
    static constexpr int kTriangleCount = 5776;
    static constexpr int kUnitCount = 97;

    std::vector<HeadVertex> HeadVertices;      // working array; everything that moves the head writes here
    std::vector<HeadVertex> HeadBaseVertices;  // base of the face-lifting adjusters
    std::vector<HeadTriangle> HeadFaces;
    std::vector<tFap> FapList;
    std::vector<tFac> FacList;
    std::vector<tFacListItem> ExList;
    FaceParameters FaceParams;

    // Fills HeadVertices, HeadBaseVertices, HeadFaces and FapList from the built-in tables,
    // discarding what they held.
    void BuildStandardHeadTables();

    // Reads FaceParams from "model\face\facename.ini" in the program folder. A value that is not
    // a number throws std::runtime_error; the parameters read before it are kept.
    void LoadFaceParameters();
    void LoadFaceParameters(const QString& iniPath);

    // Reads the basic expressions and expression actions of "model\face\facename.ini" into
    // FacList and ExList, entry i of the file at position i.
    void LoadExpressionLists();
    void LoadExpressionLists(const QString& iniPath);

    // Head-unit position of a raw table row.
    static std::array<float, 3> HeadUnits(const float raw[3]);
    // Display position of a head-unit position under the current parameters.
    std::array<float, 3> DisplayPosition(float x, float y, float z) const;
};

// "model\face\facename.ini"
QString FaceNameIniPath();

}  // namespace mirra
