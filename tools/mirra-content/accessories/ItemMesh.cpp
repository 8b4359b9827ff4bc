/*
 * Builds item meshes as parallel arrays of positions, uvs and normals, indexed by triangles, with
 * named objects marked by the vertex and triangle index where each starts. Sweep and Lathe lay out
 * a grid with one row per path or profile point plus a seam column repeating the first. They join
 * the grid with quads and then smooth normals by position over the new part. ObjText writes the
 * objects back in the same order, so triangle indices stay valid in the file.
 */
#include "ItemMesh.h"

#include "Shaping.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace mirra::accessorygen {

namespace {

// Values that print as zero print without a sign, so equal meshes give equal text.
double Z(double v, double unit) { return std::abs(v) < 0.5 * unit ? 0.0 : v; }
}  // namespace

void ItemMesh::beginObject(const std::string& name) {
    // An object runs from these indices to the next object's start, or to the end of the mesh.
    // Objects must therefore be begun in order as geometry is added.
    objects.push_back({name, positions.size(), triangles.size()});
}

int ItemMesh::vertex(const Vec3d& p, const Vec2d& uv, const Vec3d& n) {
    // Geometry added before any beginObject lands in an object named "item", so ObjText writes it
    // out.
    if (objects.empty()) beginObject("item");
    positions.push_back(p);
    uvs.push_back(uv);
    normals.push_back(n);
    return static_cast<int>(positions.size()) - 1;
}

void ItemMesh::append(const ItemMesh& other) {
    if (objects.empty()) beginObject("item");
    // Offset for the other mesh's triangle indices. Its object list is not copied, so everything
    // joins the current object.
    const int base = static_cast<int>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    for (const auto& t : other.triangles) triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
}

void ItemMesh::smoothNormals(size_t firstVertex) {
    // Positions quantised to 1e-5 so that seam copies meet.
    std::map<std::tuple<long long, long long, long long>, Vec3d> sum;
    const auto key = [](const Vec3d& p) {
        return std::make_tuple(std::llround(p.x() * 1e5), std::llround(p.y() * 1e5),
                               std::llround(p.z() * 1e5));
    };
    for (const auto& t : triangles) {
        if (static_cast<size_t>(t[0]) < firstVertex) continue;
        // The unnormalised cross product weights each face by its area in the sum. Only t[0] is
        // compared with firstVertex.
        const Vec3d n = (positions[t[1]] - positions[t[0]]) ^ (positions[t[2]] - positions[t[0]]);
        // Vertices at the same rounded position share one sum, so the two copies at a texture seam
        // get the same normal. For example, 0.1000004 and 0.0999996 both key to 10000.
        for (int k : t) sum[key(positions[k])] += n;
    }
    for (size_t i = firstVertex; i < positions.size(); ++i) {
        auto it = sum.find(key(positions[i]));
        // A vertex keeps its old normal if no counted triangle uses it, or if its sum has zero
        // length.
        if (it == sum.end()) continue;
        Vec3d n = it->second;
        if (n.normalize() > 0) normals[i] = n;
    }
}

void ItemMesh::transform(const osg::Matrixd& m) {
    // Row vectors: p * m applies m's translation to positions. transform3x3 leaves normals
    // untranslated, and they are made unit length again.
    for (auto& p : positions) p = p * m;
    for (auto& n : normals) {
        n = osg::Matrixd::transform3x3(n, m);
        n.normalize();
    }
}

int ItemMesh::grid(int rows, int cols, const std::function<Vec3d(int, int)>& position,
                   const std::function<Vec2d(int, int)>& uv, bool flip) {
    // Vertices go in row by row, cols + 1 per row, with zero normals that the caller must set.
    // With rows 1 and cols 2, at(1, 2) is first + 5.
    const int first = static_cast<int>(positions.size());
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) vertex(position(r, c), uv(r, c));
    const auto at = [&](int r, int c) { return first + r * (cols + 1) + c; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // flip reverses the winding of every quad, which turns the front to the other side.
            if (flip)
                quad(at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
            else
                quad(at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c + 1));
        }
    return first;
}

