#pragma once
// Builds the head as a triangle mesh: horizontal rings of the sculpted surface from the neck
// opening to the crown, slits for the eyes and the mouth, a pocket behind the lips, eyeballs.

#include "HeadShape.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace headgen {

// Column index of ring positions that are not face columns.
constexpr int kNoColumn = INT_MIN;

// What a vertex is, for unit selection and preview colours.
enum class Part : uint8_t { Skin = 0, Lip = 1, Brow = 2, EyeWhite = 3, Iris = 4, Pupil = 5, MouthInside = 6 };

struct Vertex {
    V3 p;
    Part part = Part::Skin;
    int ring = -1;     // skin ring (0 = neck opening), -1 elsewhere
    int col = -1;      // signed column index on face rows (0 = midline), or index on the ring
    int side = 0;      // slit copies: +1 upper lip/lid, -1 lower, 0 single
    int eye = 0;       // eyeball vertices: +1 the left eye (+x), -1 the right
    int eyeRing = -1;  // eyeball ring (0 = front pole)
    int eyeSlot = -1;  // position on the eyeball ring
};

struct Tri {
    int a, b, c;
};

struct Ring {
    bool spherical = false;
    double y = 0;      // horizontal ring height
    double elev = 0;   // spherical ring elevation (radians)
    std::vector<double> phis;
    std::vector<int> cols;  // signed face column index per position (INT32_MIN off the face grid)
    std::vector<int> ids;   // vertex per position; on a slit ring the lower copy
    std::vector<int> up;    // vertex per position as seen from the ring above (upper copy)
};

struct Slit {
    int ring = -1;
    int colFirst = 0, colLast = 0;  // corner columns (signed face indices)
};

struct HeadMesh {
    std::vector<Vertex> v;
    std::vector<Tri> t;
    std::vector<Ring> rings;
    Slit eyeSlit[2];  // [0] right eye (-x), [1] left eye (+x)
    Slit mouthSlit;
    int pole = -1;
    int faceColumns = 0;  // columns -faceColumns..faceColumns are face columns

    int at(int ring, int col, int side = 0) const;  // vertex at a face column; side picks slit copy
};

// What the build decided, for --verbose.
struct BuildReport {
    std::vector<std::string> notes;
};

// Builds the head in head units with the midline at x = 0. `ring1Y` and `ring2Y` are the heights
// of the second and third rings (the first is the neck opening), where fixed rows must fall.
HeadMesh BuildHeadMesh(const HeadShape& shape, double ring1Y, double ring2Y, BuildReport& report);

}  // namespace headgen
