#pragma once
// The parametric standard body: measures and a few style weights in, a subdivision-surface body
// out, with the built-in head joined at the neck. Every body shares one topology. Coordinates are
// in the body frame (centimetres, x to the person's left, y up, z to the front; see
// body/StandardFrame.h).

#include "Subdivision.h"

#include <osg/Matrixd>
#include <osg/Vec2d>
#include <osg/Vec3d>

#include <array>
#include <string>
#include <vector>

namespace mirra::bodygen {

enum Region : int { kTorso = 0, kLegLeft, kLegRight, kArmLeft, kArmRight, kHead, kNeckJoin, kRegionCount };

// Body measures in centimetres (girths are tape girths, lengths along the body).
struct BodyMeasures {
    double stature = 180.2;
    double bust = 86, underbust = 72, waist = 64, abdomen = 78, hip = 90, neck = 30;
    double shoulderWidth = 39;   // acromion to acromion
    double bustSpan = 18;        // apex to apex
    double inseam = 84;          // floor to crotch
    double kneeHeight = 50;      // floor to the middle of the knee
    double armLength = 59;       // acromion to wrist
    double upperArmLength = 33;  // acromion to elbow
    double backLength = 41;      // nape to waist
    double thigh = 53, knee = 34, calf = 34, ankle = 21;
    double upperArm = 26, forearm = 22, wrist = 15;
};

// Shape weights that no measure names.
struct BodyStyle {
    int sex = 2;          // 1 male, 2 female
    double softness = 0;  // plump > 0 > slim: belly, hip pads, rounder limbs
};

struct BodyPlan {
    BodyMeasures m;
    BodyStyle style;
};

// bodyType: 1 standard, 2 plump, 3 slim.
BodyPlan StandardBodyPlan(int sex, int bodyType);

// The built-in head placed where the personal head shows it, in body-frame centimetres.
struct PlacedHead {
    std::vector<osg::Vec3d> positions;          // one per head vertex 1..2925 (vertex 0 is left out)
    std::vector<std::array<int, 3>> triangles;  // 0-based into positions, outward winding
    std::vector<int> neckLoop;                  // the neck opening, in order
};
// The head as the personal head shows it (display formula, face parameters, `GLMesh2`
// placement), expressed in the body frame.
PlacedHead PlaceBuiltInHead();

// Where the body measures are taken, for measuring and for the calibration of sliders.
enum class Girth {
    Bust,
    Underbust,
    Waist,
    Abdomen,
    Hip,
    Neck,
    Thigh,
    Knee,
    Calf,
    Ankle,
    UpperArm,
    Forearm,
    Wrist
};
struct GirthPlane {
    osg::Vec3d point, normal;
    int region = kTorso;  // slice this region's faces (left limb for paired girths); -1: all faces
};

struct BodyMesh {
    std::vector<osg::Vec3d> positions;  // body vertices first, then the head's
    std::vector<osg::Vec2d> uvs;
    struct Tri {
        std::array<int, 3> v, t;
        int region;
    };
    std::vector<Tri> triangles;
    int bodyVertexCount = 0;  // positions before the head's
    std::vector<int> vertexRegion;
    // Measuring planes of the girths and a few landmarks of this body.
    std::vector<GirthPlane> girthPlanes;  // indexed by Girth
    double crotchHeight = 0, soleHeight = 0, crownHeight = 0;
    osg::Vec3d leftAcromion, leftWrist, leftElbow, nape;
    // The left hand's fingers from the little finger to the index finger: the middle of the
    // first segment and the direction along it.
    std::array<osg::Vec3d, 4> leftFingerRoot, leftFingerAxis;
};

constexpr int kGirthCount = 13;
using GirthScales = std::array<double, kGirthCount>;

// The body whose girths (measured on the subdivided surface) meet the plan; `scales` receives the
// section scales that achieve them.
BodyMesh BuildBody(const BodyPlan& plan, const PlacedHead& head, GirthScales* scales = nullptr);
// The body with the given section scales as they are (no girth fitting); for derivatives.
// `levels` subdivision steps refine the cage (2 for the standard topology).
BodyMesh BuildBodyWithScales(const BodyPlan& plan, const PlacedHead& head, const GirthScales& scales,
                             int levels = 2);

// Tape girth (convex hull perimeter) of the slice of `mesh` by the plane, taken from the loop
// around the plane's point among the faces of the plane's region. 0 when there is no such loop.
double MeasureGirth(const BodyMesh& mesh, const GirthPlane& plane);
double MeasureGirth(const BodyMesh& mesh, Girth g);

// Wavefront OBJ text of the mesh with positions mapped by `toStored` (row-vector convention).
std::string BodyObjText(const BodyMesh& mesh, const osg::Matrixd& toStored);

}  // namespace mirra::bodygen
