#pragma once
// Angles and the smooth step the hairstyle and accessory makers share.

#include <algorithm>

namespace mirra::accessorygen {

inline constexpr double kPi = 3.14159265358979323846;

inline double Rad(double degrees) { return degrees * kPi / 180.0; }

// 0 at or below e0, 1 at or above e1, a smooth (Hermite) step between.
inline double Smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace mirra::accessorygen
