/*
 * Builds garment meshes from a BodySurface by cut name. CutGarment sends each name to a shape
 * function. That function makes a GarmentBuilder and adds panels, then picks body triangles
 * through addBodyFaces: one callback says whether a triangle is kept, the other which panel it
 * joins. The cloth is then offset and shaped with inflate, relax, drape, ease and hug steps. Skirt
 * tubes, straps, collars and the scarf add geometry that is not copied from body triangles. Every
 * shape ends in FinishGarment, which uses the builder and the per-vertex gap function stored in
 * the same BuiltGarment. The gap function must be set before inflate and stay valid until
 * finishing.
 */
#include "GarmentShapes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mirra::garmentgen {

namespace {

// Per-triangle summary for the keep and panel callbacks. The rows and column stay 0 when the
// triangle has no chart.
struct TriInfo {
    osg::Vec3d centre;
    int chart = kNoChart;
    int region = -1;
    int minRow = 0, maxRow = 0;
    double col = 0;
};

// The centre is the mean of the three corner positions. The chart comes from corner 0 alone; the
// row range and mean column span all three corners.
TriInfo Info(const BodySurface& body, int tri) {
    TriInfo t;
    const auto& bt = body.mesh().triangles[static_cast<size_t>(tri)];
    for (int k = 0; k < 3; ++k) t.centre += body.position(bt.v[k]);
    t.centre /= 3.0;
    t.region = bt.region;
    const auto& gc = body.corners(tri);
    t.chart = gc[0].chart;
    if (t.chart != kNoChart) {
        t.minRow = std::min({gc[0].row, gc[1].row, gc[2].row});
        t.maxRow = std::max({gc[0].row, gc[1].row, gc[2].row});
        t.col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
    }
    return t;
}

// Height of the crew neckline: the row below the neck base ring.
constexpr int kCrewRow = 47;

// Decides whether a torso triangle stays in a top with the given neckline. Rows rise upwards, so
// anything reaching above kCrewRow is cut off. The shoulder widening applies front and back; the
// neckline shapes below cut only the front, where z > 0.
bool NeckKeeps(const BodySurface& body, const TopCut& cut, const TriInfo& t) {
    if (t.maxRow > kCrewRow) return false;
    const osg::Vec3d& c = t.centre;
    const BodyGrid& g = body.grid(kTorsoChart);
    const double crewY = g.meanY[kCrewRow] - 3.0;  // the front of the crew line dips
    const double x = std::abs(c.x());
    // Widening at the shoulders: drop the rows near the neck on both sides.
    if (cut.neckWidth > 0 && c.y() > g.meanY[kCrewRow - 3] && x < 6.5 + cut.neckWidth) return false;
    if (c.z() <= 0) {
        // The back neckline dips a little for the wider necks.
        if (cut.neck != Neckline::Crew && cut.neckWidth > 0)
            return c.y() < g.meanY[kCrewRow] - 0.04 * std::max(0.0, 9.0 + cut.neckWidth - x) * cut.neckWidth;
        return true;
    }
    switch (cut.neck) {
        case Neckline::Crew:
            return true;
        case Neckline::VNeck:
            // The edge starts neckDrop below crewY at the centre and climbs 1.35 * (neckDrop / 9 +
            // 0.6) per unit of x. With neckDrop 10 the slope is about 2.31, so the V reaches crewY
            // at x of about 4.3.
            return c.y() < crewY - cut.neckDrop + 1.35 * x * (cut.neckDrop / 9.0 + 0.6);
        case Neckline::Scoop: {
            const double w = 8.5 + cut.neckWidth;
            const double u = std::min(1.0, x / w);
            // An elliptical dip, neckDrop deep at the centre and zero at half-width w. Beyond w
            // the added 20 keeps the triangle. For example, a drop of 3 and a width of 3 give w =
            // 11.5, with the edge 3 below crewY at x = 0.
            return c.y() < crewY - cut.neckDrop * std::sqrt(std::max(0.0, 1 - u * u)) + (x > w ? 20 : 0);
        }
        case Neckline::Square:
            // Kept below the flat bottom edge, or anywhere outside the half-width 7 + neckWidth.
            return c.y() < crewY - cut.neckDrop || x > 7.0 + cut.neckWidth;
    }
    // Reached only by a Neckline value that the switch does not list.
    return true;
}

}  // namespace

