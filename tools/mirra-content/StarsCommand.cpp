// mirra-content stars: the ready-made models of "model\diy\" (three stars on one body and head
// topology and one texture layout), the hair they wear, their body shape data, the star
// expressions, the head skins and the face-lifting adjusters. Everything is derived from the
// built-in head tables and the standard body generator, so the stars match the rest of the demo.

#include "Commands.h"
#include "Raster.h"

#include "BodyContent.h"
#include "BodyModel.h"
#include "Hair.h"
#include "ItemMesh.h"
#include "Pictures.h"
#include "SkinTexture.h"
#include "body/StandardFrame.h"
#include "expression/HeadTables.h"
#include "scene/Container.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirra::content {

namespace {

using bodygen::BodyMesh;
using bodygen::PlacedHead;
using osg::Vec3d;
using head::VertexPaint;
constexpr int kHeadRows = head::kVertexCount;  // 2926: vertex 0 repeats vertex 1
// The star objects are drawn at scale 0.1 where the standard body is drawn at 0.03: the star
// meshes are stored at 0.3 of the body mesh's coordinates, so the stars stand where the person does.
constexpr double kStarStoredScale = 0.3;

// Composes two transforms under the osg row-vector convention: points are first mapped from the
// body frame into body-mesh coordinates, then shrunk uniformly by kStarStoredScale. Every OBJ,
// adjuster and delta writer below multiplies positions by this matrix, so they all land in the
// same stored frame.
osg::Matrixd StarStored() { return BodyFrameToBodyMesh() * osg::Matrixd::scale(kStarStoredScale, kStarStoredScale, kStarStoredScale); }

// A fat/thin table of the body mesh's frame in the star frame: positions and weights scaled,
// directions kept.
std::string ToStarFrame(const std::string& table) {
    // Rewrites the table line by line. Example: "1,2,3,0,0,1,0.5,0.5,0.5" becomes
    // "0.30000,0.60000,0.90000,0.00000,0.00000,1.00000,0.1500000,0.1500000,0.1500000". An empty
    // table gives an empty string.
    std::string out;
    size_t pos = 0;
    while (pos < table.size()) {
        // A last line without a trailing newline is still read, because end falls back to the
        // table size. After a trailing newline pos reaches the size and the loop stops, so no
        // empty line is parsed.
        size_t end = table.find('\n', pos);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(pos, end - pos);
        pos = end + 1;
        double v[9] = {};
        // A line must hold exactly nine comma-separated numbers. Anything else throws with that
        // line in the message, including a blank line between entries.
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8]) != 9)
            throw std::runtime_error("unexpected fat/thin line: " + line);
        // Fields 0-2 are positions and 6-8 are weights, so these follow the scale. Fields 3-5 are
        // directions and stay unchanged.
        for (int i : {0, 1, 2, 6, 7, 8}) v[i] *= kStarStoredScale;
        char buf[240];
        std::snprintf(buf, sizeof buf, "%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.7f,%.7f,%.7f\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                      v[7], v[8]);
        out += buf;
    }
    return out;
}

