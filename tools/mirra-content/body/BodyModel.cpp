/*
 * Builds the standard body meshes and measures their girths. MakeLayout turns a BodyPlan into
 * heights, and MakeShape turns it into section tables. BuildCage lays rings for the torso, legs
 * with feet and toes, and arms with hands, fingers and thumbs, gives every face texture
 * coordinates, and orients all faces from one seed face. BuildOnce refines that cage with
 * CatmullClark, lets Assemble append the head from PlaceBuiltInHead and stitch the neck, then
 * places measuring planes from the cage. BuildBody repeats builds, scaling each girth section by
 * target over measured, with MeasureGirth slicing the mesh and taking the hull perimeter of the
 * loop around the plane point.
 */
#include "BodyModel.h"

#include "HeadSource.h"
#include "body/StandardFrame.h"
#include "expression/HeadTables.h"
#include "platform/BoundaryLoops.h"

#include <osg/Matrixd>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace mirra::bodygen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees to radians: 90 gives π/2.
double Rad(double deg) { return deg * kPi / 180.0; }
// Linear interpolation: t 0 gives a, t 1 gives b, and t 0.45 is 45% of the way from a to b.
double Mix(double a, double b, double t) { return a + (b - a) * t; }
// v is taken by value, so the caller's vector is left untouched.
osg::Vec3d Normalized(osg::Vec3d v) {
    v.normalize();
    return v;
}

// ---------------------------------------------------------------------------------------------
// Cage topology. Torso rings of 16 columns (0 = front centre, 4 = left side, 8 = back centre),
// legs of 10, arms of 8, thumbs of 4.

constexpr int kTorsoColumns = 16;
// A leg ring has ten positions. Nine come from the torso crotch ring (columns 0–8) and the tenth
// is the shared crotch vertex.
constexpr int kLegRing = 10;
constexpr int kArmRing = 8;
constexpr int kThumbRing = 4;

// Angles of columns 0 to 8 of the left half, measured about the vertical axis from the front.
// BuildCage gives column j > 8 the mirror of column 16 − j, so column 9 mirrors 7 and column 15
// mirrors 1.
constexpr double kColumnAngle[9] = {0, 22, 44, 66, 90, 114, 136, 158, 180};
// Leg ring: 0 front-inner ... 4 outer ... 8 back-inner, 9 inner (crotch side).
constexpr double kLegAngle[kLegRing] = {-45, -10, 25, 55, 90, 125, 155, 185, 220, 270};
// Arm ring: 0 front-inner, 1 inner, 2 back-inner, 3 back, 4 back-outer, 5 outer, 6 front-outer,
// 7 front; the order of the arm-hole boundary on the torso.
double ArmAngle(int k) { return 315.0 - 45.0 * k; }

// Torso levels run from bottom to top. Their values index the rows of the torso tables and ring
// arrays, and kTorsoLevels is their count, 15.
enum TorsoLevel {
    kCrotch,
    kHip,
    kHighHip,
    kAbdomen,
    kWaist,
    kRib,
    kUnderbust,
    kBust,
    kArmpit,
    kArmMid,
    kShoulder,
    kTrapezius,
    kNeckBase,
    kNeckMid,
    kNeckTop,
    kTorsoLevels
};
// Leg levels start at 1 because ring 0 of each leg is the torso's crotch ring plus the crotch
// vertex. kHeel to kToeTips are the five foot rings, filled as kHeel + r.
enum LegLevel {
    kThigh = 1,
    kThighMid,
    kThighLow,
    kKneeHigh,
    kKnee,
    kKneeLow,
    kCalf,
    kShin,
    kShinLow,
    kAnkle,
    kHeel,
    kMidFoot,
    kBall,
    kToes,
    kToeTips,
    kLegLevels
};
// Level 0 of an arm is made of torso vertices around the arm hole. Rings are built only for
// kDeltoid to kPalm. kKnuckles, kFingers and kFingerTips receive frames and radii, while the
// knuckle band and fingers are built separately.
enum ArmLevel {
    kArmHole,
    kDeltoid,
    kArmTop,
    kBiceps,
    kElbowHigh,
    kElbow,
    kForearm,
    kForearmMid,
    kWrist,
    kPalmBase,
    kPalm,
    kKnuckles,
    kFingers,
    kFingerTips,
    kArmLevels
};

// Texture charts (u0, v0, u1, v1).
struct Chart {
    // at(s, t) maps the unit square onto the chart: kTorsoChart.at(0.5, 0.5) is (0.2, 0.7575).
    double u0, v0, u1, v1;
    osg::Vec2d at(double s, double t) const { return {Mix(u0, u1, s), Mix(v0, v1, t)}; }
};
constexpr Chart kTorsoChart{0.005, 0.52, 0.395, 0.995};
constexpr Chart kHeadChart{0.005, 0.29, 0.395, 0.505};
// In the paired charts, index 0 is side 0 (left) and index 1 is side 1 (right).
constexpr Chart kArmChart[2] = {{0.405, 0.005, 0.495, 0.995}, {0.505, 0.005, 0.595, 0.995}};
constexpr Chart kLegChart[2] = {{0.605, 0.005, 0.795, 0.995}, {0.805, 0.005, 0.995, 0.995}};
// Small charts (all below u 0.4) for the toes, the knuckle band, the fingers and the thumbs, left
// then right.
constexpr Chart kToeChart[2] = {{0.01, 0.20, 0.12, 0.27}, {0.14, 0.20, 0.25, 0.27}};
constexpr Chart kKnuckleChart[2] = {{0.01, 0.12, 0.12, 0.18}, {0.14, 0.12, 0.25, 0.18}};
constexpr Chart kThumbChart[2] = {{0.01, 0.01, 0.12, 0.10}, {0.14, 0.01, 0.25, 0.10}};
// Squares 0.062 wide, stepped by 0.068: in u by side, in v by finger. Side 1, finger 2 starts at
// (0.328, 0.146).
Chart FingerChart(int side, int finger) {
    const double u0 = 0.26 + 0.068 * side, v0 = 0.01 + 0.068 * finger;
    return {u0, v0, u0 + 0.062, v0 + 0.062};
}

// Fingers from the little finger (0) to the index finger (3); toes from the big toe (0) outwards.
constexpr int kFingerCount = 4;
// Each finger has three rings beyond its base quad on the knuckle band.
constexpr int kFingerRings = 3;
constexpr int kToeCount = 4;

// ---------------------------------------------------------------------------------------------
// Vertical layout, from the head down. Distances below the nape scale with the stature; the neck
// takes up the rest, so every length below the nape grows in proportion to the stature.

struct Layout {
    // λ is 1 at the standard stature and 1.05 for a stature 5% taller. It multiplies every
    // distance below the nape.
    double lambda;  // stature / standard stature
    double crown, neckTop, nape, acromion;
    // Height of each torso level, in the body frame.
    double level[kTorsoLevels];
    double crotch, knee, sole;
    // Upper arm and forearm lengths, already scaled by λ.
    double upperArm, forearm;
};

struct Shape {
    // per torso level: half width, front depth, back depth, centre z, squareness
    double W[kTorsoLevels], Df[kTorsoLevels], Db[kTorsoLevels], cz[kTorsoLevels], n[kTorsoLevels];
    // Feature amplitudes that BuildCage adds to ring depths, weighted per column.
    double bust, buttock, belly, blade;
    // legs: centre x, centre z, half width, half depth per leg level
    double lx[kLegLevels], lz[kLegLevels], la[kLegLevels], lb[kLegLevels];
    // arms: radii per arm level
    double ra[kArmLevels], rl[kArmLevels];
    // Angles in degrees, converted with Rad in BuildCage.
    double abduction, forearmAbduction, forearmForward;
    double footScale, handScale;
};

}  // namespace