// Builds a top: torso panels and, when cut.sleeve > 0, sleeve panels; then it keeps the body
// triangles, offsets them and shapes them. The order matters: inflate and relax set the base
// offset, torso and sleeve shaping follow, and a light relax and edge smoothing tidy up last.
BuiltGarment BuildTop(const BodySurface& body, const TopCut& cut) {
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    g.front = b.addPanel({"front", kTorsoChart, 16, 32});
    g.back = b.addPanel({"back", kTorsoChart, 48, 0});
    // Sleeve length is converted to an arm row. Without sleeves the row is -1, and no arm triangle
    // passes maxRow <= -1.
    const int sleeveRowL = cut.sleeve > 0 ? body.limbRowAt(kArmLeftChart, cut.sleeve) : -1;
    const int sleeveRowR = cut.sleeve > 0 ? body.limbRowAt(kArmRightChart, cut.sleeve) : -1;
    if (cut.sleeve > 0) {
        g.sleeveLeft = b.addPanel({"sleeve left", kArmLeftChart, 0, 16});
        g.sleeveRight = b.addPanel({"sleeve right", kArmRightChart, 0, 16});
    }
    b.addBodyFaces(
        [&](int tri) {
            const TriInfo t = Info(body, tri);
            // A torso triangle must lie wholly at or above the hem row and survive the neckline.
            if (t.chart == kTorsoChart) return t.minRow >= cut.hemRow && NeckKeeps(body, cut, t);
            if (t.chart == kArmLeftChart) return t.maxRow <= sleeveRowL;
            if (t.chart == kArmRightChart) return t.maxRow <= sleeveRowR;
            return false;
        },
        [&](int tri) {
            const TriInfo t = Info(body, tri);
            if (t.chart == kArmLeftChart) return g.sleeveLeft;
            if (t.chart == kArmRightChart) return g.sleeveRight;
            // Columns 16 to 47 are the front half, since ColumnAngle puts the front centre at
            // column 32. Every other column goes to the back panel.
            return t.col >= 16 && t.col < 48 ? g.front : g.back;
        });
    const double gap = cut.gap;
    // The gap is copied into the lambda because g.gap outlives the local cut.
    g.gap = [gap](int) { return gap; };
    b.inflate(g.gap);
    b.relax(cut.relaxIterations, 0.5, g.gap);
    if (cut.drape > 0) b.drapeTorso(body.torsoRowAt(body.landmarks().bust), cut.hemRow, cut.drape);
    if (cut.sleeve > 0) {
        for (int chart : {kArmLeftChart, kArmRightChart}) {
            const int last = chart == kArmLeftChart ? sleeveRowL : sleeveRowR;
            // Sleeve shaping starts 6.0 along the arm, below the shoulder.
            const int start = body.limbRowAt(chart, 6.0);
            if (cut.sleeveFlare > 0)
                b.easeLimb(chart, start, last, [&, start, last](int r) {
                    // The flare grows with the square of the distance down the sleeve: with start
                    // 2 and last 12, row 7 gives f = 0.5 and an ease of sleeveFlare * 0.25. max(1,
                    // ...) keeps a one-row sleeve from dividing by zero.
                    const double f = static_cast<double>(r - start) / std::max(1, last - start);
                    return cut.sleeveFlare * f * f;
                });
            if (cut.sleeveDrape > 0) b.drapeLimb(chart, start, last, cut.sleeveDrape);
            // The cuff is the last cut.cuff length of the sleeve, drawn back to the plain gap.
            if (cut.cuff > 0) b.hugLimb(chart, body.limbRowAt(chart, cut.sleeve - cut.cuff), last, gap);
        }
    }
    b.relax(2, 0.3, g.gap);
    b.smoothEdges(8, g.gap);
    return g;
}

// Hangs a tube from the top's lowest complete ring. Rows are scanned upwards from 0, so the first
// torso row whose grid vertices all have garment vertices (all indices >= 0) is the lowest. It
// throws when there is none. The tube gets two free panels split at columns 16 and 48, like the
// torso panels.
void AddSkirt(BuiltGarment& g, const TubeSpec& spec, const char* frontName, const char* backName) {
    GarmentBuilder& b = *g.builder;
    // The lowest torso row the cloth holds whole.
    const BodyGrid& torso = b.body().grid(kTorsoChart);
    int row = -1;
    for (int r = 0; r < torso.rows && row < 0; ++r) {
        const auto ring = b.gridRow(kTorsoChart, r);
        if (std::all_of(ring.begin(), ring.end(), [](int v) { return v >= 0; })) row = r;
    }
    if (row < 0) throw std::runtime_error("no whole torso ring to hang a skirt from");
    Panel front{frontName, kNoChart, 0, -1, false}, back{backName, kNoChart, 0, -1, false};
    const int pf = b.addPanel(front), pb = b.addPanel(back);
    b.addTube(b.gridRow(kTorsoChart, row), spec, pf, pb, 16, 48);
}

// Collides at the garment's own gap, then flattens panels. Hem bands go on only for positive
// thickness and come after the first collision, so the second collision, at a fixed 0.1, is what
// checks them.
GarmentMesh FinishGarment(BuiltGarment& g, double hemThickness, const std::function<bool(int, bool)>& seam) {
    GarmentBuilder& b = *g.builder;
    b.collide(g.gap);
    b.flattenPanels();
    if (hemThickness > 0) b.addHemBands(hemThickness);
    // The turned-back edge must stay clear of the skin too.
    b.collide([](int) { return 0.1; });
    b.keepInFront(0.05);
    return b.finish(seam);
}

