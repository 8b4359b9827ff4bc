#pragma once
// The skull of the standard head as seen from its centre: the farthest head surface along each
// direction, widened a little at the sides and smoothed, so that ears become gentle swells that
// hair, hats and glasses can lie over. Body-frame centimetres.

#include "Figure.h"

#include <vector>

namespace mirra::accessorygen {

// Direction at (azimuth, elevation) in degrees: azimuth 0 = front (+z), 90 = the person's left
// (+x); elevation 90 = up.
Vec3d Direction(double azimuthDeg, double elevationDeg);
double AzimuthOf(const Vec3d& d);
double ElevationOf(const Vec3d& d);

class SkullEnvelope {
public:
    explicit SkullEnvelope(const Figure& figure);

    const Vec3d& centre() const { return centre_; }
    // Envelope radius along a direction (any length); 0 where no head lies that way.
    double radius(const Vec3d& dir) const;
    // The envelope's point along a direction, `offset` further out.
    Vec3d surface(const Vec3d& dir, double offset) const;
    // Outward normal of the envelope at a direction.
    Vec3d normal(const Vec3d& dir) const;

private:
    static constexpr int kAz = 180, kEl = 91;  // 2-degree steps; elevation -90..90
    Vec3d centre_;
    std::vector<double> radius_;
};

// The envelope of the standard head (the same on both figures), built once.
const SkullEnvelope& StandardSkull();

}  // namespace mirra::accessorygen
