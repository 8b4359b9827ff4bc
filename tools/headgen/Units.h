#pragma once
// The 97 movement units of the head: which vertices each moves and by how much.

#include "HeadMesh.h"

#include <array>
#include <vector>

namespace headgen {

struct UnitEntry {
    int vertex;  // mesh vertex index (renumbered on output)
    V3 d;        // full displacement in head units
};

struct Unit {
    int index;
    const char* name;
    const char* unitText;
    int count;
    std::vector<UnitEntry> entries;
};

// Component values a displacement may take.
extern const std::array<double, 25> kAllowedComponents;
double Quantize(double v);

struct UnitInput {
    const HeadMesh* mesh;
    std::vector<V3> pos;          // head units with the midline at x = 0
    std::vector<bool> reserved;   // vertices no unit may use
    int vertexTwo;                // mesh index of the vertex numbered 2
    int upperLipMid[2];           // the vertices numbered 135 and 40
};

std::vector<Unit> BuildUnits(const UnitInput& in);

}  // namespace headgen
