/*
 * Builds one standard body mesh, with per-face and area-weighted per-vertex normals, and derives
 * named anchor points from it. Every geometric query takes a list of triangle indices, so callers
 * choose which regions count. Closest point, push-out, ray casts and plane slices all scan that
 * list directly. SurfaceIndex buckets the same triangles in a uniform grid so closest-point
 * queries only visit nearby cells. The constructor calls findAnchors last, after mesh_ exists,
 * because it queries the mesh through triangles, castOut and slice; StandardFigure keeps one
 * Figure per sex.
 */
#include "Figure.h"

#include "expression/HeadTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace mirra::accessorygen {

namespace {

// Closest point on triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
Vec3d ClosestOnTriangle(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c) {
    // Dot products of the edges with the vectors to p decide which Voronoi region of the triangle
    // (a vertex, an edge or the face) p projects into; each early return handles one region.
    const Vec3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab * ap, d2 = ac * ap;
    if (d1 <= 0 && d2 <= 0) return a;
    const Vec3d bp = p - b;
    const double d3 = ab * bp, d4 = ac * bp;
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    // On edge ab, d1/(d1-d3) is the fraction along ab; for d1=2 and d3=-6 it is 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const Vec3d cp = p - c;
    const double d5 = ab * cp, d6 = ac * cp;
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside the face, vb and vc over their sum are the barycentric weights of b and c.
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}


// Twice the signed area of triangle o, a, b, positive for a counter-clockwise turn; o=(0,0),
// a=(1,0), b=(0,1) gives 1.
double Cross2(const std::pair<double, double>& o, const std::pair<double, double>& a,
              const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

}  // namespace

double RayTriangle(const Vec3d& o, const Vec3d& d, const Vec3d& a, const Vec3d& b, const Vec3d& c) {
    const Vec3d e1 = b - a, e2 = c - a;
    const Vec3d pv = d ^ e2;
    const double det = e1 * pv;
    // A determinant near zero means the ray runs parallel to the triangle's plane. The threshold
    // is absolute, so it scales with the edge lengths and the length of d.
    if (std::abs(det) < 1e-12) return -1;
    const double inv = 1.0 / det;
    const Vec3d tv = o - a;
    // u and v are the barycentric coordinates of the hit; outside [0,1] or with u+v above 1 the
    // ray passes beside the triangle.
    const double u = (tv * pv) * inv;
    if (u < 0 || u > 1) return -1;
    const Vec3d qv = tv ^ e1;
    const double v = (d * qv) * inv;
    if (v < 0 || u + v > 1) return -1;
    const double t = (e2 * qv) * inv;
    // t is measured in units of d, so it is a distance only when d is unit length; hits behind the
    // origin count as misses.
    return t >= 0 ? t : -1;
}

Figure::Figure(int sex) : sex_(sex) {
    mesh_ = bodygen::BuildBody(bodygen::StandardBodyPlan(sex, 1), bodygen::PlaceBuiltInHead());
    faceNormal_.reserve(mesh_.triangles.size());
    for (const auto& t : mesh_.triangles) {
        // The face normal is the normalized cross product of two edges, wound by the triangle's
        // vertex order.
        Vec3d n = (mesh_.positions[t.v[1]] - mesh_.positions[t.v[0]]) ^
                  (mesh_.positions[t.v[2]] - mesh_.positions[t.v[0]]);
        n.normalize();
        faceNormal_.push_back(n);
    }
    vertexNormal_.assign(mesh_.positions.size(), Vec3d());
    for (const auto& t : mesh_.triangles) {
        // Unnormalized cross products have a length of twice the triangle's area, so larger
        // triangles weigh more in each vertex normal.
        const Vec3d n = (mesh_.positions[t.v[1]] - mesh_.positions[t.v[0]]) ^
                        (mesh_.positions[t.v[2]] - mesh_.positions[t.v[0]]);
        for (int v : t.v) vertexNormal_[static_cast<size_t>(v)] += n;
    }
    for (auto& n : vertexNormal_) n.normalize();
    findAnchors();
}

// Indices come out in ascending order; a region named twice still yields each triangle once.
std::vector<int> Figure::triangles(std::initializer_list<int> regions) const {
    std::vector<int> out;
    for (size_t i = 0; i < mesh_.triangles.size(); ++i)
        if (regions.size() == 0 ||
            std::find(regions.begin(), regions.end(), mesh_.triangles[i].region) != regions.end())
            out.push_back(static_cast<int>(i));
    return out;
}

Vec3d Figure::closestOn(int triangle, const Vec3d& p) const {
    const auto& t = mesh_.triangles[static_cast<size_t>(triangle)];
    return ClosestOnTriangle(p, mesh_.positions[t.v[0]], mesh_.positions[t.v[1]], mesh_.positions[t.v[2]]);
}

namespace {
// Inside or outside from the closest point's face normal; at edges and corners the direction to
// the point judges better than one face's normal.
void Judge(Figure::Hit& h, const Vec3d& p) {
    // When p lies on the surface within 1e-9, inside stays false and the face normal is kept.
    const Vec3d dir = p - h.point;
    if (h.distance <= 1e-9) return;
    h.inside = (dir * h.normal) < 0;
    Vec3d outward = h.inside ? -dir : dir;
    outward.normalize();
    // When the direction to p lies within 60 degrees of the face normal's axis, the normal becomes
    // that direction, pointing outward. For example, a distance of 2 with dir·normal 1.5 replaces
    // it, while 0.8 keeps the face normal.
    if (std::abs(dir * h.normal) > 0.5 * h.distance) h.normal = outward;
}
}  // namespace

// Linear scan; ties keep the earlier triangle. With an empty list the distance stays 1e30 and
// point and normal keep their defaults.
Figure::Hit Figure::closest(const Vec3d& p, const std::vector<int>& tris) const {
    Hit best;
    best.distance = 1e30;
    for (int i : tris) {
        const Vec3d q = closestOn(i, p);
        const double d = (p - q).length();
        if (d < best.distance) {
            best.distance = d;
            best.point = q;
            best.normal = faceNormal_[static_cast<size_t>(i)];
        }
    }
    Judge(best, p);
    return best;
}

Vec3d Figure::pushOut(const Vec3d& p, double clearance, const std::vector<int>& tris) const {
    Vec3d q = p;
    // Clearing one triangle can put q near another, so the step repeats, at most six times, and
    // then returns q whether or not it cleared.
    for (int iteration = 0; iteration < 6; ++iteration) {
        const Hit h = closest(q, tris);
        const double signedDistance = h.inside ? -h.distance : h.distance;
        if (signedDistance >= clearance - 1e-6) break;
        // For example, with clearance 1 and q 0.3 inside, q is placed 1 outside along the judged
        // normal.
        q = h.point + h.normal * clearance;
    }
    return q;
}

double Figure::castOut(const Vec3d& origin, const Vec3d& direction, const std::vector<int>& tris) const {
    // RayTriangle returns -1 on a miss, so the maximum stays -1 only when nothing is hit.
    double best = -1;
    for (int i : tris) {
        const auto& t = mesh_.triangles[static_cast<size_t>(i)];
        const double s = RayTriangle(origin, direction, mesh_.positions[t.v[0]], mesh_.positions[t.v[1]],
                                     mesh_.positions[t.v[2]]);
        best = std::max(best, s);
    }
    return best;
}

double Figure::castNear(const Vec3d& origin, const Vec3d& direction, const std::vector<int>& tris) const {
    // 1e30 marks no hit and is turned into -1 on return.
    double best = 1e30;
    for (int i : tris) {
        const auto& t = mesh_.triangles[static_cast<size_t>(i)];
        const double s = RayTriangle(origin, direction, mesh_.positions[t.v[0]], mesh_.positions[t.v[1]],
                                     mesh_.positions[t.v[2]]);
        if (s >= 0) best = std::min(best, s);
    }
    return best < 1e30 ? best : -1;
}

Loop Figure::slice(const Vec3d& centre, const Vec3d& normal, const Vec3d& up, const std::vector<int>& tris,
                   int count, double clearance) const {
    Loop loop;
    loop.centre = centre;
    loop.normal = normal;
    loop.normal.normalize();
    // Removes the normal's component from up, so axisV lies in the plane.
    loop.axisV = up - loop.normal * (up * loop.normal);
    loop.axisV.normalize();
    // axisU = axisV x normal makes u x v equal the normal, which fixes the hull's winding.
    loop.axisU = loop.axisV ^ loop.normal;
    loop.axisU.normalize();

    // Cut points of the edges crossing the plane.
    std::vector<std::pair<double, double>> pts;
    for (int i : tris) {
        const auto& t = mesh_.triangles[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            const Vec3d& a = mesh_.positions[t.v[k]];
            const Vec3d& b = mesh_.positions[t.v[(k + 1) % 3]];
            const double da = (a - centre) * loop.normal, db = (b - centre) * loop.normal;
            // Only edges with ends on opposite sides are cut; a vertex exactly on the plane counts
            // with the positive side.
            if ((da < 0) == (db < 0)) continue;
            // da/(da-db) is the fraction along the edge; da=1 and db=-3 give 0.25.
            const Vec3d x = a + (b - a) * (da / (da - db));
            pts.push_back({(x - centre) * loop.axisU, (x - centre) * loop.axisV});
        }
    }
    // Counted before duplicates are removed; an edge shared by two triangles yields the same point
    // twice.
    if (pts.size() < 3) throw std::runtime_error("slice misses the body");
    // Convex hull (monotone chain), counter-clockwise in (u, v), which is counter-clockwise about
    // the normal since u x v = normal.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // The monotone chain needs at most twice the point count while building the lower and upper
    // chains.
    std::vector<std::pair<double, double>> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // t = k+1 keeps the upper chain from popping into the finished lower chain.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross2(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    // The last point repeats the first and is dropped.
    hull.resize(k - 1);
    // Grow outward: each hull vertex along the bisector of its edges' outward normals.
    const size_t n = hull.size();
    std::vector<std::pair<double, double>> grown(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& prev = hull[(i + n - 1) % n];
        const auto& cur = hull[i];
        const auto& next = hull[(i + 1) % n];
        // Rotating an edge (dx, dy) to (dy, -dx) points outward on a counter-clockwise outline.
        auto edgeNormal = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            double nx = b.second - a.second, ny = -(b.first - a.first);
            const double l = std::hypot(nx, ny);
            return std::pair<double, double>{nx / l, ny / l};
        };
        const auto n1 = edgeNormal(prev, cur), n2 = edgeNormal(cur, next);
        double bx = n1.first + n2.first, by = n1.second + n2.second;
        const double bl = std::hypot(bx, by);
        bx /= bl;
        by /= bl;
        // Offsetting along the bisector by clearance/cos of the half angle keeps both adjacent
        // edges at clearance. A square corner gives 1.414 times clearance. The floor of 0.3 caps
        // sharp corners at about 3.3 times.
        const double cosHalf = std::max(0.3, bx * n1.first + by * n1.second);
        grown[i] = {cur.first + bx * clearance / cosHalf, cur.second + by * clearance / cosHalf};
    }
    // Resample evenly by arc length, starting at the point in the direction of -v (below, or behind).
    std::vector<double> acc(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const auto& a = grown[i];
        const auto& b = grown[(i + 1) % n];
        acc[i + 1] = acc[i] + std::hypot(b.first - a.first, b.second - a.second);
    }
    const double total = acc[n];
    // Start where the outline crosses the -v axis.
    double start = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& a = grown[i];
        const auto& b = grown[(i + 1) % n];
        // Picks the edge crossing u=0 from negative to non-negative below the centre. When none
        // does, start stays at grown[0], and when several do, the last wins.
        if (a.first < 0 && b.first >= 0 && a.second < 0) {
            const double f = -a.first / (b.first - a.first);
            start = acc[i] + f * (acc[i + 1] - acc[i]);
        }
    }
    for (int j = 0; j < count; ++j) {
        // With count 4, total 40 and start 30, s runs 30, 0, 10, 20.
        double s = std::fmod(start + total * j / count, total);
        // upper_bound finds the first cumulative length beyond s. The clamp turns s == total into
        // the last segment. With acc {0,10,25,40} and s=12, i becomes 1 and f is 2/15.
        size_t i = static_cast<size_t>(std::upper_bound(acc.begin(), acc.end(), s) - acc.begin());
        i = std::clamp<size_t>(i, 1, n) - 1;
        const double f = (s - acc[i]) / std::max(1e-12, acc[i + 1] - acc[i]);
        const auto& a = grown[i];
        const auto& b = grown[(i + 1) % n];
        const double u = a.first + (b.first - a.first) * f, v = a.second + (b.second - a.second) * f;
        loop.points.push_back(centre + loop.axisU * u + loop.axisV * v);
    }
    return loop;
}