// Joins a Windows-style relative path to the folder and creates the parent directory, so the
// caller can write at once. Example: folder "out" and "model\diy\Aria-body.obj" give
// "out/model/diy/Aria-body.obj" and create out/model/diy. The mkpath result is not checked; a
// failure shows up when the file is written.
QString Resolve(const QString& folder, const QString& relative) {
    QString path = folder + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// Prints with six significant digits. Values within 1e-9 of zero print as "0", so rounding noise
// never appears as "-0" or "1e-12" in the written files.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", std::abs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

// Reads the built-in paint code of a head row; n must lie within the head tables.
VertexPaint Paint(int vertexNumber) { return VertexPaint(head::kVertexPaint[vertexNumber]); }
// The three paints checked here make up the eyeball, which EyesObj writes as its own mesh and the
// head and face painting skip.
bool IsEyeball(int n) {
    const VertexPaint p = Paint(n);
    return p == VertexPaint::EyeWhite || p == VertexPaint::Iris || p == VertexPaint::Pupil;
}

// Head units of a raw row and back (the built-in table coordinates).
Vec3d RawOf(int n) { return Vec3d(head::kVertexTable[n][0], head::kVertexTable[n][1], head::kVertexTable[n][2]); }
// Scales raw table coordinates by 16 and shifts x by -0.5 and y by -1.4; UnitsToRaw undoes this.
// Example: raw (0.03125, 0.1, 0) gives head units (0, 0.2, 0).
Vec3d Units(const Vec3d& raw) { return Vec3d(16 * raw.x() - 0.5, 16 * raw.y() - 1.4, 16 * raw.z()); }

// Raw table position -> body frame, as the personal head shows it.
struct HeadPlacement {
    // The inverse is computed once per placement object, so construct one and reuse it. body()
    // takes the world position at which the personal head shows a raw point and brings it back
    // into the body frame.
    osg::Matrixd toBody = osg::Matrixd::inverse(BodyFrameToWorld(kFullBodyView.personHeight));
    Vec3d body(const Vec3d& raw) const { return HeadWorldPosition(raw, kFullBodyView.personHeight) * toBody; }
};

// Landmarks of the rest head, in head units.
struct Landmarks {
    // All in head units; height is the vertical extent of every head row.
    double centreX = 0, chinY = 0, neckTopY = 0, height = 0;
    Vec3d noseTip, mouth, eye[2];  // eye[0] the person's right (-x), eye[1] left
    double eyeRadius = 0, mouthHalfWidth = 0;
};

// Makes two passes over the rows converted to head units. The first pass finds the extents and the
// mean x; the second finds the lips, the nose tip, the eye openings and the chin.
Landmarks FindLandmarks() {
    Landmarks L;
    std::vector<Vec3d> p(kHeadRows);
    double yMin = 1e9, yMax = -1e9, sx = 0;
    for (int n = 0; n < kHeadRows; ++n) {
        p[n] = Units(RawOf(n));
        yMin = std::min(yMin, p[n].y());
        yMax = std::max(yMax, p[n].y());
        sx += p[n].x();
    }
    // centreX is the mean x of all rows. Row 0 repeats row 1, so that position counts twice.
    L.centreX = sx / kHeadRows;
    L.height = yMax - yMin;
    // loops[0] is read as the neck opening and loops[1] and loops[2] as the eye openings; neckTopY
    // becomes the highest y on the neck loop.
    const auto loops = head::BoundaryLoops();
    for (int v : loops[0]) L.neckTopY = std::max(L.neckTopY == 0 ? -1e9 : L.neckTopY, p[v].y());
    Vec3d lip;
    int lips = 0;
    double lipMin = 1e9, lipMax = -1e9;
    // The tip starts at z -1e9, so the frontmost skin vertex of the face region (largest z) wins.
    L.noseTip = Vec3d(0, 0, -1e9);
    // Starts at row 1, so the duplicate row 0 is not counted twice among the lips.
    for (int n = 1; n <= head::kFaceRegionLast; ++n) {
        if (Paint(n) == VertexPaint::Lip) {
            lip += p[n];
            ++lips;
            lipMin = std::min(lipMin, p[n].x());
            lipMax = std::max(lipMax, p[n].x());
        }
        if (Paint(n) == VertexPaint::Skin && p[n].z() > L.noseTip.z()) L.noseTip = p[n];
    }
    // With no lip vertices the divisor is 1, which avoids a division by zero.
    L.mouth = lip / std::max(lips, 1);
    L.mouthHalfWidth = (lipMax - lipMin) / 2;
    // Handles at most two eye loops. Each centre goes to eye[0] when it lies left of the centre
    // line, else to eye[1]. eyeRadius is the largest vertex-to-centre distance over both loops.
    for (size_t i = 1; i < loops.size() && i <= 2; ++i) {
        Vec3d c;
        for (int v : loops[i]) c += p[v];
        c /= double(loops[i].size());
        double r = 0;
        for (int v : loops[i]) r = std::max(r, (p[v] - c).length());
        L.eye[c.x() < L.centreX ? 0 : 1] = c;
        L.eyeRadius = std::max(L.eyeRadius, r);
    }
    // The chin: the lowest skin vertex in front, below the mouth.
    L.chinY = L.mouth.y();
    for (int n = 1; n < kHeadRows; ++n)
        if (Paint(n) == VertexPaint::Skin && std::abs(p[n].x() - L.centreX) < L.mouthHalfWidth &&
            p[n].z() > L.mouth.z() - 0.25 * L.height && p[n].y() < L.chinY && p[n].y() > L.neckTopY)
            L.chinY = p[n].y();
    return L;
}

// ---------------------------------------------------------------------------------------------
// Face-lifting fields: per head vertex a raw-coordinate displacement at slider value 100.

struct FaceLift {
    // The position in the FaceLifts list is the index that Star::lifts refers to.
    const char* file;  // "NN-name.mz"
    // Given a vertex in head units, returns its head-unit move at slider value 100.
    std::function<Vec3d(const Vec3d& units, const Landmarks&)> move;  // head units at 100
};

// Gaussian falloff on a squared distance d2. The weight is 1 at distance 0 and e^-1 (about 0.37)
// at distance r.
double Bump(double d2, double r) { return std::exp(-d2 / (r * r)); }
// Sideways moves fade to nothing at the middle of the face, so the two halves never cross.
double Side(const Vec3d& p, const Landmarks& L) {
    // Returns -1 or +1 by side, ramped linearly to 0 within 3% of the head height from the centre.
    // Example: with height 10 the ramp is 0.3 wide, so a vertex 0.15 right of centre gets 0.5 and
    // any vertex farther than 0.3 gets ±1.
    const double ax = std::abs(p.x() - L.centreX);
    return (p.x() < L.centreX ? -1 : 1) * std::min(1.0, ax / (0.03 * L.height));
}

// Every move depends on the distance from the centre line only through dx², |dx| or Side, and
// WriteStars also symmetrizes each field afterwards. The list order fixes the indices used by the
// stars.
std::vector<FaceLift> FaceLifts() {
    // Each move is a function of the mirrored distance from the centre line, so the left and the
    // right side move alike; fields are written in head units and stored as raw offsets.
    return {
        {"01-鼻梁高低.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Nose bridge: the centre sits 0.12 of the height above the tip. The factor 9 on dx²
             // narrows the bump across the face to a third of its radius. Only vertices no more
             // than 0.12 height behind the tip move, forward along +z, by up to 0.035 height.
             const double dx = p.x() - L.centreX, dy = p.y() - (L.noseTip.y() + 0.12 * L.height);
             const double w = Bump(dx * dx * 9, 0.1 * L.height) * Bump(dy * dy * 0.35, 0.1 * L.height);
             return Vec3d(0, 0, 0.035 * L.height * w * (p.z() > L.noseTip.z() - 0.12 * L.height ? 1 : 0));
         }},
        {"02-鼻翼宽窄.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Nose wings: the distance is measured from a ring 0.07 height out from the centre
             // line, just below the tip, with depth counted at half weight. Vertices there move
             // outward by up to 0.025 height.
             const double ax = std::abs(p.x() - L.centreX), side = Side(p, L);
             const Vec3d c(0, L.noseTip.y() - 0.03 * L.height, L.noseTip.z());
             const double d2 = (ax - 0.07 * L.height) * (ax - 0.07 * L.height) + (p.y() - c.y()) * (p.y() - c.y()) +
                               (p.z() - c.z()) * (p.z() - c.z()) * 0.5;
             return Vec3d(side * 0.025 * L.height * Bump(d2, 0.06 * L.height), 0, 0);
         }},
        {"03-眼睛大小.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Each vertex is measured in the xy plane from the eye on its own side. r below 1e-6
             // returns no move, which avoids dividing by r.
             const Vec3d& e = L.eye[p.x() < L.centreX ? 0 : 1];
             Vec3d d = p - e;
             d.z() = 0;
             const double r = d.length();
             if (r < 1e-6) return Vec3d();
             // The weight rises linearly inside the eye radius and falls as a Bump outside it.
             // Example: at r equal to the radius, w is 1 and the vertex moves 0.12 radius directly
             // away from the eye centre.
             const double w = r < L.eyeRadius ? r / L.eyeRadius : Bump((r - L.eyeRadius) * (r - L.eyeRadius), 0.6 * L.eyeRadius);
             if (std::abs(p.y() - e.y()) > 1.6 * L.eyeRadius) return Vec3d();
             Vec3d m = d * (0.12 * L.eyeRadius * w / r);
             // Scaling x by |Side| stops vertices near the centre line from sliding across it.
             m.x() *= std::abs(Side(p, L));
             return m;
         }},
        {"04-下巴长短.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Only vertices below the mouth move.
             if (p.y() > L.mouth.y()) return Vec3d();
             // t is the fraction of the way from mouth to chin, allowed up to 1.2 below the chin.
             // Example: mouth y 0, chin y -1 and a vertex at -0.5 give t 0.5.
             const double t = std::clamp((L.mouth.y() - p.y()) / (L.mouth.y() - L.chinY), 0.0, 1.2);
             const double dx = p.x() - L.centreX;
             const double front = p.z() > L.mouth.z() - 0.35 * L.height ? 1 : 0;
             // Below the chin the move fades with a Bump over 0.04 height, so the throat barely
             // moves. front drops vertices more than 0.35 height behind the mouth.
             const double fade = p.y() < L.chinY ? Bump((L.chinY - p.y()) * (L.chinY - p.y()), 0.04 * L.height) : 1;
             return Vec3d(0, -0.05 * L.height * t * fade * front * Bump(dx * dx, 0.16 * L.height), 0.012 * L.height * t * fade * front);
         }},
        {"05-脸颊胖瘦.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Cheeks: the bump centres on a ring 0.3 height out from the centre line, halfway
             // between mouth and nose-tip heights. It pushes outward by up to 0.03 height and
             // slightly forward.
             const double ax = std::abs(p.x() - L.centreX), side = Side(p, L);
             const double cy = (L.mouth.y() + L.noseTip.y()) / 2;
             const double d2 = (ax - 0.3 * L.height) * (ax - 0.3 * L.height) + (p.y() - cy) * (p.y() - cy) * 0.8;
             const double w = Bump(d2, 0.16 * L.height) * (p.z() > L.mouth.z() - 0.45 * L.height ? 1 : 0);
             return Vec3d(side * 0.03 * L.height * w, 0, 0.008 * L.height * w);
         }},
        {"06-嘴唇厚薄.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // The sign of dy sends upper-lip vertices up and lower-lip vertices down.
             const double dx = p.x() - L.centreX, dy = p.y() - L.mouth.y();
             // Nothing moves on the line where the lips meet, so fuller lips stay closed.
             const double seam = std::min(1.0, std::abs(dy) / (0.025 * L.height));
             const double w = Bump(dx * dx, 1.2 * L.mouthHalfWidth) * Bump(dy * dy, 0.05 * L.height) *
                              (p.z() > L.mouth.z() - 0.05 * L.height ? 1 : 0);
             // seam scales only the vertical part. The forward push of 0.012 height applies at the
             // seam too.
             return Vec3d(0, (dy >= 0 ? 1 : -1) * 0.008 * L.height * w * seam, 0.012 * L.height * w);
         }},
        {"07-额头饱满.mz",
         [](const Vec3d& p, const Landmarks& L) {
             // Forehead: the bump centres 0.16 height above the mean eye height. It pushes only
             // forward, and only for vertices no more than 0.2 height behind the right eye's
             // depth.
             const double top = (L.eye[0].y() + L.eye[1].y()) / 2 + 0.16 * L.height;
             const double dx = p.x() - L.centreX, dy = p.y() - top;
             const double w = Bump(dx * dx, 0.2 * L.height) * Bump(dy * dy, 0.1 * L.height) * (p.z() > L.eye[0].z() - 0.2 * L.height ? 1 : 0);
             return Vec3d(0, 0, 0.025 * L.height * w);
         }},
    };
}

