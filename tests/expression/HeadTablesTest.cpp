// The built-in head tables as compiled into the program: the fixed rows, the mesh they form,
// and the movement units.

#include "HeadGeometry.h"
#include "expression/HeadTables.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace mirra::head;
using headtest::P3;

namespace {

// Vector helpers in double, used for normals, volumes and distances in head units.
P3 sub(const P3& a, const P3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 cross(const P3& a, const P3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const P3& a, const P3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(const P3& a) { return std::sqrt(dot(a, a)); }

struct RowCase {
    int vertex;
    float x, y, z;
};

TEST(HeadTables, TellingRowsHoldTheirValues) {
    // Vertices 0 and 1 hold the same row, since vertex 0 is a copy. Compared exactly as floats.
    const RowCase rows[] = {{0, 0.1439f, -0.7521f, -0.0792f},
                            {1, 0.1439f, -0.7521f, -0.0792f},
                            {2, 0.1154f, -0.7643f, -0.0706f},
                            {2925, -0.3869f, 0.1821f, 0.2063f}};
    for (const RowCase& r : rows) {
        SCOPED_TRACE(r.vertex);
        EXPECT_EQ(kVertexTable[r.vertex][0], r.x);
        EXPECT_EQ(kVertexTable[r.vertex][1], r.y);
        EXPECT_EQ(kVertexTable[r.vertex][2], r.z);
    }
}

TEST(HeadTables, CoordinatesSpanExactlyTheStatedRanges) {
    // In head units the y range is -13.912 to 19.472 (16 × -0.782 - 1.4 and 16 × 1.3045 - 1.4).
    const float lo[3] = {-0.7228f, -0.7820f, -1.1533f};
    const float hi[3] = {0.7233f, 1.3045f, 0.4499f};
    for (int axis = 0; axis < 3; ++axis) {
        float mn = kVertexTable[0][axis], mx = mn;
        for (const auto& row : kVertexTable) {
            mn = std::min(mn, row[axis]);
            mx = std::max(mx, row[axis]);
        }
        EXPECT_EQ(mn, lo[axis]) << "axis " << axis;
        EXPECT_EQ(mx, hi[axis]) << "axis " << axis;
    }
}

// The first three triangles and the last are fixed literals. The last one's order is (390, 381,
// 2665), the order before HeadModel swaps the corners.
TEST(HeadTables, FixedTrianglesAndVertexUse) {
    const int32_t first[3][3] = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}};
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(kTriangleTable[t][c], first[t][c]) << "triangle " << t;
    const int32_t* last = kTriangleTable[kTriangleCount - 1];
    EXPECT_EQ((std::array<int32_t, 3>{last[0], last[1], last[2]}), (std::array<int32_t, 3>{390, 381, 2665}));

    std::vector<int> uses(kVertexCount, 0);
    for (const auto& t : kTriangleTable)
        for (int32_t k : t) {
            // The range checks abort before uses is indexed, so an out-of-range number cannot
            // write past the vector.
            ASSERT_GE(k, 1);
            ASSERT_LE(k, 2925);
            ++uses[k];
        }
    EXPECT_EQ(uses[0], 0) << "vertex 0 is a copy and in no triangle";
    // Every vertex other than 0 belongs to at least one triangle.
    for (int k = 1; k < kVertexCount; ++k) EXPECT_GT(uses[k], 0) << "vertex " << k << " unused";
}

// Pairs of distinct vertices sharing a place: the line where the lips meet.
std::vector<std::pair<int, int>> lipPairs() {
    // Starts at 2 so that vertices 0 and 1, which share a place, do not form a pair. Any two
    // vertices closer than 0.08 head units pair up, and each pair is ordered upper first by y.
    const std::vector<P3> p = headtest::RestPositions();
    std::vector<std::pair<int, int>> pairs;
    for (int a = 2; a < kVertexCount; ++a)
        for (int b = a + 1; b < kVertexCount; ++b)
            if (len(sub(p[a], p[b])) < 0.08) pairs.push_back(p[a].y > p[b].y ? std::pair{a, b} : std::pair{b, a});
    return pairs;
}

// Triangles must have distinct corners and an area above zero. A cross-product length of 1e-5 is
// twice the smallest accepted area.
TEST(HeadMeshShape, TrianglesAreProperAndConsistentlyWound) {
    const std::vector<P3> p = headtest::RestPositions();
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    for (const auto& t : kTriangleTable) {
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
        const P3 n = cross(sub(p[t[1]], p[t[0]]), sub(p[t[2]], p[t[0]]));
        EXPECT_GT(len(n), 1e-5) << "degenerate triangle " << t[0] << " " << t[1] << " " << t[2];
        // A directed edge counted twice means two triangles are wound the same way across it, or
        // more than two triangles meet there.
        for (int e = 0; e < 3; ++e) ++directed[{t[e], t[(e + 1) % 3]}];
        // Sum of the signed tetrahedra from the origin to each triangle. It is positive when the
        // triangles face outward.
        volume += dot(p[t[0]], cross(p[t[1]], p[t[2]])) / 6.0;
    }
    // Each directed edge once: every edge joins at most two triangles, wound opposite ways.
    for (const auto& [edge, n] : directed) EXPECT_EQ(n, 1) << edge.first << "-" << edge.second;
    // Outward winding: the enclosed volume is positive and head sized (head units).
    EXPECT_GT(volume, 3000.0);
    EXPECT_LT(volume, 12000.0);
}

TEST(HeadMeshShape, OpeningsAreTheNeckAndTwoEyes) {
    const auto& lm = headtest::Find();
    const auto loops = headtest::BoundaryLoops();
    // Exactly three openings: Find ignores any beyond three, so this checks that there are none.
    ASSERT_EQ(loops.size(), 3u);
    // The neck opening lies in the lowest plane.
    for (int v : lm.neckLoop) EXPECT_NEAR(headtest::Position(v).y, lm.chinY, 1e-4);
    // The eyes sit left and right of the midline, level with each other, above the nose tip
    // and behind it.
    EXPECT_LT(lm.eye[0].x, lm.midX - 2.5);
    EXPECT_GT(lm.eye[1].x, lm.midX + 2.5);
    // The eyes mirror each other about midX, and neither is nearer than 2.5 to it.
    EXPECT_NEAR(lm.eye[0].x - lm.midX, -(lm.eye[1].x - lm.midX), 0.05);
    EXPECT_NEAR(lm.eye[0].y, lm.eye[1].y, 0.05);
    EXPECT_GT(lm.eye[1].y, lm.noseTip.y + 3.0);
    EXPECT_LT(lm.eye[1].z, lm.noseTip.z - 2.0);
    EXPECT_NEAR(lm.noseTip.x, lm.midX, 0.05);
}

TEST(HeadMeshShape, SkinIsSmoothAwayFromTheLips) {
    // No spikes or creases: neighbouring triangles turn by less than 100 degrees, except along
    // the line where the lips meet and inside the mouth; no edge is long against the head.
    const std::vector<P3> p = headtest::RestPositions();
    // Vertices on the lip seam and inside the mouth are exempt, because the surfaces there fold
    // back on themselves.
    std::set<int> exempt;
    for (auto [a, b] : lipPairs()) {
        exempt.insert(a);
        exempt.insert(b);
    }
    for (int k = 0; k < kVertexCount; ++k)
        if (kVertexPaint[k] == uint8_t(VertexPaint::MouthInside)) exempt.insert(k);
    std::map<std::pair<int, int>, P3> normalOf;
    double longest = 0;
    for (const auto& t : kTriangleTable) {
        // Unit normal per directed edge. Since each directed edge occurs once, the reverse key
        // gives the triangle on the other side of the edge.
        P3 n = cross(sub(p[t[1]], p[t[0]]), sub(p[t[2]], p[t[0]]));
        const double l = len(n);
        n = {n.x / l, n.y / l, n.z / l};
        for (int e = 0; e < 3; ++e) {
            normalOf[{t[e], t[(e + 1) % 3]}] = n;
            longest = std::max(longest, len(sub(p[t[e]], p[t[(e + 1) % 3]])));
        }
    }
    // No edge is longer than 4 head units.
    EXPECT_LT(longest, 4.0);
    for (const auto& [edge, n] : normalOf) {
        // Each undirected edge is checked once, from its lower-numbered end. Edges on an opening
        // have no reverse and are skipped.
        if (edge.first > edge.second || exempt.count(edge.first) || exempt.count(edge.second)) continue;
        auto other = normalOf.find({edge.second, edge.first});
        if (other == normalOf.end()) continue;
        // cos 100° is about -0.174. A dot product above it means the two normals differ by less
        // than 100 degrees.
        EXPECT_GT(dot(n, other->second), std::cos(100.0 * M_PI / 180.0)) << "fold at " << edge.first << "-" << edge.second;
    }
}

// The expected name, unit and entry count of each unit, indexed by unit number.
struct UnitRow {
    const char* name;
    const char* unit;
    int count;
};

const UnitRow kUnits[97] = {
    {"下巴往下", "MNS", 39}, {"右眉往上", "ES", 13}, {"上唇中部往上", "MNS", 3}, {"上唇左部往左", "MW", 8},
    {"上唇右部往右", "MW", 8}, {"上唇左部往右", "MNS", 8}, {"上唇右部往左", "MNS", 8}, {"下唇中间往上", "MNS", 3},
    {"下唇中间往下", "MNS", 5}, {"下唇左部往左", "MNS", 7}, {"下唇右部往左", "MNS", 7}, {"下巴往前", "MNS", 39},
    {"下巴往右", "MNS", 39}, {"下唇往上移", "MNS", 19}, {"上唇往上移", "MNS", 17}, {"下唇往下移", "MNS", 64},
    {"左眼上眼皮往下", "IRISD", 5}, {"右眼上眼皮往下", "IRISD", 5}, {"左眼睑往上", "IRISD", 7}, {"右眼睑往上", "IRISD", 8},
    {"左瞳孔往左", "NO", 6}, {"右瞳孔往左", "NO", 6}, {"左瞳孔往下", "NO", 3}, {"右瞳孔往下", "NO", 3},
    {"放大右瞳孔", "NO", 4}, {"放大左瞳孔", "NO", 4}, {"左瞳孔外凸", "NO", 6}, {"右瞳孔外凸", "NO", 6},
    {"左眉内上升", "ENS", 2}, {"右眉内上升", "ENS", 2}, {"左眉中上升", "ENS", 5}, {"右眉中上升", "ENS", 5},
    {"左眉外上升", "ENS", 4}, {"右眉外上升", "ENS", 4}, {"左眉皱眉", "ES", 13}, {"右眉皱眉", "ES", 13},
    {"左腮拉伸", "ES", 14}, {"右腮拉伸", "ES", 15}, {"左颧骨上移", "ENS", 14}, {"右颧骨上移", "ENS", 15},
    {"上唇往下抿", "MNS", 12}, {"下唇往上抿", "MNS", 16}, {"左嘴角往左", "MW", 20}, {"右嘴角往右", "MW", 20},
    {"上唇左部往下", "MNS", 8}, {"上唇右部往下", "MNS", 8}, {"下唇左部往上", "MNS", 7}, {"下唇右部往上", "MNS", 7},
    {"左嘴角往上", "MNS", 9}, {"右嘴角往上", "MNS", 11}, {"左鼻拉伸", "ENS", 20}, {"右鼻拉伸", "ENS", 19},
    {"鼻子往上", "ENS", 66}, {"鼻子往右", "ENS", 66}, {"左眉内下移", "ENS", 2}, {"右眉内下移", "ENS", 2},
    {"左眉中下移", "ENS", 5}, {"右眉中下移", "ENS", 5}, {"左眉外下移", "ENS", 4}, {"右眉外下移", "ENS", 4},
    {"上唇左部上移", "MNS", 8}, {"上唇右部上移", "MNS", 8}, {"下唇左部往下", "MNS", 9}, {"下唇右部往下", "MNS", 7},
    {"左嘴角缩小", "MW", 20}, {"右嘴角缩小", "MW", 20}, {"左上眼皮微微眯眼", "IRISD", 5}, {"右上眼皮微微眯眼", "IRISD", 5},
    {"左嘴角往下", "MNS", 20}, {"右嘴角往下", "MNS", 11}, {"左鼻内缩", "ENS", 20}, {"右鼻内缩", "ENS", 19},
    {"空表情", "ENS", 3}, {"左眼上眼皮往上", "IRISD", 9}, {"右眼上眼皮往上", "IRISD", 9}, {"左瞳孔往右", "NO", 6},
    {"右瞳孔往右", "NO", 6}, {"左眼睑往下", "IRISD", 7}, {"右眼睑往下", "IRISD", 8}, {"左腮内缩", "ES", 14},
    {"右腮内缩", "ES", 15}, {"上唇中部往下", "MNS", 3}, {"下唇左部往右", "MNS", 7}, {"下唇右部往右", "MNS", 7},
    {"下唇中间往左", "MNS", 3}, {"下唇中间往右", "MNS", 3}, {"上唇中部往左", "MNS", 3}, {"上唇中部往右", "MNS", 3},
    {"鼻子往左", "ENS", 66}, {"左眉往下", "ES", 13}, {"右眉往下", "ES", 13}, {"左眉往上", "ES", 13},
    {"右腮往上", "ES", 15}, {"右眼角往下", "ES", 8}, {"左眼角往下", "ES", 8}, {"下唇中间往前", "MNS", 3},
    {"上唇中部往前", "MNS", 3},
};

TEST(HeadUnits, DescriptorTableIsTheStatedOne) {
    int total = 0;
    for (int i = 0; i < kUnitCount; ++i) {
        SCOPED_TRACE(i);
        // Descriptor columns hold the number as text, the count as text, the unit and the name.
        EXPECT_STREQ(kUnitDescriptorTable[i][0], std::to_string(i).c_str());
        EXPECT_STREQ(kUnitDescriptorTable[i][1], std::to_string(kUnits[i].count).c_str());
        EXPECT_STREQ(kUnitDescriptorTable[i][2], kUnits[i].unit);
        EXPECT_STREQ(kUnitDescriptorTable[i][3], kUnits[i].name);
        EXPECT_EQ(kDisplacementTables[i].size, kUnits[i].count);
        total += kDisplacementTables[i].size;
    }
    EXPECT_EQ(total, kUnitEntryCount);
    EXPECT_EQ(total, 1167);
}

TEST(HeadUnits, EntriesUseFaceVerticesAndTheValueSet) {
    // Floats are matched exactly, and each literal here has the same float value as in the tables.
    const std::set<float> allowed{-1.7f, -1.5f, -1.4f, -0.8f, -0.7f, -0.6f, -0.5f, -0.4f, -0.3f,
                                  -0.25f, -0.2f, -0.15f, -0.1f, 0.0f, 0.035f, 0.075f, 0.1f, 0.15f,
                                  0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f};
    for (int i = 0; i < kUnitCount; ++i) {
        SCOPED_TRACE(i);
        std::set<int> seen;
        for (int e = 0; e < kDisplacementTables[i].size; ++e) {
            const float* d = kDisplacementTables[i].entries[e];
            // Within a unit a vertex number must be whole, inside the face region and unique.
            // Every component must come from the set.
            EXPECT_EQ(d[0], std::nearbyint(d[0])) << "vertex number not integral";
            const int v = int(d[0]);
            EXPECT_GE(v, kFaceRegionFirst);
            EXPECT_LE(v, kFaceRegionLast);
            EXPECT_TRUE(seen.insert(v).second) << "vertex " << v << " twice";
            for (int c = 1; c <= 3; ++c) EXPECT_TRUE(allowed.count(d[c])) << "component " << d[c];
        }
    }
}

struct Entry {
    int v;
    float dx, dy, dz;
};
// Turns a unit's raw rows into entries, truncating the float vertex number.
std::vector<Entry> entries(int unit) {
    std::vector<Entry> out;
    for (int e = 0; e < kDisplacementTables[unit].size; ++e) {
        const float* d = kDisplacementTables[unit].entries[e];
        out.push_back({int(d[0]), d[1], d[2], d[3]});
    }
    return out;
}

TEST(HeadUnits, TellingUnits) {
    struct Uniform {
        int unit;
        int count;
        float dx, dy, dz;
    };
    // These units move every entry by one shared vector. For example, unit 0 moves its 39 vertices
    // by (0, -0.5, 0).
    for (const Uniform& u : {Uniform{0, 39, 0, -0.5f, 0}, Uniform{2, 3, 0, 0.5f, 0}, Uniform{5, 8, -0.5f, 0, 0.2f}}) {
        SCOPED_TRACE(u.unit);
        const auto es = entries(u.unit);
        ASSERT_EQ(int(es.size()), u.count);
        for (const Entry& e : es) {
            EXPECT_EQ(e.dx, u.dx);
            EXPECT_EQ(e.dy, u.dy);
            EXPECT_EQ(e.dz, u.dz);
        }
    }
    const auto two = entries(2);
    EXPECT_EQ(two[0].v, 135);
    EXPECT_EQ(two[1].v, 40);
    EXPECT_EQ(two[2].v, 2);

    // The upper-lid units have five entries inside fixed bounds, and among them must be both the
    // deepest (0, -1.7, 0.1) and the widest (±0.5, -1.4, 0.035).
    for (int unit : {16, 17}) {
        SCOPED_TRACE(unit);
        const auto es = entries(unit);
        ASSERT_EQ(es.size(), 5u);
        bool deepest = false, widest = false;
        for (const Entry& e : es) {
            EXPECT_LE(std::abs(e.dx), 0.5f);
            EXPECT_GE(e.dy, -1.7f);
            EXPECT_LE(e.dy, -1.4f);
            EXPECT_GE(e.dz, 0.035f);
            EXPECT_LE(e.dz, 0.1f);
            deepest |= e.dx == 0 && e.dy == -1.7f && e.dz == 0.1f;
            widest |= std::abs(e.dx) == 0.5f && e.dy == -1.4f && e.dz == 0.035f;
        }
        EXPECT_TRUE(deepest);
        EXPECT_TRUE(widest);
    }
}

TEST(HeadUnits, FaceRegionHoldsTheFeatures) {
    // The nose tip and every vertex a unit moves are numbered 2..404; the region lies on the
    // front of the head, between the chin and the brows.
    const auto& lm = headtest::Find();
    const std::vector<P3> p = headtest::RestPositions();
    // The nose tip is found as in Find, as the vertex with the largest z from 1 up.
    int tip = 1;
    for (int k = 1; k < kVertexCount; ++k)
        if (p[k].z > p[tip].z) tip = k;
    EXPECT_GE(tip, kFaceRegionFirst);
    EXPECT_LE(tip, kFaceRegionLast);
    // Region vertices lie within 8.5 of midX and below 4.5 above the left eye's centre. All but 2
    // to 4 lie in front of z = -1.
    for (int k = kFaceRegionFirst; k <= kFaceRegionLast; ++k) {
        EXPECT_LT(std::abs(p[k].x - lm.midX), 8.5) << k;
        EXPECT_LT(p[k].y, lm.eye[1].y + 4.5) << k;
        if (k > 4) {
            EXPECT_GT(p[k].z, -1.0) << k;  // 2..4 lie under the chin
        }
    }
    // Both eyeballs' pupils (what the pupil units move) are in the region and inside the eye openings.
    for (int unit : {20, 21}) {
        // Unit 20 belongs to the left eye (slot 1) and unit 21 to the right (slot 0).
        const int side = unit == 20 ? 1 : 0;
        for (const Entry& e : entries(unit))
            EXPECT_TRUE(headtest::InsideXY(p[e.v].x, p[e.v].y, lm.eyeLoop[side], p)) << "unit " << unit << " vertex " << e.v;
    }
}

// What a unit name promises: which side, which direction, which part of the face.
struct Promise {
    // +1 is the person's left (+x) and -1 the right. 0 means the name gives no side.
    int side = 0;      // +1 the person's left (+x), -1 the right, 0 either
    // Set when the name says 中部 or 中间.
    bool middle = false;
    // A unit vector, or zero when no known ending matches.
    P3 direction{};    // unit vector, or zero when the name gives none
};

Promise promiseOf(const QString& name) {
    Promise pr;
    for (int i = 0; i < name.size(); ++i) {
        // A 左 or 右 right after 往 names a direction, not a side. Example: 下唇左部往左 gives side +1 from
        // its first 左, while 下巴往右 gives side 0.
        if ((name[i] == u'左' || name[i] == u'右') && (i == 0 || name[i - 1] != u'往')) {
            pr.side = name[i] == u'左' ? 1 : -1;
            break;
        }
    }
    pr.middle = name.contains(QStringLiteral("中部")) || name.contains(QStringLiteral("中间"));
    const std::pair<const char*, P3> suffixes[] = {
        {"往上移", {0, 1, 0}}, {"往下移", {0, -1, 0}}, {"往上抿", {0, 1, 0}}, {"往下抿", {0, -1, 0}},
        {"往上", {0, 1, 0}},   {"往下", {0, -1, 0}},   {"上移", {0, 1, 0}},   {"下移", {0, -1, 0}},
        {"上升", {0, 1, 0}},   {"往左", {1, 0, 0}},    {"往右", {-1, 0, 0}},  {"往前", {0, 0, 1}},
        {"外凸", {0, 0, 1}}};
    // The first matching ending wins. 往左 maps to +x because the person's left is +x. Endings such
    // as 拉伸 or 缩小 match nothing and leave the direction zero.
    for (const auto& [s, d] : suffixes)
        if (name.endsWith(QString::fromUtf8(s))) {
            pr.direction = d;
            break;
        }
    return pr;
}

TEST(HeadUnits, EachUnitMovesWhereAndWhichWayItsNameSays) {
    const auto& lm = headtest::Find();
    const std::vector<P3> p = headtest::RestPositions();
    for (int i = 0; i < kUnitCount; ++i) {
        const QString name = QString::fromUtf8(kUnitDescriptorTable[i][3]);
        SCOPED_TRACE(std::to_string(i) + " " + name.toStdString());
        const Promise pr = promiseOf(name);
        const auto es = entries(i);
        P3 mean{};
        for (const Entry& e : es) {
            mean.x += e.dx / es.size();
            mean.y += e.dy / es.size();
            mean.z += e.dz / es.size();
            if (pr.side != 0) {
                // Every vertex must lie at least 0.2 past midX on the named side.
                EXPECT_GT(pr.side * (p[e.v].x - lm.midX), 0.2) << "vertex " << e.v << " on the wrong side";
            }
            // Vertex 2 (fixed under the chin) rides with the upper lip's middle.
            if (pr.middle && e.v != 2) {
                EXPECT_LT(std::abs(p[e.v].x - lm.midX), 1.0) << "vertex " << e.v << " off the middle";
            }
        }
        if (len(pr.direction) > 0) {
            const double along = dot(mean, pr.direction);
            // The mean move must go at least 0.05 along the named direction and be mostly along
            // it: 0.9 of its length means within about 26 degrees.
            EXPECT_GT(along, 0.05);
            EXPECT_GT(along, 0.9 * len(mean)) << "moves mostly across its direction";
        }
        // Parts of the face, by the words of the name.
        const int eyeSide = pr.side > 0 ? 1 : 0;
        const P3& eye = lm.eye[eyeSide];
        struct Region {
            std::vector<const char*> words;
            std::function<bool(const P3&)> holds;
        };
        const Region regions[] = {
            {{"眉"}, [&](const P3& q) { return q.y > lm.eye[1].y + 1.0; }},
            {{"眼皮", "眼睑", "眼角"}, [&](const P3& q) { return std::hypot(q.x - eye.x, q.y - eye.y) < 3.3; }},
            {{"瞳孔"}, [&](const P3& q) { return headtest::InsideXY(q.x, q.y, lm.eyeLoop[eyeSide], p); }},
            {{"鼻"}, [&](const P3& q) { return q.y < lm.eye[1].y + 1.5 && q.y > lm.noseTip.y - 3.0 && std::abs(q.x - lm.midX) < 4.0; }},
            {{"下巴", "下唇"}, [&](const P3& q) { return q.y < lm.noseTip.y - 2.0; }},
            {{"腮", "颧骨"}, [&](const P3& q) { return std::abs(q.x - lm.midX) > 2.0 && q.y < lm.eye[1].y - 0.5; }},
        };
        // A name can match several regions, and then it must satisfy each one. Example: 左眉内上升
        // requires every vertex to lie more than 1 above the eye centre.
        for (const Region& r : regions) {
            if (std::none_of(r.words.begin(), r.words.end(), [&](const char* w) { return name.contains(QString::fromUtf8(w)); }))
                continue;
            for (const Entry& e : es) {
                EXPECT_TRUE(r.holds(p[e.v])) << "vertex " << e.v << " outside " << r.words[0];
            }
        }
    }
}

// Unit 0 moves its vertices straight down by 0.5.
TEST(HeadUnits, JawDownOpensTheMouth) {
    const auto& lm = headtest::Find();
    const auto pairs = lipPairs();
    ASSERT_GE(pairs.size(), 5u) << "the lips meet along a line of paired vertices";
    std::map<int, P3> move;
    for (const Entry& e : entries(0)) move[e.v] = {e.dx, e.dy, e.dz};
    int opened = 0;
    for (auto [upper, lower] : pairs) {
        const P3 a = headtest::Position(upper), b = headtest::Position(lower);
        EXPECT_LT(a.y, lm.noseTip.y - 1.5);
        EXPECT_GT(a.y, lm.chinY + 4.0);
        const double gap = (a.y + (move.count(upper) ? move[upper].y : 0)) - (b.y + (move.count(lower) ? move[lower].y : 0));
        // The upper vertex of a pair is never below the lower one, so the gap starts at or above 0
        // and below 0.08. It exceeds 0.45 only when the lower vertex moves down and the upper one
        // does not.
        if (gap > 0.45) ++opened;
    }
    EXPECT_EQ(opened, int(pairs.size())) << "every pair of lip vertices parts";
}

TEST(HeadUnits, LidUnitsOpenAndCloseTheEyes) {
    // Area of each eye opening (seen from the front) with a lid unit applied in full, against
    // the open eye: the upper lids close it, the squints narrow it, lifting the upper lid or
    // lowering the lower one widens it.
    struct Case {
        // Both areas come from the same loop in the same direction, so the ratio keeps its sign. A
        // negative ratio means the lid crossed past the opposite lid, which the -10 minimum allows
        // for the closing units.
        int unit;
        int side;  // 1 left eye, 0 right
        double minRatio, maxRatio;
    };
    const Case cases[] = {{16, 1, -10, 0.15}, {17, 0, -10, 0.15}, {66, 1, 0.3, 0.85}, {67, 0, 0.3, 0.85},
                          {18, 1, 0.3, 0.95}, {19, 0, 0.3, 0.95}, {73, 1, 1.1, 3}, {74, 0, 1.1, 3},
                          {77, 1, 1.05, 3},   {78, 0, 1.05, 3}};
    const auto& lm = headtest::Find();
    const std::vector<P3> rest = headtest::RestPositions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::vector<P3> p = rest;
        // Each entry is added once at full weight, as if the unit were applied in full.
        for (const Entry& e : entries(c.unit)) {
            p[e.v].x += e.dx;
            p[e.v].y += e.dy;
            p[e.v].z += e.dz;
        }
        const double open = headtest::LoopAreaXY(lm.eyeLoop[c.side], rest);
        EXPECT_GT(std::abs(open), 2.0);
        const double ratio = headtest::LoopAreaXY(lm.eyeLoop[c.side], p) / open;
        EXPECT_GE(ratio, c.minRatio);
        EXPECT_LE(ratio, c.maxRatio);
    }
}

}  // namespace