// Sex 1 selects the male branch; any other value selects the female branch. bodyType 2 and 3
// override girths and shoulder width and set softness; any other body type keeps the standard
// values. The plan's stature, and every measure of the female standard type, stay as BodyMeasures
// constructs them.
BodyPlan StandardBodyPlan(int sex, int bodyType) {
    BodyPlan s;
    s.style.sex = sex;
    BodyMeasures& m = s.m;
    // Male standard measures in centimetres. The plump and slim males overwrite only girths and
    // shoulder width, so they share these lengths.
    if (sex == 1) {
        m.bust = 98;
        m.underbust = 90;
        m.waist = 80;
        m.abdomen = 84;
        m.hip = 96;
        m.neck = 34;
        m.shoulderWidth = 45;
        m.bustSpan = 20;
        m.inseam = 84;
        m.kneeHeight = 51;
        m.armLength = 61;
        m.upperArmLength = 34;
        m.backLength = 45;
        m.thigh = 55;
        m.knee = 37;
        m.calf = 37;
        m.ankle = 22.5;
        m.upperArm = 30;
        m.forearm = 27;
        m.wrist = 17;
        if (bodyType == 2) {
            m.bust = 108;
            m.underbust = 103;
            m.waist = 97;
            m.abdomen = 101;
            m.hip = 105;
            m.neck = 36;
            m.shoulderWidth = 46;
            m.thigh = 62;
            m.knee = 40;
            m.calf = 40;
            m.ankle = 24;
            m.upperArm = 34;
            m.forearm = 29.5;
            m.wrist = 18;
            s.style.softness = 1;
        } else if (bodyType == 3) {
            m.bust = 90;
            m.underbust = 82;
            m.waist = 72;
            m.abdomen = 75;
            m.hip = 89;
            m.neck = 32.5;
            m.shoulderWidth = 43;
            m.thigh = 49;
            m.knee = 35;
            m.calf = 34;
            m.ankle = 21;
            m.upperArm = 26;
            m.forearm = 24.5;
            m.wrist = 16;
            s.style.softness = -0.6;
        }
    } else {
        if (bodyType == 2) {
            m.bust = 98;
            m.underbust = 83;
            m.waist = 80;
            m.abdomen = 90;
            m.hip = 104;
            m.neck = 31.5;
            m.shoulderWidth = 40;
            m.thigh = 62;
            m.knee = 38;
            m.calf = 39;
            m.ankle = 23;
            m.upperArm = 31;
            m.forearm = 25;
            m.wrist = 16;
            s.style.softness = 1;
        } else if (bodyType == 3) {
            m.bust = 80;
            m.underbust = 68;
            m.waist = 58;
            m.abdomen = 70;
            m.hip = 84;
            m.neck = 29;
            m.shoulderWidth = 37.5;
            m.thigh = 47;
            m.knee = 32;
            m.calf = 31;
            m.ankle = 19.5;
            m.upperArm = 22.5;
            m.forearm = 20;
            m.wrist = 14;
            s.style.softness = -0.6;
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The head.

PlacedHead PlaceBuiltInHead() {
    // The head tables count from 1. Table entry 0 is skipped and triangle indices are lowered by
    // one, so position i holds table vertex i+1. Every vertex is taken from world into the body
    // frame with the inverse of BodyFrameToWorld.
    const HeadTablesView tables = BuiltInHeadTables();
    const osg::Matrixd toBody = osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
    PlacedHead head;
    head.positions.reserve(tables.raw.size());
    for (size_t i = 1; i < tables.raw.size(); ++i)
        head.positions.push_back(HeadWorldPosition(tables.raw[i], kFullBodyView.personHeight) * toBody);
    for (const auto& t : tables.triangles) head.triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});

    // The neck opening is the lowest boundary loop (table numbers are one above position indices).
    double bestY = 1e9;
    // Picks the boundary loop with the lowest mean height among loops of at least 8 vertices;
    // smaller loops can never be chosen. Loop entries count from 1, hence v − 1.
    for (const std::vector<int>& loop : head::BoundaryLoops()) {
        double y = 0;
        for (int v : loop) y += head.positions[size_t(v - 1)].y();
        y /= static_cast<double>(loop.size());
        if (loop.size() >= 8 && y < bestY) {
            bestY = y;
            head.neckLoop.clear();
            for (int v : loop) head.neckLoop.push_back(v - 1);
        }
    }
    // Throws when no loop qualifies, since BuildCage and Assemble both need a neck loop.
    if (head.neckLoop.empty()) throw std::runtime_error("the built-in head has no neck opening");
    return head;
}

namespace {

// ---------------------------------------------------------------------------------------------

Layout MakeLayout(const BodyPlan& plan, const PlacedHead& head) {
    // Heights below the nape are the nape minus a standard distance times λ. For a standard male
    // at λ 1, the acromion is 5.6 below the nape and the bust 24.5 below.
    const BodyMeasures& m = plan.m;
    const bool male = plan.style.sex == 1;
    Layout L{};
    // λ is the plan's stature over the standard stature in centimetres.
    L.lambda = m.stature / (kStandardStature / 10.0);
    // The head fixes the top: neckTop is the mean height of the neck loop and crown the highest
    // head vertex. The neck spans from neckTop down to the nape.
    double neckTop = 0, crown = -1e9;
    for (int i : head.neckLoop) neckTop += head.positions[i].y();
    neckTop /= static_cast<double>(head.neckLoop.size());
    for (const auto& p : head.positions) crown = std::max(crown, p.y());
    L.crown = crown;
    L.neckTop = neckTop;
    // Standard crown-to-nape distance; the nape stays at its place relative to the crown scaled.
    const double napeBelowCrown = male ? 27.6 : 27.9;
    // For a male the nape lies 27.6·λ below the crown.
    L.nape = crown - napeBelowCrown * L.lambda;
    const double s = L.lambda;
    L.acromion = L.nape - (male ? 5.6 : 5.0) * s;
    double* y = L.level;
    y[kNeckTop] = neckTop;
    y[kNeckMid] = Mix(neckTop, L.nape, 0.45);
    y[kNeckBase] = L.nape;
    y[kTrapezius] = L.nape - 2.4 * s;
    y[kShoulder] = L.acromion;
    y[kArmMid] = L.nape - (male ? 12.0 : 11.0) * s;
    y[kArmpit] = L.nape - (male ? 18.5 : 17.5) * s;
    y[kBust] = L.nape - (male ? 24.5 : 23.2) * s;
    y[kUnderbust] = L.nape - (male ? 30.5 : 29.0) * s;
    y[kRib] = L.nape - (male ? 37.0 : 35.0) * s;
    // The waist lies the plan's back length, times λ, below the nape.
    const double waist = L.nape - m.backLength * s;
    y[kWaist] = waist;
    y[kAbdomen] = waist - 6.5 * s;
    y[kHighHip] = waist - 12.5 * s;
    y[kHip] = waist - (male ? 17.5 : 19.0) * s;
    // Waist to crotch: what the standard stature leaves between the back length and the inseam.
    const double standardBackLength = male ? 45.0 : 41.0, standardInseam = 84.0;
    // waistToCrotch is what the standard stature leaves after crown-to-nape, back length and
    // inseam of the standard figure. It scales with λ only, not with this plan's back length or
    // inseam.
    const double waistToCrotch =
        (kStandardStature / 10.0) - napeBelowCrown - standardBackLength - standardInseam;
    L.crotch = waist - waistToCrotch * s;
    y[kCrotch] = L.crotch;
    // The knee lies (inseam − kneeHeight)·λ below the crotch, and the sole kneeHeight·λ below the
    // knee. A standard male at λ 1 gets 33 and 51.
    L.knee = L.crotch - (m.inseam - m.kneeHeight) * s;
    L.sole = L.knee - m.kneeHeight * s;
    // The forearm is armLength − upperArmLength: 27 for the standard male's 61 and 34.
    L.upperArm = m.upperArmLength * s;
    L.forearm = (m.armLength - m.upperArmLength) * s;
    return L;
}

// These tables set the proportions of each section. BuildBody's girth scales later resize the
// measured sections to meet their targets.
Shape MakeShape(const BodyPlan& plan) {
    const BodyMeasures& m = plan.m;
    const double soft = plan.style.softness;
    const bool male = plan.style.sex == 1;
    Shape S{};
    // Torso rings. Girth rings are rescaled afterwards to meet their measures; these numbers set
    // the proportions of each section.
    struct Row {
        double W, Df, Db, cz, n;
    };
    const Row female[kTorsoLevels] = {
        {17.0, 8.6, 9.6, -1.0, 2.3},   // crotch
        {17.2, 8.8, 10.4, -1.2, 2.2},  // hip
        {16.0, 8.6, 9.2, -1.0, 2.3},   // high hip
        {14.4, 8.6, 8.4, -0.6, 2.2},   // abdomen
        {12.6, 7.9, 7.9, -0.6, 2.1},   // waist
        {13.3, 8.5, 8.4, -0.6, 2.1},   // lower ribs
        {13.9, 8.8, 8.7, -0.5, 2.1},   // underbust
        {13.9, 9.2, 8.9, -0.5, 2.1},   // bust
        {14.3, 9.0, 9.2, -0.6, 2.2},   // armpit
        {15.6, 8.2, 9.0, -0.8, 2.4},   // arm middle
        {18.6, 6.2, 7.4, -0.8, 2.6},   // shoulder
        {12.0, 5.4, 6.6, -1.2, 2.2},   // trapezius
        {6.5, 5.6, 5.6, -1.6, 2.0},    // neck base
        {5.3, 5.0, 5.1, -1.9, 2.0},    // neck middle
        {0, 0, 0, 0, 2.0},             // neck top (from the head)
    };
    const Row maleRows[kTorsoLevels] = {
        {16.4, 9.0, 9.4, -1.0, 2.3},  {16.6, 9.2, 10.0, -1.2, 2.2},  {16.2, 9.4, 9.2, -1.0, 2.3},
        {15.6, 9.8, 9.0, -0.6, 2.2},  {15.2, 9.8, 8.9, -0.6, 2.2},   {15.8, 10.2, 9.4, -0.6, 2.2},
        {16.4, 10.6, 9.8, -0.5, 2.2}, {17.2, 10.8, 10.0, -0.5, 2.3}, {17.4, 10.2, 10.2, -0.6, 2.4},
        {18.6, 9.4, 10.0, -0.8, 2.5}, {21.6, 6.8, 8.0, -0.8, 2.6},   {14.0, 6.0, 7.4, -1.2, 2.2},
        {7.2, 6.2, 6.2, -1.6, 2.0},   {6.2, 5.8, 5.9, -1.9, 2.0},    {0, 0, 0, 0, 2.0},
    };
    // One table per sex; every torso level copies its five values.
    const Row* rows = male ? maleRows : female;
    for (int i = 0; i < kTorsoLevels; ++i) {
        S.W[i] = rows[i].W;
        S.Df[i] = rows[i].Df;
        S.Db[i] = rows[i].Db;
        S.cz[i] = rows[i].cz;
        S.n[i] = rows[i].n;
    }
    // Shoulders follow the shoulder width.
    const double sw = m.shoulderWidth / 2.0;
    S.W[kShoulder] = sw - 0.9;
    S.W[kArmMid] = sw - 3.9;
    S.W[kTrapezius] = Mix(S.W[kNeckBase], sw, 0.5);
    // Male 1 + 0.1·(bust − underbust); female 0.42·(bust − underbust). The standard male's 98 − 90
    // gives 1.8, and the plump female's 98 − 83 gives 6.3.
    S.bust = male ? 1.0 + 0.1 * (m.bust - m.underbust) : 0.42 * (m.bust - m.underbust);
    // The buttock follows softness in both directions: a slim male (−0.6) gets 0.82. The belly
    // grows only with positive softness: a plump male (1) gets 1.6.
    S.buttock = (male ? 1.3 : 2.3) + 0.8 * soft;
    S.belly = (male ? 0.3 : 0.6) + (male ? 1.3 : 0.9) * std::max(0.0, soft);
    S.blade = male ? 0.9 : 0.6;

    // Legs.
    struct LegRow {
        double x, z, a, b;
    };
    // Per leg level: centre x off the midline, centre z, half width and half depth. Row 0 and the
    // foot rows are zero because the crotch ring comes from the torso and the foot from the
    // FootRow table.
    const LegRow legF[kLegLevels] = {
        {0, 0, 0, 0},           // crotch (torso ring)
        {9.4, 0.0, 8.1, 8.7},   // thigh
        {9.3, 0.8, 7.5, 7.8},   // mid thigh
        {8.6, 1.2, 6.0, 6.3},   // lower thigh
        {8.2, 1.3, 5.2, 5.4},   // above knee
        {8.0, 1.3, 5.0, 5.4},   // knee
        {8.0, 0.6, 4.7, 5.0},   // below knee
        {8.1, -0.2, 5.0, 5.6},  // calf
        {8.2, 0.2, 4.0, 4.3},   // shin
        {8.3, 0.6, 3.2, 3.3},   // low shin
        {8.4, 0.8, 3.2, 3.1},   // ankle
        {0, 0, 0, 0},          {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    };
    const LegRow legM[kLegLevels] = {
        {0, 0, 0, 0},         {9.4, 0.2, 8.2, 8.9}, {9.3, 1.0, 7.8, 8.0}, {8.9, 1.3, 6.4, 6.6},
        {8.6, 1.4, 5.6, 5.8}, {8.5, 1.4, 5.5, 5.8}, {8.5, 0.6, 5.2, 5.4}, {8.6, -0.3, 5.5, 6.0},
        {8.7, 0.2, 4.4, 4.6}, {8.8, 0.6, 3.4, 3.5}, {8.9, 0.8, 3.5, 3.3}, {0, 0, 0, 0},
        {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 0, 0, 0},
    };
    const LegRow* leg = male ? legM : legF;
    for (int i = 0; i < kLegLevels; ++i) {
        S.lx[i] = leg[i].x;
        S.lz[i] = leg[i].z;
        S.la[i] = leg[i].a;
        S.lb[i] = leg[i].b;
    }
    // Arms: anterior and lateral radii.
    const double armF[kArmLevels][2] = {{0, 0},      {5.3, 5.0},  {4.5, 4.3}, {4.3, 3.9},   {3.7, 3.3},
                                        {3.3, 3.2},  {3.6, 3.1},  {3.0, 2.4}, {2.65, 1.85}, {3.7, 1.6},
                                        {4.2, 1.45}, {4.1, 1.25}, {3.6, 1.0}, {2.5, 0.75}};
    const double armM[kArmLevels][2] = {{0, 0},      {6.0, 5.7}, {5.2, 5.0},  {5.0, 4.6},  {4.3, 3.9},
                                        {3.9, 3.7},  {4.3, 3.7}, {3.5, 2.8},  {3.05, 2.1}, {4.3, 1.8},
                                        {4.8, 1.65}, {4.7, 1.4}, {4.1, 1.15}, {2.9, 0.85}};
    for (int i = 0; i < kArmLevels; ++i) {
        S.ra[i] = male ? armM[i][0] : armF[i][0];
        S.rl[i] = male ? armM[i][1] : armF[i][1];
    }
    S.abduction = male ? 10.0 : 8.0;
    // The forearm leans out 5° more than the upper arm.
    S.forearmAbduction = S.abduction + 5.0;
    S.forearmForward = 8.0;
    // The foot and hand scales are multiplied by λ in BuildCage.
    S.footScale = male ? 1.08 : 1.0;
    S.handScale = male ? 1.1 : 1.0;
    return S;
}

// Scale factors applied to the girth rings, and per-slider offsets; the cage is rebuilt from
// these with the same topology.
struct Tweaks {
    // Indexed by Girth. A value of 1.0 leaves a section as MakeShape built it.
    GirthScales girthScale;
    Tweaks() { girthScale.fill(1.0); }
};

// Section scales: measured sections take their own, the sections between follow their
// neighbours, so a girth change shapes a smooth band instead of a ridge.
double G(const Tweaks& tw, Girth g) { return tw.girthScale[static_cast<int>(g)]; }

// Levels between measured sections blend their neighbours. A hip scale of 1.1 gives the crotch
// 0.8·1.1 + 0.2 = 1.08, and a bust scale of 1.1 gives the armpit 1.05. The shoulder, trapezius and
// neck top always get 1.
double TorsoScale(const Tweaks& tw, int lv) {
    switch (lv) {
        case kCrotch:
            return 0.8 * G(tw, Girth::Hip) + 0.2;
        case kHip:
            return G(tw, Girth::Hip);
        case kHighHip:
            return 0.4 * G(tw, Girth::Hip) + 0.6 * G(tw, Girth::Abdomen);
        case kAbdomen:
            return G(tw, Girth::Abdomen);
        case kWaist:
            return G(tw, Girth::Waist);
        case kRib:
            return 0.5 * (G(tw, Girth::Waist) + G(tw, Girth::Underbust));
        case kUnderbust:
            return G(tw, Girth::Underbust);
        case kBust:
            return G(tw, Girth::Bust);
        case kArmpit:
            return 0.5 * G(tw, Girth::Bust) + 0.5;
        case kArmMid:
            return 0.2 * G(tw, Girth::Bust) + 0.8;
        case kNeckBase:
            return 0.45 * G(tw, Girth::Neck) + 0.55;
        case kNeckMid:
            return G(tw, Girth::Neck);
        default:
            return 1.0;
    }
}

// With thigh 1.2 and knee 1.0, the mid thigh gets 1.14 and the lower thigh 1.07. The crotch and
// foot levels return 1.
double LegScale(const Tweaks& tw, int lv) {
    const double t = G(tw, Girth::Thigh), k = G(tw, Girth::Knee), c = G(tw, Girth::Calf),
                 a = G(tw, Girth::Ankle);
    switch (lv) {
        case kThigh:
            return t;
        case kThighMid:
            return 0.7 * t + 0.3 * k;
        case kThighLow:
            return 0.35 * t + 0.65 * k;
        case kKneeHigh:
            return 0.1 * t + 0.9 * k;
        case kKnee:
            return k;
        case kKneeLow:
            return 0.6 * k + 0.4 * c;
        case kCalf:
            return c;
        case kShin:
            return 0.55 * c + 0.45 * a;
        case kShinLow:
            return 0.2 * c + 0.8 * a;
        case kAnkle:
            return a;
        default:
            return 1.0;
    }
}

// The deltoid takes half the upper-arm change and the palm base half the wrist change. The arm
// hole and the levels beyond the palm base get 1.
double ArmScale(const Tweaks& tw, int lv) {
    const double u = G(tw, Girth::UpperArm), f = G(tw, Girth::Forearm), w = G(tw, Girth::Wrist);
    switch (lv) {
        case kDeltoid:
            return 0.5 * u + 0.5;
        case kArmTop:
            return 0.9 * u + 0.1;
        case kBiceps:
            return u;
        case kElbowHigh:
            return 0.6 * u + 0.4 * f;
        case kElbow:
            return 0.3 * u + 0.7 * f;
        case kForearm:
            return f;
        case kForearmMid:
            return 0.5 * (f + w);
        case kWrist:
            return w;
        case kPalmBase:
            return 0.5 * w + 0.5;
        default:
            return 1.0;
    }
}

// Maps each torso girth to the ring level whose height BuildOnce uses for its plane. −1 marks a
// limb girth.
int TorsoGirthLevel(Girth g) {
    switch (g) {
        case Girth::Bust:
            return kBust;
        case Girth::Underbust:
            return kUnderbust;
        case Girth::Waist:
            return kWaist;
        case Girth::Abdomen:
            return kAbdomen;
        case Girth::Hip:
            return kHip;
        case Girth::Neck:
            return kNeckMid;
        default:
            return -1;
    }
}

// ---------------------------------------------------------------------------------------------

class CageBuilder {
public:
    PolyMesh mesh;
    std::vector<int> faceRegion;

    // Appends and returns the new index. Nothing is ever removed, so earlier indices stay valid.
    // Positions and texture coordinates are separate index spaces.
    int vertex(const osg::Vec3d& p) {
        mesh.positions.push_back(p);
        return static_cast<int>(mesh.positions.size()) - 1;
    }
    int uv(const osg::Vec2d& t) {
        mesh.uvs.push_back(t);
        return static_cast<int>(mesh.uvs.size()) - 1;
    }
    // v and t must have the same length; they are paired by position, one uv per corner.
    void face(std::vector<int> v, std::vector<int> t, int region) {
        PolyFace f;
        f.v = std::move(v);
        f.uv = std::move(t);
        f.region = region;
        mesh.faces.push_back(std::move(f));
    }
};

// A face with texture coordinates of its own: cell `cell` of a cols x rows grid over `chart`,
// quads on the cell's corners, other polygons on a circle in it. The skin is painted from the
// surface's 3D positions, so small parts need no continuous chart.
void CellFace(CageBuilder& cb, std::vector<int> v, const Chart& chart, int cell, int cols, int rows, int region) {
    // Cell index → column cell % cols and row (cell / cols) % rows. Cell 5 of a 2×3 grid is column
    // 1, row 2, starting at (0.5, 0.667) of the chart.
    const double cw = 1.0 / cols, ch = 1.0 / rows;
    const double s0 = (cell % cols) * cw, t0 = (cell / cols % rows) * ch;
    std::vector<int> t;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        double s, u;
        // Quads take corners inset to 0.08–0.92 of the cell. Other polygons put their corners
        // evenly on a circle of radius 0.42 around the cell centre.
        if (n == 4) {
            static const double qs[4] = {0.08, 0.92, 0.92, 0.08}, qt[4] = {0.08, 0.08, 0.92, 0.92};
            s = qs[i];
            u = qt[i];
        } else {
            const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n);
            s = 0.5 + 0.42 * std::cos(a);
            u = 0.5 + 0.42 * std::sin(a);
        }
        t.push_back(cb.uv(chart.at(s0 + s * cw, t0 + u * ch)));
    }
    cb.face(std::move(v), std::move(t), region);
}

// Makes every face run its edges opposite to its neighbours, starting from `seed`.
void OrientConsistently(PolyMesh& mesh, int seed) {
    // Each edge is keyed by (min, max), so both directions of a shared edge meet in the same
    // entry.
    const int nf = static_cast<int>(mesh.faces.size());
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (int f = 0; f < nf; ++f) {
        const auto& v = mesh.faces[f].v;
        for (size_t i = 0; i < v.size(); ++i) {
            const int a = v[i], b = v[(i + 1) % v.size()];
            edgeFaces[{std::min(a, b), std::max(a, b)}].push_back(f);
        }
    }
    // A depth-first flood from the seed: each face is marked when pushed, so it is visited at most
    // once.
    std::vector<int> state(nf, 0);  // 0 unvisited, 1 done
    std::vector<int> stack{seed};
    state[seed] = 1;
    const auto runs = [&](int f, int a, int b) {
        const auto& v = mesh.faces[f].v;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == a && v[(i + 1) % v.size()] == b) return true;
        return false;
    };
    while (!stack.empty()) {
        const int f = stack.back();
        stack.pop_back();
        const auto v = mesh.faces[f].v;
        for (size_t i = 0; i < v.size(); ++i) {
            const int a = v[i], b = v[(i + 1) % v.size()];
            for (int g : edgeFaces[{std::min(a, b), std::max(a, b)}]) {
                if (g == f || state[g]) continue;
                // Neighbours must run a shared edge in opposite directions. A neighbour running it
                // the same way a→b is reversed, together with its uv list so corners and texture
                // coordinates stay paired.
                if (runs(g, a, b)) {
                    std::reverse(mesh.faces[g].v.begin(), mesh.faces[g].v.end());
                    std::reverse(mesh.faces[g].uv.begin(), mesh.faces[g].uv.end());
                }
                state[g] = 1;
                stack.push_back(g);
            }
        }
    }
    // Any face not reached from the seed throws, so every face of the cage must connect to the
    // seed through shared edges.
    for (int f = 0; f < nf; ++f)
        if (!state[f]) throw std::runtime_error("body cage is not connected");
}

