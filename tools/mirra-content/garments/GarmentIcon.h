#pragma once
// The catalog icon of a garment: the garment alone, textured and lit, seen from the front as on a
// shop's product picture, on a light background. Drawn in software, so it needs no display.

#include "Fabric.h"
#include "GarmentBuilder.h"

#include <QImage>

namespace mirra::garmentgen {

// `texture` is the garment's first colour picture; with `transparent` its alpha blends.
QImage RenderGarmentIcon(const GarmentMesh& mesh, const Atlas& atlas, const QImage& texture, int width,
                         int height, bool transparent);

}  // namespace mirra::garmentgen
