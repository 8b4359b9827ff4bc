#pragma once
// The sculpted head as an implicit surface (negative inside), in head units with the midline at
// x = 0: x towards the person's left, y up, z the way the face looks.

#include "Geometry.h"

namespace headgen {

struct Landmarks {
    double yCut = -13.912;   // the neck opening lies in this plane
    double axisZ = -6.8;     // rings are cast from the vertical axis (0, y, axisZ)
    double capY = 7.2;       // rings above are cast from the crown centre (0, capY, axisZ)

    double eyeX = 4.08, eyeY = 3.45, eyeZ = 2.45;  // eyeball centre (mirrored in x)
    double eyeR = 1.65;                              // eyeball radius up and down, and depth
    double eyeRX = 2.05;                             // eyeball half width
    double lidGap = 0.2;                             // lid skin lies this far outside the eyeball
    double slitY = 3.3;                              // eye corners
    double eyeHalfWidth = 2.04;                      // corner to corner / 2

    double mouthY = -5.3;    // the line where the lips meet
    double columnStep = 0.68; // face columns: x spacing on the eye row
};

class HeadShape {
public:
    Landmarks lm;

    double field(const V3& p) const;
    // Outermost point of the surface on the ray o + t d, t in [0, tMax]. Returns o when none.
    V3 castOut(const V3& o, const V3& d, double tMax = 28.0) const;

    V3 eyeCentre(int side) const { return {side * lm.eyeX, lm.eyeY, lm.eyeZ}; }

private:
    double ear(const V3& q) const;
};

}  // namespace headgen