struct CageIndex {
    // Indices into the cage. −1 marks a torso slot with no vertex: column 4 of the arm-middle
    // level.
    int torso[kTorsoLevels][kTorsoColumns];
    int crotch;
    int leg[2][kLegLevels][kLegRing];
    int arm[2][kArmLevels][kArmRing];
    // Ring 0 of each thumb is the hole in the hand, filled while the faces are built; rings 1–3
    // are new vertices.
    int thumb[2][4][kThumbRing];
    // Five points per row, the edges of four fingers. Finger c sits between points c and c+1.
    int dorsal[2][kFingerCount + 1], palmar[2][kFingerCount + 1];  // the knuckle band
    int finger[2][kFingerCount][kFingerRings][4];
    // Positions on the kToeTips ring, not vertex indices.
    std::vector<int> toeBase[2][kToeCount];  // foot-ring positions of each toe's base face
    std::vector<int> toeTip[2][kToeCount];
    // The front-centre bust quad. OrientConsistently starts from it, and the final facing check
    // reads it.
    int seedFace;
};

// Ring point of a superellipse section with separate front and back depths.
osg::Vec3d TorsoPoint(double W, double Df, double Db, double n, double angleDeg) {
    // x = W·sign(s)·|s|^(2/n), and z = Df·|c|^(2/n) in front or −Db·|c|^(2/n) behind. n = 2 gives
    // an ellipse; larger n is squarer. At 45° the x factor is 0.707 with n 2 and about 0.766 with
    // n 2.6. The caller sets y.
    const double a = Rad(angleDeg);
    const double s = std::sin(a), c = std::cos(a);
    const double e = 2.0 / n;
    const double x = W * (s < 0 ? -1 : 1) * std::pow(std::abs(s), e);
    const double z = (c >= 0 ? Df : -Db) * std::pow(std::abs(c), e);
    return {x, 0, z};
}

struct LimbFrame {
    osg::Vec3d c, d, a, l;  // centre, axis (along the limb), anterior, lateral
};
// The anterior is world z with its component along the axis removed, so it points forwards. The
// lateral is perpendicular to both.
LimbFrame MakeFrame(const osg::Vec3d& c, const osg::Vec3d& axis) {
    LimbFrame f;
    f.c = c;
    f.d = Normalized(axis);
    osg::Vec3d a(0, 0, 1);
    a = Normalized(a - f.d * (a * f.d));
    f.a = a;
    f.l = Normalized(a ^ f.d);
    return f;
}

// The left half of the body is built and mirrored; side 0 is the left (+x), side 1 the right.
osg::Vec3d Mirror(const osg::Vec3d& p, int side) { return side == 0 ? p : osg::Vec3d(-p.x(), p.y(), p.z()); }

