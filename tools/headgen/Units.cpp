/*
 * Builds the 97 expression units of the generated head, each a list of mesh vertices with one
 * displacement per vertex, named and sized by the descriptor table. BuildUnits hands the input to
 * Recipes, whose build picks vertex sets region by region: jaw, lips, mouth corners, nose, brows,
 * cheeks, eyelids and pupils. Most picks go through nearest, which ranks non-reserved vertices by
 * a score around a point taken from the mouth or eye slits or from fixed coordinates. One set
 * often feeds several units that move the same region in different directions, and tiers grades
 * the displacement by rank. At the end every unit must exist, match its descriptor count and hold
 * no vertex twice, and every component is snapped by Quantize.
 */
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace headgen {

// The only values a displacement component may take once build finishes; the list is sorted
// ascending.
const std::array<double, 25> kAllowedComponents = {
    -1.7, -1.5, -1.4, -0.8, -0.7, -0.6, -0.5, -0.4, -0.3, -0.25, -0.2, -0.15, -0.1,
    0,    0.035, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.8};

// Returns the allowed component closest to v, e.g. 0.05 is 0.015 from 0.035 and 0.025 from 0.075,
// so it gives 0.035; out-of-range input clamps to an end (1.0 gives 0.8, -2 gives -1.7). The
// strict comparison keeps the earlier, smaller entry on an exact tie.
double Quantize(double v) {
    double best = 0, bestD = 1e9;
    for (double a : kAllowedComponents)
        if (std::abs(a - v) < bestD) { bestD = std::abs(a - v); best = a; }
    return best;
}

namespace {

// One row per unit: its name, its unit label, and count, the exact number of entries build must
// produce for it.
struct Descriptor {
    const char* name;
    const char* unit;
    // Checked against the built entry list at the end of build; a mismatch throws.
    int count;
};

// Unit number = position.
const Descriptor kDescriptors[97] = {
    {"下巴往下", "MNS", 39},       {"右眉往上", "ES", 13},         {"上唇中部往上", "MNS", 3},
    {"上唇左部往左", "MW", 8},     {"上唇右部往右", "MW", 8},      {"上唇左部往右", "MNS", 8},
    {"上唇右部往左", "MNS", 8},    {"下唇中间往上", "MNS", 3},     {"下唇中间往下", "MNS", 5},
    {"下唇左部往左", "MNS", 7},    {"下唇右部往左", "MNS", 7},     {"下巴往前", "MNS", 39},
    {"下巴往右", "MNS", 39},       {"下唇往上移", "MNS", 19},      {"上唇往上移", "MNS", 17},
    {"下唇往下移", "MNS", 64},     {"左眼上眼皮往下", "IRISD", 5}, {"右眼上眼皮往下", "IRISD", 5},
    {"左眼睑往上", "IRISD", 7},    {"右眼睑往上", "IRISD", 8},     {"左瞳孔往左", "NO", 6},
    {"右瞳孔往左", "NO", 6},       {"左瞳孔往下", "NO", 3},        {"右瞳孔往下", "NO", 3},
    {"放大右瞳孔", "NO", 4},       {"放大左瞳孔", "NO", 4},        {"左瞳孔外凸", "NO", 6},
    {"右瞳孔外凸", "NO", 6},       {"左眉内上升", "ENS", 2},       {"右眉内上升", "ENS", 2},
    {"左眉中上升", "ENS", 5},      {"右眉中上升", "ENS", 5},       {"左眉外上升", "ENS", 4},
    {"右眉外上升", "ENS", 4},      {"左眉皱眉", "ES", 13},         {"右眉皱眉", "ES", 13},
    {"左腮拉伸", "ES", 14},        {"右腮拉伸", "ES", 15},         {"左颧骨上移", "ENS", 14},
    {"右颧骨上移", "ENS", 15},     {"上唇往下抿", "MNS", 12},      {"下唇往上抿", "MNS", 16},
    {"左嘴角往左", "MW", 20},      {"右嘴角往右", "MW", 20},       {"上唇左部往下", "MNS", 8},
    {"上唇右部往下", "MNS", 8},    {"下唇左部往上", "MNS", 7},     {"下唇右部往上", "MNS", 7},
    {"左嘴角往上", "MNS", 9},      {"右嘴角往上", "MNS", 11},      {"左鼻拉伸", "ENS", 20},
    {"右鼻拉伸", "ENS", 19},       {"鼻子往上", "ENS", 66},        {"鼻子往右", "ENS", 66},
    {"左眉内下移", "ENS", 2},      {"右眉内下移", "ENS", 2},       {"左眉中下移", "ENS", 5},
    {"右眉中下移", "ENS", 5},      {"左眉外下移", "ENS", 4},       {"右眉外下移", "ENS", 4},
    {"上唇左部上移", "MNS", 8},    {"上唇右部上移", "MNS", 8},     {"下唇左部往下", "MNS", 9},
    {"下唇右部往下", "MNS", 7},    {"左嘴角缩小", "MW", 20},       {"右嘴角缩小", "MW", 20},
    {"左上眼皮微微眯眼", "IRISD", 5}, {"右上眼皮微微眯眼", "IRISD", 5}, {"左嘴角往下", "MNS", 20},
    {"右嘴角往下", "MNS", 11},     {"左鼻内缩", "ENS", 20},        {"右鼻内缩", "ENS", 19},
    {"空表情", "ENS", 3},          {"左眼上眼皮往上", "IRISD", 9}, {"右眼上眼皮往上", "IRISD", 9},
    {"左瞳孔往右", "NO", 6},       {"右瞳孔往右", "NO", 6},        {"左眼睑往下", "IRISD", 7},
    {"右眼睑往下", "IRISD", 8},    {"左腮内缩", "ES", 14},         {"右腮内缩", "ES", 15},
    {"上唇中部往下", "MNS", 3},    {"下唇左部往右", "MNS", 7},     {"下唇右部往右", "MNS", 7},
    {"下唇中间往左", "MNS", 3},    {"下唇中间往右", "MNS", 3},     {"上唇中部往左", "MNS", 3},
    {"上唇中部往右", "MNS", 3},    {"鼻子往左", "ENS", 66},        {"左眉往下", "ES", 13},
    {"右眉往下", "ES", 13},        {"左眉往上", "ES", 13},         {"右腮往上", "ES", 15},
    {"右眼角往下", "ES", 8},       {"左眼角往下", "ES", 8},        {"下唇中间往前", "MNS", 3},
    {"上唇中部往前", "MNS", 3},
};

using VSet = std::vector<int>;

// Holds references to the input and its mesh, so the UnitInput must outlive the object; BuildUnits
// uses it only within one call.
class Recipes {
public:
    explicit Recipes(const UnitInput& in) : in_(in), m_(*in.mesh) {}

    std::vector<Unit> build();

private:
    // Positions come from the input, not from the mesh vertices.
    const V3& P(int i) const { return in_.pos[i]; }
    // Reserved vertices are filtered only inside nearest; direct lookups through at, margin and
    // iris do not check this.
    bool usable(int i) const { return !in_.reserved[i]; }
    // Skin means not part of an eyeball and not inside the mouth.
    bool skin(int i) const {
        const Vertex& v = m_.v[i];
        return v.eye == 0 && v.part != Part::MouthInside;
    }
    // The n best candidates by score (ties by index).
    VSet nearest(int n, const std::function<bool(int)>& ok, const std::function<double(int)>& score) const {
        // Pairs sort by score first and index second, which gives the index tie-break.
        std::vector<std::pair<double, int>> c;
        for (int i = 0; i < int(m_.v.size()); ++i)
            if (usable(i) && ok(i)) c.push_back({score(i), i});
        std::sort(c.begin(), c.end());
        // Fewer eligible vertices than requested makes the whole build fail rather than return a
        // short set.
        if (int(c.size()) < n) throw std::runtime_error("not enough candidates");
        VSet out;
        for (int k = 0; k < n; ++k) out.push_back(c[k].second);
        return out;
    }
    int at(int ring, int col, int side = 0) const { return m_.at(ring, col, side); }
    double dist2(int i, double x, double y) const {
        return (P(i).x - x) * (P(i).x - x) + (P(i).y - y) * (P(i).y - y);
    }

    // Mouth.
    bool upperLip(int i) const {
        const Vertex& v = m_.v[i];
        const int jm = m_.mouthSlit.ring, cm = m_.mouthSlit.colLast;
        if (v.ring == jm) return v.side > 0;
        return v.ring > jm && v.ring <= jm + 2 && v.col != kNoColumn && std::abs(v.col) <= cm;
    }
    // Mirror of upperLip: the lower side of the slit ring plus rings jm-1 and jm-2 within the
    // column span.
    bool lowerLip(int i) const {
        const Vertex& v = m_.v[i];
        const int jm = m_.mouthSlit.ring, cm = m_.mouthSlit.colLast;
        if (v.ring == jm) return v.side < 0;
        return v.ring < jm && v.ring >= jm - 2 && v.col != kNoColumn && std::abs(v.col) <= cm;
    }
    VSet upperPart(int s, int n) const {
        // Aims 0.45 above the upper slit centre and 1.9 out to side s; the x*s > 0.25 test keeps
        // the two sides disjoint.
        const double y0 = P(at(m_.mouthSlit.ring, 0, +1)).y + 0.45;
        return nearest(n, [&](int i) { return upperLip(i) && P(i).x * s > 0.25; },
                       [&](int i) { return dist2(i, s * 1.9, y0); });
    }
    // exclude keeps the centre vertices of lmid5 out, so unit 13 can merge sides and centre
    // without tripping the repeat check.
    VSet lowerPart(int s, int n, const VSet& exclude) const {
        const double y0 = P(at(m_.mouthSlit.ring, 0, -1)).y - 0.5;
        return nearest(
            n,
            [&](int i) {
                return lowerLip(i) && P(i).x * s > 0.25 && std::find(exclude.begin(), exclude.end(), i) == exclude.end();
            },
            [&](int i) { return dist2(i, s * 1.9, y0); });
    }
    VSet corner(int s, int n) const {
        // Scores by xy distance to the slit's outer column on side s, with depth difference
        // weighted 0.3; x*s > 1.0 restricts to that side.
        const V3 c = P(at(m_.mouthSlit.ring, s * m_.mouthSlit.colLast));
        return nearest(n, [&](int i) { return skin(i) && P(i).z > 0 && P(i).x * s > 1.0; },
                       [&](int i) { return dist2(i, c.x, c.y) + 0.3 * (P(i).z - c.z) * (P(i).z - c.z); });
    }

    // Eyes.
    const Slit& eyeSlit(int s) const { return m_.eyeSlit[s > 0 ? 1 : 0]; }
    // Midpoint of the slit's first and last columns on the slit ring.
    V3 eyeMiddle(int s) const {
        const Slit& es = eyeSlit(s);
        return (P(at(es.ring, es.colFirst)) + P(at(es.ring, es.colLast))) * 0.5;
    }
    // Interior slit columns from the inner corner outwards.
    std::vector<int> eyeColumns(int s) const {
        const Slit& es = eyeSlit(s);
        std::vector<int> cols;
        for (int c = es.colFirst + 1; c < es.colLast; ++c) cols.push_back(c);
        if (s < 0) std::reverse(cols.begin(), cols.end());
        return cols;
    }
    // One vertex per interior column on side +1 (upper lid) or -1 (lower lid), in eyeColumns
    // order.
    VSet margin(int s, int side) const {
        VSet out;
        for (int c : eyeColumns(s)) out.push_back(at(eyeSlit(s).ring, c, side));
        return out;
    }
    // Picks vertices on a ring offset from the slit, inside its columns, closest in x to the eye
    // middle. The 0.001 term splits equal distances: for s = +1, dx = -0.5 scores 0.4995 and dx =
    // +0.5 scores 0.5005, so the smaller x comes first.
    VSet besideMargin(int s, int ringOffset, int n) const {
        const Slit& es = eyeSlit(s);
        const V3 mid = eyeMiddle(s);
        return nearest(
            n,
            [&](int i) {
                const Vertex& v = m_.v[i];
                return v.ring == es.ring + ringOffset && v.col != kNoColumn && v.col > es.colFirst && v.col < es.colLast;
            },
            [&](int i) { return std::abs(P(i).x - mid.x) + 0.001 * (P(i).x - mid.x) * s; });
    }
    // Slot 0 is the front pole (eyeRing 0), slots 1 to 5 the first ring by eyeSlot; a slot no
    // vertex claims stays -1, and a later vertex in the same slot overwrites an earlier one.
    VSet iris(int s) const {
        VSet out(6, -1);
        for (int i = 0; i < int(m_.v.size()); ++i) {
            const Vertex& v = m_.v[i];
            if (v.eye != s) continue;
            if (v.eyeRing == 0) out[0] = i;
            if (v.eyeRing == 1) out[1 + v.eyeSlot] = i;
        }
        return out;
    }

    // Brows: the vertices along the brow, ordered inner to outer.
    VSet brow(int s) const {
        // Squared distance to a five-point polyline mirrored by s, sampled at f = 0, 0.1, ..., 1
        // on each of its 4 segments, taking the minimum over the 44 samples.
        auto curve = [&](int i) {
            const double bx[] = {1.2, 2.6, 4.2, 5.7, 7.0};
            const double by[] = {5.2, 5.6, 5.95, 5.9, 5.45};
            double best = 1e9;
            for (int k = 0; k + 1 < 5; ++k) {
                for (int j = 0; j <= 10; ++j) {
                    double f = j / 10.0;
                    double x = s * mix(bx[k], bx[k + 1], f), y = mix(by[k], by[k + 1], f);
                    best = std::min(best, dist2(i, x, y));
                }
            }
            return best;
        };
        VSet b = nearest(13, [&](int i) { return skin(i) && P(i).z > 0 && P(i).x * s > 0.8; }, curve);
        // Reorders the 13 picks by |x| ascending, index on ties, so index 0 is innermost.
        std::sort(b.begin(), b.end(), [&](int a, int c) {
            return std::abs(P(a).x) < std::abs(P(c).x) || (std::abs(P(a).x) == std::abs(P(c).x) && a < c);
        });
        return b;
    }

    // Copies name, label and count from the descriptor row at index.
    static Unit unit(int index, const std::vector<UnitEntry>& entries) {
        Unit u{index, kDescriptors[index].name, kDescriptors[index].unit, kDescriptors[index].count, entries};
        return u;
    }
    static std::vector<UnitEntry> uniform(const VSet& s, V3 d) {
        std::vector<UnitEntry> e;
        for (int i : s) e.push_back({i, d});
        return e;
    }
    // Tiers: the first `sizes[0]` entries take d[0], and so on.
    static std::vector<UnitEntry> tiers(const VSet& s, std::initializer_list<int> sizes, std::initializer_list<V3> d) {
        std::vector<UnitEntry> e;
        auto sz = sizes.begin();
        auto dv = d.begin();
        int left = *sz;
        for (int i : s) {
            while (left == 0) { ++sz; ++dv; left = *sz; }
            e.push_back({i, *dv});
            --left;
        }
        return e;
    }

    const UnitInput& in_;
    const HeadMesh& m_;
};

std::vector<Unit> Recipes::build() {
    // Default units are overwritten by put; any index left untouched is caught by the null-name
    // check at the end.
    std::vector<Unit> u(97);
    auto put = [&](int index, std::vector<UnitEntry> e) { u[index] = unit(index, e); };
    const int jm = m_.mouthSlit.ring;
    const int cm = m_.mouthSlit.colLast;

    // Jaw: the lower lip and the chin move as one.
    VSet jaw;
    // The lower slit side over columns -(cm-1)..cm-1, then the same span on the two rings below.
    // With cm = 5 that is 9 per row, 27 in all, and nearest adds 12 more to reach 39.
    for (int c = -(cm - 1); c <= cm - 1; ++c) jaw.push_back(at(jm, c, -1));
    for (int r = 1; r <= 2; ++r)
        for (int c = -(cm - 1); c <= cm - 1; ++c) jaw.push_back(at(jm - r, c));
    {
        // Extra chin vertices are ranked by an ellipse centred 3.6 below the lower lip centre, x
        // scaled by 3 and y by 2.2; they must lie no higher than ring jm-2's centre plus 0.05 and
        // off rings jm-1 and jm-2.
        const double yc = P(at(jm, 0, -1)).y - 3.6;
        VSet more = nearest(39 - int(jaw.size()),
                            [&](int i) {
                                return skin(i) && P(i).z > 0 && P(i).y < P(at(jm - 2, 0)).y + 0.05 &&
                                       std::find(jaw.begin(), jaw.end(), i) == jaw.end() &&
                                       m_.v[i].ring != jm - 1 && m_.v[i].ring != jm - 2;
                            },
                            [&](int i) { return (P(i).x / 3.0) * (P(i).x / 3.0) + ((P(i).y - yc) / 2.2) * ((P(i).y - yc) / 2.2); });
        jaw.insert(jaw.end(), more.begin(), more.end());
    }
    // Units 0, 11 and 12 share the jaw set and differ only in direction.
    put(0, uniform(jaw, {0, -0.5, 0}));
    put(11, uniform(jaw, {0, 0, 0.5}));
    put(12, uniform(jaw, {-0.5, 0, 0}));

    // Upper lip.
    const VSet unit2{in_.upperLipMid[0], in_.upperLipMid[1], in_.vertexTwo};
    put(2, uniform(unit2, {0, 0.5, 0}));
    // The upper lip centre column: slit vertex and the two rings above.
    const VSet umid{at(jm, 0, +1), at(jm + 1, 0), at(jm + 2, 0)};
    put(81, uniform(umid, {0, -0.3, 0}));
    put(86, uniform(umid, {0.4, 0, 0}));
    put(87, uniform(umid, {-0.4, 0, 0}));
    put(96, uniform(umid, {0, 0, 0.4}));
    const VSet ull = upperPart(+1, 8), ulr = upperPart(-1, 8);
    put(3, uniform(ull, {0.4, 0, 0}));
    put(4, uniform(ulr, {-0.4, 0, 0}));
    put(5, uniform(ull, {-0.5, 0, 0.2}));
    put(6, uniform(ulr, {0.5, 0, 0.2}));
    put(44, uniform(ull, {0, -0.3, 0}));
    put(45, uniform(ulr, {0, -0.3, 0}));
    put(60, uniform(ull, {0, 0.4, 0}));
    put(61, uniform(ulr, {0, 0.4, 0}));
    {
        // Unit 14 adds the slit centre vertex to both side sets, giving 17 entries.
        VSet all = ull;
        all.insert(all.end(), ulr.begin(), ulr.end());
        all.push_back(at(jm, 0, +1));
        put(14, uniform(all, {0, 0.4, 0}));
        const double y0 = P(at(jm, 0, +1)).y + 0.3;
        // The 12 upper-lip vertices nearest a point 0.3 above the slit centre on x = 0.
        VSet press = nearest(12, [&](int i) { return upperLip(i); }, [&](int i) { return dist2(i, 0, y0); });
        put(40, uniform(press, {0, -0.25, -0.1}));
    }

    // Lower lip.
    const VSet lmid3{at(jm, 0, -1), at(jm - 1, 0), at(jm - 2, 0)};
    // lmid5 adds the slit's neighbours at columns -1 and 1 to the centre column.
    const VSet lmid5{at(jm, 0, -1), at(jm - 1, 0), at(jm - 2, 0), at(jm, -1, -1), at(jm, 1, -1)};
    put(7, uniform(lmid3, {0, 0.3, 0}));
    put(8, uniform(lmid5, {0, -0.5, 0}));
    put(84, uniform(lmid3, {0.4, 0, 0}));
    put(85, uniform(lmid3, {-0.4, 0, 0}));
    put(95, uniform(lmid3, {0, 0, 0.4}));
    const VSet lll = lowerPart(+1, 7, lmid5), llr = lowerPart(-1, 7, lmid5);
    put(9, uniform(lll, {0.4, 0, 0}));
    put(10, uniform(llr, {0.4, 0, 0}));
    put(82, uniform(lll, {-0.4, 0, 0}));
    put(83, uniform(llr, {-0.4, 0, 0}));
    put(46, uniform(lll, {0, 0.3, 0}));
    put(47, uniform(llr, {0, 0.3, 0}));
    // Unit 62 needs 9 vertices, so it runs its own search instead of reusing the 7-vertex lll.
    put(62, uniform(lowerPart(+1, 9, lmid5), {0, -0.4, 0}));
    put(63, uniform(llr, {0, -0.4, 0}));
    {
        VSet all = lll;
        all.insert(all.end(), llr.begin(), llr.end());
        all.insert(all.end(), lmid5.begin(), lmid5.end());
        put(13, uniform(all, {0, 0.3, 0}));
        const double y0 = P(at(jm, 0, -1)).y - 0.35;
        VSet press = nearest(16, [&](int i) { return lowerLip(i); }, [&](int i) { return dist2(i, 0, y0); });
        put(41, uniform(press, {0, 0.25, -0.1}));
        // Aim point 1.2 below the lower slit centre for the 64-vertex drop.
        const double yd = P(at(jm, 0, -1)).y - 1.2;
        VSet down = nearest(
            64, [&](int i) { return (lowerLip(i) || (skin(i) && P(i).y < P(at(jm - 1, 0)).y)) && P(i).z > 0; },
            [&](int i) {
                // Halving the score of lip vertices ranks them ahead of chin skin at the same
                // ellipse distance.
                double w = lowerLip(i) ? 0.5 : 1.0;
                return w * ((P(i).x / 3.6) * (P(i).x / 3.6) + ((P(i).y - yd) / 2.6) * ((P(i).y - yd) / 2.6));
            });
        // Four tiers of 16 shrink the drop from -0.6 to -0.25 as rank moves away from the aim
        // point.
        put(15, tiers(down, {16, 16, 16, 16}, {{0, -0.6, 0}, {0, -0.5, 0}, {0, -0.4, 0}, {0, -0.25, 0}}));
    }

    // Mouth corners.
    for (int s : {+1, -1}) {
        VSet c20 = corner(s, 20);
        put(s > 0 ? 42 : 43, tiers(c20, {6, 7, 7}, {{0.5 * s, 0, 0}, {0.3 * s, 0, 0}, {0.15 * s, 0, 0}}));
        put(s > 0 ? 64 : 65, tiers(c20, {6, 7, 7}, {{-0.4 * s, 0, 0.1}, {-0.25 * s, 0, 0.075}, {-0.1 * s, 0, 0.035}}));
        // 9 and 11 match the descriptor counts of units 48 and 49.
        int upN = s > 0 ? 9 : 11;
        VSet cu = corner(s, upN);
        put(s > 0 ? 48 : 49, tiers(cu, {4, upN - 4}, {{0.1 * s, 0.5, 0}, {0.1 * s, 0.25, 0}}));
        // Only s = +1 fills unit 68 with 20 vertices; s = -1 fills unit 69 with 11.
        int downN = s > 0 ? 20 : 11;
        VSet cd = corner(s, downN);
        if (downN == 20)
            put(68, tiers(cd, {6, 7, 7}, {{0, -0.5, 0}, {0, -0.3, 0}, {0, -0.15, 0}}));
        else
            put(69, tiers(cd, {5, 6}, {{0, -0.5, 0}, {0, -0.3, 0}}));
    }

    // Nose.
    {
        // Front-facing skin inside a box, ranked by an ellipse centred at (0, -1.5) with x scaled
        // by 2.3 and y by 3.2.
        VSet nose = nearest(
            66, [&](int i) { return skin(i) && P(i).z > 2.5 && std::abs(P(i).x) < 3.6 && P(i).y > -3.7 && P(i).y < 2.6; },
            [&](int i) { return (P(i).x / 2.3) * (P(i).x / 2.3) + ((P(i).y + 1.5) / 3.2) * ((P(i).y + 1.5) / 3.2); });
        put(52, tiers(nose, {22, 22, 22}, {{0, 0.4, 0}, {0, 0.25, 0}, {0, 0.1, 0}}));
        put(53, tiers(nose, {22, 22, 22}, {{-0.4, 0, 0}, {-0.25, 0, 0}, {-0.1, 0, 0}}));
        put(88, tiers(nose, {22, 22, 22}, {{0.4, 0, 0}, {0.25, 0, 0}, {0.1, 0, 0}}));
        // Unit 72 takes the three top-ranked nose vertices with zero displacement.
        put(72, uniform(VSet(nose.begin(), nose.begin() + 3), {0, 0, 0}));
        for (int s : {+1, -1}) {
            // 20 and 19 match the descriptor counts of units 50 and 51.
            int n = s > 0 ? 20 : 19;
            VSet ala = nearest(n, [&](int i) { return skin(i) && P(i).z > 2.0 && P(i).x * s > 0.4; },
                               [&](int i) { return dist2(i, s * 1.8, -2.3); });
            put(s > 0 ? 50 : 51, tiers(ala, {10, n - 10}, {{0.3 * s, 0.1, 0}, {0.15 * s, 0, 0}}));
            put(s > 0 ? 70 : 71, tiers(ala, {10, n - 10}, {{-0.25 * s, 0, 0}, {-0.1 * s, 0, 0}}));
        }
    }

    // Brows.
    for (int s : {+1, -1}) {
        const VSet b = brow(s);
        // The two innermost brow vertices form the inner group, the last four the outer group.
        const VSet inner{b[0], b[1]};
        const VSet outer{b[9], b[10], b[11], b[12]};
        VSet rest(b.begin() + 2, b.begin() + 9);
        // Of the middle seven, the five closest in |x| to 4.2 form the mid group; the stable sort
        // keeps inner-to-outer order on ties.
        std::stable_sort(rest.begin(), rest.end(), [&](int a, int c) {
            return std::abs(std::abs(P(a).x) - 4.2) < std::abs(std::abs(P(c).x) - 4.2);
        });
        const VSet mid(rest.begin(), rest.begin() + 5);
        put(s > 0 ? 91 : 1, uniform(b, {0, 0.5, 0}));
        put(s > 0 ? 89 : 90, uniform(b, {0, -0.4, 0}));
        std::vector<UnitEntry> frown;
        for (int i : b) {
            double ax = std::abs(P(i).x);
            // in is 1 minus clamp01 of how far |x| lies past 1.2 over 5.5; with in = 0.5 the entry
            // below is (-0.2s, -0.2, 0).
            double in = 1.0 - clamp01((ax - 1.2) / 5.5);
            frown.push_back({i, {-s * Quantize(0.4 * in), Quantize(-0.1 - 0.2 * in), 0}});
        }
        put(s > 0 ? 34 : 35, frown);
        put(s > 0 ? 28 : 29, uniform(inner, {0, 0.5, 0}));
        put(s > 0 ? 30 : 31, uniform(mid, {0, 0.5, 0}));
        put(s > 0 ? 32 : 33, uniform(outer, {0, 0.5, 0}));
        put(s > 0 ? 54 : 55, uniform(inner, {0, -0.4, 0}));
        put(s > 0 ? 56 : 57, uniform(mid, {0, -0.4, 0}));
        put(s > 0 ? 58 : 59, uniform(outer, {0, -0.4, 0}));
    }

    // Cheeks and cheek bones.
    for (int s : {+1, -1}) {
        int n = s > 0 ? 14 : 15;
        // Cheek vertices nearest (4.9s, -3.3); n matches the differing counts of units 36/37 and
        // 79/80.
        VSet cheek = nearest(n, [&](int i) { return skin(i) && P(i).z > 0 && P(i).x * s > 2.5; },
                             [&](int i) { return dist2(i, s * 4.9, -3.3); });
        put(s > 0 ? 36 : 37, tiers(cheek, {7, n - 7}, {{0.3 * s, 0, -0.1}, {0.15 * s, 0, 0}}));
        put(s > 0 ? 79 : 80, tiers(cheek, {7, n - 7}, {{-0.2 * s, 0, -0.3}, {-0.1 * s, 0, -0.15}}));
        // Unit 92 is filled only from the s = -1 cheek set.
        if (s < 0) put(92, tiers(cheek, {7, n - 7}, {{0, 0.4, 0.1}, {0, 0.2, 0}}));
        // Cheek-bone vertices nearest (5.7s, 0.7), with a wider side limit of 3.0.
        VSet bone = nearest(n, [&](int i) { return skin(i) && P(i).z > 0 && P(i).x * s > 3.0; },
                            [&](int i) { return dist2(i, s * 5.7, 0.7); });
        put(s > 0 ? 38 : 39, tiers(bone, {7, n - 7}, {{0, 0.4, 0.1}, {0, 0.2, 0.035}}));
    }

    // Eyelids.
    for (int s : {+1, -1}) {
        const VSet up = margin(s, +1), low = margin(s, -1);
        const V3 mid = eyeMiddle(s);
        std::vector<UnitEntry> close, squint;
        // Per-position values across the first five upper margin vertices; all are already allowed
        // components, so Quantize leaves them unchanged.
        const double dy[5] = {-1.4, -1.5, -1.7, -1.5, -1.4};
        const double dz[5] = {0.035, 0.075, 0.1, 0.075, 0.035};
        const double dxMag[5] = {0.5, 0.25, 0, 0.25, 0.5};
        const double sq[5] = {-0.4, -0.5, -0.6, -0.5, -0.4};
        for (int k = 0; k < 5; ++k) {
            double rel = P(up[k]).x - mid.x;
            // The x push points away from the eye middle, with a 1e-6 dead zone so a centred
            // vertex gets no x push.
            double sx = rel > 1e-6 ? 1.0 : (rel < -1e-6 ? -1.0 : 0.0);
            close.push_back({up[k], {sx * dxMag[k], dy[k], dz[k]}});
            squint.push_back({up[k], {0, sq[k], 0.035}});
        }
        put(s > 0 ? 16 : 17, close);
        put(s > 0 ? 66 : 67, squint);
        // Unit 73/74: five margin vertices plus the four nearest on the ring above, tiered 5 and
        // 4.
        VSet lidUp = up;
        VSet above = besideMargin(s, +1, 4);
        lidUp.insert(lidUp.end(), above.begin(), above.end());
        put(s > 0 ? 73 : 74, tiers(lidUp, {5, 4}, {{0, 0.3, 0}, {0, 0.2, 0}}));
        // The lower lid takes five margin vertices plus 2 (s = +1) or 3 (s = -1) from the ring
        // below.
        const int n = s > 0 ? 7 : 8;
        VSet lower = low;
        VSet below = besideMargin(s, -1, n - 5);
        lower.insert(lower.end(), below.begin(), below.end());
        put(s > 0 ? 18 : 19, tiers(lower, {5, n - 5}, {{0, 0.3, 0.035}, {0, 0.15, 0}}));
        put(s > 0 ? 77 : 78, tiers(lower, {5, n - 5}, {{0, -0.3, 0}, {0, -0.15, 0}}));
        const Slit& es = eyeSlit(s);
        // The outer corner is colLast for s = +1 and colFirst for s = -1.
        const V3 oc = P(at(es.ring, s > 0 ? es.colLast : es.colFirst));
        VSet cornerSet = nearest(8, [&](int i) { return skin(i) && P(i).x * s > 0; },
                                 [&](int i) { return dist2(i, oc.x, oc.y) + 0.2 * (P(i).z - oc.z) * (P(i).z - oc.z); });
        put(s > 0 ? 94 : 93, tiers(cornerSet, {4, 4}, {{0, -0.3, 0}, {0, -0.15, 0}}));
    }

    // Pupils: the iris of each eyeball (front pole and the ring around it).
    for (int s : {+1, -1}) {
        const VSet ir = iris(s);
        put(s > 0 ? 20 : 21, uniform(ir, {0.4, 0, 0}));
        put(s > 0 ? 75 : 76, uniform(ir, {-0.4, 0, 0}));
        // Only the pole and ring slots 3 and 4 move down.
        put(s > 0 ? 22 : 23, uniform({ir[0], ir[3], ir[4]}, {0, -0.3, 0}));
        std::vector<UnitEntry> wide;
        for (int k = 2; k <= 5; ++k) {
            // Slots 2 to 5 move outward in xy from the pole by 0.15, e.g. a diagonal direction
            // gives 0.106 per axis, which snaps to 0.1.
            V3 r = P(ir[k]) - P(ir[0]);
            double l = std::sqrt(r.x * r.x + r.y * r.y);
            wide.push_back({ir[k], {Quantize(0.15 * r.x / l), Quantize(0.15 * r.y / l), 0}});
        }
        put(s > 0 ? 25 : 24, wide);
        // The pole moves forward 0.2, the five ring slots 0.15.
        put(s > 0 ? 26 : 27, tiers(ir, {1, 5}, {{0, 0, 0.2}, {0, 0, 0.15}}));
    }

    // Every component from the allowed set; every count as the table says.
    for (int i = 0; i < 97; ++i) {
        // A null name marks an index that no put reached.
        if (u[i].name == nullptr) throw std::runtime_error("unit " + std::to_string(i) + " missing");
        if (int(u[i].entries.size()) != u[i].count)
            throw std::runtime_error("unit " + std::to_string(i) + " has " + std::to_string(u[i].entries.size()) +
                                     " entries, wants " + std::to_string(u[i].count));
        std::set<int> seen;
        for (UnitEntry& e : u[i].entries) {
            // Components are snapped in place only after the count check passes.
            e.d = {Quantize(e.d.x), Quantize(e.d.y), Quantize(e.d.z)};
            // Duplicate vertices within one unit are rejected.
            if (!seen.insert(e.vertex).second) throw std::runtime_error("unit " + std::to_string(i) + " repeats a vertex");
        }
    }
    return u;
}

}  // namespace

// Runs the build on a Recipes bound to in; any failed search or check throws std::runtime_error.
std::vector<Unit> BuildUnits(const UnitInput& in) {
    Recipes r(in);
    return r.build();
}

}  // namespace headgen