void Sweep(ItemMesh& mesh, const std::vector<Vec3d>& path, const std::vector<Vec3d>& side,
           const std::vector<Vec2d>& profile, bool closedPath, const UvRect& uv, double uRepeat) {
    const int n = static_cast<int>(path.size());
    const int m = static_cast<int>(profile.size());
    std::vector<double> along(static_cast<size_t>(n) + 1, 0.0);
    // Cumulative arc length. On a closed path the last entry adds the closing segment back to
    // path[0].
    for (int i = 1; i <= n; ++i) {
        if (i == n && !closedPath) break;
        along[static_cast<size_t>(i)] =
            along[static_cast<size_t>(i) - 1] +
            (path[static_cast<size_t>(i % n)] - path[static_cast<size_t>(i - 1)]).length();
    }
    const double total = closedPath ? along[static_cast<size_t>(n)] : along[static_cast<size_t>(n) - 1];
    std::vector<double> around(static_cast<size_t>(m) + 1, 0.0);
    // The profile is always treated as closed, so its perimeter includes the last-to-first edge
    // and v reaches 1 at j = m.
    for (int j = 1; j <= m; ++j)
        around[static_cast<size_t>(j)] =
            around[static_cast<size_t>(j) - 1] +
            (profile[static_cast<size_t>(j % m)] - profile[static_cast<size_t>(j - 1)]).length();
    const int first = static_cast<int>(mesh.positions.size());
    // A closed path gets one extra row that repeats path[0] with u at the full length, so the
    // texture seam has its own vertices.
    const int rows = closedPath ? n + 1 : n;
    for (int i = 0; i < rows; ++i) {
        const int a = i % n;
        // The tangent comes from the neighbours on either side. At the ends of an open path it
        // becomes a one-sided difference.
        const Vec3d prev = path[static_cast<size_t>(closedPath ? (a + n - 1) % n : std::max(0, a - 1))];
        const Vec3d next = path[static_cast<size_t>(closedPath ? (a + 1) % n : std::min(n - 1, a + 1))];
        Vec3d tangent = next - prev;
        tangent.normalize();
        // side is made perpendicular to the tangent, so the cross-section stays square to the path
        // even when side is not.
        Vec3d s = side[static_cast<size_t>(a)] - tangent * (side[static_cast<size_t>(a)] * tangent);
        s.normalize();
        const Vec3d b = tangent ^ s;
        for (int j = 0; j <= m; ++j) {
            const Vec2d& q = profile[static_cast<size_t>(j % m)];
            const Vec3d p = path[static_cast<size_t>(a)] + s * q.x() + b * q.y();
            // Repeats run back and forth, so the texture stays inside its rectangle.
            const double u = along[static_cast<size_t>(i)] / total * uRepeat;
            // Folding turns u into a triangle wave between 0 and 1: u = 1.3 gives 1 - |1 - 1.3| =
            // 0.7, and u = 2 gives 0.
            const double folded = uRepeat > 1 ? 1.0 - std::abs(1.0 - std::fmod(u, 2.0)) : u;
            mesh.vertex(p, uv.at(folded, around[static_cast<size_t>(j)] / around[static_cast<size_t>(m)]));
        }
    }
    const auto at = [&](int i, int j) { return first + i * (m + 1) + j; };
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j < m; ++j) mesh.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    // Caps on open paths: fans over the profile.
    if (!closedPath) {
        for (int end = 0; end < 2; ++end) {
            // Caps use fresh copies of the ring vertices, all mapped to the rectangle's centre.
            // Because smoothNormals merges by position, the rim normals average the tube and cap
            // faces.
            const int i = end == 0 ? 0 : rows - 1;
            Vec3d c;
            for (int j = 0; j < m; ++j) c += mesh.positions[static_cast<size_t>(at(i, j))];
            c /= m;
            const int centre = mesh.vertex(c, uv.at(0.5, 0.5));
            for (int j = 0; j < m; ++j) {
                const int v0 = mesh.vertex(mesh.positions[static_cast<size_t>(at(i, j))], uv.at(0.5, 0.5));
                const int v1 =
                    mesh.vertex(mesh.positions[static_cast<size_t>(at(i, j + 1))], uv.at(0.5, 0.5));
                // The winding is opposite at the two ends, so the two caps face away from each
                // other.
                if (end == 0)
                    mesh.triangle(centre, v1, v0);
                else
                    mesh.triangle(centre, v0, v1);
            }
        }
    }
    mesh.smoothNormals(static_cast<size_t>(first));
}

void Lathe(ItemMesh& mesh, const Turned& t, const std::vector<Vec2d>& profile, const UvRect& uv) {
    Vec3d axis = t.axis;
    axis.normalize();
    // xAxis is made perpendicular to the axis, and z completes the frame. These two carry the
    // section's two radii.
    Vec3d x = t.xAxis - axis * (t.xAxis * axis);
    x.normalize();
    const Vec3d z = x ^ axis;
    const int n = static_cast<int>(profile.size());
    std::vector<double> along(static_cast<size_t>(n), 0.0);
    for (int i = 1; i < n; ++i)
        along[static_cast<size_t>(i)] =
            along[static_cast<size_t>(i) - 1] +
            (profile[static_cast<size_t>(i)] - profile[static_cast<size_t>(i) - 1]).length();
    // The floor avoids dividing by zero when the profile has no length.
    const double total = std::max(1e-9, along.back());
    const int first = static_cast<int>(mesh.positions.size());
    const int segs = t.segments;
    // The exponent is 1 for squareness 2, which gives a plain ellipse. Larger squareness pushes
    // |cos| and |sin| toward 1: squareness 4 maps cos 45° ≈ 0.707 to about 0.841.
    const double e = 2.0 / t.squareness;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= segs; ++j) {
            const double a = 2 * kPi * j / segs;
            const double c = std::cos(a), s = std::sin(a);
            const double cx = std::copysign(std::pow(std::abs(c), e), c),
                         sz = std::copysign(std::pow(std::abs(s), e), s);
            const Vec2d& q = profile[static_cast<size_t>(i)];
            const Vec3d p = t.origin + axis * q.y() + x * (q.x() * t.rx * cx) + z * (q.x() * t.rz * sz);
            mesh.vertex(p, uv.at(static_cast<double>(j) / segs, along[static_cast<size_t>(i)] / total));
        }
    const auto at = [&](int i, int j) { return first + i * (segs + 1) + j; };
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j < segs; ++j) mesh.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    mesh.smoothNormals(static_cast<size_t>(first));
}