// ix and outLayout are out-parameters, and ix indexes into the returned mesh. All vertices are
// created first and all faces afterwards, so the face pass can refer to any ring.
PolyMesh BuildCage(const BodyPlan& plan, const PlacedHead& head, const Tweaks& tw, CageIndex& ix,
                   Layout& outLayout) {
    const BodyMeasures& m = plan.m;
    const bool male = plan.style.sex == 1;
    const double soft = plan.style.softness;
    const Layout L = MakeLayout(plan, head);
    outLayout = L;
    Shape S = MakeShape(plan);
    CageBuilder cb;

    // ----- torso rings
    // Neck top: points on the head's neck opening at the column angles, lowered slightly, then
    // solved so that the boundary curve of the subdivided surface passes through them.
    osg::Vec3d neckCentre;
    // The neck centre is the mean of the head's neck-loop vertices.
    for (int i : head.neckLoop) neckCentre += head.positions[i];
    neckCentre /= static_cast<double>(head.neckLoop.size());
    std::vector<osg::Vec3d> neckTarget(kTorsoColumns);
    for (int j = 0; j < kTorsoColumns; ++j) {
        // Column j > 8 takes the negated angle of column 16 − j, giving the right side.
        const double ang = j <= 8 ? kColumnAngle[j] : -kColumnAngle[16 - j];
        const osg::Vec3d dir(std::sin(Rad(ang)), 0, std::cos(Rad(ang)));
        // Intersect the ray from the centre with the loop polygon (projected on x-z).
        double best = 0;
        const size_t nl = head.neckLoop.size();
        for (size_t k = 0; k < nl; ++k) {
            const osg::Vec3d p = head.positions[head.neckLoop[k]] - neckCentre;
            const osg::Vec3d q = head.positions[head.neckLoop[(k + 1) % nl]] - neckCentre;
            // Solve t*dir = p + u*(q-p) in x-z.
            const double ex = q.x() - p.x(), ez = q.z() - p.z();
            // Cramer's rule for t·dir = p + u·(q − p) in x-z. den is zero when dir runs parallel
            // to the segment, and that segment is skipped.
            const double den = dir.x() * (-ez) - dir.z() * (-ex);
            if (std::abs(den) < 1e-12) continue;
            const double t = (p.x() * (-ez) - p.z() * (-ex)) / den;
            const double u = (dir.x() * p.z() - dir.z() * p.x()) / den;
            // A hit needs t > 0 (ahead of the centre) and u in [0, 1] (on the segment). If several
            // segments are hit, the last one found sets the target. The target takes the segment's
            // interpolated height, lowered by 0.6.
            if (t > 0 && u >= 0 && u <= 1) {
                best = t;
                const double y = Mix(p.y(), q.y(), u);
                neckTarget[j] = neckCentre + dir * t + osg::Vec3d(0, y - 0.6, 0);
            }
        }
        // Throws when the ray from the centre meets no edge of the loop.
        if (best <= 0) throw std::runtime_error("neck opening does not surround its centre");
    }
    std::vector<osg::Vec3d> neckCage = neckTarget;
    // The limit point of a uniform cubic B-spline boundary is (a + 4p + b)/6, so p = (6·target − a
    // − b)/4. Sixty Jacobi sweeps of that update. Where the neighbours are evenly spaced on a
    // line, the fixed point is the target itself.
    for (int it = 0; it < 60; ++it) {
        std::vector<osg::Vec3d> nxt(kTorsoColumns);
        for (int j = 0; j < kTorsoColumns; ++j) {
            const osg::Vec3d& a = neckCage[(j + kTorsoColumns - 1) % kTorsoColumns];
            const osg::Vec3d& b = neckCage[(j + 1) % kTorsoColumns];
            nxt[j] = (neckTarget[j] * 6.0 - a - b) / 4.0;
        }
        neckCage = nxt;
    }

    for (int lv = 0; lv < kTorsoLevels; ++lv) {
        const double scale = TorsoScale(tw, lv);
        for (int j = 0; j < kTorsoColumns; ++j) {
            ix.torso[lv][j] = -1;
            // Columns 0 and 8 count as side 0; they lie on x = 0, so mirroring would not change
            // them.
            const int side = j <= 8 ? 0 : 1;
            const int col = j <= 8 ? j : 16 - j;
            // The slot stays −1, and the face pass leaves out the four quads touching it. That
            // opens the arm hole bounded by the eight vertices the arm uses as its first ring.
            if (lv == kArmMid && col == 4) continue;  // inside the arm hole
            osg::Vec3d p;
            // The neck top takes the solved points unchanged: no features, heights or scaling.
            if (lv == kNeckTop) {
                p = neckCage[j];
                ix.torso[lv][j] = cb.vertex(p);
                continue;
            }
            p = TorsoPoint(S.W[lv], S.Df[lv], S.Db[lv], S.n[lv], kColumnAngle[col]);
            double y = L.level[lv];
            // Features.
            if (!male) {
                // Female bust weights per column 0–4. With S.bust 6.3, column 1 at the bust level
                // moves 5.99 forward and about 0.50 down.
                static const double bustRow[5] = {0.0, 0.95, 0.9, 0.38, 0.0};
                if (col <= 4) {
                    if (lv == kBust) p.z() += S.bust * bustRow[col];
                    if (lv == kArmpit) p.z() += S.bust * 0.38 * bustRow[col];
                    if (lv == kUnderbust) p.z() += S.bust * 0.04 * bustRow[col] + (col == 0 ? 0.6 : 0.0);
                    if (lv == kBust && col <= 3) y -= 0.5 * S.bust * bustRow[col] / 6.0;
                }
                // Bust span moves the apexes sideways.
                if ((lv == kBust || lv == kArmpit || lv == kUnderbust) && col >= 1 && col <= 3)
                    p.x() += (m.bustSpan - 18.0) * 0.5 * (col == 2 ? 1.0 : 0.6);
            } else {
                // Male chest weights. The standard male's 1.8 moves column 2 forward by 1.8 at the
                // bust and by 1.26 at the armpit.
                static const double chestRow[5] = {0.3, 0.9, 1.0, 0.5, 0.0};
                if (col <= 4) {
                    if (lv == kBust) p.z() += S.bust * chestRow[col];
                    if (lv == kArmpit) p.z() += S.bust * 0.7 * chestRow[col];
                    if (lv == kUnderbust && col >= 1 && col <= 3) p.z() -= 0.35;  // lower edge of the chest
                }
                // The bust span moves the apex columns sideways from a reference of 20 (18 in the
                // female rows above). A span of 22 moves column 2 out by 1.0 and columns 1 and 3
                // by 0.6.
                if ((lv == kBust || lv == kArmpit) && col >= 1 && col <= 3)
                    p.x() += (m.bustSpan - 20.0) * 0.5 * (col == 2 ? 1.0 : 0.6);
            }
            // Weights from column 4 (side) to 8 (back centre). Positive z is forward, so
            // subtracting pushes the hips back: fully at the hip, half at the crotch, a quarter at
            // the high hip.
            static const double buttRow[5] = {0.0, 0.35, 0.85, 1.0, 0.7};
            if (col >= 4) {
                const double b = buttRow[col - 4];
                if (lv == kHip) p.z() -= S.buttock * b;
                if (lv == kCrotch) p.z() -= S.buttock * 0.5 * b;
                if (lv == kHighHip) p.z() -= S.buttock * 0.25 * b;
                // The shoulder blades push the back of the armpit and arm-middle rings out: fully
                // at columns 5–7, 0.3 elsewhere on the back.
                if (lv == kArmpit || lv == kArmMid) p.z() -= S.blade * (col >= 5 && col <= 7 ? 1.0 : 0.3);
                // Adding to the negative back depth pulls the back centre in by 0.45 from the
                // waist to the arm middle, forming the spine groove.
                if (col == 8 && lv >= kWaist && lv <= kArmMid) p.z() += 0.45;  // spine groove
            }
            // The belly is front-weighted, strongest at the abdomen (1), then 0.6 at the high hip,
            // 0.45 at the waist and 0.15 at the ribs.
            static const double bellyRow[5] = {1.0, 0.9, 0.5, 0.1, 0.0};
            if (col <= 4 && lv == kAbdomen) p.z() += S.belly * bellyRow[col];
            if (col <= 4 && lv == kHighHip) p.z() += 0.6 * S.belly * bellyRow[col];
            if (col <= 4 && lv == kWaist) p.z() += 0.45 * S.belly * bellyRow[col];
            if (col <= 4 && lv == kRib) p.z() += 0.15 * S.belly * bellyRow[col];
            // Only positive softness fills the lower belly at the crotch and hip, and widens the
            // sides of the waist and ribs by 0.8·soft.
            if (col <= 2 && lv == kCrotch && soft > 0) p.z() += 0.9 * soft * bellyRow[col];
            if (col <= 3 && lv == kHip && soft > 0) p.z() += 1.2 * soft * bellyRow[col];
            if (soft > 0 && (lv == kWaist || lv == kRib) && col >= 3 && col <= 5) p.x() += 0.8 * soft;

            // Per-column heights.
            if (lv == kCrotch) {
                // The crotch ring rises more in front than at the sides, times λ. A male's front
                // three columns get 75%, so column 0 rises 3.375·λ.
                static const double rise[9] = {4.5, 4.0, 3.0, 2.0, 1.5, 1.5, 2.0, 2.5, 3.0};
                y += rise[col] * (male && col <= 2 ? 0.75 : 1.0) * L.lambda;
            }
            if (lv == kNeckBase || lv == kTrapezius) {
                // front01 is 1 at the front and 0 at the back. Column 4 (90°) drops 2·λ at the
                // neck base and 1.6·λ at the trapezius, so the neckline dips in front.
                const double front01 = 0.5 * (1 + std::cos(Rad(kColumnAngle[col])));
                y -= (lv == kNeckBase ? 4.0 : 3.2) * front01 * L.lambda;
            }
            if (lv == kShoulder) {
                static const double up[9] = {-1.0, -1.0, -1.0, -0.3, 0.5, -0.3, -0.5, -0.5, -0.5};
                // These shoulder heights are absolute and not scaled by λ. Column 4, the shoulder
                // point, rises 0.5.
                y += up[col];
            }
            // y is written only now, so the feature code above could lower it first.
            p.y() = y;
            p.z() += S.cz[lv];
            // Girth scaling about the section's centre; the bust grows mostly in front, the hips
            // at the sides and back, the belly in front.
            if (scale != 1.0) {
                static const double bustW[9] = {1.5, 1.5, 1.35, 1.05, 0.8, 0.7, 0.6, 0.6, 0.6};
                static const double hipW[9] = {0.8, 0.8, 0.85, 1.0, 1.15, 1.2, 1.2, 1.2, 1.1};
                static const double bellyW[9] = {1.6, 1.5, 1.2, 0.85, 0.6, 0.5, 0.45, 0.4, 0.4};
                double w = 1.0;
                if (lv == kBust || lv == kArmpit) w = bustW[col];
                if (lv == kHip || lv == kCrotch) w = hipW[col];
                if (lv == kAbdomen || lv == kHighHip) w = bellyW[col];
                // Scaling is about the section centre cz, in x and z, with per-column weights. A
                // bust scale of 1.1 gives 1.15 at the front centre and 1.06 at the back.
                const double sc = 1.0 + (scale - 1.0) * w;
                p.x() *= sc;
                p.z() = S.cz[lv] + (p.z() - S.cz[lv]) * sc;
            }
            // Arm hole rim.
            const double sw = m.shoulderWidth / 2.0;
            // The arm-hole rim is placed after scaling, so girth scales never move it. It follows
            // half the shoulder width and the acromion height.
            if (lv == kShoulder && col >= 3 && col <= 5) {
                const double ac = male ? -0.6 : -0.8;
                if (col == 3) p = {sw - 3.2, L.acromion - 0.3, 3.4 + ac};
                if (col == 4) p = {sw - 0.6, L.acromion + 0.5, ac};
                if (col == 5) p = {sw - 3.2, L.acromion - 0.3, -4.4 + ac};
            }
            if (lv == kArmMid && (col == 3 || col == 5)) {
                const double yy = L.level[kArmMid];
                p = {sw - 4.0, yy, col == 3 ? (male ? 6.0 : 5.2) : (male ? -6.6 : -6.0)};
            }
            if (lv == kArmpit && col >= 3 && col <= 5) {
                const double yy = L.level[kArmpit];
                if (col == 3) p = {sw - 5.0, yy + 1.6, male ? 5.6 : 4.8};
                if (col == 4) p = {sw - 5.3, yy, -0.8};
                if (col == 5) p = {sw - 5.0, yy + 1.6, male ? -6.0 : -5.4};
            }
            // The right side is mirrored in x and stored under its own column j.
            ix.torso[lv][j] = cb.vertex(Mirror(p, side));
        }
    }
    // A single vertex on the midline just below the crotch level. Both legs use it as ring
    // position 9.
    ix.crotch = cb.vertex({0, L.crotch - 0.8 * L.lambda, -0.6});

    // ----- legs
    const auto legPoint = [&](int lv, int i) {
        // An ellipse around (lx, lz) with half width and depth scaled by LegScale. sin gives x
        // outwards and cos gives z forwards, so position 4 (90°) is the outer side and 9 (270°)
        // the inner.
        const double a = Rad(kLegAngle[i]);
        double ra = S.la[lv], rb = S.lb[lv];
        const double sc = LegScale(tw, lv);
        osg::Vec3d p(S.lx[lv] + ra * sc * std::sin(a), 0, S.lz[lv] + rb * sc * std::cos(a));
        // Calf and knee details.
        if (lv == kCalf && std::cos(a) < -0.3) p.z() -= 0.7 * sc;
        // Details: the back of the calf is pushed back by 0.7·sc, and the front of the knee
        // forward by 0.4.
        if (lv == kKnee && std::cos(a) > 0.7) p.z() += 0.4;
        if (lv == kThigh && i == 9) p.x() += 0.2;
        // The buttock runs on into the back of the thigh: a fold, not a shelf.
        if (lv == kThigh && std::cos(a) < -0.2) p.z() -= 1.1 * (-std::cos(a));
        // The back of the thigh rings is pushed back, by up to 1.1 at the thigh and 0.4 at mid
        // thigh, continuing the buttock.
        if (lv == kThighMid && std::cos(a) < -0.2) p.z() -= 0.4 * (-std::cos(a));
        return p;
    };
    // Leg heights are fractions of the thigh and shin lengths. With a thigh of 33, mid thigh lies
    // 12.54 below the crotch. The first thigh ring is fixed at 3.5·λ.
    const double thighLen = L.crotch - L.knee, shinLen = L.knee - L.sole;
    double legY[kLegLevels];
    legY[kThigh] = L.crotch - 3.5 * L.lambda;
    legY[kThighMid] = L.crotch - 0.38 * thighLen;
    legY[kThighLow] = L.knee + 0.32 * thighLen;
    legY[kKneeHigh] = L.knee + 0.15 * thighLen;
    legY[kKnee] = L.knee;
    legY[kKneeLow] = L.knee - 0.11 * shinLen;
    legY[kCalf] = L.knee - 0.25 * shinLen;
    legY[kShin] = L.knee - 0.46 * shinLen;
    legY[kShinLow] = L.sole + 0.34 * shinLen;
    legY[kAnkle] = L.sole + 0.19 * shinLen;

    // The foot: rings tilted from horizontal at the heel to vertical at the toes, in a frame at
    // the ankle on the floor, turned out slightly.
    struct FootRow {
        // Centre height and forward offset in the ankle-floor frame, half width, the extents above
        // and below the centre along the ring's front direction, and the tilt in degrees.
        double y, z, a, top, bottom, tilt;
    };
    const FootRow foot[5] = {
        {5.4, -0.8, 3.6, 3.8, 7.6, 36},   // heel / instep
        {4.0, 6.6, 4.1, 3.8, 3.9, 76},    // middle of the foot, the arch inside
        {2.3, 12.2, 4.7, 2.7, 2.3, 88},   // ball
        {1.7, 15.2, 4.6, 1.6, 1.7, 96},   // root of the toes
        {1.45, 16.6, 4.2, 1.2, 1.35, 100},  // toe base
    };
    const double footTurn = Rad(7.0);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kLegRing; ++i) ix.leg[side][0][i] = -1;
        // Ring 0 reuses the torso crotch ring. Left positions 0–8 are columns 0–8; right positions
        // take column (16 − i) % 16, so both legs share the front and back centre columns and the
        // crotch vertex.
        for (int i = 0; i <= 8; ++i) ix.leg[side][0][i] = ix.torso[kCrotch][side == 0 ? i : (16 - i) % 16];
        ix.leg[side][0][9] = ix.crotch;
        for (int lv = kThigh; lv <= kAnkle; ++lv)
            for (int i = 0; i < kLegRing; ++i) {
                osg::Vec3d p = legPoint(lv, i);
                p.y() = legY[lv];
                ix.leg[side][lv][i] = cb.vertex(Mirror(p, side));
            }
        // The foot frame sits on the floor at the sole height, below the ankle ring's centre.
        const osg::Vec3d ankleFloor(S.lx[kAnkle], L.sole, S.lz[kAnkle]);
        const double fs = S.footScale * L.lambda;
        for (int r = 0; r < 5; ++r) {
            const FootRow& f = foot[r];
            const double t = Rad(f.tilt);
            // up = (0, sin t, cos t). A tilt of 36° at the heel leans the ring's front direction
            // up from forward; 90° would make it vertical.
            const osg::Vec3d up(0, std::sin(t), std::cos(t));  // ring "front" direction
            for (int i = 0; i < kLegRing; ++i) {
                const double a = Rad(kLegAngle[i]);
                const double c = std::cos(a);
                // The upper half uses `top` and the lower half `bottom`. From ring 1 on, the
                // underside follows |c|^0.45: c = −0.5 gives −0.73·bottom instead of −0.5·bottom,
                // squaring off the sole.
                double h = c >= 0 ? f.top * c : f.bottom * c;
                // Flat sole: the lower half of the later rings is squared off.
                if (r >= 1 && c < 0) h = -f.bottom * std::pow(std::abs(c), 0.45);
                osg::Vec3d q =
                    osg::Vec3d(f.a * std::sin(a) * (i == 9 || i == 0 || i == 8 ? 0.92 : 1.0), f.y, f.z) +
                    up * h;
                // Points below 0.25 are squeezed up to 0.25 − 0.2·(0.25 − y), so y = −1 becomes 0.
                // This happens before scaling by fs.
                if (r >= 1 && q.y() < 0.25) q.y() = 0.25 - 0.2 * (0.25 - q.y());
                // The heel rounds out behind; the arch lifts the inner sole of the middle foot.
                if (r == 0 && c < -0.2) q.z() -= 0.9 * (-c - 0.2);
                // Raising the inner positions 8 and 9 of the middle ring, and 8 of the ball ring,
                // forms the arch.
                if (r == 1 && i == 8) q.y() += 1.1;
                if (r == 1 && i == 9) q.y() += 0.35;
                if (r == 2 && i == 8) q.y() += 0.3;
                q *= fs;
                // Turn out about the ankle.
                const osg::Vec3d turned(q.x() * std::cos(footTurn) + q.z() * std::sin(footTurn), q.y(),
                                        -q.x() * std::sin(footTurn) + q.z() * std::cos(footTurn));
                // Each point is scaled, turned out 7° about the vertical, placed at the ankle
                // floor, then mirrored for side 1.
                ix.leg[side][kHeel + r][i] = cb.vertex(Mirror(ankleFloor + turned, side));
            }
        }
        // Toes: short tubes from the faces of the last ring, the big toe from a pentagon, the
        // others shorter outwards; each narrows from its root, which parts them.
        static const std::vector<int> toeBase[kToeCount] = {{9, 0, 1, 7, 8}, {1, 2, 6, 7}, {2, 3, 5, 6}, {3, 4, 5}};
        // The four toe-base polygons tile the end of the ten-point toe-tips ring, sharing the
        // diagonals 1–7, 2–6 and 3–5, so the toe tubes built on them close the foot. Toe lengths
        // are in units of fs.
        const double toeLen[kToeCount] = {2.3, 2.0, 1.7, 1.3};
        const osg::Vec3d forward(std::sin(footTurn), 0, std::cos(footTurn));
        for (int t = 0; t < kToeCount; ++t) {
            ix.toeBase[side][t] = toeBase[t];
            osg::Vec3d c;
            // Positions are mirrored back to the left frame so the left-side `forward` applies.
            // Mirror is its own inverse.
            for (int i : toeBase[t]) c += Mirror(cb.mesh.positions[ix.leg[side][kToeTips][i]], side);
            c /= static_cast<double>(toeBase[t].size());
            ix.toeTip[side][t].clear();
            for (int i : toeBase[t]) {
                const osg::Vec3d b = Mirror(cb.mesh.positions[ix.leg[side][kToeTips][i]], side);
                // Tip points lie 78% of the way from the base centre to each corner, moved forward
                // by toeLen·fs and down by 0.25·fs, and kept at least 0.3·fs above the sole.
                osg::Vec3d p = c + (b - c) * 0.78 + forward * (toeLen[t] * fs) + osg::Vec3d(0, -0.25 * fs, 0);
                p.y() = std::max(p.y(), L.sole + 0.3 * fs);
                ix.toeTip[side][t].push_back(cb.vertex(Mirror(p, side)));
            }
        }
    }

    // ----- arms
    const double sw = m.shoulderWidth / 2.0;
    // The shoulder joint lies 2.6 inside half the shoulder width and 3.4 below the acromion.
    const osg::Vec3d joint(sw - 2.6, L.acromion - 3.4, male ? -0.6 : -0.8);
    const double ab = Rad(S.abduction), fab = Rad(S.forearmAbduction), ff = Rad(S.forearmForward);
    // The upper arm hangs down, tilted out by the abduction: 10° gives (0.174, −0.985, 0). The
    // forearm direction d2 leans out by the forearm abduction and forward by 8°.
    const osg::Vec3d d1(std::sin(ab), -std::cos(ab), 0);
    const osg::Vec3d d2 = Normalized(osg::Vec3d(std::sin(fab), -std::cos(fab) * std::cos(ff), std::sin(ff)));
    // The elbow lies upperArm − 2.6 along d1 from the joint, and the wrist a full forearm length
    // further along d2.
    const osg::Vec3d elbow = joint + d1 * (L.upperArm - 2.6);
    const osg::Vec3d wrist = elbow + d2 * L.forearm;
    // The hand direction bends slightly inwards and forwards from the forearm.
    const osg::Vec3d d3 = Normalized(d2 + osg::Vec3d(-0.12, 0, 0.02));
    LimbFrame frames[kArmLevels];
    frames[kDeltoid] = MakeFrame(joint + osg::Vec3d(2.3, -0.6, 0), osg::Vec3d(0.75, -1, 0));
    frames[kArmTop] = MakeFrame(joint + d1 * 7.0 + osg::Vec3d(0.5, 0, 0), d1);
    frames[kBiceps] = MakeFrame(joint + d1 * (0.45 * L.upperArm), d1);
    frames[kElbowHigh] = MakeFrame(joint + d1 * (0.78 * L.upperArm), d1);
    // The elbow frame's axis is d1 + d2, halfway between the two segments.
    frames[kElbow] = MakeFrame(elbow, d1 + d2);
    frames[kForearm] = MakeFrame(elbow + d2 * (0.2 * L.forearm), d2);
    frames[kForearmMid] = MakeFrame(elbow + d2 * (0.55 * L.forearm), d2);
    frames[kWrist] = MakeFrame(wrist, d2);
    const double hs = S.handScale * L.lambda;
    const double handAt[5] = {2.2, 5.5, 9.6, 13.2, 16.2};
    const double curl[5] = {0, 0, 0.3, 0.8, 1.4};
    // The hands turn their palms a little backwards (pronation), from the wrist on.
    const auto pronate = [](LimbFrame f, double deg) {
        // Rotates the anterior and lateral directions about the limb axis by deg, keeping them
        // perpendicular.
        const double b = Rad(deg);
        const osg::Vec3d a = f.a * std::cos(b) + f.l * std::sin(b);
        const osg::Vec3d l = f.l * std::cos(b) - f.a * std::sin(b);
        f.a = a;
        f.l = l;
        return f;
    };
    // Pronation grows along the arm: −8° at mid forearm, −16° at the wrist, −26° for every hand
    // level.
    frames[kForearmMid] = pronate(frames[kForearmMid], -8);
    frames[kWrist] = pronate(frames[kWrist], -16);
    // Hand levels lie at handAt·hs along d3 from the wrist. `curl` shifts later centres along −l:
    // the knuckles by 0.3·hs and the finger tips by 1.4·hs.
    for (int h = 0; h < 5; ++h) {
        LimbFrame f = pronate(MakeFrame(wrist + d3 * (handAt[h] * hs), d3), -26);
        f.c -= f.l * (curl[h] * hs);
        frames[kPalmBase + h] = f;
    }
    for (int side = 0; side < 2; ++side) {
        // The eight torso vertices around the missing arm-middle slot, in the ring order of
        // ArmAngle. The right side uses column 16 − col.
        static const int holeLevel[8] = {kArmpit,   kArmpit,   kArmpit,   kArmMid,
                                         kShoulder, kShoulder, kShoulder, kArmMid};
        static const int holeCol[8] = {3, 4, 5, 5, 5, 4, 3, 3};
        for (int k = 0; k < kArmRing; ++k)
            ix.arm[side][kArmHole][k] = ix.torso[holeLevel[k]][side == 0 ? holeCol[k] : 16 - holeCol[k]];
        for (int lv = kDeltoid; lv <= kPalm; ++lv) {
            const double sc = ArmScale(tw, lv);
            const bool hand = lv >= kPalmBase;
            for (int k = 0; k < kArmRing; ++k) {
                const double w = Rad(ArmAngle(k));
                const LimbFrame& f = frames[lv];
                // An ellipse in the limb frame with anterior radius ra and lateral radius rl,
                // scaled by ArmScale. Hand levels are also multiplied by hs.
                double ra = S.ra[lv] * sc * (hand ? hs : 1.0), rl = S.rl[lv] * sc * (hand ? hs : 1.0);
                osg::Vec3d p = f.c + f.a * (ra * std::cos(w)) + f.l * (rl * std::sin(w));
                // Position 3 (back) at the elbow is pulled 0.5 further back, forming the elbow
                // point.
                if (lv == kElbow && k == 3) p -= f.a * 0.5;  // the elbow point
                ix.arm[side][lv][k] = cb.vertex(Mirror(p, side));
            }
        }
        // Thumb: extruded from the hole between palm base and palm at ring positions 7 and 0,
        // along the hand and a little forwards and towards the palm.
        {
            const LimbFrame& fb = frames[kPalmBase];
            // This is the quad between palm base and palm at positions 7 and 0, which the face
            // pass leaves open.
            const int hole[4] = {ix.arm[side][kPalmBase][7], ix.arm[side][kPalmBase][0],
                                 ix.arm[side][kPalm][0], ix.arm[side][kPalm][7]};
            osg::Vec3d c0;
            for (int v : hole) c0 += cb.mesh.positions[v];
            c0 /= 4.0;
            const osg::Vec3d cLocal = Mirror(c0, side);  // back in the left-side frame
            // The thumb runs mostly along the hand, tipped forward along the anterior and away
            // from the lateral.
            osg::Vec3d out = Normalized(d3 * 0.95 + fb.a * 0.22 - fb.l * 0.22);
            const double tAt[3] = {2.0, 4.2, 6.0};
            const double tS[3] = {0.85, 0.75, 0.5};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < kThumbRing; ++k) {
                    osg::Vec3d o = Mirror(cb.mesh.positions[hole[k]], side) - cLocal;
                    // Removing the component along `out` flattens the hole into a cross-section.
                    // tS then narrows it from 0.85 to 0.5 across rings at 2.0, 4.2 and 6.0·hs.
                    o -= out * (o * out);  // flatten the hole into the thumb's cross-section
                    const osg::Vec3d p = cLocal + out * (tAt[r] * hs) + o * tS[r];
                    ix.thumb[side][r + 1][k] = cb.vertex(Mirror(p, side));
                }
        }
        // Knuckle band: the palm ring widens into a back row and a palm row of five points each,
        // from the little finger's side (-a) to the index finger's (+a); the line of the knuckles
        // runs obliquely, the index side further on.
        const LimbFrame& fk = frames[kKnuckles];
        const double kra = S.ra[kKnuckles] * hs, krl = S.rl[kKnuckles] * hs;
        for (int j = 0; j <= kFingerCount; ++j) {
            // s runs −1, −0.5, 0, 0.5, 1 from the little finger's side to the index side.
            const double s = -1.0 + 2.0 * j / kFingerCount;
            // The band is thickest mid-hand. At the edges (s = ±1) its depth falls to the floor of
            // 0.42·krl.
            const double l = krl * std::max(0.42, std::pow(std::max(0.0, 1.0 - s * s), 0.3));
            // The offset along the axis, (0.45s − 0.15)·hs, puts the index edge 0.3·hs forward and
            // the little-finger edge 0.6·hs back, giving the oblique knuckle line.
            const osg::Vec3d c = fk.c + fk.a * (s * kra * 0.95) + fk.d * ((0.45 * s - 0.15) * hs);
            ix.dorsal[side][j] = cb.vertex(Mirror(c + fk.l * l, side));
            // The palm row sits 0.9 as far from the band's centre line as the back row.
            ix.palmar[side][j] = cb.vertex(Mirror(c - fk.l * (0.9 * l), side));
        }
        // Fingers: four tubes of square rings from the band, spread a little and curled towards
        // the palm as a hand at rest, the little finger most.
        const double fingerLen[kFingerCount] = {5.6, 7.0, 7.6, 7.0};
        const double fingerW[kFingerCount] = {0.74, 0.86, 0.9, 0.86};
        const double fingerT[kFingerCount] = {0.68, 0.76, 0.78, 0.76};
        const double spread[kFingerCount] = {-7.0, -2.5, 1.5, 5.0};
        const double curlGain[kFingerCount] = {1.45, 1.3, 1.15, 0.95};
        const double jointAt[kFingerRings] = {0.34, 0.66, 0.93};
        const double jointCurl[kFingerRings] = {9.0, 17.0, 13.0};
        const double taper[kFingerRings] = {0.96, 0.88, 0.74};
        static const double cornerA[4] = {-1, 1, 1, -1}, cornerL[4] = {1, 1, -1, -1};
        // Each finger starts at the centre of its base quad on the band and points along the
        // hand's axis, turned by `spread` towards the anterior.
        for (int c = 0; c < kFingerCount; ++c) {
            const int base[4] = {ix.dorsal[side][c], ix.dorsal[side][c + 1], ix.palmar[side][c + 1],
                                 ix.palmar[side][c]};
            osg::Vec3d at;
            for (int v : base) at += Mirror(cb.mesh.positions[v], side);
            at /= 4.0;
            const double sp = Rad(spread[c]);
            osg::Vec3d dir = Normalized(fk.d * std::cos(sp) + fk.a * std::sin(sp));
            double done = 0;
            for (int r = 0; r < kFingerRings; ++r) {
                // Each ring bends the direction towards −l by jointCurl·curlGain: the little
                // finger's second ring bends 17·1.45 = 24.65°. The step covers that segment's
                // share of the finger length.
                const double bend = Rad(jointCurl[r] * curlGain[c]);
                dir = Normalized(dir * std::cos(bend) - fk.l * std::sin(bend));
                at += dir * ((jointAt[r] - done) * fingerLen[c] * hs);
                done = jointAt[r];
                // A is the anterior with its component along `dir` removed. Lx is perpendicular to
                // both and flipped to agree with the lateral, so square corners keep the band's
                // orientation.
                const osg::Vec3d A = Normalized(fk.a - dir * (fk.a * dir));
                const osg::Vec3d Lx = Normalized(dir ^ A) * ((dir ^ A) * fk.l < 0 ? -1.0 : 1.0);
                for (int k = 0; k < 4; ++k) {
                    const osg::Vec3d p = at + A * (cornerA[k] * fingerW[c] * taper[r] * hs) +
                                         Lx * (cornerL[k] * fingerT[c] * taper[r] * hs);
                    ix.finger[side][c][r][k] = cb.vertex(Mirror(p, side));
                }
            }
        }
    }

    // ----- faces with texture coordinates
    // Torso: chart columns start at the back centre.
    {
        // v runs along the accumulated length of column 0 from the crotch up, normalised so the
        // neck top reaches 1.
        double rowV[kTorsoLevels];
        double acc = 0;
        rowV[0] = 0;
        for (int lv = 1; lv < kTorsoLevels; ++lv) {
            const osg::Vec3d a = cb.mesh.positions[ix.torso[lv][0]],
                             b = cb.mesh.positions[ix.torso[lv - 1][0]];
            acc += (a - b).length();
            rowV[lv] = acc;
        }
        // Seventeen uv columns: column 16 repeats column 0 at u = 1, so faces across the seam do
        // not wrap back to u = 0.
        int uvId[kTorsoLevels][kTorsoColumns + 1];
        for (int lv = 0; lv < kTorsoLevels; ++lv)
            for (int c = 0; c <= kTorsoColumns; ++c)
                uvId[lv][c] = cb.uv(kTorsoChart.at(c / 16.0, rowV[lv] / acc));
        // Chart column 0 is torso column 8, the back centre: column 0 maps to 8 and column 12 to
        // 4.
        const auto chartCol = [](int j) { return (j - 8 + 16) % 16; };
        for (int lv = 0; lv + 1 < kTorsoLevels; ++lv)
            for (int j = 0; j < kTorsoColumns; ++j) {
                const int j2 = (j + 1) % kTorsoColumns;
                const int a = ix.torso[lv][j], b = ix.torso[lv][j2], c = ix.torso[lv + 1][j2],
                          d = ix.torso[lv + 1][j];
                // A −1 corner marks one of the four arm-hole quads, which are left out.
                if (a < 0 || b < 0 || c < 0 || d < 0) continue;
                int c1 = chartCol(j), c2 = chartCol(j2);
                // At the seam, the face from column 7 to 8 gets c1 15 and c2 0, which becomes 16.
                if (c2 == 0) c2 = 16;
                // The seed is the front-centre bust quad; it is created in every build, as
                // OrientConsistently needs.
                if (j == 0 && lv == kBust) ix.seedFace = static_cast<int>(cb.mesh.faces.size());
                cb.face({a, b, c, d}, {uvId[lv][c1], uvId[lv][c2], uvId[lv + 1][c2], uvId[lv + 1][c1]},
                        kTorso);
            }
    }
    // Legs: chart columns start at the inner side.
    for (int side = 0; side < 2; ++side) {
        const Chart& ch = kLegChart[side];
        double rowV[kLegLevels];
        double acc = 0;
        rowV[0] = 0;
        // Lengths are measured along ring position 1. v = 1 − rowV/acc, so the crotch sits at the
        // top of the leg chart.
        for (int lv = 1; lv < kLegLevels; ++lv) {
            acc += (cb.mesh.positions[ix.leg[side][lv][1]] - cb.mesh.positions[ix.leg[side][lv - 1][1]])
                       .length();
            rowV[lv] = acc;
        }
        int uvId[kLegLevels][kLegRing + 1];
        for (int lv = 0; lv < kLegLevels; ++lv)
            for (int c = 0; c <= kLegRing; ++c)
                uvId[lv][c] = cb.uv(ch.at(static_cast<double>(c) / kLegRing, 1.0 - rowV[lv] / acc));
        // (i + 1) % 10 puts the inner position 9 at chart column 0.
        const auto chartCol = [](int i) { return (i + 1) % kLegRing; };
        for (int lv = 0; lv + 1 < kLegLevels; ++lv)
            for (int i = 0; i < kLegRing; ++i) {
                const int i2 = (i + 1) % kLegRing;
                int c1 = chartCol(i), c2 = chartCol(i2);
                if (c2 == 0) c2 = kLegRing;
                cb.face({ix.leg[side][lv][i], ix.leg[side][lv][i2], ix.leg[side][lv + 1][i2],
                         ix.leg[side][lv + 1][i]},
                        {uvId[lv][c1], uvId[lv][c2], uvId[lv + 1][c2], uvId[lv + 1][c1]},
                        side == 0 ? kLegLeft : kLegRight);
            }
        // Toes: walls from the base face to the tip ring, and the tip.
        const int region = side == 0 ? kLegLeft : kLegRight;
        for (int t = 0; t < kToeCount; ++t) {
            // Each toe gets a quarter of its side's toe chart in width.
            const Chart tc{kToeChart[side].u0 + t * (kToeChart[side].u1 - kToeChart[side].u0) / kToeCount,
                           kToeChart[side].v0,
                           kToeChart[side].u0 + (t + 1) * (kToeChart[side].u1 - kToeChart[side].u0) / kToeCount,
                           kToeChart[side].v1};
            const std::vector<int>& b = ix.toeBase[side][t];
            const std::vector<int>& tip = ix.toeTip[side][t];
            const int n = static_cast<int>(b.size());
            for (int k = 0; k < n; ++k) {
                const int k2 = (k + 1) % n;
                // The walls fill cells 0 to n−1 of a 2×3 grid and the tip takes cell 5. The big
                // toe's five walls use cells 0–4.
                CellFace(cb, {ix.leg[side][kToeTips][b[k]], ix.leg[side][kToeTips][b[k2]], tip[k2], tip[k]}, tc, k, 2, 3,
                         region);
            }
            CellFace(cb, tip, tc, 5, 2, 3, region);
        }
    }
    // Arms: chart columns start at the inner side (ring position 1).
    for (int side = 0; side < 2; ++side) {
        const Chart& ch = kArmChart[side];
        const int region = side == 0 ? kArmLeft : kArmRight;
        double rowV[kPalm + 1];
        double acc = 0;
        rowV[0] = 0;
        // Lengths are measured along ring position 5, the outer side. chartCol puts position 1,
        // the inner side, at column 0.
        for (int lv = 1; lv <= kPalm; ++lv) {
            acc += (cb.mesh.positions[ix.arm[side][lv][5]] - cb.mesh.positions[ix.arm[side][lv - 1][5]])
                       .length();
            rowV[lv] = acc;
        }
        int uvId[kPalm + 1][kArmRing + 1];
        for (int lv = 0; lv <= kPalm; ++lv)
            for (int c = 0; c <= kArmRing; ++c)
                uvId[lv][c] = cb.uv(ch.at(static_cast<double>(c) / kArmRing, 1.0 - rowV[lv] / acc));
        const auto chartCol = [](int k) { return (k - 1 + kArmRing) % kArmRing; };
        for (int lv = 0; lv < kPalm; ++lv)
            for (int k = 0; k < kArmRing; ++k) {
                const int k2 = (k + 1) % kArmRing;
                // The quad from position 7 to 0 between palm base and palm stays open for the
                // thumb.
                if (lv == kPalmBase && k == 7) continue;  // thumb hole
                int c1 = chartCol(k), c2 = chartCol(k2);
                if (c2 == 0) c2 = kArmRing;
                cb.face({ix.arm[side][lv][k], ix.arm[side][lv][k2], ix.arm[side][lv + 1][k2],
                         ix.arm[side][lv + 1][k]},
                        {uvId[lv][c1], uvId[lv][c2], uvId[lv + 1][c2], uvId[lv + 1][c1]}, region);
            }
        // Knuckle band: palm ring 3..7 against the back row, 7..3 (through 0) against the palm row,
        // a triangle at either edge of the hand.
        {
            const int* P = ix.arm[side][kPalm];
            const int* d = ix.dorsal[side];
            const int* q = ix.palmar[side];
            // Palm positions 3–7 face the back row and 7, 0, …, 3 face the palm row, with a
            // triangle closing each edge of the hand. The ten faces fill a 5×2 grid of cells.
            const std::vector<std::vector<int>> band = {
                {P[3], P[4], d[1], d[0]}, {P[4], P[5], d[2], d[1]}, {P[5], P[6], d[3], d[2]},
                {P[6], P[7], d[4], d[3]}, {P[7], P[0], q[3], q[4]}, {P[0], P[1], q[2], q[3]},
                {P[1], P[2], q[1], q[2]}, {P[2], P[3], q[0], q[1]}, {P[3], d[0], q[0]},
                {P[7], q[4], d[4]}};
            for (size_t i = 0; i < band.size(); ++i)
                CellFace(cb, band[i], kKnuckleChart[side], static_cast<int>(i), 5, 2, region);
        }
        // Fingers: base ring (back c, back c+1, palm c+1, palm c), three rings, the tip.
        for (int c = 0; c < kFingerCount; ++c) {
            // Three rings of four walls use cells 0–11, and the tip takes cell 12 of the 4×4 grid.
            const Chart fc = FingerChart(side, c);
            const int base[4] = {ix.dorsal[side][c], ix.dorsal[side][c + 1], ix.palmar[side][c + 1],
                                 ix.palmar[side][c]};
            int cell = 0;
            for (int r = 0; r < kFingerRings; ++r) {
                // The first ring's walls start from the base quad on the band.
                const int* from = r == 0 ? base : ix.finger[side][c][r - 1];
                const int* to = ix.finger[side][c][r];
                for (int k = 0; k < 4; ++k)
                    CellFace(cb, {from[k], from[(k + 1) % 4], to[(k + 1) % 4], to[k]}, fc, cell++, 4, 4, region);
            }
            const int* tip = ix.finger[side][c][kFingerRings - 1];
            CellFace(cb, {tip[0], tip[1], tip[2], tip[3]}, fc, cell, 4, 4, region);
        }
        // Thumb: ring 0 is the hole (palm base 7, 0, palm 0, 7).
        int* th0 = ix.thumb[side][0];
        // The hole ring is recorded here with the same four indices used above, so the thumb walls
        // connect to the hand.
        th0[0] = ix.arm[side][kPalmBase][7];
        th0[1] = ix.arm[side][kPalmBase][0];
        th0[2] = ix.arm[side][kPalm][0];
        th0[3] = ix.arm[side][kPalm][7];
        const Chart& tc = kThumbChart[side];
        int tuv[4][kThumbRing + 1];
        // Uv rows at v 0.75, 0.55, 0.35 and 0.15. Column kThumbRing repeats column 0 at u = 1 for
        // the seam.
        for (int rr = 0; rr < 4; ++rr)
            for (int k = 0; k <= kThumbRing; ++k)
                tuv[rr][k] = cb.uv(tc.at(static_cast<double>(k) / kThumbRing, 0.75 - 0.2 * rr));
        for (int rr = 0; rr < 3; ++rr)
            for (int k = 0; k < kThumbRing; ++k) {
                const int k2 = (k + 1) % kThumbRing;
                cb.face({ix.thumb[side][rr][k], ix.thumb[side][rr][k2], ix.thumb[side][rr + 1][k2],
                         ix.thumb[side][rr + 1][k]},
                        {tuv[rr][k], tuv[rr][k2 == 0 ? kThumbRing : k2],
                         tuv[rr + 1][k2 == 0 ? kThumbRing : k2], tuv[rr + 1][k]},
                        region);
            }
        const int* tip = ix.thumb[side][3];
        const int tipUv = cb.uv(tc.at(0.5, 0.05));
        const int tipUv2 = cb.uv(tc.at(0.3, 0.1)), tipUv3 = cb.uv(tc.at(0.7, 0.1)),
                  tipUv4 = cb.uv(tc.at(0.5, 0.15));
        // The tip quad gets four separate uv points near the top of the thumb chart.
        cb.face({tip[0], tip[1], tip[2], tip[3]}, {tipUv, tipUv2, tipUv4, tipUv3}, region);
    }
    // Orientation runs only after every face exists, so the flood reaches the whole cage.
    OrientConsistently(cb.mesh, ix.seedFace);
    // The seed face must face forwards; if not, turn every face.
    {
        const PolyFace& f = cb.mesh.faces[ix.seedFace];
        // The normal comes from the first two edges of the front-centre bust quad. Facing forwards
        // means positive z; otherwise every face is reversed, with its uv list.
        const osg::Vec3d n = (cb.mesh.positions[f.v[1]] - cb.mesh.positions[f.v[0]]) ^
                             (cb.mesh.positions[f.v[2]] - cb.mesh.positions[f.v[0]]);
        if (n.z() < 0)
            for (auto& face : cb.mesh.faces) {
                std::reverse(face.v.begin(), face.v.end());
                std::reverse(face.uv.begin(), face.uv.end());
            }
    }
    return cb.mesh;
}