void Figure::findAnchors() {
    Anchors& A = anchors_;
    const int base = mesh_.bodyVertexCount;
    // Head vertices follow the body's vertices, and raw head indices start at 1, so raw 1 maps to
    // bodyVertexCount.
    const auto headPos = [&](int raw) { return mesh_.positions[static_cast<size_t>(base + raw - 1)]; };
    // Pupils and lips from the head tables' paint.
    Vec3d pupil[2];
    int pupils[2] = {0, 0};
    double lipY = 0;
    int lips = 0;
    for (int raw = 1; raw < head::kVertexCount; ++raw) {
        const auto paint = static_cast<head::VertexPaint>(head::kVertexPaint[raw]);
        const Vec3d p = headPos(raw);
        if (paint == head::VertexPaint::Pupil) {
            // Side 0 takes +x, the person's left.
            const int side = p.x() > 0 ? 0 : 1;
            pupil[side] += p;
            ++pupils[side];
        } else if (paint == head::VertexPaint::Lip) {
            lipY += p.y();
            ++lips;
        }
    }
    // Each average below divides by its count, so an empty set stops construction here.
    if (!pupils[0] || !pupils[1] || !lips) throw std::runtime_error("the head tables name no pupils or lips");
    A.eyeLeft = pupil[0] / pupils[0];
    A.eyeRight = pupil[1] / pupils[1];
    A.mouthY = lipY / lips;
    const double eyeY = 0.5 * (A.eyeLeft.y() + A.eyeRight.y());

    // Sentinels far below or behind, so the first qualifying vertex replaces them.
    A.crown = Vec3d(0, -1e9, 0);
    A.noseTip = Vec3d(0, 0, -1e9);
    A.browMid = Vec3d(0, 0, -1e9);
    double zBack = 1e9, zFront = -1e9;
    for (int raw = 1; raw < head::kVertexCount; ++raw) {
        const auto paint = static_cast<head::VertexPaint>(head::kVertexPaint[raw]);
        const Vec3d p = headPos(raw);
        // The crown is taken over all head vertices, whatever their paint.
        if (p.y() > A.crown.y()) A.crown = p;
        if (paint != head::VertexPaint::Skin) continue;
        // Nose tip: the most forward skin vertex within 0.6 of the midline, between mouth and eye
        // height.
        if (std::abs(p.x()) < 0.6 && p.y() > A.mouthY && p.y() < eyeY && p.z() > A.noseTip.z()) A.noseTip = p;
        if (std::abs(p.x()) < 0.6 && p.y() > eyeY + 0.8 && p.y() < eyeY + 2.2 && p.z() > A.browMid.z())
            A.browMid = p;
        // In a band 3 above eye height, zBack is the rearmost vertex anywhere and zFront the most
        // forward near the midline. Their midpoint gives the skull centre's depth.
        if (std::abs(p.y() - (eyeY + 3)) < 0.8) {
            zBack = std::min(zBack, p.z());
            if (std::abs(p.x()) < 1) zFront = std::max(zFront, p.z());
        }
    }
    A.skullCentre = Vec3d(0, eyeY + 1.5, 0.5 * (zBack + zFront));

    // Chin: the lowest midline point of the face in front of the neck.
    A.chinY = A.mouthY;
    for (int raw = 1; raw < head::kVertexCount; ++raw) {
        const Vec3d p = headPos(raw);
        // The z limit, 4.5 behind the nose tip, keeps neck vertices out of the chin search; any
        // paint counts.
        if (std::abs(p.x()) < 0.6 && p.y() < A.mouthY && p.z() > A.noseTip.z() - 4.5)
            A.chinY = std::min(A.chinY, p.y());
    }

    // Ears: outermost head points between the mouth and above the eyes; the lobe is the lowest
    // point of the part that stands out from the head there.
    for (int side = 0; side < 2; ++side) {
        // s mirrors x so the same tests find the right ear.
        const double s = side == 0 ? 1 : -1;
        Vec3d outer(0, 0, 0);
        for (int raw = 1; raw < head::kVertexCount; ++raw) {
            const Vec3d p = headPos(raw);
            if (p.y() < A.mouthY - 1 || p.y() > eyeY + 3) continue;
            // outer starts at the origin, so only vertices on that side of the midline can replace
            // it.
            if (s * p.x() > s * outer.x()) outer = p;
        }
        Vec3d lobe = outer;
        for (int raw = 1; raw < head::kVertexCount; ++raw) {
            const Vec3d p = headPos(raw);
            // The lobe is the lowest vertex within 1 of the ear's outermost x and 3 of its depth.
            if (s * p.x() < s * outer.x() - 1.0 || std::abs(p.z() - outer.z()) > 3.0) continue;
            if (p.y() < lobe.y()) lobe = p;
        }
        (side == 0 ? A.earLeft : A.earRight) = outer;
        (side == 0 ? A.lobeLeft : A.lobeRight) = lobe;
    }

    // Body landmarks.
    A.soleY = mesh_.soleHeight;
    A.napeY = mesh_.nape.y();
    A.crotchY = mesh_.crotchHeight;
    A.waistY = mesh_.girthPlanes[static_cast<int>(bodygen::Girth::Waist)].point.y();
    const auto& wrist = mesh_.girthPlanes[static_cast<int>(bodygen::Girth::Wrist)];
    A.leftWrist = wrist.point;
    // The girth plane's normal is negated so the axis runs toward the hand.
    A.leftWristAxis = -wrist.normal;
    A.leftWristAxis.normalize();
    A.leftAnkle = mesh_.girthPlanes[static_cast<int>(bodygen::Girth::Ankle)].point;
    const std::vector<int> arm = triangles({bodygen::kArmLeft});
    double far = -1e9;
    for (int i : arm)
        for (int v : mesh_.triangles[static_cast<size_t>(i)].v) {
            // Shared vertices are visited once per triangle, which does not change the maximum.
            const double d = (mesh_.positions[v] - A.leftWrist) * A.leftWristAxis;
            if (d > far) {
                far = d;
                A.leftHandTip = mesh_.positions[v];
            }
        }
    // The finger part: between two thirds and five sixths of the way from the wrist to the tip,
    // centred on the hand's cross-section there.
    {
        // The section lies at 0.62 of the wrist-to-tip depth; vertices within 0.6 of it are
        // averaged. Shared vertices count once per triangle.
        const double at = far * 0.62;
        Vec3d sum;
        int n = 0;
        for (int i : arm)
            for (int v : mesh_.triangles[static_cast<size_t>(i)].v) {
                const double d = (mesh_.positions[v] - A.leftWrist) * A.leftWristAxis;
                if (std::abs(d - at) < 0.6) {
                    sum += mesh_.positions[v];
                    ++n;
                }
            }
        // With no vertex in that section, the point falls back to the wrist axis at that depth.
        A.leftKnuckles = n ? sum / n : A.leftWrist + A.leftWristAxis * at;
    }
    A.leftRingFinger = mesh_.leftFingerRoot[1];
    A.leftRingFingerAxis = mesh_.leftFingerAxis[1];
    const std::vector<int> torso = triangles({bodygen::kTorso, bodygen::kNeckJoin});
    {
        // The ray starts 20 above the nape at x 10 for sex 1, else 9, and points straight down.
        const double x = sex_ == 1 ? 10.0 : 9.0;
        const Vec3d from(x, A.napeY + 20, -3);
        const double t = castOut(from, Vec3d(0, -1, 0), torso);
        // castOut gives the farthest hit; the top of the shoulder is the nearest one from above.
        double best = 1e9;
        for (int i : torso) {
            const auto& tri = mesh_.triangles[static_cast<size_t>(i)];
            const double s = RayTriangle(from, Vec3d(0, -1, 0), mesh_.positions[tri.v[0]],
                                         mesh_.positions[tri.v[1]], mesh_.positions[tri.v[2]]);
            if (s >= 0) best = std::min(best, s);
        }
        // Uses the nearest hit; with none, t is -1 and the start point itself is kept.
        A.leftShoulderTop = from + Vec3d(0, -1, 0) * (best < 1e9 ? best : std::max(0.0, t));
    }
    {
        // A horizontal 64-point loop 1 below the nape with zero clearance. Its extreme z points
        // give the front and back of the neck base.
        const Loop neck = slice(Vec3d(0, A.napeY - 1.0, -1.5), Vec3d(0, 1, 0), Vec3d(0, 0, 1), torso, 64, 0);
        A.neckBaseFront = Vec3d(0, 0, -1e9);
        A.neckBaseBack = Vec3d(0, 0, 1e9);
        for (const Vec3d& p : neck.points) {
            if (p.z() > A.neckBaseFront.z()) A.neckBaseFront = p;
            if (p.z() < A.neckBaseBack.z()) A.neckBaseBack = p;
        }
    }
}

