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
// three corners) is rejected with a message that starts with "line N:": the first malformed line,
// or when every line is well-formed, the first index out of range. Numbers are rounded exactly as
// std::from_chars rounds them to float.

#include "platform/Mesh.h"

#include <cstddef>
#include <memory>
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
// and writes the reason to `error` when given. Throws only when memory runs out.
bool ParseObj(std::string_view text, MeshData& out, std::string* error = nullptr,
              const ObjReadOptions& options = {});

// Parsing in two pieces: a text cut at a line end into a first and a second piece, each parsed on
// its own (on two threads, or while the rest of the text is still arriving) and then merged. The
// result, error message included, is the one ParseObj gives for the whole text.
class ObjPiece {
public:
    explicit ObjPiece(bool first);  // `first`: the piece that starts the text
    ~ObjPiece();
    ObjPiece(const ObjPiece&) = delete;
    ObjPiece& operator=(const ObjPiece&) = delete;

    // Reserves room for the elements estimated from `text` (what the piece will cover, or more).
    void Reserve(std::string_view text);
    // Reserves room for a text of `bytes` not yet at hand (generously: only address space is
    // taken until elements arrive).
    void ReserveForLength(size_t bytes);
    // Parses whole lines, in order: [begin, end) is empty or ends with '\n'. Returns false once the
    // piece has met an error; later calls then do nothing.
    bool Feed(const char* begin, const char* end);
    // Parses the text's last line when it has no line end.
    bool FeedLastLine(std::string_view line);
    bool failed() const;

private:
    friend bool MergeObjPieces(std::string_view, ObjPiece&, ObjPiece*, MeshData&, std::string*);
    struct State;
    std::unique_ptr<State> state_;
};

// Merges the first piece with the second (null when the first covers the whole text) into `out`;
// `text` is the whole text, for locating errors. Returns false with the error as ParseObj does.
// The pieces are used up.
bool MergeObjPieces(std::string_view text, ObjPiece& first, ObjPiece* second, MeshData& out,
                    std::string* error = nullptr);

}  // namespace mirra