namespace {

double Sq(double x) { return x * x; }

double SmoothStep01(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Torso column angle: 0 at the back centre, pi/2 at the right side, pi at the front centre.
double ColumnAngle(double col) { return col / 64.0 * 2 * 3.14159265358979323846; }

// V-neck top ending 1 above the hip landmark, with sleeves at 72% of the arm and a peplum-like
// skirt tube ending 11 below the crotch.
GarmentMesh Blouse(const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    TopCut cut;
    cut.gap = 0.9;
    cut.hemRow = body.torsoRowAt(L.hip + 1.0);
    cut.neck = Neckline::VNeck;
    cut.neckDrop = 10.0;
    cut.sleeve = 0.72 * L.armLength;
    cut.sleeveFlare = 2.2;
    cut.drape = 0.14;
    BuiltGarment g = BuildTop(body, cut);
    TubeSpec tube;
    tube.hemY = L.crotch - 11.0;
    tube.gap = 1.2;
    tube.flare = 0.10;
    tube.folds = 9;
    tube.foldDepth = 1.4;
    AddSkirt(g, tube, "front skirt", "back skirt");
    const int join = cut.hemRow;
    // A shared vertex counts as a seam unless its body vertex lies on the torso row where the
    // skirt was hung, so the top-to-skirt join has no seam.
    return FinishGarment(g, 0.25, [&body, &g, join](int v, bool shared) {
        return shared && body.rowOf(kTorsoChart, g.builder->bodyVertexOf(v)) != join;
    });
}

// Long-sleeved crew-neck top ending 4 above the hip landmark, with a 6.0 cuff and a ribbed-hem
// hug.
GarmentMesh Sweater(const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    TopCut cut;
    cut.gap = 1.1;
    cut.hemRow = body.torsoRowAt(L.hip + 4.0);
    cut.neck = Neckline::Crew;
    cut.sleeve = L.armLength - 0.5;
    cut.sleeveFlare = 0.8;
    cut.drape = 0.10;
    cut.sleeveDrape = 0.06;
    cut.cuff = 6.0;
    BuiltGarment g = BuildTop(body, cut);
    // The ribbed hem draws in over the hips.
    g.builder->hugTorso(cut.hemRow, cut.hemRow + 3, 0.9);
    g.builder->smoothEdges(2, g.gap);
    return FinishGarment(g, 0.45);
}

// The male cut has a crew neck and 20-long sleeves; the female cut has a scoop neck 3 deep and 3
// wider, and 14-long sleeves.
GarmentMesh TShirt(const BodySurface& body, bool male) {
    const Landmarks& L = body.landmarks();
    TopCut cut;
    cut.gap = male ? 0.7 : 0.6;
    cut.hemRow = body.torsoRowAt(L.hip + (male ? -1.0 : 3.0));
    cut.neck = male ? Neckline::Crew : Neckline::Scoop;
    cut.neckDrop = male ? 0 : 3.0;
    cut.neckWidth = male ? 0 : 3.0;
    cut.sleeve = male ? 20.0 : 14.0;
    cut.sleeveFlare = 0.9;
    cut.drape = male ? 0.12 : 0.09;
    BuiltGarment g = BuildTop(body, cut);
    return FinishGarment(g, 0.2);
}

// Coat: a loose top with full-length sleeves and a skirt tube to hemY, plus a collar. Extra relax
// iterations are used because of the larger 1.9 gap.
GarmentMesh Coat(const BodySurface& body, double hemY, double flare, bool male) {
    const Landmarks& L = body.landmarks();
    TopCut cut;
    cut.gap = 1.9;
    cut.hemRow = body.torsoRowAt(L.hip + 1.0);
    cut.neck = Neckline::Crew;
    cut.sleeve = L.armLength + 0.5;
    cut.sleeveFlare = 0.8;
    cut.drape = 0.05;
    cut.sleeveDrape = 0.04;
    cut.relaxIterations = 14;
    BuiltGarment g = BuildTop(body, cut);
    TubeSpec tube;
    tube.hemY = hemY;
    tube.gap = 2.3;
    tube.flare = flare;
    tube.folds = male ? 5 : 6;
    tube.foldDepth = 1.2;
    tube.sideClearance = 1.5;
    AddSkirt(g, tube, "front skirt", "back skirt");
    // Vertices are appended in order, so every index from firstCollar up belongs to the collar,
    // which then gets 0.8 more gap than the body of the coat.
    const int firstCollar = g.builder->vertexCount();
    g.builder->addCollar(g.builder->addPanel({"collar", kNoChart, 0, -1, true}), 3.2, 6.0);
    g.gap = [firstCollar, gap = cut.gap](int v) { return v >= firstCollar ? gap + 0.8 : gap; };
    const int join = cut.hemRow;
    return FinishGarment(g, 0.5, [&body, &g, join](int v, bool shared) {
        return shared && body.rowOf(kTorsoChart, g.builder->bodyVertexOf(v)) != join;
    });
}

// A narrow strap over the shoulder in the plane x = `x`, from `frontEnd` high on the front to
// `backEnd` high on the back, `gap` off the skin.
void AddStrap(GarmentBuilder& b, int panel, double x, double frontEnd, double backEnd, double gap) {
    const BodySurface& body = b.body();
    const Landmarks& L = body.landmarks();
    constexpr double kPi = 3.14159265358979323846;
    // The body's outline in that plane, seen from a point inside the shoulder.
    const osg::Vec3d centre(x, L.nape - 14.0, -1.0);
    // Each of the 90 bins, spanning -0.35 to pi + 0.55 radians, keeps the farthest torso vertex
    // within 0.9 of the plane, giving the body's outline seen from inside the shoulder.
    const int bins = 90;
    const double from = -0.35, to = kPi + 0.55;
    std::vector<double> reach(bins, 0.0);
    std::vector<int> nearestBody(bins, -1);
    for (int v = 0; v < body.vertexCount(); ++v) {
        if (body.region(v) != bodygen::kTorso) continue;
        const osg::Vec3d& p = body.position(v);
        if (std::abs(p.x() - x) > 0.9) continue;
        const double a = std::atan2(p.y() - centre.y(), p.z() - centre.z());  // 0: forwards, pi/2: up
        // Angles below `from` wrap by 2 pi, so -2.9 becomes about 3.38, which falls inside the
        // range behind the shoulder. For example, a = 0 lands in bin (0.35 / 4.04) * 90, which is
        // bin 7.
        const double aa = a < from ? a + 2 * kPi : a;
        const int k = static_cast<int>((aa - from) / (to - from) * bins);
        if (k < 0 || k >= bins) continue;
        const double r = std::hypot(p.y() - centre.y(), p.z() - centre.z());
        if (r > reach[static_cast<size_t>(k)])
            reach[static_cast<size_t>(k)] = r, nearestBody[static_cast<size_t>(k)] = v;
    }
    // An empty bin takes the larger reach of the nearest filled bins below and above it. A scan
    // that reaches the end still empty adds 0.
    for (int k = 0; k < bins; ++k)  // fill empty bins from their neighbours
        if (reach[static_cast<size_t>(k)] <= 0) {
            int a = k, c = k;
            while (a > 0 && reach[static_cast<size_t>(a)] <= 0) --a;
            while (c + 1 < bins && reach[static_cast<size_t>(c)] <= 0) ++c;
            reach[static_cast<size_t>(k)] =
                std::max(reach[static_cast<size_t>(a)], reach[static_cast<size_t>(c)]);
            nearestBody[static_cast<size_t>(k)] =
                reach[static_cast<size_t>(a)] >= reach[static_cast<size_t>(c)]
                    ? nearestBody[static_cast<size_t>(a)]
                    : nearestBody[static_cast<size_t>(c)];
        }
    // Each pass raises a bin to at least its neighbours' mean and never lowers it, so the strap
    // bridges hollows rather than following them.
    for (int pass = 0; pass < 3; ++pass) {  // a strap spans the hollows
        std::vector<double> r = reach;
        for (int k = 1; k + 1 < bins; ++k)
            r[static_cast<size_t>(k)] =
                std::max(reach[static_cast<size_t>(k)],
                         0.5 * (reach[static_cast<size_t>(k - 1)] + reach[static_cast<size_t>(k + 1)]));
        reach = r;
    }
    std::vector<int> left, right;
    std::vector<double> along;
    double run = 0;
    osg::Vec3d last;
    // Points sit at bin centres, `gap` beyond the outline. run is the arc length between kept
    // points and becomes the strap's texture coordinate along its length.
    for (int k = 0; k < bins; ++k) {
        const double a = from + (to - from) * (k + 0.5) / bins;
        const osg::Vec3d dir(0, std::sin(a), std::cos(a));
        const osg::Vec3d p = centre + dir * (reach[static_cast<size_t>(k)] + gap);
        // Only the part above the dress's top edge, and a little below it to join.
        if ((p.z() > 0 && p.y() < frontEnd) || (p.z() <= 0 && p.y() < backEnd)) continue;
        if (!left.empty()) run += (p - last).length();
        last = p;
        int bv = nearestBody[static_cast<size_t>(k)];
        // A bin never filled has no body vertex, so the nearest torso vertex to the point is used.
        if (bv < 0) {
            std::vector<int> trunk;
            for (int v = 0; v < body.vertexCount(); ++v)
                if (body.region(v) == bodygen::kTorso) trunk.push_back(v);
            bv = body.nearestVertex(p, trunk);
        }
        // Two pinned vertices 0.55 either side in x make the strap 1.1 wide, matching the 0 and
        // 1.1 across-coordinates of its faces.
        left.push_back(b.addVertex(p - osg::Vec3d(0.55, 0, 0), bv));
        right.push_back(b.addVertex(p + osg::Vec3d(0.55, 0, 0), bv));
        b.pin(left.back());
        b.pin(right.back());
        along.push_back(run);
    }
    for (size_t i = 0; i + 1 < left.size(); ++i) {
        GarmentCorner a{left[i], panel, 0, along[i]}, bb{right[i], panel, 1.1, along[i]};
        GarmentCorner c{right[i + 1], panel, 1.1, along[i + 1]}, d{left[i + 1], panel, 0, along[i + 1]};
        // Faces are turned to look away from the centre point inside the shoulder.
        b.addQuadFacing(a, bb, c, d, b.position(a.v) - centre);
    }
}

// The sundress uses BuildTop with a scoop neck and a hem row at the waist. The slip dress builds a
// camisole top by hand, adds two straps and uses a longer, narrower skirt. Only the slip dress
// passes a seam function.
GarmentMesh Dress(const BodySurface& body, bool slip) {
    const Landmarks& L = body.landmarks();
    TopCut cut;
    cut.gap = slip ? 0.45 : 0.55;
    cut.hemRow = body.torsoRowAt(slip ? L.hip + 2.0 : L.waist);
    cut.neck = Neckline::Scoop;
    cut.neckDrop = 6.5;
    cut.neckWidth = 2.5;
    cut.drape = slip ? 0.10 : 0.04;
    BuiltGarment g;
    if (slip) {
        // A camisole top: the cloth ends across the bust, thin straps go over the shoulders.
        g.builder = std::make_unique<GarmentBuilder>(body);
        GarmentBuilder& b = *g.builder;
        g.front = b.addPanel({"front", kTorsoChart, 16, 32});
        g.back = b.addPanel({"back", kTorsoChart, 48, 0});
        const double strapX = L.bustApexX + 1.5;
        b.addBodyFaces(
            [&](int tri) {
                if (body.triangleChart(tri) != kTorsoChart) return false;
                const auto& gc = body.corners(tri);
                const int minRow = std::min({gc[0].row, gc[1].row, gc[2].row});
                if (minRow < cut.hemRow) return false;
                const auto& bt = body.mesh().triangles[static_cast<size_t>(tri)];
                osg::Vec3d c;
                for (int k = 0; k < 3; ++k) c += body.position(bt.v[k]);
                c /= 3.0;
                const double x = std::abs(c.x());
                const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
                // Front weight from the column: 0.5 - 0.5 cos is 0 at the back centre and 1 at the
                // front centre. At column 16, the side, it is 0.5, and the smoothstep leaves it at
                // 0.5.
                const double front = SmoothStep01(0.2, 0.8, 0.5 - 0.5 * std::cos(ColumnAngle(col)));
                // The front top edge sits 4 above the bust. It dips by up to 0.9 at the centre
                // line through a Gaussian of x and falls 0.1 per unit beyond x = 6.
                const double frontTop =
                    L.bust + 4.0 - 0.9 * std::exp(-x * x / 4.0) - 0.1 * std::max(0.0, x - 6.0);
                // Blends from 1 above the underbust at the back to frontTop at the front, so at
                // the side the edge lies halfway.
                const double top = L.underbust + 1.0 + (frontTop - L.underbust - 1.0) * front;
                return c.y() < top;
            },
            [&](int tri) {
                const auto& gc = body.corners(tri);
                const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
                return col >= 16 && col < 48 ? g.front : g.back;
            });
        g.gap = [gap = cut.gap](int) { return gap; };
        b.inflate(g.gap);
        b.relax(10, 0.5, g.gap);
        b.drapeTorso(body.torsoRowAt(L.bust), cut.hemRow, cut.drape);
        b.relax(2, 0.3, g.gap);
        b.smoothEdges(8, g.gap);
        const int straps = b.addPanel({"straps", kNoChart, 0, -1, true});
        for (int side : {-1, 1})
            AddStrap(b, straps, side * strapX, L.bust + 3.0, L.underbust + 0.5, cut.gap + 0.15);
    } else {
        g = BuildTop(body, cut);
    }
    TubeSpec tube;
    tube.gap = slip ? 0.8 : 1.0;
    if (slip) {
        tube.hemY = L.calf - 2.0;
        tube.flare = 0.14;
        tube.folds = 8;
        tube.foldDepth = 2.6;
    } else {
        tube.hemY = L.knee + 4.0;
        tube.flare = 0.36;
        tube.folds = 11;
        tube.foldDepth = 3.2;
    }
    AddSkirt(g, tube, "front skirt", "back skirt");
    if (!slip) return FinishGarment(g, 0.25);
    // Cut on the bias in one piece: no seam where the skirt joins.
    const int join = cut.hemRow;
    return FinishGarment(g, 0.15, [&body, &g, join](int v, bool shared) {
        return shared && body.rowOf(kTorsoChart, g.builder->bodyVertexOf(v)) != join;
    });
}

// A skirt: a fitted yoke from the waist to the hips, then a tube.
GarmentMesh Skirt(const BodySurface& body, const TubeSpec& spec) {
    const Landmarks& L = body.landmarks();
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    g.front = b.addPanel({"front yoke", kTorsoChart, 16, 32});
    g.back = b.addPanel({"back yoke", kTorsoChart, 48, 0});
    // The yoke keeps torso triangles lying wholly between the rows at hip + 1 and waist + 1, then
    // hangs the tube from its lowest full ring.
    const int top = body.torsoRowAt(L.waist + 1.0), low = body.torsoRowAt(L.hip + 1.0);
    b.addBodyFaces(
        [&](int tri) {
            if (body.triangleChart(tri) != kTorsoChart) return false;
            const auto& gc = body.corners(tri);
            return std::min({gc[0].row, gc[1].row, gc[2].row}) >= low &&
                   std::max({gc[0].row, gc[1].row, gc[2].row}) <= top;
        },
        [&](int tri) {
            const auto& gc = body.corners(tri);
            const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
            return col >= 16 && col < 48 ? g.front : g.back;
        });
    g.gap = [](int) { return 0.4; };
    b.inflate(g.gap);
    b.relax(6, 0.5, g.gap);
    AddSkirt(g, spec, "front", "back");
    return FinishGarment(g, 0.3);
}

// Trousers: torso triangles at or below the waist row, and leg triangles down to the hem row.
// Torso cloth stands `gap` off the skin and leg cloth `legGap`. After shaping, the legs are
// extended below the ankle when hemY asks for it.
GarmentMesh Trousers(const BodySurface& body, double waistY, double hemY, double gap, double legGap,
                     double wideAtHem, bool denim) {
    const Landmarks& L = body.landmarks();
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    g.front = b.addPanel({"front", kTorsoChart, 16, 32});
    g.back = b.addPanel({"back", kTorsoChart, 48, 0});
    const int legL = b.addPanel({"leg left", kLegLeftChart, 0, 20});
    const int legR = b.addPanel({"leg right", kLegRightChart, 0, 20});
    const int top = body.torsoRowAt(waistY);
    // Leg rows down to the hem height, no further than the ankle: below it the legs turn into
    // feet, and longer trousers fall straight on from there.
    const double legEnd = std::max(hemY, L.ankle + 1.0);
    // Leg rows descend as r grows. The walk stops at the last row whose next row is still at or
    // above legEnd. For example, mean heights 80, 70, 60, 50 with legEnd 55 give row 2.
    const auto hemRow = [&](int chart) {
        const BodyGrid& lg = body.grid(chart);
        int r = 0;
        while (r + 1 < lg.rows && lg.meanY[static_cast<size_t>(r + 1)] >= legEnd) ++r;
        return r;
    };
    const int hemL = hemRow(kLegLeftChart), hemR = hemRow(kLegRightChart);
    b.addBodyFaces(
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            const auto& gc = body.corners(tri);
            const int maxRow = std::max({gc[0].row, gc[1].row, gc[2].row});
            if (chart == kTorsoChart) return maxRow <= top;
            if (chart == kLegLeftChart) return maxRow <= hemL;
            if (chart == kLegRightChart) return maxRow <= hemR;
            return false;
        },
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            if (chart == kLegLeftChart) return legL;
            if (chart == kLegRightChart) return legR;
            const auto& gc = body.corners(tri);
            const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
            return col >= 16 && col < 48 ? g.front : g.back;
        });
    g.gap = [&body, &b, gap, legGap](int v) {
        const int r = body.region(b.bodyVertexOf(v));
        return r == bodygen::kLegLeft || r == bodygen::kLegRight ? legGap : gap;
    };
    b.inflate(g.gap);
    b.relax(10, 0.5, g.gap);
    for (int chart : {kLegLeftChart, kLegRightChart}) {
        const BodyGrid& lg = body.grid(chart);
        const int last = chart == kLegLeftChart ? hemL : hemR;
        // The knee row is found by distance down the leg from the crotch, crotch - knee.
        const int knee = body.limbRowAt(chart, L.crotch - L.knee);
        // Cloth falls straight from the seat and the thigh; wide legs widen down to the hem.
        b.drapeLimb(chart, 2, last, denim ? 0.10 : 0.02);
        if (wideAtHem > 0)
            b.easeLimb(chart, 4, last, [&, last](int r) {
                const double f = static_cast<double>(r - 4) / std::max(1, last - 4);
                return wideAtHem * f * (r >= knee ? 1.0 : 0.8);
            });
        // The legs of the trousers do not cross between the body's legs.
        const double side = chart == kLegLeftChart ? 1.0 : -1.0;
        // From row 3 down, each leg's vertices are pushed to at least 0.6 on their own side of x =
        // 0, left positive and right negative.
        for (int r = 0; r < lg.rows; ++r)
            for (int c = 0; c < lg.cols; ++c) {
                const int v = b.vertexOfBody(lg.at(r, c));
                if (v < 0 || r < 3) continue;
                osg::Vec3d& p = b.position(v);
                if (p.x() * side < 0.6) p.x() = 0.6 * side;
            }
    }
    b.relax(2, 0.3, g.gap);
    // Draws the top two rows below the waist back to the plain gap, for a fitted waistband.
    b.hugTorso(top - 2, top, gap);
    b.smoothEdges(6, g.gap);
    // Extends only when the hem is more than 0.5 below the last leg row's limit; the added part
    // flares only for wide-legged cuts.
    if (hemY < legEnd - 0.5)
        for (int chart : {kLegLeftChart, kLegRightChart})
            b.extendDown(b.gridRow(chart, chart == kLegLeftChart ? hemL : hemR), hemY, 2.0,
                         wideAtHem > 0 ? 0.06 : 0.0);
    // Seams: centre front and back, inside and outside leg; not round the top of the legs.
    const auto seam = [&body, &b](int v, bool) {
        const int bv = b.bodyVertexOf(v);
        const int tc = body.colOf(kTorsoChart, bv);
        // Torso column 0 is the centre back and column 32 the centre front; the row check limits
        // the front seam to vertices on the torso chart. Leg columns 0 and 20 are the leg seams.
        if (tc == 0 || (tc == 32 && body.rowOf(kTorsoChart, bv) >= 0)) return true;
        for (int chart : {kLegLeftChart, kLegRightChart}) {
            const int lc = body.colOf(chart, bv);
            if (lc == 0 || lc == 20) return true;
        }
        return false;
    };
    return FinishGarment(g, denim ? 0.35 : 0.3, seam);
}