// Raw displacement of every head row at slider 100; zero at the eyeballs, the neck and the
// vertices that no face region holds.
std::vector<Vec3d> FaceLiftField(const FaceLift& lift, const Landmarks& L) {
    // Row 0 is skipped in the loop and copied from row 1 at the end, so the duplicate moves with
    // its twin.
    std::vector<Vec3d> out(kHeadRows);
    // Above the neck opening the move ramps from 0 to full over 0.12 of the head height. Example:
    // height 10 and neck top 0 give full strength from y 1.2, and half at y 0.6.
    const double neckBand = L.neckTopY + 0.12 * L.height;
    for (int n = 1; n < kHeadRows; ++n) {
        // The eyeballs and the mouth interior keep a zero move.
        if (IsEyeball(n) || Paint(n) == VertexPaint::MouthInside) continue;
        const Vec3d p = Units(RawOf(n));
        if (p.y() <= L.neckTopY) continue;
        double fade = 1;
        if (p.y() < neckBand) fade = (p.y() - L.neckTopY) / (neckBand - L.neckTopY);
        // Dividing by 16 turns a head-unit move into raw table units, since Units multiplies raw
        // coordinates by 16.
        out[n] = lift.move(p, L) * (fade / 16.0);
    }
    out[0] = out[1];
    return out;
}

// Mirror partner of each head row: the nearest row to its reflection about the middle of the
// face, or -1 when none lies within `tolerance` raw units.
std::vector<int> MirrorRows(double tolerance) {
    // Mirrors about the mean raw x of all rows. The search compares every pair of rows, about 8.6
    // million distance checks.
    double cx = 0;
    for (int n = 0; n < kHeadRows; ++n) cx += RawOf(n).x();
    cx /= kHeadRows;
    std::vector<int> out(kHeadRows, -1);
    for (int n = 0; n < kHeadRows; ++n) {
        const Vec3d p = RawOf(n), r(2 * cx - p.x(), p.y(), p.z());
        // best starts at tolerance², so only rows within tolerance can match, and each closer find
        // narrows it. Because of <=, the later index wins a tie; a row on the centre line can
        // match itself.
        double best = tolerance * tolerance;
        for (int j = 0; j < kHeadRows; ++j) {
            const double d = (RawOf(j) - r).length2();
            if (d <= best) best = d, out[n] = j;
        }
    }
    return out;
}

// Makes a field exactly symmetric: each row and its partner share the average of their moves.
void Symmetrize(std::vector<Vec3d>& field, const std::vector<int>& mirror) {
    // Works from a copy, so every partner reads the original move and not one already averaged;
    // the result does not depend on row order.
    const std::vector<Vec3d> in = field;
    for (int n = 0; n < kHeadRows; ++n) {
        const int m = mirror[n];
        if (m < 0) continue;
        const Vec3d a = in[n], b = in[m];
        // The partner's x move is mirrored before averaging. Example: a = (0.2, 0.1, 0) and b =
        // (-0.1, 0.3, 0) give this row (0.15, 0.2, 0), and the partner gets (-0.15, 0.2, 0). A
        // self-matched row ends with x 0; a row with no partner keeps its own move.
        field[n] = Vec3d((a.x() - b.x()) / 2, (a.y() + b.y()) / 2, (a.z() + b.z()) / 2);
    }
}