// ---------------------------------------------------------------------------------------------
// Slicing for girths.

struct Segment {
    osg::Vec3d a, b;
};

// Keeps only triangles of the plane's region; a region below 0 accepts all triangles.
std::vector<Segment> Slice(const BodyMesh& mesh, const GirthPlane& plane) {
    std::vector<Segment> out;
    for (const auto& t : mesh.triangles) {
        if (plane.region >= 0 && t.region != plane.region) continue;
        double d[3];
        osg::Vec3d p[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = mesh.positions[t.v[i]];
            d[i] = (p[i] - plane.point) * plane.normal;
        }
        std::vector<osg::Vec3d> hits;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            // A point exactly on the plane counts as the positive side. Only triangles with
            // exactly two crossing edges yield a segment.
            if ((d[i] < 0) != (d[j] < 0)) {
                // s is where the edge crosses: distances 2 and −1 give s = 2/3.
                const double s = d[i] / (d[i] - d[j]);
                hits.push_back(p[i] + (p[j] - p[i]) * s);
            }
        }
        if (hits.size() == 2) out.push_back({hits[0], hits[1]});
    }
    return out;
}

}  // namespace

double MeasureGirth(const BodyMesh& mesh, const GirthPlane& plane) {
    const std::vector<Segment> segs = Slice(mesh, plane);
    // Returns 0 when the plane cuts nothing. BuildBody skips zero readings.
    if (segs.empty()) return 0;
    // Chain segments into loops by nearest endpoints; keep the loop that surrounds the point.
    osg::Vec3d u = plane.normal ^ osg::Vec3d(1, 0, 0);
    // The in-plane basis uses normal × x, or normal × z when the normal is nearly along x.
    if (u.length2() < 1e-6) u = plane.normal ^ osg::Vec3d(0, 0, 1);
    u.normalize();
    osg::Vec3d v = plane.normal ^ u;
    v.normalize();
    const auto to2 = [&](const osg::Vec3d& p) {
        return osg::Vec2d((p - plane.point) * u, (p - plane.point) * v);
    };
    const size_t n = segs.size();
    std::vector<bool> used(n, false);
    std::vector<std::vector<osg::Vec2d>> loops;
    // Builds chains greedily: from the chain's end, attach the unused segment with an endpoint
    // within 0.01 (squared 1e-4), until none is that close.
    for (size_t s = 0; s < n; ++s) {
        if (used[s]) continue;
        std::vector<osg::Vec2d> loop{to2(segs[s].a), to2(segs[s].b)};
        used[s] = true;
        for (;;) {
            const osg::Vec2d end = loop.back();
            double best = 1e-4;
            size_t bi = n;
            bool flip = false;
            for (size_t k = 0; k < n; ++k) {
                if (used[k]) continue;
                const double da = (to2(segs[k].a) - end).length2(), db = (to2(segs[k].b) - end).length2();
                // Both endpoints are tried; `flip` records which end touched, so the other end is
                // appended.
                if (da < best) {
                    best = da;
                    bi = k;
                    flip = false;
                }
                if (db < best) {
                    best = db;
                    bi = k;
                    flip = true;
                }
            }
            if (bi == n) break;
            used[bi] = true;
            loop.push_back(flip ? to2(segs[bi].a) : to2(segs[bi].b));
        }
        loops.push_back(std::move(loop));
    }
    // The loop with the origin inside (winding test); the largest if several.
    double bestLen = 0;
    for (const auto& loop : loops) {
        int crossings = 0;
        for (size_t i = 0; i + 1 < loop.size(); ++i) {
            const osg::Vec2d a = loop[i], b = loop[i + 1];
            // Counts crossings of the chain with the ray from the plane point along +u. An odd
            // count means the loop surrounds the point.
            if ((a.y() > 0) != (b.y() > 0)) {
                const double x = a.x() + (0 - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                if (x > 0) ++crossings;
            }
        }
        if (crossings % 2 == 0) continue;
        // Convex hull perimeter (monotone chain).
        std::vector<osg::Vec2d> pts = loop;
        // The perimeter is taken on the convex hull, so hollows in the cross-section are bridged
        // as a tape measure would: a square loop of side 10 gives 40.
        std::sort(pts.begin(), pts.end(), [](const osg::Vec2d& a, const osg::Vec2d& b) {
            return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
        });
        const auto cross = [](const osg::Vec2d& o, const osg::Vec2d& a, const osg::Vec2d& b) {
            return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
        };
        std::vector<osg::Vec2d> hull(2 * pts.size());
        size_t k = 0;
        // Monotone chain: lower hull, then upper hull. A cross product ≤ 0 drops collinear points
        // and right turns.
        for (size_t i = 0; i < pts.size(); ++i) {
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
            hull[k++] = pts[i];
        }
        for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
            while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
            hull[k++] = pts[i];
        }
        // The last hull point repeats the first and is dropped.
        hull.resize(k > 0 ? k - 1 : 0);
        double len = 0;
        for (size_t i = 0; i < hull.size(); ++i) len += (hull[(i + 1) % hull.size()] - hull[i]).length();
        // If several loops surround the point, the longest perimeter is kept. If none does, the
        // result is 0.
        bestLen = std::max(bestLen, len);
    }
    return bestLen;
}