// Skin-tight, 0.12 off the body, with no hem band. Every leg-region triangle is kept, and those
// without a chart go to the toes panel.
GarmentMesh Tights(const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    g.front = b.addPanel({"front", kTorsoChart, 16, 32});
    g.back = b.addPanel({"back", kTorsoChart, 48, 0});
    const int legL = b.addPanel({"leg left", kLegLeftChart, 0, 20});
    const int legR = b.addPanel({"leg right", kLegRightChart, 0, 20});
    const int toes = b.addPanel({"toes", kNoChart, 0, -1, true});
    const int top = body.torsoRowAt(L.waist - 1.0);
    b.addBodyFaces(
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            const int region = body.mesh().triangles[static_cast<size_t>(tri)].region;
            if (chart == kTorsoChart) {
                const auto& gc = body.corners(tri);
                return std::max({gc[0].row, gc[1].row, gc[2].row}) <= top;
            }
            return region == bodygen::kLegLeft || region == bodygen::kLegRight;
        },
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            if (chart == kLegLeftChart) return legL;
            if (chart == kLegRightChart) return legR;
            if (chart == kNoChart) return toes;
            const auto& gc = body.corners(tri);
            const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
            return col >= 16 && col < 48 ? g.front : g.back;
        });
    g.gap = [](int) { return 0.12; };
    b.inflate(g.gap);
    b.relax(4, 0.3, g.gap);
    b.smoothEdges(4, g.gap);
    const auto seam = [&body, &b](int v, bool) {
        const int bv = b.bodyVertexOf(v);
        const int tc = body.colOf(kTorsoChart, bv);
        if (tc == 0 || tc == 32) return true;
        // Leg column 30 is the only leg seam; the torso seams are at columns 0 and 32.
        return body.colOf(kLegLeftChart, bv) == 30 || body.colOf(kLegRightChart, bv) == 30;
    };
    return FinishGarment(g, 0, seam);
}