std::string FaceLiftText(const std::vector<Vec3d>& field) {
    // Direction of unit length and the size in the weights, as the adjusters read them.
    std::string text;
    // One line per head row, row 0 included. Example: the move (0, 0.03, 0.04) is written as
    // "0,0.6,0.8,0.05,0.05,0.05". A zero move gives direction 0,0,0 and length 0.
    for (const Vec3d& d : field) {
        const double len = d.length();
        const Vec3d dir = len > 0 ? d / len : Vec3d();
        text += Num(dir.x()) + ',' + Num(dir.y()) + ',' + Num(dir.z()) + ',' + Num(len) + ',' + Num(len) + ',' + Num(len) + '\n';
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The stars.

struct Star {
    // The name is used as the file prefix and read as Latin-1.
    const char* name;
    // Passed to StandardBodyPlan and FatThinHeavyOffsets.
    int sex;
    const char* caption;
    QColor tone, lips, brows, iris;
    // Example: {1, -0.6} applies the second adjuster in FaceLifts order at slider -60.
    std::vector<std::pair<int, double>> lifts;  // face-lifting index, amount (slider / 100)
};

const std::vector<Star>& Stars() {
    // Built once on first use; the stars are visited in this order, and only the first one draws
    // the expressions and skins.
    static const std::vector<Star> stars = {
        {"Aria", 2, "Aria", QColor(238, 202, 180), QColor(196, 84, 96), QColor(74, 50, 36), QColor(70, 102, 128),
         {{1, -0.6}, {2, 0.5}, {3, -0.6}, {4, 0.8}, {5, 0.5}, {6, 0.4}}},
        {"Yumi", 2, "Yumi", QColor(232, 194, 166), QColor(178, 72, 70), QColor(46, 34, 28), QColor(72, 50, 34),
         {{0, 0.4}, {2, 0.7}, {3, -0.5}, {4, 0.6}, {5, 0.3}, {6, 0.3}}},
        {"Leon", 1, "Leon", QColor(214, 168, 136), QColor(184, 122, 108), QColor(40, 30, 24), QColor(84, 66, 44),
         {{0, 0.8}, {1, 0.3}, {3, 0.3}, {4, 0.4}, {6, 0.5}}},
    };
    return stars;
}

struct Expression {
    // Indices into head::kDisplacementTables; their moves are summed and scaled by amount. Unit 0
    // also drives the lower teeth in WriteStars.
    const char* name;
    std::vector<int> units;
    double amount;
};

const std::vector<Expression>& Expressions() {
    static const std::vector<Expression> e = {
        {"微笑", {48, 49, 42, 43, 38, 39, 66, 67, 92}, 1.0},
        {"大笑", {48, 49, 42, 43, 38, 39, 0, 15, 14, 66, 67, 92}, 1.0},
        {"惊讶", {1, 91, 28, 29, 73, 74, 0, 15, 8, 64, 65}, 1.0},
        {"皱眉", {34, 35, 54, 55, 68, 69}, 1.0},
        {"眨眼", {16, 18, 38, 48}, 1.0},
    };
    return e;
}

struct Skin {
    const char* name;
    QColor tone, lips, brows;
    // Weight from 0 to 1 of the pink cheek blend in PaintFace.
    double blush;
};

const std::vector<Skin>& Skins() {
    static const std::vector<Skin> s = {
        {"白皙", QColor(244, 214, 196), QColor(204, 110, 120), QColor(88, 62, 46), 0.15},
        {"小麦", QColor(204, 152, 112), QColor(160, 80, 66), QColor(42, 30, 22), 0.05},
        {"红润", QColor(236, 190, 168), QColor(200, 62, 78), QColor(62, 42, 32), 0.35},
        {"烟熏", QColor(230, 196, 174), QColor(150, 52, 64), QColor(30, 22, 20), 0.1},
    };
    return s;
}

// The star's head, raw rows with its own face-lifting amounts.
std::vector<Vec3d> StarRaw(const Star& star, const std::vector<std::vector<Vec3d>>& fields) {
    // Starts from the built-in rows and adds each listed field times its amount. fields must be in
    // FaceLifts order.
    std::vector<Vec3d> raw(kHeadRows);
    for (int n = 0; n < kHeadRows; ++n) raw[n] = RawOf(n);
    for (const auto& [index, amount] : star.lifts)
        for (int n = 0; n < kHeadRows; ++n) raw[n] += fields[size_t(index)][n] * amount;
    return raw;
}

PlacedHead PlaceRaw(const std::vector<Vec3d>& raw, const HeadPlacement& hp) {
    // Keeps the rest of the built-in placed head and replaces only its positions. positions[k]
    // holds row k+1, because row 0 is the duplicate.
    PlacedHead head = bodygen::PlaceBuiltInHead();
    for (int n = 1; n < kHeadRows; ++n) head.positions[size_t(n - 1)] = hp.body(raw[n]);
    return head;
}

// Colour of a face feature on the texture (alpha 0 = skin).
QColor FeatureColour(int n, const QColor& lips, const QColor& brows) {
    // Alpha is the feature's coverage over the skin: lips 170/255 (about 0.67), brows 115/255
    // (about 0.45), and the mouth interior opaque at 60% of the lip colour.
    switch (Paint(n)) {
        case VertexPaint::Lip: return QColor(lips.red(), lips.green(), lips.blue(), 170);
        case VertexPaint::Brow: return QColor(brows.red(), brows.green(), brows.blue(), 115);
        // Close to the lips: triangles between lip and inside rows blend the two on the lip surface.
        case VertexPaint::MouthInside: return QColor(lips.red() * 3 / 5, lips.green() * 3 / 5, lips.blue() * 3 / 5, 255);
        default: return QColor(0, 0, 0, 0);  // skin; the eyeballs have their own mesh
    }
}

// Paints the features of the head triangles into the texture (uv per corner), colours interpolated
// over each triangle; a little blush on the cheeks.
void PaintFace(QImage& tex, const BodyMesh& mesh, const QColor& lips, const QColor& brows, double blush,
               const Landmarks& L) {
    // Rasterizes each head triangle in texture space with barycentric interpolation, blending
    // blush and features over the skin already painted.
    const int W = tex.width(), H = tex.height();
    // Head vertices follow the body vertices in the mesh, so mesh index v is head row v - base +
    // 1.
    const int base = mesh.bodyVertexCount;
    for (const BodyMesh::Tri& t : mesh.triangles) {
        if (t.region != bodygen::kHead) continue;
        // Eyeball triangles share the chart with the lids in front of them: not painted.
        if (IsEyeball(t.v[0] - base + 1) || IsEyeball(t.v[1] - base + 1) || IsEyeball(t.v[2] - base + 1)) continue;
        QColor c[3];
        double px[3], py[3];
        double cheek[3];
        for (int i = 0; i < 3; ++i) {
            const int n = t.v[i] - base + 1;
            c[i] = FeatureColour(n, lips, brows);
            const osg::Vec2d uv = mesh.uvs[size_t(t.t[i])];
            px[i] = uv.x() * W;
            // The v coordinate is flipped because image rows run downward.
            py[i] = (1 - uv.y()) * H;
            const Vec3d p = Units(RawOf(n));
            // The blush centres 0.17 height out from the centre line at nose-tip height, with
            // radius 0.07 height. Only skin in front of the face gets it.
            const double ax = std::abs(p.x() - L.centreX) - 0.17 * L.height;
            const double dy = p.y() - L.noseTip.y();
            cheek[i] = (Paint(n) == VertexPaint::Skin && p.z() > L.mouth.z() - 0.25 * L.height)
                           ? blush * Bump(ax * ax + dy * dy, 0.07 * L.height)
                           : 0;
        }
        // The pixel box around the triangle is clamped to the image.
        const int x0 = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]})))) ,
                  x1 = std::min(W - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({py[0], py[1], py[2]})))),
                  y1 = std::min(H - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
        // Twice the signed pixel area. Dividing the barycentric terms by it makes either winding
        // work.
        const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        // Degenerate triangles and triangles whose box spans more than half the texture width are
        // not painted.
        if (std::abs(area) < 1e-9 || x1 - x0 > W / 2) continue;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double sx = x + 0.5, sy = y + 0.5;
                // Barycentric weights of the pixel centre; b2 follows because the three weights
                // sum to 1.
                double b0 = ((px[1] - sx) * (py[2] - sy) - (px[2] - sx) * (py[1] - sy)) / area;
                double b1 = ((px[2] - sx) * (py[0] - sy) - (px[0] - sx) * (py[2] - sy)) / area;
                double b2 = 1 - b0 - b1;
                // The small negative tolerance also paints pixels just outside each edge, so
                // neighbouring triangles leave no unpainted gaps.
                const double e = -0.02;
                if (b0 < e || b1 < e || b2 < e) continue;
                double r = 0, g = 0, b = 0, a = 0;
                const double w[3] = {b0, b1, b2};
                for (int i = 0; i < 3; ++i) {
                    // The colours are premultiplied by alpha, so skin corners (alpha 0) add
                    // nothing and a is the interpolated coverage. Example: weights (0.5, 0.25,
                    // 0.25) with a lip corner first and two skin corners give a ≈ 0.33.
                    r += w[i] * c[i].red() * c[i].alphaF();
                    g += w[i] * c[i].green() * c[i].alphaF();
                    b += w[i] * c[i].blue() * c[i].alphaF();
                    a += w[i] * c[i].alphaF();
                }
                const double ch = w[0] * cheek[0] + w[1] * cheek[1] + w[2] * cheek[2];
                QColor dst = tex.pixelColor(x, y);
                double dr = dst.redF() * 255, dg = dst.greenF() * 255, db = dst.blueF() * 255;
                // The blush is blended toward a fixed pink by ch first; the features then go over
                // it with a premultiplied over.
                if (ch > 0) {
                    dr = dr * (1 - ch) + 226 * ch;
                    dg = dg * (1 - ch) + 132 * ch;
                    db = db * (1 - ch) + 128 * ch;
                }
                if (a > 1e-6) {
                    a = std::clamp(a, 0.0, 1.0);
                    dr = dr * (1 - a) + r;
                    dg = dg * (1 - a) + g;
                    db = db * (1 - a) + b;
                }
                tex.setPixelColor(x, y, QColor(int(std::clamp(dr, 0.0, 255.0)), int(std::clamp(dg, 0.0, 255.0)),
                                               int(std::clamp(db, 0.0, 255.0))));
            }
    }
}

// The star's texture: the body's skin over every chart, with the face painted.
QImage StarTexture(const BodyMesh& mesh, const QColor& tone, const QColor& lips, const QColor& brows, double blush,
                   const Landmarks& L) {
    // The skin is painted at 1024 and converted to RGB32 before the face goes over it; the
    // features need the skin underneath.
    QImage tex = bodygen::PaintSkinTexture(mesh, tone, 1024).convertToFormat(QImage::Format_RGB32);
    PaintFace(tex, mesh, lips, brows, blush, L);
    return tex;
}

QImage EyeTexture(const QColor& iris) {
    // The iris disc has radius 52 around the centre of the 256 image; EyesObj's uv scale depends
    // on that.
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(238, 236, 230));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sclera(128, 128, 128);
    sclera.setColorAt(0, QColor(246, 244, 240));
    sclera.setColorAt(1, QColor(214, 200, 196));
    p.fillRect(img.rect(), sclera);
    QRadialGradient ir(128, 128, 52);
    ir.setColorAt(0, iris.lighter(150));
    ir.setColorAt(0.75, iris);
    ir.setColorAt(1, iris.darker(220));
    p.setBrush(ir);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(128, 128), 52, 52);
    p.setPen(QPen(iris.darker(160), 1.2));
    // Forty-eight radial strokes from radius 20 to 48 give the iris its texture. The pupil of
    // radius 20 and a highlight up and to the left are drawn over them.
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2 * M_PI / 48;
        p.drawLine(QPointF(128 + 20 * std::cos(a), 128 + 20 * std::sin(a)), QPointF(128 + 48 * std::cos(a), 128 + 48 * std::sin(a)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 10, 10));
    p.drawEllipse(QPointF(128, 128), 20, 20);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(114, 112), 7, 7);
    return img;
}

