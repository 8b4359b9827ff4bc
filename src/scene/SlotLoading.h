#pragma once
// Loading containers into scene slots, and garment maps that make garments follow the body.

#include "platform/Mesh.h"
#include "scene/Container.h"

#include <QString>
#include <vector>

namespace mirra {

class FreeFormMesh;

enum class SlotLoad {
    Loaded,
    UnpackFailed,   // missing, damaged or foreign container: the slot is untouched
    ContentFailed,  // too few lines for the rule or damaged OBJ text: the slot is untouched
};

// Unpacks, unscrambles and parses a container into `mesh` (its previous geometry is replaced
// only on success).
SlotLoad LoadSlotFromContainer(const QString& containerPath, FreeFormMesh& mesh, LineRule rule,
                               std::string* error = nullptr);
SlotLoad LoadMeshDataFromContainer(const QString& containerPath, MeshData& mesh, LineRule rule,
                                   std::string* error = nullptr);

// One garment vertex's line of a garment map: six kept values and the body vertex it follows.
struct GarmentMapLine {
    float kept[6] = {};
    int bodyVertex = -1;
};

// Reads a garment map (".xcal" container, every line scrambled). Empty when the file is missing or
// damaged; lines that do not parse end the map there.
std::vector<GarmentMapLine> ReadGarmentMap(const QString& xcalPath);

// The map path of a garment's model path: same name up to the first ".", extension ".xcal".
QString GarmentMapPath(const QString& modelPath);

// Moves garment vertex n (across the mesh objects in order) by the offset of its map line's body
// vertex, until the lines run out; lines naming a body vertex outside the offsets are skipped.
// Returns the number of vertices moved.
size_t FollowBody(MeshData& garment, const std::vector<GarmentMapLine>& map, const std::vector<Vec3>& bodyOffsets);

}  // namespace mirra
