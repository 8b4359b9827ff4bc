#pragma once
// The standard figure the hairstyles and accessories are fitted to: the generated standard body
// of one sex (with the built-in head where the personal head shows it), queries on its surface,
// and the anchor points items hang from. Body-frame centimetres: x to the person's left, y up
// from the soles, z to the front.

#include "BodyModel.h"

#include <osg/Vec3d>

#include <array>
#include <vector>

namespace mirra::accessorygen {

using bodygen::BodyMesh;
using osg::Vec3d;

// A closed loop around a limb, the neck or the torso, in a slicing plane.
struct Loop {
    Vec3d centre, normal;       // plane
    Vec3d axisU, axisV;         // in-plane axes (u: the person's left or front, see the makers)
    std::vector<Vec3d> points;  // convex outline, counter-clockwise about `normal`, evenly spaced
};

struct Anchors {
    // Head.
    Vec3d noseTip, eyeLeft, eyeRight;  // pupil centres; left = +x
    Vec3d browMid;                     // between the brows, on the skin
    Vec3d earLeft, earRight;           // outermost points of the ears
    Vec3d lobeLeft, lobeRight;         // lowest points of the ear lobes
    Vec3d crown;                       // highest point of the head
    Vec3d skullCentre;                 // centre of the cranium, for the hair's radial frame
    double chinY = 0, mouthY = 0;
    // Body.
    double soleY = 0, napeY = 0, waistY = 0, crotchY = 0;
    Vec3d neckBaseFront, neckBaseBack;
    Vec3d leftWrist, leftWristAxis;   // centre of the wrist section and its direction towards the hand
    Vec3d leftAnkle;                  // centre of the ankle section
    Vec3d leftShoulderTop;            // top of the shoulder, halfway from the neck to the acromion
    Vec3d leftHandTip, leftKnuckles;  // end of the hand and the middle of its finger part
    Vec3d leftRingFinger, leftRingFingerAxis;  // middle of the ring finger's first segment, along it
};

class Figure {
public:
    explicit Figure(int sex);

    int sex() const { return sex_; }
    const BodyMesh& mesh() const { return mesh_; }
    const Anchors& anchors() const { return anchors_; }

    // Triangles of the given regions (bodygen::Region), or of every region when empty.
    std::vector<int> triangles(std::initializer_list<int> regions) const;

    struct Hit {
        Vec3d point, normal;
        double distance = 0;
        bool inside = false;
    };
    // Closest surface point among `tris`.
    Hit closest(const Vec3d& p, const std::vector<int>& tris) const;
    // The same over one triangle: closest point and that face's normal.
    Vec3d closestOn(int triangle, const Vec3d& p) const;
    const Vec3d& faceNormal(int triangle) const { return faceNormal_[static_cast<size_t>(triangle)]; }
    // Moves `p` out of the surface of `tris` until it lies at least `clearance` outside.
    Vec3d pushOut(const Vec3d& p, double clearance, const std::vector<int>& tris) const;
    // Farthest hit along the ray from `origin` in `direction` (unit), or -1 when none.
    double castOut(const Vec3d& origin, const Vec3d& direction, const std::vector<int>& tris) const;
    // Nearest hit along the ray, or -1 when none.
    double castNear(const Vec3d& origin, const Vec3d& direction, const std::vector<int>& tris) const;
    // Smooth normal of a mesh vertex (area-weighted over its triangles).
    const Vec3d& vertexNormal(int vertex) const { return vertexNormal_[static_cast<size_t>(vertex)]; }

    // Slice of `tris` by a plane: the convex outline of the cut around `centre`, resampled into
    // `count` evenly spaced points and grown outward by `clearance`. `up` fixes the in-plane axes
    // (axisV is its projection, axisU = axisV x normal).
    Loop slice(const Vec3d& centre, const Vec3d& normal, const Vec3d& up, const std::vector<int>& tris,
               int count, double clearance) const;

private:
    void findAnchors();

    int sex_;
    BodyMesh mesh_;
    std::vector<Vec3d> faceNormal_, vertexNormal_;
    Anchors anchors_;
};

// Möller–Trumbore: where the ray o + t·d meets triangle abc, as t ≥ 0, or -1 when it misses.
double RayTriangle(const Vec3d& o, const Vec3d& d, const Vec3d& a, const Vec3d& b, const Vec3d& c);

// A spatial index over some of a figure's triangles, for closest-point queries near the surface.
class SurfaceIndex {
public:
    SurfaceIndex(const Figure& figure, const std::vector<int>& tris, double cell = 2.5);
    // Closest surface point within `reach`; `distance` is negative (and no point set) when the
    // surface is farther than that.
    Figure::Hit closest(const Vec3d& p, double reach) const;
    // Moves `p` out until it lies `clearance` outside the surface (points far from it stay).
    Vec3d pushOut(const Vec3d& p, double clearance) const;

private:
    const Figure& figure_;
    Vec3d origin_;
    double cell_;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<std::vector<int>> cells_;
};

// Both standard figures, built once.
const Figure& StandardFigure(int sex);

}  // namespace mirra::accessorygen