QImage TeethTexture() {
    // The gum colour at the top fades to tooth white by 18% of the height.
    QImage img(256, 64, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(206, 120, 124));  // gum
    g.setColorAt(0.18, QColor(236, 230, 214));
    g.setColorAt(1, QColor(250, 248, 240));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(184, 176, 160), 1.5));
    // Fifteen lines every 16 px split the strip into 16 teeth, matching the 16 columns of
    // BuildTeeth.
    for (int i = 1; i < 16; ++i) p.drawLine(QPointF(i * 16, 12), QPointF(i * 16, 64));
    return img;
}

// Takes 1-based vertex and uv indices; callers add the 1.
std::string Face(int a, int ta, int b, int tb, int c, int tc) {
    return "f " + std::to_string(a) + '/' + std::to_string(ta) + ' ' + std::to_string(b) + '/' + std::to_string(tb) +
           ' ' + std::to_string(c) + '/' + std::to_string(tc) + '\n';
}

std::string V(const Vec3d& p) { return "v " + Num(p.x()) + ' ' + Num(p.y()) + ' ' + Num(p.z()) + '\n'; }
std::string VT(const osg::Vec2d& t) { return "vt " + Num(t.x()) + ' ' + Num(t.y()) + '\n'; }

// Body OBJ: every vertex of the mesh (the head's too, so the neck join keeps its place), the
// faces but the head's.
std::string BodyObj(const BodyMesh& mesh, const osg::Matrixd& toStored) {
    // All positions are written, head rows too, so the face indices stay the mesh's own and the
    // neck join keeps its place.
    std::string s = "# Mirra star body\no body\n";
    for (const Vec3d& p : mesh.positions) s += V(p * toStored);
    for (const osg::Vec2d& t : mesh.uvs) s += VT(t);
    for (const BodyMesh::Tri& t : mesh.triangles)
        if (t.region != bodygen::kHead)
            s += Face(t.v[0] + 1, t.t[0] + 1, t.v[1] + 1, t.t[1] + 1, t.v[2] + 1, t.t[2] + 1);
    return s;
}

// Head OBJ: rows 0..2925 of the head, the uvs of the shared layout, the faces but the eyeballs'.
std::string HeadObj(const BodyMesh& mesh, const std::vector<Vec3d>& stored) {
    std::string s = "# Mirra star head\no head\n";
    // Head row n is OBJ vertex n+1, because row 0 is written too.
    for (const Vec3d& p : stored) s += V(p);
    const int base = mesh.bodyVertexCount;
    std::string faces;
    // Three new uvs are written per triangle corner, so a corner's uv index is just its running
    // count.
    int vt = 0;
    for (const BodyMesh::Tri& t : mesh.triangles) {
        if (t.region != bodygen::kHead) continue;
        int n[3];
        for (int i = 0; i < 3; ++i) n[i] = t.v[i] - base + 1;
        // Only triangles with all three corners on the eyeball are dropped; triangles that join
        // the eyeball to the lids stay in the head.
        if (IsEyeball(n[0]) && IsEyeball(n[1]) && IsEyeball(n[2])) continue;
        for (int i = 0; i < 3; ++i) s += VT(mesh.uvs[size_t(t.t[i])]);
        faces += Face(n[0] + 1, vt + 1, n[1] + 1, vt + 2, n[2] + 1, vt + 3);
        vt += 3;
    }
    return s + faces;
}

// Eyes OBJ: the eyeball triangles of the head, each eye mapped flat on the eye texture around its
// pupil.
std::string EyesObj(const std::vector<Vec3d>& raw, const HeadPlacement& hp, const osg::Matrixd& toStored) {
    // index maps a head row to its compact vertex number in first-seen order, so verts and the
    // face indices agree.
    std::vector<int> verts;
    std::map<int, int> index;
    std::vector<std::array<int, 3>> tris;
    for (const auto& t : head::kTriangleTable) {
        if (!(IsEyeball(t[0]) && IsEyeball(t[1]) && IsEyeball(t[2]))) continue;
        std::array<int, 3> tri{};
        for (int i = 0; i < 3; ++i) {
            auto [it, added] = index.try_emplace(t[i], int(verts.size()));
            if (added) verts.push_back(t[i]);
            tri[i] = it->second;
        }
        tris.push_back(tri);
    }
    // Per eye: pupil centre and iris radius in head units.
    Vec3d pupil[2], sum[2];
    int np[2] = {0, 0}, ni[2] = {0, 0};
    double cx = 0;
    // The centre here comes from the eyeball vertices alone and splits them into the two eyes. The
    // max keeps an empty list from dividing by zero.
    for (int n : verts) cx += Units(raw[n]).x();
    cx /= std::max<size_t>(verts.size(), 1);
    for (int n : verts) {
        const int side = Units(raw[n]).x() < cx ? 0 : 1;
        if (Paint(n) == VertexPaint::Pupil) {
            pupil[side] += Units(raw[n]);
            ++np[side];
        }
    }
    // A side with no pupil vertex keeps its centre at zero.
    for (int s = 0; s < 2; ++s) pupil[s] /= std::max(np[s], 1);
    double irisR[2] = {0, 0};
    for (int n : verts) {
        const int side = Units(raw[n]).x() < cx ? 0 : 1;
        if (Paint(n) == VertexPaint::Iris) {
            Vec3d d = Units(raw[n]) - pupil[side];
            d.z() = 0;
            irisR[side] += d.length();
            ++ni[side];
        }
    }
    (void)sum;
    std::string s = "# Mirra star eyes\no eyes\n";
    for (int n : verts) s += V(hp.body(raw[n]) * toStored);
    for (int n : verts) {
        const int side = Units(raw[n]).x() < cx ? 0 : 1;
        // The mean xy distance of the iris vertices from the pupil; without iris vertices, 0.3
        // head units.
        const double r = ni[side] ? irisR[side] / ni[side] : 0.3;
        const Vec3d d = Units(raw[n]) - pupil[side];
        // The texture's iris has radius 52 of 128 around the centre.
        const double k = (52.0 / 128.0) / std::max(r, 1e-6) * 0.5;
        s += VT(osg::Vec2d(0.5 + d.x() * k, 0.5 + d.y() * k));
    }
    // One uv per vertex, so both indices are the same.
    for (const auto& t : tris) s += Face(t[0] + 1, t[0] + 1, t[1] + 1, t[1] + 1, t[2] + 1, t[2] + 1);
    return s;
}

// Teeth: an upper and a lower row (two mesh objects) along an arch behind the lips, in head units.
struct Teeth {
    std::vector<Vec3d> units;  // head units
    std::vector<osg::Vec2d> uvs;
    std::vector<std::array<int, 3>> tris;
    int upperCount = 0;  // vertices of the upper row; the lower row follows
};

// Each row has 17 columns of four vertices: front edge, front root, back edge, back root. That
// makes 68 vertices and 96 triangles per row.
Teeth BuildTeeth(const Landmarks& L) {
    Teeth t;
    const int cols = 16;
    // The arch spans ±0.82 of the mouth's half width. Its ends sit depth × a² behind the front,
    // which is 0.9 half width at a = ±1.
    const double halfW = L.mouthHalfWidth * 0.82, depth = L.mouthHalfWidth * 0.9;
    const double h = 0.045 * L.height, thick = 0.012 * L.height;
    const double front = L.mouth.z() - 0.028 * L.height;
    for (int row = 0; row < 2; ++row) {
        const double sign = row == 0 ? 1 : -1;  // upper grows up from the mouth line
        const int first = int(t.units.size());
        for (int c = 0; c <= cols; ++c) {
            const double a = -1 + 2.0 * c / cols;
            const double x = L.centreX + a * halfW, z = front - depth * a * a;
            for (int layer = 0; layer < 2; ++layer) {
                const double zz = z - layer * thick;
                // Each row's edge starts 0.004 height off the mouth line, leaving a gap of 0.008
                // height between the rows.
                const double y0 = L.mouth.y() + sign * 0.004 * L.height;
                t.units.push_back(Vec3d(x, y0, zz));
                t.units.push_back(Vec3d(x, y0 + sign * h, zz));
                const double u = double(c) / cols;
                t.uvs.push_back(osg::Vec2d(u, 0.02));
                t.uvs.push_back(osg::Vec2d(u, 0.98));
            }
        }
        for (int c = 0; c < cols; ++c) {
            // a and b are the first vertices of columns c and c+1; +1 is the root, +2 the back
            // edge, +3 the back root.
            const int a = first + c * 4, b = first + (c + 1) * 4;
            // front face (edge, root) and back face
            if (row == 0) {
                t.tris.push_back({a, b, b + 1});
                t.tris.push_back({a, b + 1, a + 1});
                t.tris.push_back({a + 2, b + 3, b + 2});
                t.tris.push_back({a + 2, a + 3, b + 3});
                t.tris.push_back({a, a + 2, b + 2});
                t.tris.push_back({a, b + 2, b});
            } else {
                t.tris.push_back({a, b + 1, b});
                t.tris.push_back({a, a + 1, b + 1});
                t.tris.push_back({a + 2, b + 2, b + 3});
                t.tris.push_back({a + 2, b + 3, a + 3});
                t.tris.push_back({a, b + 2, a + 2});
                t.tris.push_back({a, b, b + 2});
            }
        }
        // Evaluated after the upper row, so it is 68; the lower row's vertices follow.
        if (row == 0) t.upperCount = int(t.units.size());
    }
    return t;
}