// Uses the mesh's own plane for that girth, as BuildOnce placed it.
double MeasureGirth(const BodyMesh& mesh, Girth g) {
    return MeasureGirth(mesh, mesh.girthPlanes[static_cast<int>(g)]);
}

namespace {

// Body vertices come first and the head's follow. bodyVertexCount marks the split that
// FatThinHeavyOffsets relies on.
BodyMesh Assemble(const PolyMesh& refined, const PlacedHead& head) {
    BodyMesh out;
    out.positions = refined.positions;
    out.bodyVertexCount = static_cast<int>(refined.positions.size());
    out.uvs = refined.uvs;
    // Each body vertex takes the region of the last face listed that uses it; torso is the
    // default.
    out.vertexRegion.assign(out.positions.size(), kTorso);
    for (const auto& f : refined.faces) {
        for (int v : f.v) out.vertexRegion[v] = f.region;
        // A quad is split into the triangles 0-1-2 and 0-2-3; a triangle passes through as one.
        out.triangles.push_back({{f.v[0], f.v[1], f.v[2]}, {f.uv[0], f.uv[1], f.uv[2]}, f.region});
        if (f.v.size() == 4)
            out.triangles.push_back({{f.v[0], f.v[2], f.v[3]}, {f.uv[0], f.uv[2], f.uv[3]}, f.region});
    }
    // The head, with a cylindrical chart around its vertical axis (seam at the back).
    const int base = static_cast<int>(out.positions.size());
    osg::Vec3d centre;
    double yMin = 1e9, yMax = -1e9;
    for (const auto& p : head.positions) {
        centre += p;
        yMin = std::min(yMin, p.y());
        yMax = std::max(yMax, p.y());
    }
    centre /= static_cast<double>(head.positions.size());
    for (const auto& p : head.positions) {
        out.positions.push_back(p);
        out.vertexRegion.push_back(kHead);
    }
    // Angle about the vertical through the head's centroid. The front maps to u 0.5, the back to 0
    // and 1.
    const auto headU = [&](const osg::Vec3d& p) {
        const double a = std::atan2(p.x() - centre.x(), p.z() - centre.z());  // 0 at the front
        return (a + kPi) / (2 * kPi);                                         // 0 and 1 at the back
    };
    for (const auto& t : head.triangles) {
        double u[3];
        for (int i = 0; i < 3; ++i) u[i] = headU(head.positions[t[i]]);
        const double lo = std::min({u[0], u[1], u[2]}), hi = std::max({u[0], u[1], u[2]});
        // A triangle spanning more than half the circle straddles the back seam. Its u values
        // below 0.5 are raised by 1, so it does not stretch across the whole chart.
        if (hi - lo > 0.5)
            for (double& x : u)
                if (x < 0.5) x += 1.0;
        BodyMesh::Tri tri;
        tri.region = kHead;
        for (int i = 0; i < 3; ++i) {
            tri.v[i] = base + t[i];
            const double vv = (head.positions[t[i]].y() - yMin) / (yMax - yMin);
            // u/1.08 + 0.02 places 0..1 within the head chart. v is the height between the head's
            // lowest and highest points.
            out.uvs.push_back(kHeadChart.at(u[i] / 1.08 + 0.02, vv));
            tri.t[i] = static_cast<int>(out.uvs.size()) - 1;
        }
        out.triangles.push_back(tri);
    }

    // Join the body's neck boundary to the head's neck opening with a strip of triangles.
    std::set<std::pair<int, int>> edges;
    // Uses the directed edges of every refined face to find the body's open border.
    for (const auto& f : refined.faces)
        for (size_t i = 0; i < f.v.size(); ++i) edges.insert({f.v[i], f.v[(i + 1) % f.v.size()]});
    // The body's only boundary is the neck.
    const std::vector<std::vector<int>> bodyLoops = BoundaryLoops(edges);
    // Throws unless the body has exactly one boundary loop.
    if (bodyLoops.size() != 1) throw std::runtime_error("body has more than one boundary");
    const std::vector<int>& bodyLoop = bodyLoops.front();
    // Body boundary edges run a->b; the join must run them b->a. The head loop runs in the
    // direction of its own triangles; the join runs it backwards. Walk both by arc length.
    std::vector<int> headLoop;
    // Head loop indices are shifted by base to address the appended head vertices.
    for (int i : head.neckLoop) headLoop.push_back(base + i);
    // The body loop goes one way around the neck; the head loop must be walked the other way.
    std::reverse(headLoop.begin(), headLoop.end());
    // Arc-length fractions from 0 to 1, with n + 1 entries including the closing edge.
    const auto arc = [&](const std::vector<int>& loop) {
        std::vector<double> s{0};
        for (size_t i = 1; i <= loop.size(); ++i)
            s.push_back(s.back() +
                        (out.positions[loop[i % loop.size()]] - out.positions[loop[i - 1]]).length());
        for (double& x : s) x /= s.back();
        return s;
    };
    // Start the head loop at the vertex nearest the body loop's first vertex.
    {
        size_t best = 0;
        double bd = 1e18;
        for (size_t i = 0; i < headLoop.size(); ++i) {
            const double d = (out.positions[headLoop[i]] - out.positions[bodyLoop[0]]).length2();
            if (d < bd) {
                bd = d;
                best = i;
            }
        }
        // Rotates the head loop so it starts at the vertex nearest the body loop's first vertex,
        // aligning the two walks.
        std::rotate(headLoop.begin(), headLoop.begin() + static_cast<long>(best), headLoop.end());
    }
    // Orientation check: both loops must turn the same way around the neck axis seen from above.
    const auto turning = [&](const std::vector<int>& loop) {
        // Shoelace sum in x-z. Its sign gives the turning direction seen from above, and both
        // loops must share it, otherwise the function throws.
        double area = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const osg::Vec3d& a = out.positions[loop[i]];
            const osg::Vec3d& b = out.positions[loop[(i + 1) % loop.size()]];
            area += a.z() * b.x() - a.x() * b.z();
        }
        return area;
    };
    if ((turning(bodyLoop) > 0) != (turning(headLoop) > 0))
        throw std::runtime_error("head and body neck loops turn opposite ways; head winding differs");
    const std::vector<double> sa = arc(bodyLoop), sb = arc(headLoop);
    // All strip triangles share one texture coordinate at the bottom centre of the head chart.
    const int joinUv = static_cast<int>(out.uvs.size());
    out.uvs.push_back(kHeadChart.at(0.5, 0.0));
    size_t i = 0, j = 0;
    const size_t na = bodyLoop.size(), nb = headLoop.size();
    while (i < na || j < nb) {
        // Merge walk: advance whichever loop's next fraction comes first, or the body once the
        // head is done. The strip has na + nb triangles. If the body's next fraction is 0.25 and
        // the head's 0.2, the head advances. The short-circuit keeps sa and sb within their
        // bounds.
        const bool advanceBody = j >= nb || (i < na && sa[i + 1] <= sb[j + 1]);
        BodyMesh::Tri tri;
        tri.region = kNeckJoin;
        tri.t = {joinUv, joinUv, joinUv};
        const int a = bodyLoop[i % na], b = headLoop[j % nb];
        if (advanceBody) {
            // Body edge a -> a' is run a' -> a here.
            tri.v = {bodyLoop[(i + 1) % na], a, b};
            // Body edges are run backwards in the strip, opposite to the body faces, so the
            // orientation stays consistent.
            ++i;
        } else {
            tri.v = {a, b, headLoop[(j + 1) % nb]};
            ++j;
        }
        out.triangles.push_back(tri);
    }
    return out;
}

}  // namespace