// Briefs, a bra and a gusset cut from the body by position, all 0.22 off the skin.
GarmentMesh Lingerie(const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    g.front = b.addPanel({"front", kTorsoChart, 16, 32});
    g.back = b.addPanel({"back", kTorsoChart, 48, 0});
    const int gusset = b.addPanel({"gusset", kNoChart, 0, -1, true});
    const double apex = L.bustApexX;
    const double briefTop = L.hip + 4.5;
    b.addBodyFaces(
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            const auto& gc = body.corners(tri);
            const auto& bt = body.mesh().triangles[static_cast<size_t>(tri)];
            osg::Vec3d c;
            for (int k = 0; k < 3; ++k) c += body.position(bt.v[k]);
            c /= 3.0;
            const int maxRow = std::max({gc[0].row, gc[1].row, gc[2].row});
            const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
            if (chart == kLegLeftChart || chart == kLegRightChart) {
                // The gusset between the legs.
                return maxRow <= 2 && (col < 3.5 || col > 36.5);
            }
            if (chart != kTorsoChart) return false;
            const double x = std::abs(c.x());
            // Briefs: up to below the navel, the leg openings cut high at the sides.
            const double side = Sq(std::sin(ColumnAngle(col)));
            const int minRow = std::min({gc[0].row, gc[1].row, gc[2].row});
            if (c.y() < briefTop - 1.5 * side + (c.z() < 0 ? 1.0 : 0.0) &&
                minRow >= static_cast<int>(std::lround(5.5 * side)))
                return true;
            // Bra: band under the bust, cups, centre gore, straps.
            if (c.y() > L.underbust - 2.8 && c.y() < L.underbust + 0.6) return true;
            if (c.z() > 0) {
                // The cups are ellipses 7 wide and 6.5 tall, centred 1 below the bust at the apex.
                // Their top edge falls 0.45 per unit towards the centre and 0.25 per unit beyond 2
                // outside the apex.
                const double cup = Sq((x - apex) / 7.0) + Sq((c.y() - L.bust + 1.0) / 6.5);
                const double cupTop =
                    L.bust + 4.0 - 0.45 * std::max(0.0, apex - x) - 0.25 * std::max(0.0, x - apex - 2.0);
                if (cup < 1.0 && c.y() < cupTop) return true;
                if (x < 1.4 && c.y() > L.underbust - 2.8 && c.y() < L.underbust + 3.0) return true;
                // Straps are bands 1 wide around x = apex + 1.6: above bust + 1.5 in front, and
                // above the underbust at the back.
                if (std::abs(x - (apex + 1.6)) < 1.0 && c.y() > L.bust + 1.5) return true;
            } else if (std::abs(x - (apex + 1.6)) < 1.0 && c.y() > L.underbust) {
                return true;
            }
            return false;
        },
        [&](int tri) {
            const int chart = body.triangleChart(tri);
            if (chart != kTorsoChart) return gusset;
            const auto& gc = body.corners(tri);
            const double col = (gc[0].col + gc[1].col + gc[2].col) / 3.0;
            return col >= 16 && col < 48 ? g.front : g.back;
        });
    g.gap = [](int) { return 0.22; };
    b.inflate(g.gap);
    b.relax(12, 0.5, g.gap);
    b.smoothEdges(6, g.gap);
    return FinishGarment(g, 0.12);
}