// Example: head units (0, 0.2, 0) give raw (0.03125, 0.1, 0).
Vec3d UnitsToRaw(const Vec3d& u) { return Vec3d((u.x() + 0.5) / 16, (u.y() + 1.4) / 16, u.z() / 16); }

std::string TeethObj(const Teeth& t, const HeadPlacement& hp, const osg::Matrixd& toStored) {
    // OBJ numbers vertices across the whole file, so the lower row's indices continue after the
    // upper row's. The uvs parallel the vertices, which makes vertex and uv index the same.
    std::string s = "# Mirra star teeth\no upper\n";
    for (int i = 0; i < t.upperCount; ++i) s += V(hp.body(UnitsToRaw(t.units[size_t(i)])) * toStored);
    std::string lower = "o lower\n";
    for (size_t i = size_t(t.upperCount); i < t.units.size(); ++i) lower += V(hp.body(UnitsToRaw(t.units[i])) * toStored);
    std::string vts;
    for (const auto& uv : t.uvs) vts += VT(uv);
    std::string fu, fl;
    for (const auto& tri : t.tris)
        (tri[0] < t.upperCount ? fu : fl) += Face(tri[0] + 1, tri[0] + 1, tri[1] + 1, tri[1] + 1, tri[2] + 1, tri[2] + 1);
    return s + vts + fu + lower + fl;
}

// Stored-coordinate offset of a head-unit displacement at a raw position.
Vec3d StoredDelta(const Vec3d& raw, const Vec3d& unitsDelta, const HeadPlacement& hp, const osg::Matrixd& toStored) {
    // Maps both ends and takes the difference, so the translation cancels and any non-linearity in
    // the placement is respected.
    return hp.body(raw + unitsDelta / 16.0) * toStored - hp.body(raw) * toStored;
}

std::string DeltaLine(const Vec3d& base, const Vec3d& d) {
    // Base position, then offset, then three weights fixed at 1.
    return Num(base.x()) + ',' + Num(base.y()) + ',' + Num(base.z()) + ',' + Num(d.x()) + ',' + Num(d.y()) + ',' + Num(d.z()) +
           ",1,1,1\n";
}

// The text is copied in, scrambled under the rule, then packed; the caller's string stays
// unchanged.
void WriteContainer(const QString& path, std::string text, LineRule rule) {
    ScramblePayload(text, rule);
    WriteFileBytes(path.toStdString(), PackContainerBytes(text));
}

void WriteText(const QString& path, const std::string& text) { WriteFileBytes(path.toStdString(), text); }

// Saves at quality 92; the false result on failure is passed to Must.
bool SaveJpg(const QImage& img, const QString& path) { return img.save(path, "jpg", 92); }

// Per-vertex colours of the head sampled from a texture at each vertex's first uv.
PreviewMesh HeadPreviewMesh(const BodyMesh& mesh, const std::vector<Vec3d>& bodyPositions, const QImage& tex,
                            bool withEyeballs) {
    // One vertex per head row. A row that no drawn triangle reaches keeps the default beige.
    PreviewMesh m;
    const int base = mesh.bodyVertexCount;
    m.positions.resize(kHeadRows);
    m.colors.assign(kHeadRows, QVector3D(0.8f, 0.7f, 0.6f));
    for (int n = 0; n < kHeadRows; ++n)
        m.positions[size_t(n)] = QVector3D(float(bodyPositions[n].x()), float(bodyPositions[n].y()), float(bodyPositions[n].z()));
    std::vector<bool> done(kHeadRows, false);
    for (const BodyMesh::Tri& t : mesh.triangles) {
        if (t.region != bodygen::kHead) continue;
        int n[3];
        for (int i = 0; i < 3; ++i) n[i] = t.v[i] - base + 1;
        const bool eye = IsEyeball(n[0]) && IsEyeball(n[1]) && IsEyeball(n[2]);
        if (eye && !withEyeballs) continue;
        for (int i = 0; i < 3; ++i) {
            // A vertex takes its colour from the first triangle corner that reaches it. A vertex
            // on a uv seam therefore takes the colour from whichever chart comes first.
            if (done[n[i]]) continue;
            done[n[i]] = true;
            if (IsEyeball(n[i])) {
                const VertexPaint p = Paint(n[i]);
                m.colors[n[i]] = p == VertexPaint::EyeWhite ? QVector3D(0.93f, 0.92f, 0.9f)
                                 : p == VertexPaint::Iris   ? QVector3D(0.3f, 0.25f, 0.2f)
                                                            : QVector3D(0.05f, 0.05f, 0.05f);
                continue;
            }
            const osg::Vec2d uv = mesh.uvs[size_t(t.t[i])];
            const QColor c = tex.pixelColor(std::clamp(int(uv.x() * tex.width()), 0, tex.width() - 1),
                                            std::clamp(int((1 - uv.y()) * tex.height()), 0, tex.height() - 1));
            m.colors[n[i]] = QVector3D(float(c.redF()), float(c.greenF()), float(c.blueF()));
        }
        // The indices are head rows, matching the positions array.
        m.triangles.push_back({n[0], n[1], n[2]});
    }
    return m;
}

QImage HeadPicture(const PreviewMesh& headMesh, const Teeth* teeth, const std::vector<Vec3d>* teethBody, bool side,
                   QSize size) {
    // Works on a copy, so one head mesh serves several pictures. Teeth vertices are appended after
    // the head rows and their indices offset by first.
    PreviewMesh m = headMesh;
    if (teeth && teethBody) {
        const int first = int(m.positions.size());
        for (const Vec3d& p : *teethBody) {
            m.positions.push_back(QVector3D(float(p.x()), float(p.y()), float(p.z())));
            m.colors.push_back(QVector3D(0.95f, 0.94f, 0.9f));
        }
        for (const auto& t : teeth->tris) m.triangles.push_back({first + t[0], first + t[1], first + t[2]});
    }
    // The bounds cover only vertices that triangles use, so unused rows do not stretch the frame.
    QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const auto& t : m.triangles)
        for (int v : t) {
            const QVector3D& p = m.positions[size_t(v)];
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
        }
    const QVector3D c = (lo + hi) / 2;
    PreviewCamera cam;
    cam.target = c;
    // The camera looks from 100 units in front (+z) or from the +x side; the view is 10% taller
    // than the model.
    cam.eye = side ? c + QVector3D(100, 0, 0) : c + QVector3D(0, 0, 100);
    cam.viewHeight = (hi.y() - lo.y()) * 1.1f;
    PreviewStyle style;
    style.background = QColor(232, 228, 236);
    return RenderPreview(m, cam, size, style);
}