SurfaceIndex::SurfaceIndex(const Figure& figure, const std::vector<int>& tris, double cell)
    : figure_(figure), cell_(cell) {
    // Bounds of the indexed triangles only.
    Vec3d lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    const auto& mesh = figure.mesh();
    for (int i : tris)
        for (int v : mesh.triangles[static_cast<size_t>(i)].v)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], mesh.positions[v][k]);
                hi[k] = std::max(hi[k], mesh.positions[v][k]);
            }
    origin_ = lo - Vec3d(cell, cell, cell);
    // The origin sits one cell below the minimum and the counts add 2, leaving a margin. An extent
    // of 10 with cell 2.5 gives 12.5/2.5+2 = 7 cells.
    nx_ = static_cast<int>((hi.x() - origin_.x()) / cell) + 2;
    ny_ = static_cast<int>((hi.y() - origin_.y()) / cell) + 2;
    nz_ = static_cast<int>((hi.z() - origin_.z()) / cell) + 2;
    cells_.assign(static_cast<size_t>(nx_) * ny_ * nz_, {});
    for (int i : tris) {
        Vec3d a(1e30, 1e30, 1e30), b(-1e30, -1e30, -1e30);
        for (int v : mesh.triangles[static_cast<size_t>(i)].v)
            for (int k = 0; k < 3; ++k) {
                a[k] = std::min(a[k], mesh.positions[v][k]);
                b[k] = std::max(b[k], mesh.positions[v][k]);
            }
        const int x0 = static_cast<int>((a.x() - origin_.x()) / cell),
                  x1 = static_cast<int>((b.x() - origin_.x()) / cell);
        const int y0 = static_cast<int>((a.y() - origin_.y()) / cell),
                  y1 = static_cast<int>((b.y() - origin_.y()) / cell);
        const int z0 = static_cast<int>((a.z() - origin_.z()) / cell),
                  z1 = static_cast<int>((b.z() - origin_.z()) / cell);
        // Each triangle is listed in every cell its bounding box overlaps, so a query may meet it
        // more than once.
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    cells_[(static_cast<size_t>(x) * ny_ + y) * nz_ + z].push_back(i);
    }
}

