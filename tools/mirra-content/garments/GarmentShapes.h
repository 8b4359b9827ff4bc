#pragma once
// The cuts of the demo garments, built on a standard body: tops, trousers, skirts, coats, dresses,
// tights, underwear and scarves.

#include "GarmentBuilder.h"

#include <functional>
#include <memory>
#include <string>

namespace mirra::garmentgen {

enum class Neckline { Crew, Scoop, VNeck, Square };

// Pressed pleats round the pleated skirt (its cloth draws their folds).
constexpr int kSkirtPleats = 16;

// A top: torso from the hem row up to the neckline, with sleeves of a length along the arm.
struct TopCut {
    double gap = 0.8;  // ease over the skin, cm
    int hemRow = 0;    // lowest torso row of the cloth
    Neckline neck = Neckline::Crew;
    double neckDrop = 0;        // front drop of V, scoop and square necks below the crew line, cm
    double neckWidth = 0;       // widening of the neckline at the shoulders, cm
    double sleeve = 0;          // sleeve length along the arm, cm (0: sleeveless)
    double sleeveFlare = 0;     // extra radius at the sleeve's end, cm
    double drape = 0.12;        // radius lost per cm below the bust at most (0: no drape)
    double sleeveDrape = 0.08;  // the same along the sleeve
    double cuff = 0;            // length of a cuff that hugs the arm, cm
    int relaxIterations = 10;
};

struct BuiltGarment {
    std::unique_ptr<GarmentBuilder> builder;
    int front = -1, back = -1, sleeveLeft = -1, sleeveRight = -1;
    std::function<double(int)> gap;
};

BuiltGarment BuildTop(const BodySurface& body, const TopCut& cut);
// Adds a skirt-like tube below the torso row the top ends on (tunics, dresses, coats).
void AddSkirt(BuiltGarment& g, const TubeSpec& spec, const char* frontName, const char* backName);

// Everything a garment cut produces: the mesh and how its seams run.
GarmentMesh FinishGarment(BuiltGarment& g, double hemThickness,
                          const std::function<bool(int v, bool panelSeam)>& seam = {});

// The named cuts of the demo catalog on the given body.
GarmentMesh CutGarment(const std::string& cut, const BodySurface& body);

}  // namespace mirra::garmentgen
