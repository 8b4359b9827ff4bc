/*
 * Empties the library, adds a single texture material and points the mesh at that name even when
 * the picture could not be read; the return value tells whether the material exists.
 */
#include "scene/Texture.h"

#include "platform/Materials.h"
#include "platform/SceneObject.h"

namespace mirra {

bool AttachTexture(FreeFormMesh& mesh, MaterialLibrary& library, const QString& materialName,
                   const QString& imagePath, bool transparent) {
    library.clear();
    Material* m = library.addTextureMaterial(materialName, imagePath);
    if (m) MaterialLibrary::setTransparency(*m, transparent);
    mesh.setMaterial(&library, materialName);
    return m != nullptr;
}

}  // namespace mirra
