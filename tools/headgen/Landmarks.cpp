/*
 * Turns a built head mesh into C++ source text for the landmark tables: quick landmarks, feature
 * vertices with their edge neighbours, region items, movement groups and one texture share row. A
 * Picker, built once from the mesh, holds per-vertex normals and edge neighbours and answers
 * nearest-vertex, mirror and outline queries; growFace must run before outline, which reads the
 * face flags growFace fills. LandmarkTablesSource picks mesh vertices item by item, merges them
 * into a list of features without repeats, then writes every table, using `num` to turn mesh
 * vertex ids into the numbers the output uses.
 */
#include "Landmarks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace headgen {

namespace {

// One named curve of a region, its vertices in link order; `link` is written into the table
// unchanged (0 only for the lip-line pair).
struct Item {
    std::string region, name;
    int link = 1;
    std::vector<int> ids;  // mesh vertex ids
};

class Picker {
public:
    // Summing raw cross products weights each triangle's normal by its area; the neighbour sets
    // drop the duplicates that arise because each edge is shared by two triangles.
    explicit Picker(const HeadMesh& m) : m_(m), normal_(m.v.size()), ring1_(m.v.size()) {
        for (const Tri& t : m.t) {
            const V3 n = cross(m.v[t.b].p - m.v[t.a].p, m.v[t.c].p - m.v[t.a].p);
            for (int c : {t.a, t.b, t.c}) normal_[c] += n;
            ring1_[t.a].insert(t.b); ring1_[t.a].insert(t.c);
            ring1_[t.b].insert(t.a); ring1_[t.b].insert(t.c);
            ring1_[t.c].insert(t.a); ring1_[t.c].insert(t.b);
        }
        for (V3& n : normal_) n = normalize(n);
    }

    const V3& normal(int id) const { return normal_[id]; }
    const std::set<int>& ring1(int id) const { return ring1_[id]; }

    // Lips and brows count as skin here; only eyeball vertices and the mouth pocket are left out.
    bool skin(int id) const {
        const Vertex& v = m_.v[id];
        return v.eye == 0 && v.part != Part::MouthInside;
    }

    // The front skin vertex whose picture position (x, y) is nearest to the given one.
    int frontNearest(double x, double y, bool lipsToo = true) const {
        int best = -1;
        double bestD = 1e18;
        for (int i = 0; i < int(m_.v.size()); ++i) {
            // Vertices whose normal has z below 0.2 face sideways or backwards, so a vertex behind
            // the face with the same (x, y) is never picked.
            if (!skin(i) || normal_[i].z < 0.2) continue;
            if (!lipsToo && m_.v[i].part == Part::Lip) continue;
            const double dx = m_.v[i].p.x - x, dy = m_.v[i].p.y - y;
            const double d = dx * dx + dy * dy;
            if (d < bestD) { bestD = d; best = i; }
        }
        if (best < 0) throw std::runtime_error("no front vertex");
        return best;
    }

    // The vertex at the mirror position of `id` (x negated).
    int mirror(int id) const {
        // Searches every vertex, eyeballs included; a midline vertex is its own mirror. The throw
        // fires when the nearest match is more than 0.01 away (squared distance 1e-4).
        const V3 q{-m_.v[id].p.x, m_.v[id].p.y, m_.v[id].p.z};
        int best = -1;
        double bestD = 1e18;
        for (int i = 0; i < int(m_.v.size()); ++i) {
            const double d = dot(m_.v[i].p - q, m_.v[i].p - q);
            if (d < bestD) { bestD = d; best = i; }
        }
        if (bestD > 1e-4) throw std::runtime_error("the head is not mirror symmetric");
        return best;
    }

