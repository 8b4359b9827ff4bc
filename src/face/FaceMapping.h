#pragma once
// Mapping a face picture onto the personal head by projecting every head vertex straight onto it.

#include "expression/HeadDisplay.h"

#include <QString>

namespace mirra {

// The scale of head units to face-picture pixels.
constexpr float FaceProjectionScale = 19.3f;

// Texture coordinates of every head vertex for a picture of w x h pixels: u = (Round(x·S) +
// Round(w/2)) / w, v = (Round(y·S) + Round(h/2)) / h (v grows upwards); r = 0, g = the vertex number.
void ProjectHeadOntoPicture(HeadModel& model, int w, int h);

// Maps the picture at `path` onto GLMesh2: projects the vertices, loads the texture, rebuilds
// the meshes and shows the head the first time. Nothing happens for an empty path; false when the
// picture cannot be read (the head keeps its previous texture).
bool ApplyFaceImage(HeadModel& model, HeadDisplay& display, const QString& path);

}  // namespace mirra