// Scarf: a tube rolled round the neck plus two flat ends hanging in front, all pinned. The roll's
// gap is 0.8 and the ends' gap is 2.5.
GarmentMesh Scarf(const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    const double kPi = 3.14159265358979323846;
    BuiltGarment g;
    g.builder = std::make_unique<GarmentBuilder>(body);
    GarmentBuilder& b = *g.builder;
    const int wrapPanel = b.addPanel({"wrap", kNoChart, 0, -1, true});
    const BodyGrid& torso = body.grid(kTorsoChart);
    std::vector<int> trunk;
    for (int v = 0; v < body.vertexCount(); ++v)
        if (body.region(v) == bodygen::kTorso) trunk.push_back(v);

    // The loop round the neck: a soft roll over the neck base, lower at the front.
    const int ringRow = body.torsoRowAt(L.nape - 1.0);
    const osg::Vec3d centre = torso.centre[static_cast<size_t>(ringRow)];
    const int around = 48, section = 12;
    std::vector<int> neckVerts;
    for (int c = 0; c < torso.cols; ++c) neckVerts.push_back(torso.at(ringRow, c));
    std::vector<std::vector<int>> rings(static_cast<size_t>(around));
    std::vector<osg::Vec3d> core(static_cast<size_t>(around));
    std::vector<osg::Vec3d> dirs(static_cast<size_t>(around));
    std::vector<double> swells(static_cast<size_t>(around));
    // A cross-section point: an ellipse 2.4 out along the station's direction and 3.0 tall, scaled
    // by that station's swell.
    const auto sectionPoint = [&](int i, int k) {
        const double phi = 2 * kPi * k / section;
        const size_t ii = static_cast<size_t>(i);
        return core[ii] + dirs[ii] * (2.4 * std::cos(phi) * swells[ii]) +
               osg::Vec3d(0, 3.0 * std::sin(phi) * swells[ii], 0);
    };
    for (int i = 0; i < around; ++i) {
        const double a = 2 * kPi * i / around;  // 0 at the back, as the torso columns
        // a = 0 gives (0, 0, -1), the back; a = pi gives the front.
        const osg::Vec3d dir(-std::sin(a), 0, -std::cos(a));
        const int col = static_cast<int>(std::lround(i * 64.0 / around)) % 64;
        osg::Vec3d out = body.position(torso.at(ringRow, col)) - centre;
        out.y() = 0;
        // Radius is the ring vertex's horizontal distance plus 3.4. The drop is 0 at the back and
        // 2.6 at the front, and the swell varies between 0.82 and 1.18 around the loop.
        const double r0 = out.length() + 3.4;
        const double drop = 2.6 * (0.5 - 0.5 * std::cos(a));
        core[static_cast<size_t>(i)] = centre + dir * r0 - osg::Vec3d(0, drop, 0);
        dirs[static_cast<size_t>(i)] = dir;
        swells[static_cast<size_t>(i)] = 1.0 + 0.18 * std::sin(3 * a + 0.5);
        // The roll rests on the shoulders where they rise beside the neck: lift it clear.
        for (int step = 0; step < 40; ++step) {
            BodySurface::Hit worst;
            for (int k = 0; k < section; ++k) {
                const BodySurface::Hit h = body.nearest(sectionPoint(i, k), 3.0);
                if (h.found && h.signedDistance < 0.6 &&
                    (!worst.found || h.signedDistance < worst.signedDistance))
                    worst = h;
            }
            if (!worst.found) break;
            // Off the skin the way it faces there: up and out over the shoulder.
            core[static_cast<size_t>(i)] += worst.normal * 0.2;
        }
    }
    // Even out the roll's path round the neck.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<osg::Vec3d> c(core.size());
        for (int i = 0; i < around; ++i)
            c[static_cast<size_t>(i)] = core[static_cast<size_t>((i + around - 1) % around)] * 0.25 +
                                        core[static_cast<size_t>(i)] * 0.5 +
                                        core[static_cast<size_t>((i + 1) % around)] * 0.25;
        core = c;
    }
    for (int i = 0; i < around; ++i)
        for (int k = 0; k < section; ++k) {
            const osg::Vec3d p = sectionPoint(i, k);
            // Each roll vertex is bound to the nearest vertex of the neck ring.
            const int v = b.addVertex(p, body.nearestVertex(p, neckVerts));
            b.pin(v);
            rings[static_cast<size_t>(i)].push_back(v);
        }
    for (int i = 0; i < around; ++i) {
        const int i2 = (i + 1) % around;
        for (int k = 0; k < section; ++k) {
            const int k2 = (k + 1) % section;
            // Texture runs 2.0 per station around the loop and 1.5 per step round the section.
            const double s0 = 2.0 * i, s1 = 2.0 * (i + 1), t0 = 1.5 * k, t1 = 1.5 * (k + 1);
            GarmentCorner a{rings[static_cast<size_t>(i)][static_cast<size_t>(k)], wrapPanel, s0, t0};
            GarmentCorner bb{rings[static_cast<size_t>(i2)][static_cast<size_t>(k)], wrapPanel, s1, t0};
            GarmentCorner c{rings[static_cast<size_t>(i2)][static_cast<size_t>(k2)], wrapPanel, s1, t1};
            GarmentCorner d{rings[static_cast<size_t>(i)][static_cast<size_t>(k2)], wrapPanel, s0, t1};
            b.addQuadFacing(a, bb, c, d, b.position(a.v) - core[static_cast<size_t>(i)]);
        }
    }
    // Vertices from here on belong to the ends; the gap function relies on this index.
    const int firstEnd = b.vertexCount();

    // The two ends hang from under the roll at the front, one a little longer than the other,
    // falling straight down from where they rest on the bust.
    const osg::Vec3d front = core[static_cast<size_t>(around / 2)];
    for (int side : {-1, 1}) {
        const int panel = b.addPanel({side < 0 ? "end right" : "end left", kNoChart, 0, -1, false});
        // The centres sit at -4.9 and 5.9. The side -1 end is named "end right" and stops at hip +
        // 11, so it is the shorter one.
        const double cx = side * 5.4 + 0.5, width = 8.6;
        const double top = front.y() - 1.5, bottom = side < 0 ? L.hip + 11.0 : L.hip + 4.0;
        // Rows are about 2 units apart. The width narrows by 12% towards the bottom, and each row
        // shifts 0.06 sideways.
        const int across = 6, rows = static_cast<int>(std::lround((top - bottom) / 2.0));
        std::vector<std::vector<int>> grid(static_cast<size_t>(rows + 1));
        std::vector<double> zPrev(static_cast<size_t>(across + 1), -1e9);
        for (int r = 0; r <= rows; ++r) {
            const double y = top - (top - bottom) * r / rows;
            for (int k = 0; k <= across; ++k) {
                // A slight twist as the end falls.
                const double u = (static_cast<double>(k) / across - 0.5) * width * (1.0 - 0.12 * r / rows);
                const double x = cx + u + side * 0.06 * r;
                double zb = -1e9;
                for (int v : trunk) {
                    const osg::Vec3d& p = body.position(v);
                    if (p.z() > 0 && std::abs(p.x() - x) < 1.5 && std::abs(p.y() - y) < 1.5)
                        zb = std::max(zb, p.z());
                }
                // Stands 2.8 in front of the frontmost torso vertex within 1.5, and recedes at
                // most 0.08 per row. For example, zPrev 10 and zb 5 give max(7.8, 9.92) = 9.92, so
                // the end hangs nearly straight once past the bust.
                double z =
                    std::max(zb + 2.8, r == 0 ? front.z() - 1.0 : zPrev[static_cast<size_t>(k)] - 0.04 * 2.0);
                if (r == 0) z = std::max(z, front.z() - 1.0);
                zPrev[static_cast<size_t>(k)] = z;
                const osg::Vec3d p(x, y, z);
                const int v = b.addVertex(p, body.nearestVertex(osg::Vec3d(x, y, std::max(zb, 0.0)), trunk));
                b.pin(v);
                grid[static_cast<size_t>(r)].push_back(v);
            }
        }
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < across; ++k) {
                const auto corner = [&](int rr, int kk) {
                    return GarmentCorner{grid[static_cast<size_t>(rr)][static_cast<size_t>(kk)], panel,
                                         width * kk / across, (top - bottom) * rr / rows};
                };
                GarmentFace f1, f2;
                f1.c = {corner(r, k), corner(r + 1, k), corner(r + 1, k + 1)};
                f2.c = {corner(r, k), corner(r + 1, k + 1), corner(r, k + 1)};
                b.addFace(f1);
                b.addFace(f2);
            }
    }
    g.gap = [firstEnd](int v) { return v >= firstEnd ? 2.5 : 0.8; };
    return FinishGarment(g, 0);
}

}  // namespace