    // The face seen from the front: skin reached from `seed` over vertices that face forward. The
    // underside of the chin faces down and keeps the throat out.
    void growFace(int seed) {
        // Depth-first flood fill over mesh edges. The seed is marked whatever its normal, and each
        // neighbour needs normal z above 0.5, stricter than frontNearest's 0.2.
        face_.assign(m_.v.size(), false);
        std::vector<int> todo{seed};
        face_[seed] = true;
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            for (int n : ring1_[id])
                if (!face_[n] && skin(n) && normal_[n].z > 0.5) {
                    face_[n] = true;
                    todo.push_back(n);
                }
        }
    }

    // The outermost vertex of the face seen from the front along a ray from `c` (picture plane,
    // angle in degrees): the face's outline there.
    int outline(V3 c, double angleDeg) const {
        // Each face skin vertex is measured along the ray and across it. Only vertices within 0.45
        // of the ray line and ahead of `c` count, and the farthest along wins. At -90 degrees the
        // ray points straight down, so the pick is the lowest face vertex near x = 0.
        const double a = angleDeg * kPi / 180.0;
        const double dx = std::cos(a), dy = std::sin(a);
        int best = -1;
        double bestR = -1;
        for (int i = 0; i < int(m_.v.size()); ++i) {
            if (!face_[i] || m_.v[i].part != Part::Skin) continue;
            const double rx = m_.v[i].p.x - c.x, ry = m_.v[i].p.y - c.y;
            const double along = rx * dx + ry * dy, across = std::abs(-rx * dy + ry * dx);
            if (along <= 0 || across > 0.45) continue;
            if (along > bestR) { bestR = along; best = i; }
        }
        if (best < 0) throw std::runtime_error("no outline vertex");
        return best;
    }

private:
    const HeadMesh& m_;
    std::vector<V3> normal_;
    std::vector<std::set<int>> ring1_;
    std::vector<bool> face_;
};