Figure::Hit SurfaceIndex::closest(const Vec3d& p, double reach) const {
    Figure::Hit best;
    // Starting at reach means only triangles closer than reach can win.
    best.distance = reach;
    bool found = false;
    // Searches a cube of 2r+1 cells per axis clamped to the grid; reach 5.5 with cell 2.5 gives
    // r=3, up to 7x7x7 cells.
    const int r = static_cast<int>(std::ceil(reach / cell_));
    const int cx = static_cast<int>(std::floor((p.x() - origin_.x()) / cell_));
    const int cy = static_cast<int>(std::floor((p.y() - origin_.y()) / cell_));
    const int cz = static_cast<int>(std::floor((p.z() - origin_.z()) / cell_));
    for (int x = std::max(0, cx - r); x <= std::min(nx_ - 1, cx + r); ++x)
        for (int y = std::max(0, cy - r); y <= std::min(ny_ - 1, cy + r); ++y)
            for (int z = std::max(0, cz - r); z <= std::min(nz_ - 1, cz + r); ++z)
                for (int i : cells_[(static_cast<size_t>(x) * ny_ + y) * nz_ + z]) {
                    const Vec3d q = figure_.closestOn(i, p);
                    const double d = (p - q).length();
                    if (d < best.distance) {
                        best.distance = d;
                        best.point = q;
                        best.normal = figure_.faceNormal(i);
                        found = true;
                    }
                }
    if (!found) {
        // No triangle within reach: distance -1 and point and normal left at their defaults.
        best.distance = -1;
        return best;
    }
    Judge(best, p);
    return best;
}

Vec3d SurfaceIndex::pushOut(const Vec3d& p, double clearance) const {
    Vec3d q = p;
    for (int iteration = 0; iteration < 6; ++iteration) {
        // Looks 3 beyond the clearance; a point with no surface that near is left where it is.
        const Figure::Hit h = closest(q, clearance + 3.0);
        if (h.distance < 0) break;
        const double signedDistance = h.inside ? -h.distance : h.distance;
        if (signedDistance >= clearance - 1e-6) break;
        q = h.point + h.normal * clearance;
    }
    return q;
}

const Figure& StandardFigure(int sex) {
    // Each sex gets one Figure, built on first request and kept for the program's lifetime. The
    // reference stays valid because map nodes and the pointed-to Figures do not move.
    static std::map<int, std::unique_ptr<Figure>> figures;
    auto& f = figures[sex];
    if (!f) f = std::make_unique<Figure>(sex);
    return *f;
}

}  // namespace mirra::accessorygen
