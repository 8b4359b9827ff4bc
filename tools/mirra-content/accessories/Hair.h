#pragma once
// Hairstyles: layered shells of strands grown over the skull of the standard head. Each strand
// starts at the parting (or at the whorl) and is walked across the scalp, held outside the
// skull by a smoothed envelope and outside the torso, pulled by gravity where the style lets
// it fall, and stopped at the hairline or its length. The innermost shell is dense and covers
// the scalp; the outer shells carry strand clumps with gaps, so the hair has depth.

#include "Figure.h"
#include "ItemMesh.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace mirra::accessorygen {

struct HairStyle {
    const char* name;
    int sex;
    QColor colour;
    // Parting: from its front end (azimuth, elevation in degrees about the skull centre; azimuth
    // 0 = front, + = the person's left) back to the whorl. Without a parting the strands
    // radiate from the whorl.
    bool parting;
    double partAzimuth, partElevation;
    double whorlAzimuth, whorlElevation;
    double length;   // longest strand, cm
    double gravity;  // bend towards the floor per cm of strand
    bool onScalp;    // the hair lies on the scalp all the way (short or drawn back), or hangs free
    int layers;
    // Height of the outermost shell above the scalp at a skull direction (azimuth, elevation).
    std::function<double(double, double)> thickness;
    // Strands stop below this height at an azimuth about the head's vertical axis.
    std::function<double(double)> hairline;
    double tipCurl = 0;       // bend under at the ends (bob)
    double wave = 0;          // wave amplitude, cm
    double backSweep = 0;     // how strongly long strands are laid behind the shoulders
    double lengthJitter = 0;  // relative spread of strand lengths
    bool bun = false;         // a knot of hair at the whorl
};

const std::vector<HairStyle>& HairStyles();

// The hairstyle in body-frame centimetres, shells from the inside out. Texture rows: the upper
// half of the strand texture is the dense inner shell, the lower half the strand clumps.
ItemMesh BuildHair(const HairStyle& style);

// Strand texture with alpha: columns of strands, roots at the top of each half, soft tips.
QImage PaintHairTexture(const HairStyle& style, int width = 512, int height = 1024);

}  // namespace mirra::accessorygen