// Cuts that need parameters read them from the body's landmarks. jeans, for example, sit 4 below
// the waist and end 2 above the ankle, 0.35 off the torso and 0.45 off the legs, without widening.
// Any other name throws.
GarmentMesh CutGarment(const std::string& cut, const BodySurface& body) {
    const Landmarks& L = body.landmarks();
    if (cut == "blouse") return Blouse(body);
    if (cut == "sweater") return Sweater(body);
    if (cut == "tshirt") return TShirt(body, false);
    if (cut == "mtee") return TShirt(body, true);
    if (cut == "jeans") return Trousers(body, L.waist - 4.0, L.ankle + 2.0, 0.35, 0.45, 0, true);
    if (cut == "trousers") return Trousers(body, L.waist + 0.5, L.sole + 6.5, 0.45, 1.2, 5.0, false);
    if (cut == "chinos") return Trousers(body, L.waist - 3.0, L.ankle + 1.0, 0.5, 1.1, 0.6, false);
    if (cut == "aline") {
        TubeSpec t;
        t.hemY = L.knee - 9.0;
        t.gap = 0.5;
        t.flare = 0.30;
        t.folds = 8;
        t.foldDepth = 3.0;
        return Skirt(body, t);
    }
    if (cut == "pleated") {
        TubeSpec t;
        t.hemY = L.knee + 7.0;
        t.gap = 0.5;
        t.flare = 0.16;
        t.folds = kSkirtPleats;
        t.foldDepth = 2.2;
        t.pleats = true;
        return Skirt(body, t);
    }
    if (cut == "trench") return Coat(body, L.knee + 1.0, 0.16, false);
    if (cut == "peacoat") return Coat(body, L.crotch - 4.0, 0.28, false);
    if (cut == "overcoat") return Coat(body, L.knee + 8.0, 0.10, true);
    if (cut == "sundress") return Dress(body, false);
    if (cut == "slipdress") return Dress(body, true);
    if (cut == "tights") return Tights(body);
    if (cut == "lingerie") return Lingerie(body);
    if (cut == "scarf") return Scarf(body);
    throw std::runtime_error("unknown garment cut " + cut);
}

}  // namespace mirra::garmentgen
