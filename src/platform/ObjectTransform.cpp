/*
 * Implements ObjectTransform's rotations and its conversions to and from a matrix. The orientation
 * is kept as two vectors, direction and up, and right is always derived from them as a cross
 * product. pitch, roll and turn rotate those vectors about the object's own axes through
 * `rotated`, while rotateAbout uses a world axis and then re-orthogonalises. matrix() and
 * fromMatrix are inverses: the rows hold right, up and direction scaled, then the position.
 */
#include "platform/ObjectTransform.h"

#include <cmath>
#include <osg/Quat>

namespace mirra {

namespace {
// The axis is copied and normalized, so callers may pass vectors of any non-zero length.
osg::Vec3d rotated(const osg::Vec3d& v, const osg::Vec3d& axis, double degrees) {
    osg::Vec3d a = axis;
    a.normalize();
    // osg::Quat::makeRotate turns counter-clockwise about the axis for positive angles.
    return osg::Quat(osg::DegreesToRadians(degrees), a) * v;
}
}  // namespace

osg::Vec3d ObjectTransform::right() const {
    // With the defaults, up (0, 1, 0) x direction (0, 0, 1) gives right (1, 0, 0).
    osg::Vec3d r = up ^ direction;
    r.normalize();
    return r;
}

void ObjectTransform::pitch(double degrees) {
    // Rotating about -right makes a positive angle lift direction towards up. From the defaults,
    // 90 degrees turns direction (0, 0, 1) into (0, 1, 0) and up into (0, 0, -1).
    const osg::Vec3d axis = -right();
    up = rotated(up, axis, degrees);
    direction = rotated(direction, axis, degrees);
}

void ObjectTransform::roll(double degrees) { up = rotated(up, direction, degrees); }

void ObjectTransform::turn(double degrees) { direction = rotated(direction, up, degrees); }

void ObjectTransform::rotateAbout(const osg::Vec3d& axis, double degrees) {
    direction = rotated(direction, axis, degrees);
    up = rotated(up, axis, degrees);
    direction.normalize();
    // Removes up's component along direction (Gram-Schmidt), so the two vectors are perpendicular
    // before up is normalized.
    up = up - direction * (up * direction);
    up.normalize();
}

void ObjectTransform::setPitchAngle(double degrees) {
    // The default orientation is restored first, so the angle is absolute rather than added to
    // earlier turns.
    direction.set(0, 0, 1);
    up.set(0, 1, 0);
    pitch(degrees);
}

osg::Matrixd ObjectTransform::matrix() const {
    // Normalized copies keep accumulated length drift out of the matrix; only `scale` sets the
    // axis lengths.
    osg::Vec3d d = direction, u = up;
    d.normalize();
    u.normalize();
    const osg::Vec3d r = right();
    // Rows are the images of the local axes (row-vector convention).
    return osg::Matrixd(r.x() * scale.x(), r.y() * scale.x(), r.z() * scale.x(), 0,
                        u.x() * scale.y(), u.y() * scale.y(), u.z() * scale.y(), 0,
                        d.x() * scale.z(), d.y() * scale.z(), d.z() * scale.z(), 0,
                        position.x(), position.y(), position.z(), 1);
}

ObjectTransform ObjectTransform::fromMatrix(const osg::Matrixd& m) {
    ObjectTransform t;
    const osg::Vec3d r(m(0, 0), m(0, 1), m(0, 2)), u(m(1, 0), m(1, 1), m(1, 2)), d(m(2, 0), m(2, 1), m(2, 2));
    // Each row's length is that axis's scale, and dividing by it recovers a unit vector.
    t.scale.set(r.length(), u.length(), d.length());
    t.up = u / t.scale.y();
    t.direction = d / t.scale.z();
    t.position = m.getTrans();
    // A mirrored matrix cannot be expressed as right = up x direction; flip the x scale then.
    if ((t.up ^ t.direction) * r < 0) t.scale.x() = -t.scale.x();
    return t;
}

double FieldOfViewY(double focalLength) {
    // A focal length of zero or less is treated as 1. A focal length of 60 gives 2 * atan(1) = 90
    // degrees.
    if (focalLength <= 0) focalLength = 1;
    return osg::RadiansToDegrees(2.0 * std::atan(kCameraFilmHalfHeight / focalLength));
}

}  // namespace mirra
