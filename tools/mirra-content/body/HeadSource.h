#pragma once
// The built-in head tables as the body generator reads them: raw rows 0..2925 and the stored
// triangles (1-based vertex numbers, stored winding).

#include <osg/Vec3d>

#include <array>
#include <vector>

namespace mirra::bodygen {

struct HeadTablesView {
    std::vector<osg::Vec3d> raw;
    std::vector<std::array<int, 3>> triangles;
};

HeadTablesView BuiltInHeadTables();

}  // namespace mirra::bodygen
