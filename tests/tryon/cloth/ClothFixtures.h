/*
 * Sphere starts from an icosahedron, splits every triangle into four per subdivision level, and
 * then projects all points onto the sphere once at the end. ObjText writes such a TriMesh as OBJ,
 * turning its 0-based indices into 1-based ones. SquareClothObj writes its grid straight as OBJ
 * text, with one texture coordinate per position at the same index.
 */
#pragma once
// Small meshes for the cloth tests: a sphere (subdivided icosahedron) and a square cloth.

#include "platform/Mesh.h"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace cloth_fixtures {

struct TriMesh {
    std::vector<mirra::Vec3> positions;
    std::vector<std::array<int, 3>> triangles;
};

// There are 12 points and 20 faces to start with, and every level multiplies the faces by four.
// One level gives 80 faces and 42 points: 12 corners plus one midpoint for each of the 30 edges.
inline TriMesh Sphere(double radius, int subdivisions, mirra::Vec3 centre = {}) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                         {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        // The map is keyed by the sorted index pair, so the two triangles that share an edge get
        // the same midpoint rather than two coincident points.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            if (auto it = mid.find(key); it != mid.end()) return it->second;
            p.push_back({(p[size_t(a)][0] + p[size_t(b)][0]) / 2, (p[size_t(a)][1] + p[size_t(b)][1]) / 2,
                         (p[size_t(a)][2] + p[size_t(b)][2]) / 2});
            return mid[key] = int(p.size()) - 1;
        };
        std::vector<std::array<int, 3>> g;
        for (const auto& tr : f) {
            const int a = midpoint(tr[0], tr[1]), b = midpoint(tr[1], tr[2]), c = midpoint(tr[2], tr[0]);
            // Each child triangle keeps the corner order of its parent, so the winding stays the
            // same.
            g.push_back({tr[0], a, c});
            g.push_back({tr[1], b, a});
            g.push_back({tr[2], c, b});
            g.push_back({a, b, c});
        }
        f = g;
    }
    TriMesh m;
    // Dividing by the length puts every point, the midpoints included, at `radius` from `centre`.
    for (const auto& q : p) {
        const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        m.positions.push_back({float(centre.x + q[0] / l * radius), float(centre.y + q[1] / l * radius),
                               float(centre.z + q[2] / l * radius)});
    }
    m.triangles = f;
    return m;
}

inline std::string ObjText(const TriMesh& m, const char* name) {
    std::string s = std::string("o ") + name + "\n";
    char buf[128];
    for (const auto& p : m.positions) {
        std::snprintf(buf, sizeof buf, "v %.6f %.6f %.6f\n", double(p.x), double(p.y), double(p.z));
        s += buf;
    }
    // Adds 1 to each index, because OBJ indices start at 1.
    for (const auto& t : m.triangles) s += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    return s;
}

// An n x n grid of quads, `size` across, level at height z, centred over the origin, with
// texture coordinates; quads as OBJ polygons of four corners.
inline std::string SquareClothObj(int n, double size, double z) {
    std::string s = "# square cloth\no cloth\n";
    char buf[128];
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // x and y run from -size/2 to size/2 in n steps, and n must be above 0. Positions go
            // row by row, so row j holds indices j(n+1)+1 to j(n+1)+n+1.
            std::snprintf(buf, sizeof buf, "v %.6f %.6f %.6f\n", -size / 2 + size * i / n, -size / 2 + size * j / n, z);
            s += buf;
        }
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            std::snprintf(buf, sizeof buf, "vt %.6f %.6f\n", double(i) / n, double(j) / n);
            s += buf;
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // a is the corner at (i, j), b the one to its right, c the one above b and d the one
            // above a. Example: for n = 2 and i = j = 0 the face is 1 2 5 4, which runs
            // counter-clockwise seen from +z.
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            std::snprintf(buf, sizeof buf, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
            s += buf;
        }
    return s;
}

}  // namespace cloth_fixtures