namespace {

// levels is the number of CatmullClark passes, 2 by default. Planes are placed from the unrefined
// cage.
BodyMesh BuildOnce(const BodyPlan& plan, const PlacedHead& head, const Tweaks& tw, int levels = 2) {
    CageIndex ix{};
    Layout layout{};
    const PolyMesh cage = BuildCage(plan, head, tw, ix, layout);
    PolyMesh refined = cage;
    for (int l = 0; l < levels; ++l) refined = CatmullClark(refined);
    BodyMesh mesh = Assemble(refined, head);
    // Measuring planes: through the girth sections of the cage.
    mesh.girthPlanes.assign(kGirthCount, {});
    const auto centreOf = [&](const int* ring, int n) {
        osg::Vec3d c;
        for (int k = 0; k < n; ++k) c += cage.positions[ring[k]];
        return c / static_cast<double>(n);
    };
    for (int g = 0; g < kGirthCount; ++g) {
        GirthPlane& p = mesh.girthPlanes[g];
        const Girth gg = static_cast<Girth>(g);
        // A torso plane is horizontal at the layout height of its level. Its z is the mean over
        // the ring's existing vertices, skipping the −1 slot, and it cuts only the torso.
        const int lv = TorsoGirthLevel(gg);
        if (lv >= 0) {
            double z = 0;
            int n = 0;
            for (int j = 0; j < kTorsoColumns; ++j)
                if (ix.torso[lv][j] >= 0) {
                    z += cage.positions[ix.torso[lv][j]].z();
                    ++n;
                }
            p.point = {0, layout.level[lv], z / n};
            p.normal = {0, 1, 0};
            p.region = kTorso;
        } else if (gg == Girth::Thigh || gg == Girth::Knee || gg == Girth::Calf || gg == Girth::Ankle) {
            const int lv2 = gg == Girth::Thigh  ? kThigh
                            : gg == Girth::Knee ? kKnee
                            : gg == Girth::Calf ? kCalf
                                                : kAnkle;
            // Leg planes are horizontal through the left leg's ring centre and cut only the left
            // leg.
            p.point = centreOf(ix.leg[0][lv2], kLegRing);
            p.normal = {0, 1, 0};
            p.region = kLegLeft;
        } else {
            // An arm plane passes through the left arm's ring centre. Its normal runs from the
            // next ring's centre to the previous one's: the biceps uses the arm top and the elbow
            // high, the wrist uses the mid forearm and the palm base.
            const int lv2 = gg == Girth::UpperArm ? kBiceps : gg == Girth::Forearm ? kForearm : kWrist;
            p.point = centreOf(ix.arm[0][lv2], kArmRing);
            p.normal = centreOf(ix.arm[0][lv2 - 1], kArmRing) - centreOf(ix.arm[0][lv2 + 1], kArmRing);
            p.normal.normalize();
            p.region = kArmLeft;
        }
    }
    // The left hand's fingers, little to index: middle of the first segment and its direction.
    for (int c = 0; c < kFingerCount; ++c) {
        // The root is the centre of the base quad on the band. It is averaged with the first
        // ring's centre to give the middle of the first segment.
        osg::Vec3d root, first;
        root = (cage.positions[ix.dorsal[0][c]] + cage.positions[ix.dorsal[0][c + 1]] +
                cage.positions[ix.palmar[0][c]] + cage.positions[ix.palmar[0][c + 1]]) /
               4.0;
        first = centreOf(ix.finger[0][c][0], 4);
        mesh.leftFingerRoot[c] = (root + first) * 0.5;
        mesh.leftFingerAxis[c] = Normalized(first - root);
    }
    // Heights come straight from the layout used for the cage.
    mesh.crotchHeight = layout.crotch;
    mesh.soleHeight = layout.sole;
    mesh.crownHeight = layout.crown;
    mesh.nape = {0, layout.nape, 0};
    return mesh;
}

}  // namespace