// The number of entries in regionNames below.
constexpr int kFaceRegionCountGen = 7;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// `num` is indexed by mesh vertex id, so it needs one entry per vertex in m.v.
std::string LandmarkTablesSource(const HeadMesh& m, const std::vector<int>& num) {
    Picker pick(m);
    const Slit& ms = m.mouthSlit;

    // Quick landmarks.
    int pupil[2] = {-1, -1};  // [0] right (-x), [1] left
    // Ring 0 of an eyeball is its front pole; if an eye had several such vertices, the last one
    // found would be kept.
    for (int i = 0; i < int(m.v.size()); ++i)
        if (m.v[i].eye != 0 && m.v[i].eyeRing == 0) pupil[m.v[i].eye < 0 ? 0 : 1] = i;
    if (pupil[0] < 0 || pupil[1] < 0) throw std::runtime_error("pupils missing");
    // colFirst is the most negative column, so cornerR is on the -x side, the person's right.
    const int cornerR = m.at(ms.ring, ms.colFirst), cornerL = m.at(ms.ring, ms.colLast);
    int tip = -1;
    // The nose tip is taken as the skin vertex with the greatest z, the one farthest forward.
    for (int i = 0; i < int(m.v.size()); ++i)
        if (pick.skin(i) && (tip < 0 || m.v[i].p.z > m.v[tip].p.z)) tip = i;
    // The order of this array matters: the group labels below refer to these entries by index 0 to
    // 4.
    const std::pair<int, const char*> quick[] = {
        {pupil[0], "右眼中心"}, {cornerR, "右嘴角"}, {pupil[1], "左眼中心"}, {tip, "鼻头"}, {cornerL, "左嘴角"}};

    // Features by region, each item's vertices in link order.
    std::vector<Item> items;
    // Face outline: from the right temple round the chin to the left one.
    pick.growFace(tip);
    {
        const V3 c{0, -3.0, 0};
        Item jaw{"脸型", "轮廓", 1, {}};
        // Angles -162, -144, -126 and -108 have a negative cosine, so they sweep the right (-x)
        // side down towards the chin at -90. Their mirrors are added in reverse order, so the nine
        // ids run from the right temple to the left one.
        const double steps[] = {72, 54, 36, 18};
        std::vector<int> right;
        for (double s : steps) right.push_back(pick.outline(c, -90.0 - s));
        for (int id : right) jaw.ids.push_back(id);
        jaw.ids.push_back(pick.outline(c, -90.0));
        for (auto it = right.rbegin(); it != right.rend(); ++it) jaw.ids.push_back(pick.mirror(*it));
        items.push_back(jaw);
    }
    // Eye openings: corners, and three of the five vertices of each lid.
    for (int side = 0; side < 2; ++side) {
        const Slit& es = m.eyeSlit[side];
        const std::string region = side == 0 ? "右眼" : "左眼";
        // Outer corner first: on the right eye the most negative column.
        const int outer = side == 0 ? es.colFirst : es.colLast, inner = side == 0 ? es.colLast : es.colFirst;
        // The walk from the outer corner goes towards +x on the right eye and towards -x on the
        // left.
        const int step = side == 0 ? 1 : -1;
        Item upper{region, "上眼睑", 1, {}}, lower{region, "下眼睑", 1, {}};
        upper.ids.push_back(m.at(es.ring, outer));
        lower.ids.push_back(m.at(es.ring, outer));
        // Columns 1, 3 and 5 steps in from the outer corner; side +1 picks the upper lid's copy
        // and -1 the lower's. The corners are single vertices, so both lids share them.
        for (int k : {1, 3, 5}) {
            upper.ids.push_back(m.at(es.ring, outer + step * k, +1));
            lower.ids.push_back(m.at(es.ring, outer + step * k, -1));
        }
        upper.ids.push_back(m.at(es.ring, inner));
        lower.ids.push_back(m.at(es.ring, inner));
        items.push_back(upper);
        items.push_back(lower);
    }
    // Brows: five points along the right brow line, inner to outer; the left brow mirrors it.
    {
        const double bx[] = {1.6, 2.9, 4.2, 5.5, 6.6};
        const double by[] = {5.3, 5.66, 5.95, 5.86, 5.55};
        Item right{"右眉", "眉毛", 1, {}}, left{"左眉", "眉毛", 1, {}};
        for (int k = 0; k < 5; ++k) {
            int best = -1;
            double bestD = 1e18;
            for (int i = 0; i < int(m.v.size()); ++i) {
                // Only right-side brow vertices are searched; because x < 0 here, adding bx[k] to
                // p.x gives the offset from the target at x = -bx[k].
                if (m.v[i].part != Part::Brow || m.v[i].p.x >= 0) continue;
                const double dx = m.v[i].p.x + bx[k], dy = m.v[i].p.y - by[k];
                if (dx * dx + dy * dy < bestD) { bestD = dx * dx + dy * dy; best = i; }
            }
            if (best < 0) throw std::runtime_error("brow missing");
            right.ids.push_back(best);
            left.ids.push_back(pick.mirror(best));
        }
        items.push_back(right);
        items.push_back(left);
    }
    // Nose: the bridge from between the eyes to the tip; the base from wing to wing.
    {
        // Points on the midline and on the right nose wing, matched by picture position only; the
        // wing is mirrored for the left side.
        const int top = pick.frontNearest(0, 3.9), mid = pick.frontNearest(0, 1.2);
        const int wingR = pick.frontNearest(-2.45, -2.3), base = pick.frontNearest(0, -2.75);
        items.push_back({"鼻子", "鼻梁", 1, {top, mid, tip}});
        items.push_back({"鼻子", "鼻底", 1, {wingR, base, pick.mirror(wingR)}});
    }
    // Lips: the outer edges of both lips and the two middles of the line between them.
    {
        // The lip samples are taken on the right or midline and mirrored; the corners come from
        // the mouth slit, not from nearest search.
        const int topMid = pick.frontNearest(0, -4.05), peakR = pick.frontNearest(-1.3, -4.15);
        const int bottomMid = pick.frontNearest(0, -6.6), sideR = pick.frontNearest(-1.6, -6.35);
        items.push_back({"嘴", "上唇", 1, {cornerR, peakR, topMid, pick.mirror(peakR), cornerL}});
        items.push_back({"嘴", "下唇", 1, {cornerR, sideR, bottomMid, pick.mirror(sideR), cornerL}});
        // Column 0 of the mouth slit ring, as its upper and lower copies: the two middles of the
        // lip line, written with link 0.
        items.push_back({"嘴", "唇缝", 0, {m.at(ms.ring, 0, +1), m.at(ms.ring, 0, -1)}});
    }

    // Features: every item vertex once, in item order.
    std::vector<int> features;
    // Vertices shared between items, such as eye corners and mouth corners, appear once; the
    // position in `features` becomes the feature index.
    std::set<int> seen;
    for (const Item& it : items)
        for (int id : it.ids)
            if (seen.insert(id).second) features.push_back(id);
    // Building stops when fewer than 45 distinct feature vertices were collected.
    if (features.size() < 45) throw std::runtime_error("too few features: " + std::to_string(features.size()));

    // Groups: the eyes, the nose and the mouth, with the quick landmarks that move with them.
    struct Group {
        std::vector<int> ids;
        std::vector<int> labels;
    };
    auto regionIds = [&](const std::string& region) {
        std::vector<int> ids;
        std::set<int> s;
        for (const Item& it : items)
            if (it.region == region)
                for (int id : it.ids)
                    if (s.insert(id).second) ids.push_back(id);
        return ids;
    };
    // Labels index `quick`: the right eye goes with entry 0, the left eye with 2, the nose with
    // the tip (3), and the mouth with both corners (1 and 4).
    const Group groups[] = {{regionIds("右眼"), {0}}, {regionIds("左眼"), {2}}, {regionIds("鼻子"), {3}}, {regionIds("嘴"), {1, 4}}};

    // Texture share row 0: vertices whose straight projection would show the face where it does
    // not belong take the nearest front skin vertex's coordinates.
    std::map<int, int> share;  // vertex number -> source number
    {
        // Skin with normal z between -0.05 and 0.05, and eyeball vertices on rings 0 to 2, are
        // neither hidden nor front and get no share entry.
        std::vector<int> front, hidden;
        for (int i = 0; i < int(m.v.size()); ++i) {
            const Vertex& v = m.v[i];
            const bool pocket = v.part == Part::MouthInside;
            const bool eyeBack = v.eye != 0 && v.eyeRing >= 3;
            const bool back = pick.skin(i) && pick.normal(i).z < -0.05;
            if (pocket || eyeBack || back) hidden.push_back(i);
            else if (pick.skin(i) && pick.normal(i).z >= 0.05) front.push_back(i);
        }
        // Each hidden vertex is paired with the front vertex nearest in 3D, a brute-force search
        // over all pairs.
        for (int h : hidden) {
            int best = -1;
            double bestD = 1e18;
            for (int f : front) {
                const double d = dot(m.v[f].p - m.v[h].p, m.v[f].p - m.v[h].p);
                if (d < bestD) { bestD = d; best = f; }
            }
            // The key is the output number, so the map is ordered by output number, which the
            // writing loop and the min and max below rely on.
            share[num[h]] = num[best];
        }
    }

    std::ostringstream out;
    out << "\n// Landmark tables.\n";
    out << "const QuickLandmarkRow kQuickLandmarks[kQuickLandmarkCount] = {\n";
    for (const auto& [id, name] : quick) out << "    {" << num[id] << ", " << quoted(name) << "},\n";
    out << "};\n\n";
    auto intArray = [&](const std::string& name, const std::vector<int>& values) {
        // An empty list still gets a one-element array holding 0, since C++ has no zero-length
        // arrays; the real count is written elsewhere.
        out << "static const int32_t " << name << "[" << std::max<size_t>(1, values.size()) << "] = {";
        for (size_t k = 0; k < values.size(); ++k) out << (k ? ", " : "") << values[k];
        if (values.empty()) out << "0";
        out << "};\n";
    };
    // For each feature, the output numbers of its edge neighbours, sorted ascending.
    for (size_t f = 0; f < features.size(); ++f) {
        std::vector<int> members;
        for (int id : pick.ring1(features[f])) members.push_back(num[id]);
        std::sort(members.begin(), members.end());
        intArray("kFeatureMembers" + std::to_string(f), members);
    }
    out << "const int kFeatureCount = " << features.size() << ";\n";
    out << "const FeatureRow kFeatures[] = {\n";
    for (size_t f = 0; f < features.size(); ++f)
        out << "    {" << num[features[f]] << ", " << pick.ring1(features[f]).size() << ", kFeatureMembers" << f << "},\n";
    out << "};\n\n";

    const char* regionNames[kFaceRegionCountGen] = {"脸型", "右眼", "左眼", "右眉", "左眉", "鼻子", "嘴"};
    // Item arrays are numbered by their position in `items`, and the region tables below refer to
    // them by that number.
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<int> v;
        for (int id : items[i].ids) v.push_back(num[id]);
        intArray("kRegionItemVertices" + std::to_string(i), v);
    }
    // Each region table lists the items whose region matches, in the order they were added.
    for (int r = 0; r < kFaceRegionCountGen; ++r) {
        out << "static const RegionItemRow kRegionItems" << r << "[] = {\n";
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].region == regionNames[r])
                out << "    {" << quoted(items[i].region) << ", " << quoted(items[i].name) << ", " << items[i].link << ", "
                    << items[i].ids.size() << ", kRegionItemVertices" << i << "},\n";
        out << "};\n";
    }
    out << "const RegionRow kFaceRegions[kFaceRegionCount] = {\n";
    for (int r = 0; r < kFaceRegionCountGen; ++r) {
        int n = 0;
        for (const Item& it : items) n += it.region == regionNames[r];
        out << "    {" << quoted(regionNames[r]) << ", " << n << ", kRegionItems" << r << "},\n";
    }
    out << "};\n\n";

    for (size_t g = 0; g < std::size(groups); ++g) {
        std::vector<int> v;
        for (int id : groups[g].ids) v.push_back(num[id]);
        intArray("kGroupVertices" + std::to_string(g), v);
        intArray("kGroupLabels" + std::to_string(g), groups[g].labels);
    }
    out << "const int kGroupCount = " << std::size(groups) << ";\n";
    out << "const GroupRow kGroups[] = {\n";
    for (size_t g = 0; g < std::size(groups); ++g)
        out << "    {" << groups[g].ids.size() << ", kGroupVertices" << g << ", " << groups[g].labels.size() << ", kGroupLabels" << g << "},\n";
    out << "};\n\n";

    // Pairs of (vertex, source), eight per output line.
    out << "static const int32_t kShareRow0[" << share.size() << "][2] = {\n";
    int col = 0;
    for (const auto& [v, s] : share) {
        out << (col % 8 == 0 ? "    " : "") << "{" << v << ", " << s << "},";
        ++col;
        out << (col % 8 == 0 ? "\n" : " ");
    }
    out << "\n};\n";
    // Row 1 has no entries; its one dummy pair only gives the array a size.
    out << "static const int32_t kShareRow1[1][2] = {{0, 0}};\n";
    out << "const ShareRow kTextureShare[2] = {\n";
    // Because the map is sorted, begin and rbegin give the lowest and highest vertex number in the
    // row.
    out << "    {" << share.size() << ", " << share.begin()->first << ", " << share.rbegin()->first << ", kShareRow0},\n";
    out << "    {0, 0, 0, kShareRow1},\n";
    out << "};\n";
    return out.str();
}

}  // namespace headgen
