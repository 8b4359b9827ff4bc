#pragma once
// Skin pictures of a body: the texture painted over its texture charts, and the tile picture
// drawn in software (no display needed at build time).

#include "BodyModel.h"

#include <QColor>
#include <QImage>

namespace mirra::bodygen {

// Skin over the body's charts: the tone with soft shade in creases (ambient occlusion), faint
// mottling and warmer knees, elbows, hands and feet. Everything is sampled on the surface, so
// chart seams and chart stretch do not show. Charts are padded outwards against seams in
// filtering.
QImage PaintSkinTexture(const BodyMesh& mesh, QColor tone, int size);

// Per-vertex openness 0 (enclosed) ... 1 (open sky) of the body-frame mesh.
std::vector<double> AmbientOpenness(const BodyMesh& mesh);

// The body, textured and lit, through the full-body camera: the tile picture.
QImage RenderTilePicture(const BodyMesh& mesh, const QImage& texture, int width, int height);

}  // namespace mirra::bodygen
