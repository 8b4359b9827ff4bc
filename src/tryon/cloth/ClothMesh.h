#pragma once
// Garment and body meshes for the cloth solver: OBJ text read with the platform reader, and
// written back with new vertex positions only, so vertex order, texture coordinates, faces and
// objects stay exactly as they were (the garment map and texture keep fitting the result).

#include "platform/Mesh.h"

#include <QString>
#include <array>
#include <string>
#include <vector>

namespace mirra::cloth {

struct ClothMesh {
    MeshData mesh;
    std::string text;  // the OBJ text the mesh was read from (unscrambled for containers)

    // Triangles of every polygon (fans), as position indices.
    std::vector<std::array<int, 3>> triangles() const;
};

// Reads an OBJ file, or a ".mz" model container (garment rule: the first 501 lines scrambled).
// A vertex with an infinite or NaN coordinate is refused. On failure returns false with a reason
// that names the file.
bool ReadMeshFile(const QString& path, ClothMesh& out, QString* why);

// `source` with its `v` lines replaced, in order, by `positions` (one per `v` line; any colour
// values on the line are dropped) and its `vn` lines by normals of the new shape when the faces
// name normals. Every other line is kept byte for byte. Throws std::invalid_argument when the
// counts differ.
std::string ReplacePositions(const ClothMesh& source, const std::vector<Vec3>& positions);

// Writes text to `path` through a temporary file in the same folder and a rename, so the name
// never shows a partial file. False with the reason on failure.
bool WriteFileAtomically(const QString& path, const std::string& text, QString* why);

}  // namespace mirra::cloth
