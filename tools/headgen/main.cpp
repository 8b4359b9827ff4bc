// mirra-headgen: generates the built-in head tables (vertices, triangles, movement units, landmark
// tables) as C++ source. Deterministic: the same bytes on every run.
//
//   mirra-headgen OUT.cpp [--obj PREVIEW.obj] [--verbose]
//
// --obj also writes the head in head units with a "c r g b" colour line after each vertex, for
// quick looks; --verbose reports how the sculpted head was fitted to the fixed rows.

#include "HeadMesh.h"
#include "Landmarks.h"
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace headgen;

namespace {

// Fixed facts of the raw table.
constexpr float kXMin = -0.7228f, kXMax = 0.7233f;
constexpr float kYMin = -0.7820f, kYMax = 1.3045f;
constexpr float kZMin = -1.1533f, kZMax = 0.4499f;
constexpr float kVertex1[3] = {0.1439f, -0.7521f, -0.0792f};
constexpr float kVertex2[3] = {0.1154f, -0.7643f, -0.0706f};
constexpr float kVertex2925[3] = {-0.3869f, 0.1821f, 0.2063f};
constexpr int kUsedVertices = 2925;
constexpr int kTriangles = 5776;
constexpr int kFaceFirst = 2, kFaceLast = 404;

struct Raw {
    float x, y, z;
};

std::string fmt(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    std::string s(buf);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s + "f";
}

bool hasTriangle(const HeadMesh& m, int a, int b, int c) {
    for (const Tri& t : m.t) {
        if ((t.a == a && t.b == b && t.c == c) || (t.b == a && t.c == b && t.a == c) || (t.c == a && t.a == b && t.b == c))
            return true;
    }
    return false;
}

uint8_t paintCode(Part p) { return uint8_t(p); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mirra-headgen OUT.cpp [--obj PREVIEW.obj] [--verbose]\n");
        return 2;
    }
    const std::string outPath = argv[1];
    std::string objPath;
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--obj") == 0 && i + 1 < argc) objPath = argv[++i];
        else if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
    }

    try {
        HeadShape shape;
        const Landmarks& lm = shape.lm;
        // Heights map linearly from the neck opening to the crown onto the fixed y range.
        const V3 crown = shape.castOut({0, lm.capY, lm.axisZ}, {0, 1, 0});
        const double ky = (double(kYMax) - double(kYMin)) / (crown.y - lm.yCut);
        auto ringY = [&](float raw) { return lm.yCut + (double(raw) - double(kYMin)) / ky; };

        BuildReport report;
        HeadMesh m = BuildHeadMesh(shape, ringY(kVertex2[1]), ringY(kVertex1[1]), report);
        if (int(m.v.size()) != kUsedVertices || int(m.t.size()) != kTriangles)
            throw std::runtime_error("mesh has " + std::to_string(m.v.size()) + " vertices and " +
                                     std::to_string(m.t.size()) + " triangles");

        // Raw coordinates: x and z map linearly onto their ranges, y as above.
        double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
        for (const Vertex& v : m.v) {
            x0 = std::min(x0, v.p.x); x1 = std::max(x1, v.p.x);
            z0 = std::min(z0, v.p.z); z1 = std::max(z1, v.p.z);
        }
        const double ax = (double(kXMax) - double(kXMin)) / (x1 - x0), bx = double(kXMin) - ax * x0;
        const double az = (double(kZMax) - double(kZMin)) / (z1 - z0), bz = double(kZMin) - az * z0;
        {
            char buf[200];
            std::snprintf(buf, sizeof buf, "sculpted extent x %.3f..%.3f z %.3f..%.3f crown %.3f; scale x %.4f y %.4f z %.4f (1 = as sculpted)",
                          x0, x1, z0, z1, crown.y, ax * 16, ky * 16, az * 16);
            report.notes.push_back(buf);
        }
        const int N = int(m.v.size());
        std::vector<Raw> raw(N);
        int ix0 = 0, ix1 = 0, iz0 = 0, iz1 = 0;
        for (int i = 0; i < N; ++i) {
            const V3& p = m.v[i].p;
            raw[i] = {float(ax * p.x + bx), float(double(kYMin) + (p.y - lm.yCut) * ky), float(az * p.z + bz)};
            if (p.x < m.v[ix0].p.x) ix0 = i;
            if (p.x > m.v[ix1].p.x) ix1 = i;
            if (p.z < m.v[iz0].p.z) iz0 = i;
            if (p.z > m.v[iz1].p.z) iz1 = i;
        }
        for (Raw& r : raw) {
            r.x = std::clamp(r.x, kXMin, kXMax);
            r.y = std::clamp(r.y, kYMin, kYMax);
            r.z = std::clamp(r.z, kZMin, kZMax);
        }
        raw[ix0].x = kXMin; raw[ix1].x = kXMax;
        raw[iz0].z = kZMin; raw[iz1].z = kZMax;
        raw[m.pole].y = kYMax;
        for (int id : m.rings[0].ids) raw[id].y = kYMin;

        // Vertices 1..4: a cell pair under the chin, just left of the midline.
        int c2 = 1;
        {
            double best = 1e9;
            for (int c = 1; c + 2 <= m.faceColumns; ++c) {
                double d = std::abs(raw[m.at(1, c)].x - kVertex2[0]);
                if (d < best) { best = d; c2 = c; }
            }
        }
        const int v2 = m.at(1, c2), v3 = m.at(1, c2 + 1), v1 = m.at(2, c2 + 1), v4 = m.at(2, c2 + 2);
        if (!hasTriangle(m, v2, v3, v1) || !hasTriangle(m, v3, v4, v1))
            throw std::runtime_error("the first two triangles are not in the mesh");
        auto snap = [&](int id, const float* target, const char* what) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s moved by (%.3f, %.3f, %.3f) head units", what,
                          16.0 * (target[0] - raw[id].x), 16.0 * (target[1] - raw[id].y), 16.0 * (target[2] - raw[id].z));
            report.notes.push_back(buf);
            raw[id] = {target[0], target[1], target[2]};
        };
        snap(v1, kVertex1, "vertex 1");
        snap(v2, kVertex2, "vertex 2");
        int v2925 = -1;
        {
            double best = 1e9;
            for (int i = 0; i < N; ++i) {
                const Vertex& v = m.v[i];
                if (v.eye != 0 || v.part == Part::MouthInside || v.side != 0 || v.ring < 3) continue;
                double dx = raw[i].x - kVertex2925[0], dy = raw[i].y - kVertex2925[1], dz = raw[i].z - kVertex2925[2];
                double d = dx * dx + dy * dy + dz * dz;
                if (d < best) { best = d; v2925 = i; }
            }
            snap(v2925, kVertex2925, "vertex 2925");
        }

        // Movement units on head units with the midline at x = 0.
        UnitInput in;
        in.mesh = &m;
        in.pos.resize(N);
        for (int i = 0; i < N; ++i) in.pos[i] = {16.0 * raw[i].x, 16.0 * raw[i].y - 1.4, 16.0 * raw[i].z};
        in.reserved.assign(N, false);
        in.reserved[v1] = in.reserved[v2] = in.reserved[v2925] = true;
        in.vertexTwo = v2;
        in.upperLipMid[0] = m.at(m.mouthSlit.ring + 1, 0);
        in.upperLipMid[1] = m.at(m.mouthSlit.ring, 0, +1);
        std::vector<Unit> units = BuildUnits(in);

        // The face region: every vertex a unit moves, the cells of vertices 2..4, then the
        // nearest face vertices until the region holds 403.
        std::set<int> region;
        for (const Unit& u : units)
            for (const UnitEntry& e : u.entries) region.insert(e.vertex);
        region.insert(v2); region.insert(v3); region.insert(v4);
        const int regionSize = kFaceLast - kFaceFirst + 1;
        if (int(region.size()) > regionSize) throw std::runtime_error("face region too large: " + std::to_string(region.size()));
        report.notes.push_back("units touch " + std::to_string(region.size()) + " vertices");
        {
            std::vector<std::pair<double, int>> c;
            for (int i = 0; i < N; ++i) {
                if (region.count(i) || i == v1 || i == v2925) continue;
                const Vertex& v = m.v[i];
                if (v.eye != 0 || v.part == Part::MouthInside) continue;
                const V3& p = in.pos[i];
                if (p.z < 0) continue;
                c.push_back({(p.x / 6.0) * (p.x / 6.0) + ((p.y + 2.0) / 8.0) * ((p.y + 2.0) / 8.0), i});
            }
            std::sort(c.begin(), c.end());
            for (size_t k = 0; int(region.size()) < regionSize; ++k) region.insert(c.at(k).second);
        }

        // Numbering.
        std::vector<int> num(N, 0);
        std::set<int> used;
        auto give = [&](int id, int n) {
            if (num[id] != 0 || used.count(n)) throw std::runtime_error("number clash at " + std::to_string(n));
            num[id] = n;
            used.insert(n);
        };
        give(v1, 1); give(v2, 2); give(v3, 3); give(v4, 4);
        give(in.upperLipMid[0], 135);
        give(in.upperLipMid[1], 40);
        give(v2925, 2925);
        int t567 = -1, tLast = -1;
        for (int t = 0; t < int(m.t.size()) && t567 < 0; ++t) {
            const Tri& tr = m.t[t];
            if (region.count(tr.a) && region.count(tr.b) && region.count(tr.c) && !num[tr.a] && !num[tr.b] && !num[tr.c])
                t567 = t;
        }
        if (t567 < 0) throw std::runtime_error("no triangle for 5, 6, 7");
        give(m.t[t567].a, 5); give(m.t[t567].b, 6); give(m.t[t567].c, 7);
        for (int t = 0; t < int(m.t.size()) && tLast < 0; ++t) {
            const int c[3] = {m.t[t].a, m.t[t].b, m.t[t].c};
            for (int r = 0; r < 3; ++r) {
                int a = c[r], b = c[(r + 1) % 3], o = c[(r + 2) % 3];
                if (region.count(a) && region.count(b) && !region.count(o) && !num[a] && !num[b] && !num[o] &&
                    m.v[o].eye == 0) {
                    tLast = t;
                    give(a, 390); give(b, 381); give(o, 2665);
                    break;
                }
            }
        }
        if (tLast < 0) throw std::runtime_error("no triangle for the last row");
        {
            int next = kFaceFirst;
            for (int i = 0; i < N; ++i) {
                if (!region.count(i) || num[i]) continue;
                while (used.count(next)) ++next;
                give(i, next);
            }
            next = kFaceLast + 1;
            for (int i = 0; i < N; ++i) {
                if (num[i]) continue;
                while (used.count(next)) ++next;
                give(i, next);
            }
            if (int(used.size()) != kUsedVertices || *used.rbegin() != kUsedVertices) throw std::runtime_error("numbering gap");
        }
        for (int i = 0; i < N; ++i)
            if (region.count(i) != (num[i] >= kFaceFirst && num[i] <= kFaceLast))
                throw std::runtime_error("face region and numbers disagree");

        // Tables in number order.
        std::vector<Raw> table(kUsedVertices + 1);
        std::vector<uint8_t> paint(kUsedVertices + 1, 0);
        for (int i = 0; i < N; ++i) {
            table[num[i]] = raw[i];
            paint[num[i]] = paintCode(m.v[i].part);
        }
        table[0] = table[1];
        paint[0] = paint[1];
        auto rotated = [&](const Tri& t, int first) {
            int a = num[t.a], b = num[t.b], c = num[t.c];
            while (a != first) { int tmp = a; a = b; b = c; c = tmp; }
            return std::array<int, 3>{a, b, c};
        };
        std::vector<std::array<int, 3>> tris;
        int firstA = -1, firstB = -1;
        for (int t = 0; t < int(m.t.size()); ++t) {
            const Tri& tr = m.t[t];
            std::set<int> s{num[tr.a], num[tr.b], num[tr.c]};
            if (s == std::set<int>{1, 2, 3}) firstA = t;
            if (s == std::set<int>{1, 3, 4}) firstB = t;
        }
        if (firstA < 0 || firstB < 0) throw std::runtime_error("first triangles lost");
        tris.push_back(rotated(m.t[firstA], 1));
        tris.push_back(rotated(m.t[firstB], 1));
        tris.push_back(rotated(m.t[t567], 5));
        for (int t = 0; t < int(m.t.size()); ++t)
            if (t != firstA && t != firstB && t != t567 && t != tLast) tris.push_back(rotated(m.t[t], num[m.t[t].a]));
        tris.push_back(rotated(m.t[tLast], 390));
        const std::array<int, 3> want[4] = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {390, 381, 2665}};
        if (tris[0] != want[0] || tris[1] != want[1] || tris[2] != want[2] || tris.back() != want[3])
            throw std::runtime_error("fixed triangles out of place");

        // Units in numbers; entries keep their recipe order except unit 2 as the table states it.
        std::ostringstream out;
        out << "// Generated by mirra-headgen. Do not edit.\n#include \"expression/HeadTables.h\"\n#include \"expression/LandmarkTables.h\"\n\n"
               "namespace mirra::head {\n\n";
        out << "const float kVertexTable[kVertexCount][3] = {\n";
        for (int i = 0; i <= kUsedVertices; ++i)
            out << "    {" << fmt(table[i].x) << ", " << fmt(table[i].y) << ", " << fmt(table[i].z) << "},\n";
        out << "};\n\nconst int32_t kTriangleTable[kTriangleCount][3] = {\n";
        for (const auto& t : tris) out << "    {" << t[0] << ", " << t[1] << ", " << t[2] << "},\n";
        out << "};\n\nconst char* const kUnitDescriptorTable[kUnitCount][4] = {\n";
        for (const Unit& u : units)
            out << "    {\"" << u.index << "\", \"" << u.count << "\", \"" << u.unitText << "\", \"" << u.name << "\"},\n";
        out << "};\n\n";
        int total = 0;
        for (const Unit& u : units) {
            out << "static const float kUnit" << u.index << "[" << u.count << "][4] = {\n";
            for (const UnitEntry& e : u.entries) {
                const int n = num[e.vertex];
                if (n < kFaceFirst || n > kFaceLast) throw std::runtime_error("unit outside the face region");
                out << "    {" << n << ".0f, " << fmt(float(e.d.x)) << ", " << fmt(float(e.d.y)) << ", " << fmt(float(e.d.z)) << "},\n";
            }
            out << "};\n";
            total += u.count;
        }
        if (total != 1167) throw std::runtime_error("units hold " + std::to_string(total) + " entries");
        out << "\nconst DisplacementTable kDisplacementTables[kUnitCount] = {\n";
        for (const Unit& u : units) out << "    {kUnit" << u.index << ", " << u.count << "},\n";
        out << "};\n\nconst uint8_t kVertexPaint[kVertexCount] = {";
        for (int i = 0; i <= kUsedVertices; ++i) out << (i % 40 == 0 ? "\n    " : "") << int(paint[i]) << ",";
        out << "\n};\n";
        out << LandmarkTablesSource(m, num);
        out << "\n}  // namespace mirra::head\n";
        // Unit 2 lists its vertices as 135, 40, 2.
        {
            const Unit& u2 = units[2];
            if (num[u2.entries[0].vertex] != 135 || num[u2.entries[1].vertex] != 40 || num[u2.entries[2].vertex] != 2)
                throw std::runtime_error("unit 2 out of order");
        }

        const std::string text = out.str();
        // Write only when the content changes, so dependants do not rebuild needlessly.
        std::string old;
        {
            std::ifstream f(outPath, std::ios::binary);
            if (f) old.assign(std::istreambuf_iterator<char>(f), {});
        }
        if (old != text) {
            std::ofstream f(outPath, std::ios::binary);
            f << text;
            if (!f) throw std::runtime_error("cannot write " + outPath);
        }
        if (!objPath.empty()) {
            std::ofstream f(objPath);
            const float colors[8][3] = {{0.86f, 0.72f, 0.62f}, {0.75f, 0.38f, 0.38f}, {0.35f, 0.25f, 0.2f},
                                        {0.95f, 0.95f, 0.93f}, {0.35f, 0.5f, 0.65f}, {0.05f, 0.05f, 0.05f},
                                        {0.4f, 0.12f, 0.12f}, {0.86f, 0.72f, 0.62f}};
            for (int i = 0; i <= kUsedVertices; ++i) {
                f << "v " << 16.0 * table[i].x - 0.5 << ' ' << 16.0 * table[i].y - 1.4 << ' ' << 16.0 * table[i].z << '\n';
                const float* c = colors[paint[i]];
                f << "c " << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
            }
            for (const auto& t : tris) f << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
        }
        if (verbose)
            for (const auto& n : report.notes) std::fprintf(stderr, "mirra-headgen: %s\n", n.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-headgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
