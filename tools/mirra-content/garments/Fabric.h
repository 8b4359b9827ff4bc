#pragma once
// Garment textures. The panels of a garment are laid out side by side in one picture at one
// scale (pixels per centimetre), so cloth looks the same size everywhere. The picture is painted
// texel by texel from what lies under it on the garment (panel, centimetres across and along the
// panel, the point in the body frame, the distances to the edge and to the nearest seam): the
// weave, the print, hems and stitching. A painter draws in colour layers with shading; each
// colourway then only chooses the layer colours, so every colour picture shares the same cloth.

#include "GarmentBuilder.h"

#include <QColor>
#include <QImage>
#include <osg/Vec2d>

#include <cstdint>
#include <functional>
#include <vector>

namespace mirra::garmentgen {

struct Atlas {
    int width = 0, height = 0;
    double scale = 0;  // pixels per centimetre
    struct Place {
        double x0 = 0, y0 = 0;  // top left of the panel in the picture
        double sMin = 0, sMax = 0, tMin = 0, tMax = 0;
        bool tUp = true;
    };
    std::vector<Place> places;  // per panel
    // Texture coordinate of a corner (v = 0 at the bottom of the picture).
    osg::Vec2d uv(const GarmentCorner& c) const;
};

// Packs the panels into width x height at the largest scale up to `maxScale` that fits.
Atlas PackAtlas(const GarmentMesh& mesh, int width, int height, double maxScale);

// What lies under a texel.
struct Texel {
    float s = 0, t = 0;         // panel centimetres (t grows upwards on torso pieces)
    float x = 0, y = 0, z = 0;  // body frame
    float hem = 0, seam = 0;    // centimetres to the edge of the cloth and to the nearest seam
    int16_t panel = -1;         // -1: not covered
};

struct SurfaceBuffer {
    int width = 0, height = 0;
    std::vector<Texel> texels;
    const Texel& at(int x, int y) const { return texels[static_cast<size_t>(y * width + x)]; }
};
SurfaceBuffer RasterizeSurface(const GarmentMesh& mesh, const Atlas& atlas);

// One painted texel: a mix of two colour layers, a shade, the cloth's height (for the normal map),
// its gloss and its opacity.
struct Fabric {
    uint8_t layer = 0, layer2 = 0;
    float mix = 0;       // 0: layer, 1: layer2
    float shade = 1;     // multiplies the colour
    float height = 0;    // relief, in texels of depth
    float gloss = 0.1f;  // 0..1
    float alpha = 1;
};
using Painter = std::function<Fabric(const Texel&)>;

struct PaintedCloth {
    int width = 0, height = 0;
    std::vector<Fabric> texels;
    std::vector<uint8_t> covered;
};
PaintedCloth PaintCloth(const SurfaceBuffer& surface, const Painter& painter);

// The colour picture of one colourway: layer colours (index = layer), padded past the panel
// outlines so filtering does not bleed the background in. With alpha when `withAlpha`.
QImage Colourize(const PaintedCloth& cloth, const std::vector<QColor>& layers, bool withAlpha);
// Maps for the garment shader: tangent-space normals from the relief, gloss as grey, opacity as
// grey (white: opaque).
QImage NormalMap(const PaintedCloth& cloth, double strength);
// Grey height map (16 + height × levelsPerTexel grey levels); the program turns it into normals.
QImage HeightMap(const PaintedCloth& cloth, double levelsPerTexel);
QImage GlossMap(const PaintedCloth& cloth);
QImage OpacityMap(const PaintedCloth& cloth);

// ---- Procedural helpers (deterministic) ----
double Hash01(int x, int y, int seed);
// Smooth value noise in 0..1 with unit feature size.
double ValueNoise(double x, double y, int seed);
// Sum of octaves, in 0..1.
double Fbm(double x, double y, int seed, int octaves = 4);
double SmoothStep(double a, double b, double x);
// Anti-aliased stripe: 1 inside |d| < halfWidth, fading over `soft`.
double Line(double d, double halfWidth, double soft);

}  // namespace mirra::garmentgen