// A single build with the given scales and no girth fitting.
BodyMesh BuildBodyWithScales(const BodyPlan& plan, const PlacedHead& head, const GirthScales& scales, int levels) {
    Tweaks tw;
    tw.girthScale = scales;
    return BuildOnce(plan, head, tw, levels);
}

// Six rounds of multiplicative correction: a target of 98 measured as 94 multiplies that scale by
// 1.0426. A zero reading leaves its scale alone. Seven builds in all; the returned mesh is built
// from the last correction and is not measured again.
BodyMesh BuildBody(const BodyPlan& plan, const PlacedHead& head, GirthScales* scales) {
    const BodyMeasures& m = plan.m;
    const double target[kGirthCount] = {m.bust, m.underbust, m.waist, m.abdomen,  m.hip,     m.neck, m.thigh,
                                        m.knee, m.calf,      m.ankle, m.upperArm, m.forearm, m.wrist};
    Tweaks tw;
    BodyMesh mesh = BuildOnce(plan, head, tw);
    for (int iteration = 0; iteration < 6; ++iteration) {
        for (int g = 0; g < kGirthCount; ++g) {
            // The girth index matches `target`, whose order follows the Girth enumeration.
            const double got = MeasureGirth(mesh, static_cast<Girth>(g));
            if (got > 0) tw.girthScale[g] *= target[g] / got;
        }
        mesh = BuildOnce(plan, head, tw);
    }
    if (scales) *scales = tw.girthScale;
    return mesh;
}

// OBJ-style text: one object, then v lines in stored coordinates (the translation included), vt
// lines as stored, and f lines with one-based v/vt indices.
std::string BodyObjText(const BodyMesh& mesh, const osg::Matrixd& toStored) {
    std::string out;
    out.reserve(mesh.positions.size() * 40 + mesh.uvs.size() * 24 + mesh.triangles.size() * 40);
    char line[160];
    out += "o body\n";
    for (const auto& p : mesh.positions) {
        const osg::Vec3d q = p * toStored;
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", q.x(), q.y(), q.z());
        out += line;
    }
    for (const auto& t : mesh.uvs) {
        std::snprintf(line, sizeof line, "vt %.5f %.5f\n", t.x(), t.y());
        out += line;
    }
    for (const auto& t : mesh.triangles) {
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", t.v[0] + 1, t.t[0] + 1, t.v[1] + 1,
                      t.t[1] + 1, t.v[2] + 1, t.t[2] + 1);
        out += line;
    }
    return out;
}

}  // namespace mirra::bodygen