// The image is taken by value. The caption is drawn 14 px high, centred in the bottom 22 px.
QImage Caption(QImage img, const QString& text) {
    QPainter p(&img);
    p.setPen(QColor(60, 60, 70));
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRect(0, img.height() - 22, img.width(), 20), Qt::AlignCenter, text);
    return img;
}

// Full-figure preview in software: body (texture colours per vertex) and head.
QImage FigurePicture(const BodyMesh& mesh, const QImage& tex, bool side, QSize size) {
    // Covers every mesh vertex. A vertex's colour comes from the last triangle corner written for
    // it, and the bounds cover all positions.
    PreviewMesh m;
    m.positions.reserve(mesh.positions.size());
    for (const Vec3d& p : mesh.positions) m.positions.push_back(QVector3D(float(p.x()), float(p.y()), float(p.z())));
    m.colors.assign(mesh.positions.size(), QVector3D(0.8f, 0.7f, 0.6f));
    const int base = mesh.bodyVertexCount;
    for (const BodyMesh::Tri& t : mesh.triangles) {
        for (int i = 0; i < 3; ++i) {
            const int n = t.v[i] - base + 1;
            // Eyeball vertices get fixed colours: light for the eye white, dark for the iris and
            // pupil.
            if (t.v[i] >= base && IsEyeball(n)) {
                m.colors[size_t(t.v[i])] = Paint(n) == VertexPaint::EyeWhite ? QVector3D(0.93f, 0.92f, 0.9f) : QVector3D(0.1f, 0.08f, 0.06f);
                continue;
            }
            const osg::Vec2d uv = mesh.uvs[size_t(t.t[i])];
            const QColor c = tex.pixelColor(std::clamp(int(uv.x() * tex.width()), 0, tex.width() - 1),
                                            std::clamp(int((1 - uv.y()) * tex.height()), 0, tex.height() - 1));
            m.colors[size_t(t.v[i])] = QVector3D(float(c.redF()), float(c.greenF()), float(c.blueF()));
        }
        m.triangles.push_back(t.v);
    }
    QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const auto& p : m.positions) {
        lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
        hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
    }
    const QVector3D c = (lo + hi) / 2;
    PreviewCamera cam;
    cam.target = c;
    // Views from 300 units away, with the view 6% taller than the figure.
    cam.eye = side ? c + QVector3D(300, 0, 0) : c + QVector3D(0, 0, 300);
    cam.viewHeight = (hi.y() - lo.y()) * 1.06f;
    PreviewStyle style;
    style.background = QColor(236, 232, 240);
    return RenderPreview(m, cam, size, style);
}

void Must(bool ok, const QString& what) {
    if (!ok) throw std::runtime_error("cannot write " + what.toStdString());
}