std::vector<Vec2d> CircleProfile(double radius, int segments) {
    return EllipseProfile(radius, radius, segments);
}

std::vector<Vec2d> EllipseProfile(double rx, double ry, int segments) {
    std::vector<Vec2d> out;
    // No repeated end point: the loop is closed implicitly, as Sweep expects.
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * kPi * i / segments;
        out.push_back({rx * std::cos(a), ry * std::sin(a)});
    }
    return out;
}

std::vector<Vec2d> RoundedRectProfile(double w, double h, double r, int cornerSegments) {
    std::vector<Vec2d> out;
    // Each corner arc turns a quarter turn about a centre inset by r. It starts at the +x, +y
    // corner and goes counter-clockwise, keeping both arc ends, which gives 4 x (cornerSegments +
    // 1) points joined by straight sides.
    const Vec2d centres[4] = {{w - r, h - r}, {-w + r, h - r}, {-w + r, -h + r}, {w - r, -h + r}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= cornerSegments; ++i) {
            const double a = kPi / 2 * c + kPi / 2 * i / cornerSegments;
            out.push_back(centres[c] + Vec2d(std::cos(a), std::sin(a)) * r);
        }
    return out;
}

std::vector<Vec2d> SphereProfile(double radius, int rings) {
    std::vector<Vec2d> out;
    // Runs from the bottom pole to the top as rings + 1 (radius, height) pairs, ready for Lathe.
    for (int i = 0; i <= rings; ++i) {
        const double a = -kPi / 2 + kPi * i / rings;
        out.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return out;
}

std::string ObjText(const ItemMesh& mesh, const osg::Matrixd& toStored, size_t minLines) {
    std::string out;
    out.reserve(mesh.positions.size() * 90 + mesh.triangles.size() * 40);
    char line[200];
    size_t lines = 0;
    const auto put = [&](const char* text) {
        out += text;
        ++lines;
    };
    // Normals take only the 3x3 part of toStored and are renormalised, the same way transform
    // treats them.
    std::vector<Vec3d> normals(mesh.normals.size());
    for (size_t i = 0; i < normals.size(); ++i) {
        normals[i] = osg::Matrixd::transform3x3(mesh.normals[i], toStored);
        normals[i].normalize();
    }
    for (size_t o = 0; o < mesh.objects.size(); ++o) {
        const ItemMesh::Object& obj = mesh.objects[o];
        const size_t vEnd =
            o + 1 < mesh.objects.size() ? mesh.objects[o + 1].firstVertex : mesh.positions.size();
        const size_t tEnd =
            o + 1 < mesh.objects.size() ? mesh.objects[o + 1].firstTriangle : mesh.triangles.size();
        std::snprintf(line, sizeof line, "o %s\n", obj.name.c_str());
        put(line);
        for (size_t i = obj.firstVertex; i < vEnd; ++i) {
            const Vec3d p = mesh.positions[i] * toStored;
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", Z(p.x(), 1e-4), Z(p.y(), 1e-4),
                          Z(p.z(), 1e-4));
            put(line);
        }
        for (size_t i = obj.firstVertex; i < vEnd; ++i) {
            std::snprintf(line, sizeof line, "vt %.5f %.5f\n", Z(mesh.uvs[i].x(), 1e-5),
                          Z(mesh.uvs[i].y(), 1e-5));
            put(line);
        }
        for (size_t i = obj.firstVertex; i < vEnd; ++i) {
            std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", Z(normals[i].x(), 1e-4),
                          Z(normals[i].y(), 1e-4), Z(normals[i].z(), 1e-4));
            put(line);
        }
        for (size_t t = obj.firstTriangle; t < tEnd; ++t) {
            const auto& tri = mesh.triangles[t];
            // OBJ indices are 1-based and count across the whole file. v, vt and vn share one
            // index because the arrays are parallel and are written in the same order.
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", tri[0] + 1, tri[0] + 1,
                          tri[0] + 1, tri[1] + 1, tri[1] + 1, tri[1] + 1, tri[2] + 1, tri[2] + 1, tri[2] + 1);
            put(line);
        }
    }
    while (lines < minLines) put("#\n");
    return out;
}

}  // namespace mirra::accessorygen
