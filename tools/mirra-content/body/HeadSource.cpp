/*
 * Copies the built-in head vertex and triangle tables into vectors, one entry per table row,
 * keeping each row's three values in order.
 */
#include "HeadSource.h"

#include "expression/HeadTables.h"

namespace mirra::bodygen {

HeadTablesView BuiltInHeadTables() {
    HeadTablesView out;
    out.raw.reserve(head::kVertexCount);
    for (const auto& v : head::kVertexTable) out.raw.push_back({v[0], v[1], v[2]});
    out.triangles.reserve(head::kTriangleCount);
    for (const auto& t : head::kTriangleTable) out.triangles.push_back({t[0], t[1], t[2]});
    return out;
}

}  // namespace mirra::bodygen