// The landmarks and the symmetrized fields come first, because the adjusters, the star heads and
// the previews all read them. Each star then writes its body, head, eyes and teeth. The first star
// also writes the shared body slider, the expressions and the skins; the hair and the preview
// sheet come last.
void WriteStars(const QString& folder, const QString& previewDir) {
    const HeadPlacement hp;
    const osg::Matrixd toStored = StarStored();
    const Landmarks L = FindLandmarks();
    const std::vector<FaceLift> lifts = FaceLifts();
    std::vector<std::vector<Vec3d>> fields;
    // A tolerance of 0.002 raw units, which is 0.032 head units.
    const std::vector<int> mirror = MirrorRows(0.002);
    for (const FaceLift& f : lifts) {
        fields.push_back(FaceLiftField(f, L));
        Symmetrize(fields.back(), mirror);
    }

    // Face-lifting adjusters.
    for (size_t i = 0; i < lifts.size(); ++i)
        WriteContainer(Resolve(folder, QStringLiteral("model\\diy\\facelifting\\") + QString::fromUtf8(lifts[i].file)),
                       FaceLiftText(fields[i]), LineRule::All);

    // The shared texture layout and the neutral head's landmarks.
    const PlacedHead neutral = bodygen::PlaceBuiltInHead();
    // Built once from the neutral landmarks; every star shares these teeth, which its face lifts
    // do not move.
    const Teeth teeth = BuildTeeth(L);

    std::vector<QImage> previews;
    std::vector<QString> captions;
    bool bodyDeltasWritten = false;
    for (const Star& star : Stars()) {
        const QString n = QString::fromLatin1(star.name);
        const QString dir = QStringLiteral("model\\diy\\");
        const std::vector<Vec3d> raw = StarRaw(star, fields);
        const PlacedHead head = PlaceRaw(raw, hp);
        // The standard measures of the star's sex: the garments made on the standard bodies fit.
        const bodygen::BodyPlan plan = bodygen::StandardBodyPlan(star.sex, 1);
        bodygen::GirthScales scales;
        // BuildBody fills scales. Rebuilding with the same scales and the neutral head gives the
        // uvs the neutral head would have, so every star and every skin shares one texture layout.
        BodyMesh mesh = bodygen::BuildBody(plan, head, &scales);
        // One texture layout for every star: the head's uvs of the neutral head.
        const BodyMesh layout = bodygen::BuildBodyWithScales(plan, neutral, scales);
        mesh.uvs = layout.uvs;

        // The star textures all use a fixed blush of 0.1.
        const QImage tex = StarTexture(mesh, star.tone, star.lips, star.brows, 0.1, L);
        WriteText(Resolve(folder, dir + n + QStringLiteral("-body.obj")), BodyObj(mesh, toStored));
        Must(SaveJpg(tex, Resolve(folder, dir + n + QStringLiteral("-body_tietu.jpg"))), n + "-body_tietu.jpg");

        std::vector<Vec3d> headStored(kHeadRows);
        // Stored positions for every head row, row 0 included. The expression lines below use them
        // as their bases.
        for (int v = 0; v < kHeadRows; ++v) headStored[size_t(v)] = hp.body(raw[size_t(v)]) * toStored;
        WriteContainer(Resolve(folder, dir + n + QStringLiteral("-head.mz")), HeadObj(mesh, headStored), LineRule::AllCapped);
        // The head is written with the same texture as the body.
        Must(SaveJpg(tex, Resolve(folder, dir + n + QStringLiteral("-head_tietu.jpg"))), n + "-head_tietu.jpg");
        WriteText(Resolve(folder, dir + n + QStringLiteral("-eyes.obj")), EyesObj(raw, hp, toStored));
        Must(SaveJpg(EyeTexture(star.iris), Resolve(folder, dir + n + QStringLiteral("-eyes_tietu.jpg"))), n + "-eyes_tietu.jpg");
        WriteText(Resolve(folder, dir + n + QStringLiteral("-teeth.obj")), TeethObj(teeth, hp, toStored));
        Must(SaveJpg(TeethTexture(), Resolve(folder, dir + n + QStringLiteral("-teeth_tietu.jpg"))), n + "-teeth_tietu.jpg");
        Must(bodygen::RenderTilePicture(mesh, tex, 120, 180).save(Resolve(folder, dir + n + QStringLiteral(".png")), "png"),
             n + ".png");

        // Written once, from the first star's mesh and sex, then converted to the star frame.
        if (!bodyDeltasWritten) {
            // The star-mode body slider: heavier at positive values, as the standard bodies.
            WriteContainer(Resolve(folder, QStringLiteral("model\\diy\\fcal-body.mz")),
                           ToStarFrame(bodygen::FatThinText(mesh, bodygen::FatThinHeavyOffsets(star.sex, head, mesh, scales))),
                           LineRule::All);
            bodyDeltasWritten = true;
        }
        if (!previewDir.isEmpty()) {
            // Four previews per star: figure front and side, head front and side.
            previews.push_back(FigurePicture(mesh, tex, false, QSize(260, 520)));
            previews.push_back(FigurePicture(mesh, tex, true, QSize(260, 520)));
            std::vector<Vec3d> headBody(kHeadRows);
            for (int v = 0; v < kHeadRows; ++v) headBody[size_t(v)] = hp.body(raw[size_t(v)]);
            const PreviewMesh hm = HeadPreviewMesh(mesh, headBody, tex, true);
            previews.push_back(HeadPicture(hm, nullptr, nullptr, false, QSize(260, 300)));
            previews.push_back(HeadPicture(hm, nullptr, nullptr, true, QSize(260, 300)));
            for (int i = 0; i < 4; ++i) captions.push_back(n + (i % 2 ? QStringLiteral(" side") : QStringLiteral(" front")));
        }

        // Everything after this runs for the first star only.
        if (&star != &Stars().front()) continue;
        // Expressions and skins are drawn on the first star (they fit every star: one topology).
        std::vector<Vec3d> teethBody;
        for (const Vec3d& u : teeth.units) teethBody.push_back(hp.body(UnitsToRaw(u)));
        for (const Expression& e : Expressions()) {
            std::vector<Vec3d> d(kHeadRows);
            // entries[i][0] holds the head row, stored as a floating value and rounded; columns
            // 1-3 hold its head-unit move. Units that share rows add up.
            for (int u : e.units) {
                const head::DisplacementTable& t = head::kDisplacementTables[u];
                for (int i = 0; i < t.size; ++i)
                    d[size_t(std::lround(t.entries[i][0]))] += Vec3d(t.entries[i][1], t.entries[i][2], t.entries[i][3]) * e.amount;
            }
            // Row 0 copies row 1 so the duplicate moves with its twin.
            d[0] = d[1];
            std::string headText;
            std::vector<Vec3d> moved(kHeadRows);
            for (int v = 0; v < kHeadRows; ++v) {
                headText += DeltaLine(headStored[size_t(v)], StoredDelta(raw[size_t(v)], d[size_t(v)], hp, toStored));
                moved[size_t(v)] = hp.body(raw[size_t(v)] + d[size_t(v)] / 16.0);
            }
            // The lower teeth follow the jaw: the mean displacement of the jaw unit's vertices.
            Vec3d jaw;
            // The jaw move applies only when unit 0 is in the expression. It is the mean of d over
            // unit 0's rows, other units' moves on those rows included, with x zeroed so the lower
            // teeth do not slide sideways.
            if (std::find(e.units.begin(), e.units.end(), 0) != e.units.end()) {
                const head::DisplacementTable& t = head::kDisplacementTables[0];
                for (int i = 0; i < t.size; ++i) jaw += d[size_t(std::lround(t.entries[i][0]))];
                jaw /= double(t.size);
                jaw.x() = 0;
            }
            std::string teethText;
            std::vector<Vec3d> teethMoved = teethBody;
            for (size_t v = 0; v < teeth.units.size(); ++v) {
                const Vec3d r = UnitsToRaw(teeth.units[v]);
                // The upper teeth stay put and the lower row takes the jaw move.
                const Vec3d dv = int(v) >= teeth.upperCount ? jaw : Vec3d();
                teethText += DeltaLine(hp.body(r) * toStored, StoredDelta(r, dv, hp, toStored));
                teethMoved[v] = hp.body(r + dv / 16.0);
            }
            const QString en = QString::fromUtf8(e.name);
            WriteContainer(Resolve(folder, QStringLiteral("model\\diy\\exp\\") + en + QStringLiteral("-head.mz")), headText,
                           LineRule::All);
            WriteContainer(Resolve(folder, QStringLiteral("model\\diy\\exp\\") + en + QStringLiteral("-teeth.mz")), teethText,
                           LineRule::All);
            // A 96×110 thumbnail of the expression, teeth included.
            const QImage pic = HeadPicture(HeadPreviewMesh(mesh, moved, tex, true), &teeth, &teethMoved, false, QSize(96, 110));
            Must(pic.save(Resolve(folder, QStringLiteral("model\\diy\\exp\\") + en + QStringLiteral(".png")), "png"),
                 en + ".png");
            if (!previewDir.isEmpty()) {
                previews.push_back(HeadPicture(HeadPreviewMesh(mesh, moved, tex, true), &teeth, &teethMoved, false, QSize(260, 300)));
                captions.push_back(en);
            }
        }
        std::vector<Vec3d> headBody(kHeadRows);
        for (int v = 0; v < kHeadRows; ++v) headBody[size_t(v)] = hp.body(raw[size_t(v)]);
        for (const Skin& s : Skins()) {
            const QString sn = QString::fromUtf8(s.name);
            // Each skin is painted on the first star's mesh, so it uses the same shared layout.
            const QImage skinTex = StarTexture(mesh, s.tone, s.lips, s.brows, s.blush, L);
            Must(SaveJpg(skinTex, Resolve(folder, QStringLiteral("model\\diy\\skin\\") + sn + QStringLiteral(".jpg"))), sn + ".jpg");
            const QImage pic = HeadPicture(HeadPreviewMesh(mesh, headBody, skinTex, true), nullptr, nullptr, false, QSize(96, 110));
            Must(pic.save(Resolve(folder, QStringLiteral("model\\diy\\skin\\") + sn + QStringLiteral(".png")), "png"), sn + ".png");
            if (!previewDir.isEmpty()) {
                previews.push_back(HeadPicture(HeadPreviewMesh(mesh, headBody, skinTex, true), nullptr, nullptr, false, QSize(260, 300)));
                captions.push_back(QStringLiteral("skin ") + sn);
            }
        }
        if (!previewDir.isEmpty())
            for (size_t i = 0; i < lifts.size(); ++i) {
                std::vector<Vec3d> p(kHeadRows);
                // The previews use each adjuster at 3.5 (slider 350) so its effect is easy to see.
                for (int v = 0; v < kHeadRows; ++v) p[size_t(v)] = hp.body(raw[size_t(v)] + fields[i][size_t(v)] * 3.5);
                const PreviewMesh hm = HeadPreviewMesh(mesh, p, tex, true);
                previews.push_back(HeadPicture(hm, nullptr, nullptr, false, QSize(260, 300)));
                captions.push_back(QString::fromUtf8(lifts[i].file) + QStringLiteral(" 350"));
                previews.push_back(HeadPicture(hm, nullptr, nullptr, true, QSize(260, 300)));
                captions.push_back(QString::fromUtf8(lifts[i].file) + QStringLiteral(" side"));
            }
    }

    // The hair every star wears, in the body's stored frame (it is drawn in a garment slot).
    for (const accessorygen::HairStyle& style : accessorygen::HairStyles()) {
        // Only the style named "bob" is written; without it no hair files appear.
        if (std::string(style.name) != "bob") continue;
        accessorygen::ItemMesh hair = accessorygen::BuildHair(style);
        WriteContainer(Resolve(folder, QStringLiteral("cloths\\favorite\\hair.mz")), accessorygen::ObjText(hair, toStored),
                       LineRule::Head501);
        accessorygen::SaveTga(accessorygen::PaintHairTexture(style), Resolve(folder, QStringLiteral("cloths\\favorite\\hair_tietu.tga")));
    }

    if (!previewDir.isEmpty()) {
        QDir().mkpath(previewDir);
        // Files are numbered star-00, star-01 and so on; captions runs parallel to previews.
        for (size_t i = 0; i < previews.size(); ++i)
            Must(Caption(previews[i], captions[i]).save(previewDir + QStringLiteral("/star-%1.png").arg(i, 2, 10, QLatin1Char('0'))),
                 previewDir);
    }
}

}  // namespace

int Stars(const QStringList& args) {
    // Accepts either PROGRAMDIR alone or PROGRAMDIR --preview OUTDIR. Exit code 2 means wrong
    // usage, 1 any error thrown while writing, and 0 success.
    if (args.isEmpty() || (args.size() != 1 && args.size() != 3) || (args.size() == 3 && args[1] != QLatin1String("--preview"))) {
        std::fprintf(stderr, "usage: mirra-content stars PROGRAMDIR [--preview OUTDIR]\n");
        return 2;
    }
    try {
        WriteStars(args[0], args.size() == 3 ? args[2] : QString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content stars: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
