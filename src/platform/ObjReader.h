#pragma once
// Wavefront OBJ text to MeshData.
//
// Reads `v` (3 coordinates; a 4th weight or r g b [a] colour values are accepted and dropped),
// `vt` (u [v [w]], w dropped), `vn`, `f` polygons (3 or more corners in the forms v, v/vt, v//vn,
// v/vt/vn; positive indices count from 1, negative ones back from the last element read so far),
// `o` and `g` (each starts a new mesh object named by the rest of the line), `#` comments anywhere
// on a line. `mtllib`, `usemtl`, `s`, `l`, `p`, `vp` and the other OBJ statements that carry no
// polygon geometry are skipped. LF or CR LF line ends; the last line needs no line end.
//
// Vertex identity: positions are stored exactly in `v` order. Mesh objects with neither vertices
// nor faces (say an `o` directly followed by a `g`) are dropped. Face indices may refer to elements
// defined later in the file; each one must exist once the whole text is read.
//
// Damaged text (bad numbers, unknown statements, index 0 or out of range, a face with fewer than
// three corners) is rejected with a message that starts with "line N:". Numbers are rounded
// exactly as std::from_chars rounds them to float.

#include "platform/Mesh.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mirra {

struct ObjReadOptions {
    // 0: two threads for texts of at least parallelThreshold bytes when the machine has two
    // cores; 1: one thread; 2: always split in two (the result is the same either way).
    int threads = 0;
    size_t parallelThreshold = size_t(4) << 20;
};

// Parses `text` into `out` (replacing its content). On failure returns false, leaves `out` empty
// and writes the reason to `error` when given.
bool ParseObj(std::string_view text, MeshData& out, std::string* error = nullptr,
              const ObjReadOptions& options = {});

}  // namespace mirra
