#pragma once
// Landmark tables of the generated head: quick landmarks, precise features with their 1-rings,
// face regions, marker groups and the texture-share rows, chosen from the mesh's own structure.

#include "HeadMesh.h"

#include <string>
#include <vector>

namespace headgen {

// Writes the definitions declared in src/expression/LandmarkTables.h. `num` gives each mesh
// vertex its vertex number. Throws std::runtime_error when a feature cannot be found.
std::string LandmarkTablesSource(const HeadMesh& m, const std::vector<int>& num);

}  // namespace headgen
