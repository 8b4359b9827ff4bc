#pragma once
// Placement of a scene object as the scene is described: position, direction, up and scale,
// with relative pitch, roll and turn. The local matrix maps the object's x axis to
// right = up x direction, y to up and z to direction, each scaled, then moves it to position.
// Angles are in degrees. Roll and turn are counter-clockwise about their axis (right-hand rule);
// a positive pitch lifts the direction towards up (pitch angle 90 from the default orientation
// gives direction (0, 1, 0) and up (0, 0, -1)).

#include <osg/Matrixd>
#include <osg/Vec3d>

namespace mirra {

struct ObjectTransform {
    osg::Vec3d position{0, 0, 0};
    osg::Vec3d direction{0, 0, 1};
    osg::Vec3d up{0, 1, 0};
    osg::Vec3d scale{1, 1, 1};

    osg::Vec3d right() const;

    // Relative rotations about the object's own axes.
    void pitch(double degrees);  // about right: direction turns towards up
    void roll(double degrees);   // about direction: up turns
    void turn(double degrees);   // about up: direction turns

    // Turns the orientation about a world axis through the object's position, then makes direction
    // and up unit length and perpendicular again, so long runs of small turns do not drift.
    void rotateAbout(const osg::Vec3d& axis, double degrees);

    // Absolute angles as set on a freshly created object (default orientation first).
    void setPitchAngle(double degrees);

    void setUniformScale(double s) { scale.set(s, s, s); }

    // The placement whose matrix() is `m` (rows: right, up and direction scaled, then position).
    static ObjectTransform fromMatrix(const osg::Matrixd& m);

    // Local-to-parent matrix in OSG's row-vector convention (p' = p * M).
    osg::Matrixd matrix() const;
};

// Field of view of the camera from its focal length. The one place that maps focal length to
// the view: vertical angle = 2 * atan(kCameraFilmHalfHeight / focalLength).
constexpr double kCameraFilmHalfHeight = 60.0;
double FieldOfViewY(double focalLength);

}  // namespace mirra
