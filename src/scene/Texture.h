#pragma once
// Binding a loaded picture to a mesh.

#include <QString>

namespace mirra {

class FreeFormMesh;
class MaterialLibrary;

// Clears the library, adds one texture material `materialName` from `imagePath`, blends it when
// `transparent`, and points the mesh at it. Returns false (the mesh keeps no material) when the
// picture cannot be read.
bool AttachTexture(FreeFormMesh& mesh, MaterialLibrary& library, const QString& materialName,
                   const QString& imagePath, bool transparent);

}  // namespace mirra
