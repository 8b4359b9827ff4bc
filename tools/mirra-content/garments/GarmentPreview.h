#pragma once
// Review pictures of the garments of a program folder, drawn through the program's own scene: the
// standard model of each garment's sex in `preview_mesh`, the garment in the slot of its type,
// everything placed by the start-up orientation and PlaceCharacter, seen through the camera
// presets. Needs an OpenGL context (a virtual display will do).

#include <QString>

namespace mirra::garmentgen {

// Writes garments-female.png and garments-male.png (each garment from the front, the side and the
// back at the full-body preset, and from the front at the half-body preset) and outfits.png
// (garments worn together). Returns a message for the log; throws std::runtime_error when
// something cannot be read or drawn.
QString RenderGarmentPreviews(const QString& programDir, const QString& outDir);

}  // namespace mirra::garmentgen
