/*
 * Generates the standard-body files of a program folder. WriteBodyContent drives everything. It
 * places the built-in head once and writes the parameter and type ini files. It then builds each
 * of the six standard models into a packed mesh, a skin texture, a tile picture and a models.ini
 * record. Last, it derives the fat/thin tables and the female slider calibration tables from the
 * standard-type meshes and girth scales it kept along the way. BodyParameters fixes the order
 * shared by the sliders, ParameterValue, the item sections, the value<k> entries and the
 * calibration file names.
 */
#include "BodyContent.h"

#include "ScanBodies.h"
#include "SkinTexture.h"
#include "body/StandardFrame.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mirra::bodygen {

// Built once on first call and returned by reference. A row's index is the parameter index used by
// ParameterValue, UndividedAmount, CalibrationField and the item<sex>_<k+1> sections, so
// reordering rows renumbers all of them. The girth column is read only for ParamKind::Girth rows.
const std::vector<ParameterDef>& BodyParameters() {
    using K = ParamKind;
    using G = Girth;
    // name, kind, girth, {min male, min female}, {max male, max female}, departments, related
    static const std::vector<ParameterDef> defs = {
        {"身高", K::Stature, G::Bust, {1650, 1600}, {1950, 1900}, "2", ""},
        {"胸围", K::Girth, G::Bust, {840, 760}, {1180, 1080}, "0,2", "17"},
        {"腰围", K::Girth, G::Waist, {660, 540}, {1080, 900}, "0,1,2", "21"},
        {"臀围", K::Girth, G::Hip, {840, 820}, {1140, 1140}, "1,2", "11"},
        {"颈围", K::Girth, G::Neck, {300, 270}, {400, 350}, "0,2", ""},
        {"肩宽", K::ShoulderWidth, G::Bust, {400, 350}, {490, 440}, "0,2", "1"},
        {"腿长", K::LegLength, G::Bust, {760, 760}, {920, 920}, "1,2", "18"},
        {"上臂围", K::Girth, G::UpperArm, {250, 210}, {380, 340}, "0,2", "20"},
        {"乳间距", K::BustSpan, G::Bust, {170, 150}, {240, 220}, "0,2", "2"},
        {"臂长", K::ArmLength, G::Bust, {560, 540}, {660, 640}, "0,2", "20"},
        {"大腿围", K::Girth, G::Thigh, {460, 440}, {680, 660}, "1,2", "12"},
        {"小腿围", K::Girth, G::Calf, {320, 290}, {430, 420}, "1,2", "11"},
        {"腕围", K::Girth, G::Wrist, {150, 130}, {200, 180}, "0,2", "16"},
        {"踝围", K::Girth, G::Ankle, {200, 180}, {260, 250}, "1,2", "12"},
        {"背长", K::BackLength, G::Bust, {410, 370}, {490, 450}, "0,2", "1"},
        {"前臂围", K::Girth, G::Forearm, {230, 190}, {320, 280}, "0,2", "8"},
        {"下胸围", K::Girth, G::Underbust, {780, 640}, {1100, 900}, "0,2", "2"},
        {"小腿长", K::LowerLeg, G::Bust, {460, 450}, {560, 550}, "1,2", "7"},
        {"膝围", K::Girth, G::Knee, {330, 300}, {440, 420}, "1,2", "11"},
        {"上臂长", K::UpperArmLength, G::Bust, {310, 300}, {370, 360}, "0,2", "10"},
        {"腹围", K::Girth, G::Abdomen, {720, 680}, {1120, 1000}, "0,1,2", "3"},
    };
    return defs;
}

// Indices 5 and 8 are the ShoulderWidth and BustSpan rows of BodyParameters. CalibrationField
// divides their fields by 10 instead of 1.
bool UndividedAmount(int index) { return index == 5 || index == 8; }

// Reads the measure behind the parameter in centimetres and returns it in tenths, rounded: a bust
// of 98 cm gives 980. at() throws std::out_of_range for an index outside BodyParameters.
double ParameterValue(const BodyPlan& plan, int index) {
    const ParameterDef& d = BodyParameters().at(index);
    const BodyMeasures& m = plan.m;
    double cm = 0;
    switch (d.kind) {
        case ParamKind::Stature:
            cm = m.stature;
            break;
        case ParamKind::ShoulderWidth:
            cm = m.shoulderWidth;
            break;
        case ParamKind::BustSpan:
            cm = m.bustSpan;
            break;
        case ParamKind::LegLength:
            cm = m.inseam;
            break;
        case ParamKind::LowerLeg:
            cm = m.kneeHeight;
            break;
        case ParamKind::ArmLength:
            cm = m.armLength;
            break;
        case ParamKind::UpperArmLength:
            cm = m.upperArmLength;
            break;
        case ParamKind::BackLength:
            cm = m.backLength;
            break;
        case ParamKind::Girth: {
            // This array must follow the order of the Girth enumeration, because the next line
            // indexes it by casting d.girth. BuildBody lists its targets in the same order.
            const double g[kGirthCount] = {m.bust,     m.underbust, m.waist, m.abdomen, m.hip,
                                           m.neck,     m.thigh,     m.knee,  m.calf,    m.ankle,
                                           m.upperArm, m.forearm,   m.wrist};
            cm = g[static_cast<int>(d.girth)];
            break;
        }
    }
    // Rounding to whole tenths means a measure of 84.26 cm is reported as 843, not 842.6.
    return std::round(cm * 10.0);
}

const std::vector<StandardModel>& StandardModels() {
    static const std::vector<StandardModel> models = {
        {1, 1, 1, "标准男", "man"},         {2, 2, 1, "标准女", "woman"},
        {3, 1, 2, "丰满男", "man_plump"},   {4, 1, 3, "苗条男", "man_slim"},
        {5, 2, 2, "丰满女", "woman_plump"}, {6, 2, 3, "苗条女", "woman_slim"},
    };
    return models;
}

// The paths keep backslashes, as the written ini records store them. Resolve turns them into
// forward slashes only when a file is actually written.
QString ContainerPath(const StandardModel& m) { return QStringLiteral("model\\3ds\\%1.mz").arg(m.file); }
QString TexturePath(const StandardModel& m) { return QStringLiteral("model\\3ds\\%1.jpg").arg(m.file); }
QString TilePath(const StandardModel& m) { return QStringLiteral("model\\pic\\%1.png").arg(m.file); }
// The parameter label goes in unchanged, so each calibration file is named after its
// BodyParameters row.
QString CalibrationPath(const char* name) {
    return QStringLiteral("model\\3ds\\fcal-") + QString::fromUtf8(name) + QStringLiteral(".ini");
}

namespace {

// Moves the measure of a parameter by `delta` centimetres.
void Nudge(BodyPlan& plan, const ParameterDef& d, double delta) {
    // Moves linked measures together so that the lengths MakeLayout derives from them stay
    // consistent with the parameter being changed.
    BodyMeasures& m = plan.m;
    switch (d.kind) {
        case ParamKind::Stature:
            m.stature += delta;
            break;
        case ParamKind::ShoulderWidth:
            m.shoulderWidth += delta;
            break;
        case ParamKind::BustSpan:
            m.bustSpan += delta;
            break;
        // The knee height keeps the share of the inseam it had before the change, read before the
        // inseam moves. With knee 51 and inseam 84 the share is about 0.607, so a nudge of 0.5
        // adds about 0.30 to the knee height.
        case ParamKind::LegLength: {
            const double kneeShare = m.kneeHeight / m.inseam;
            m.inseam += delta;
            m.kneeHeight += delta * kneeShare;
            break;
        }
        // The knee and the inseam move by the same amount, so the thigh length (inseam minus knee
        // height, as MakeLayout uses it) stays unchanged.
        case ParamKind::LowerLeg:
            m.kneeHeight += delta;
            m.inseam += delta;
            break;
        // The upper arm grows by its share of the arm, computed from the old arm length, so this
        // line must stay before the arm length changes. With 34 of 61 and a nudge of 0.5, the
        // upper arm gains about 0.28.
        case ParamKind::ArmLength:
            m.upperArmLength += delta * m.upperArmLength / m.armLength;
            m.armLength += delta;
            break;
        // Both grow by the same amount, so the forearm (arm length minus upper arm) keeps its
        // length.
        case ParamKind::UpperArmLength:
            m.upperArmLength += delta;
            m.armLength += delta;
            break;
        case ParamKind::BackLength:
            m.backLength += delta;
            break;
        // Girths are varied through the girth scales in CalibrationField, never through the plan.
        case ParamKind::Girth:
            break;
    }
}

// Joins folder and relative path with forward slashes and creates the parent directories. Under
// folder F, "model\3ds\man.mz" becomes F/model/3ds/man.mz, and F/model/3ds is created if absent.
// The copy of relative is needed because replace works in place.
QString Resolve(const QString& folder, const QString& relative) {
    QString path = folder + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// Paths go through toStdString, so the byte-level write sees the UTF-8 form of the name.
void WriteText(const QString& path, const std::string& text) { WriteFileBytes(path.toStdString(), text); }

}  // namespace

// Builds the standard body twice, pushed up and down by one parameter, and divides each vertex's
// position difference by the change of the slider quantity between the two builds. The loop
// indexes plus and minus by base's vertex count, so all three meshes must come from cages of the
// same topology.
std::vector<osg::Vec3d> CalibrationField(const BodyPlan& standard, const PlacedHead& head,
                                         const BodyMesh& base, const GirthScales& scales, int index) {
    const ParameterDef& d = BodyParameters().at(index);
    BodyMesh plus, minus;
    double perUnit = 1.0;  // change of the measure (slider units of the amount) between the two
    // A girth is pushed by ±1% of its section scale. Both builds are measured on base's plane, so
    // the plane does not move with the change. perUnit is the measured girth difference: girths of
    // 81.6 and 80.0 give 1.6, so the field is per centimetre of girth actually measured.
    if (d.kind == ParamKind::Girth) {
        const int g = static_cast<int>(d.girth);
        const double eps = 0.01;
        GirthScales sp = scales, sm = scales;
        sp[g] *= 1 + eps;
        sm[g] *= 1 - eps;
        plus = BuildBodyWithScales(standard, head, sp);
        minus = BuildBodyWithScales(standard, head, sm);
        perUnit = MeasureGirth(plus, base.girthPlanes[g]) - MeasureGirth(minus, base.girthPlanes[g]);
    } else {
        // Lengths are nudged by ±0.5 cm, a total change of 1 cm. perUnit is then 1 (per
        // centimetre), or 10 for the undivided indices, which makes their field per millimetre.
        const double delta = 0.5;
        BodyPlan sp = standard, sm = standard;
        Nudge(sp, d, delta);
        Nudge(sm, d, -delta);
        plus = BuildBodyWithScales(sp, head, scales);
        minus = BuildBodyWithScales(sm, head, scales);
        perUnit = 2 * delta * (UndividedAmount(index) ? 10.0 : 1.0);  // millimetres for the undivided ones
    }
    // transform3x3 applies only the rotation and scale of the body-to-stored matrix, which is what
    // a displacement needs. Positions would also take its translation.
    const osg::Matrixd toStored = BodyFrameToBodyMesh();
    std::vector<osg::Vec3d> field(base.positions.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const osg::Vec3d diff = plus.positions[i] - minus.positions[i];
        field[i] = osg::Matrixd::transform3x3(diff, toStored) / perUnit;
    }
    return field;
}

// Each output line is the unit direction followed by the length three times. A vector shorter than
// 1e-7 becomes six zeros, so nothing is divided by a near-zero length. For example, (0, 0.3, 0.4)
// is written as "0,0.6,0.8,0.5,0.5,0.5".
std::string CalibrationText(const std::vector<osg::Vec3d>& field) {
    std::string out;
    out.reserve(field.size() * 48);
    char line[160];
    for (const auto& d : field) {
        const double len = d.length();
        if (len < 1e-7) {
            out += "0,0,0,0,0,0\n";
            continue;
        }
        const osg::Vec3d u = d / len;
        std::snprintf(line, sizeof line, "%.5g,%.5g,%.5g,%.5g,%.5g,%.5g\n", u.x(), u.y(), u.z(), len, len,
                      len);
        out += line;
    }
    return out;
}

// Any sex other than 1 gets the female file.
QString FatThinPath(int sex) {
    return sex == 1 ? QStringLiteral("model\\3ds\\fcal-fat-male.mz") : QStringLiteral("model\\3ds\\fcal-fat-female.mz");
}

namespace {

// Hermite smooth step: 0 at or below e0, 1 at or above e1, and 3t²−2t³ in between. With e0 0, e1 6
// and x 3, t is 0.5 and so is the result. e1 must differ from e0.
double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Offsets are taken against a heavier rebuild of the standard plan of that sex. FatThinText
// divides them by kFatThinMax, so they stand for the body at the heaviest slider value.
std::vector<osg::Vec3d> FatThinHeavyOffsets(int sex, const PlacedHead& head, const BodyMesh& base,
                                            const GirthScales& scales) {
    // The heavy body: the same plan with a soft belly and hips, its sections widened.
    BodyPlan heavy = StandardBodyPlan(sex, 1);
    // Extra softness feeds MakeShape's buttock and belly amplitudes and the soft-only belly and
    // side widening in BuildCage.
    heavy.style.softness += 0.8;
    // The factors multiply the fitted scales of the standard body. A waist factor of 1.33
    // therefore widens that section about a third beyond the standard fit.
    GirthScales grown = scales;
    const auto grow = [&](Girth g, double f) { grown[static_cast<int>(g)] *= f; };
    const bool male = sex == 1;
    // Each section scale is multiplied once. Girths not listed (wrist, ankle) keep the fitted
    // scale.
    grow(Girth::Waist, male ? 1.33 : 1.30);
    grow(Girth::Abdomen, male ? 1.30 : 1.28);
    grow(Girth::Hip, male ? 1.12 : 1.15);
    grow(Girth::Bust, 1.12);
    grow(Girth::Underbust, male ? 1.20 : 1.17);
    grow(Girth::Neck, 1.12);
    grow(Girth::Thigh, 1.19);
    grow(Girth::Knee, 1.09);
    grow(Girth::Calf, 1.12);
    grow(Girth::UpperArm, 1.24);
    grow(Girth::Forearm, 1.10);
    // The heavy mesh is built from `grown` with BuildBodyWithScales, so its girths are not
    // refitted to any measure.
    const BodyMesh big = BuildBodyWithScales(heavy, head, grown);
    // Offsets pair vertices by index, so a different vertex count throws rather than pairing the
    // wrong vertices.
    if (big.positions.size() != base.positions.size()) throw std::runtime_error("fat/thin body topology differs");

    // The wrist plane lies on the left arm, because BuildOnce places limb planes on side 0. Its
    // normal points from the palm base towards the middle of the forearm, that is, up the arm.
    const GirthPlane& wrist = base.girthPlanes[static_cast<int>(Girth::Wrist)];
    const double ankleY = base.girthPlanes[static_cast<int>(Girth::Ankle)].point.y();
    const double waistY = base.girthPlanes[static_cast<int>(Girth::Waist)].point.y();
    std::vector<osg::Vec3d> out(base.positions.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Vertices from bodyVertexCount on are the head that Assemble appends. They keep the zero
        // vector that `out` was constructed with.
        if (static_cast<int>(i) >= base.bodyVertexCount) continue;  // the head stays
        const osg::Vec3d& p = base.positions[i];
        osg::Vec3d o = big.positions[i] - p;
        const int region = base.vertexRegion[i];
        double keep = 1.0;
        // p.x() is taken absolute so that right-arm vertices are measured as their mirror image
        // against the left wrist plane. keep is 0 at the wrist plane and reaches 1 six units up
        // the arm; a vertex 3 units up keeps 0.5 of its offset.
        if (region == kArmLeft || region == kArmRight) {
            // Fades out towards the wrist; the hand stays.
            const osg::Vec3d q(std::abs(p.x()), p.y(), p.z());
            keep = SmoothStep(0.0, 6.0, (q - wrist.point) * wrist.normal);
        }
        // Along the legs, keep ramps from 0 at the ankle plane's height to 1 seven units above it,
        // so the feet do not move.
        if (region == kLegLeft || region == kLegRight || region == kTorso) {
            // The feet stay; the thighs grow outwards, forwards and backwards, not into each other.
            keep = std::min(keep, SmoothStep(0.0, 7.0, p.y() - ankleY));
            // A leg's x offset pointing towards the midline (opposite in sign to p.x) is cut to
            // 15%. Torso vertices keep their x offset.
            if (region != kTorso && o.x() * p.x() < 0) o.x() *= 0.15;
        }
        // A forward bulge is added, Gaussian in height: centred 2 units below the waist plane,
        // with sigma 7. It is weighted by `front`, which is 1 at the front centre and 0 at the
        // sides and back.
        if (region == kTorso) {
            // One round belly from under the bust to the hips, not a fold at the waist.
            const double dz = p.z() + 1.0, r = std::sqrt(p.x() * p.x() + dz * dz);
            // front is (dz/r)² about a vertical axis at z = −1. Behind that axis dz is negative,
            // and max(0, …) gives 0.
            const double front = r > 0 ? std::pow(std::max(0.0, dz / r), 2.0) : 0.0;
            const double dy = p.y() - (waistY - 2.0);
            // For a male front-centre vertex at the bulge's centre height, 3.2 is added. Seven
            // units above or below, it is 3.2·e^−0.5 ≈ 1.94.
            o.z() += (male ? 3.2 : 2.6) * std::exp(-dy * dy / (2 * 7.0 * 7.0)) * front;
        }
        // keep scales the whole offset, the added bulge included.
        out[i] = o * keep;
    }
    return out;
}

// Positions take the full stored matrix; offsets take only its 3×3 part and are divided by
// kFatThinMax, so the weight is per slider unit. An offset of 4 at the heaviest end becomes a
// weight of 0.05. heavyOffsets must have one entry per base position.
std::string FatThinText(const BodyMesh& base, const std::vector<osg::Vec3d>& heavyOffsets) {
    const osg::Matrixd toStored = BodyFrameToBodyMesh();
    std::string text;
    text.reserve(base.positions.size() * 72);
    char line[200];
    for (size_t i = 0; i < base.positions.size(); ++i) {
        const osg::Vec3d p = base.positions[i] * toStored;
        const osg::Vec3d perUnit = osg::Matrixd::transform3x3(heavyOffsets[i], toStored) / kFatThinMax;
        const double len = perUnit.length();
        // A zero offset still writes the stored position, with zeros for direction and weight, so
        // every vertex keeps its line.
        if (len < 1e-7) {
            std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,0,0,0,0,0,0\n", p.x(), p.y(), p.z());
        } else {
            const osg::Vec3d u = perUnit / len;
            std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,%.5f,%.5f,%.5f,%.6f,%.6f,%.6f\n", p.x(), p.y(), p.z(),
                          u.x(), u.y(), u.z(), len, len, len);
        }
        text += line;
    }
    return text;
}

namespace {

// The bodies are built below the head where the face parameters put it. When the head tables
// change shape, the parameters may need a nudge: say so, with the values that would fit.
void CheckHeadPlacement(const PlacedHead& head) {
    // The neck opening centre is the mean of the head's neck-loop vertices, and the crown is the
    // highest head vertex.
    osg::Vec3d neck;
    for (int i : head.neckLoop) neck += head.positions[i];
    neck /= static_cast<double>(head.neckLoop.size());
    double crown = -1e9;
    for (const auto& p : head.positions) crown = std::max(crown, p.y());
    // The wanted crown height is the standard stature in centimetres. The checks allow 1 cm on
    // neck z, 1.5 cm on the crown and 0.3 cm on neck x. Only a warning is printed; nothing throws.
    const double wantNeckZ = -1.5, wantCrown = kStandardStature / 10.0;
    if (std::abs(neck.z() - wantNeckZ) < 1.0 && std::abs(crown - wantCrown) < 1.5 && std::abs(neck.x()) < 0.3)
        return;
    // Display units per body-frame centimetre along the head's axes.
    const double k = kWorldUnitsPerCm / kStandardFace.scale;
    // Each suggested value is the current face parameter plus the distance to its target,
    // converted by k. para1 lifts the crown, para2 moves the neck in z, and para3 brings neck x
    // back to 0.
    std::fprintf(
        stderr,
        "mirra-content bodies: warning: the built-in head sits off its place (neck opening centre x %.2f "
        "z %.2f cm, crown %.2f cm); face parameters that fit: para1 %.2f para2 %.2f para3 %.2f\n",
        neck.x(), neck.z(), crown, kStandardFace.para1 + (wantCrown - crown) * k,
        kStandardFace.para2 + (wantNeckZ - neck.z()) * k, kStandardFace.para3 - neck.x() * k);
}

}  // namespace

// Order matters: standardMesh and standardScales are filled inside the models loop and read
// afterwards by the fat/thin and calibration steps. Any failure to write an image throws
// std::runtime_error naming the relative path.
void WriteBodyContent(const QString& folder) {
    // The head is placed once and shared by every body built here and by WriteScanBodies.
    const PlacedHead head = PlaceBuiltInHead();
    CheckHeadPlacement(head);
    const auto& params = BodyParameters();
    const osg::Matrixd toStored = BodyFrameToBodyMesh();

    // Parameter files: one model each; male first, so the female items are item2_<k>.
    for (int sex : {1, 2}) {
        // The default slider value of each item comes from the standard plan of that sex.
        const BodyPlan standard = StandardBodyPlan(sex, 1);
        IniFile ini(Resolve(folder, sex == 1 ? QStringLiteral("model\\ini\\male.ini")
                                             : QStringLiteral("model\\ini\\female.ini")));
        ini.beginBatch();
        ini.writeInteger("models", "count", 1);
        ini.writeInteger("depart", "count", 3);
        ini.writeString("depart", "dept0", QStringLiteral("上装"));
        ini.writeString("depart", "dept1", QStringLiteral("下装"));
        ini.writeString("depart", "dept2", QStringLiteral("全身"));
        // Items count equals the number of BodyParameters rows; each row gets section
        // item<sex>_<k+1>.
        ini.writeInteger("Items", "count", static_cast<int>(params.size()));
        for (size_t k = 0; k < params.size(); ++k) {
            const ParameterDef& d = params[k];
            // k+1 makes items one-based: item1_1 is the first parameter of the male file and
            // item2_1 that of the female file.
            const QString section = QStringLiteral("item%1_%2").arg(sex).arg(k + 1);
            ini.writeString(section, "name", QString::fromUtf8(d.name));
            // minimum and maximum are indexed by sex − 1: column 0 for male, 1 for female.
            ini.writeString(section, "min", FormatReal(d.minimum[sex - 1]));
            ini.writeString(section, "max", FormatReal(d.maximum[sex - 1]));
            ini.writeString(section, "default", FormatReal(ParameterValue(standard, static_cast<int>(k))));
            ini.writeString(section, "dis", "0");
            ini.writeString(section, "type", "1");
            ini.writeString(section, "caltype", "1");
            ini.writeString(section, "depts", d.depts);
            ini.writeString(section, "others", d.others);
            ini.writeString(section, "Xvalue", "0,0");
            ini.writeString(section, "Zvalue", "0,0");
            ini.writeString(section, "discount", "0");
        }
        ini.endBatch();
    }
    {
        IniFile ini(Resolve(folder, QStringLiteral("model\\ini\\caculate.ini")));
        ini.beginBatch();
        ini.writeInteger("type", "count", 3);
        ini.writeString("type", "type1", QStringLiteral("标准"));
        ini.writeString("type", "type2", QStringLiteral("丰满"));
        ini.writeString("type", "type3", QStringLiteral("苗条"));
        ini.endBatch();
    }

    // Models: mesh, texture, tile and the record.
    IniFile models(Resolve(folder, QStringLiteral("model\\ini\\models.ini")));
    models.beginBatch();
    models.writeInteger("Angle", "Pitch", kModelPitch);
    models.writeInteger("Angle", "Roll", kModelRoll);
    models.writeInteger("type", "count", static_cast<int>(StandardModels().size()));
    // Indexed by sex − 1. Only the bodyType 1 models fill them, and StandardModels has one such
    // model per sex, so both entries are set before the loops below read them.
    BodyMesh standardMesh[2];
    GirthScales standardScales[2];
    for (const StandardModel& m : StandardModels()) {
        const BodyPlan plan = StandardBodyPlan(m.sex, m.bodyType);
        GirthScales modelScales;
        // BuildBody fits the girths and returns the fitted scales. Those scales are the starting
        // point for CalibrationField and FatThinHeavyOffsets.
        const BodyMesh mesh = BuildBody(plan, head, &modelScales);
        if (m.bodyType == 1) {
            standardMesh[m.sex - 1] = mesh;
            standardScales[m.sex - 1] = modelScales;
        }

        // The mesh text is written in stored coordinates, passed through ScramblePayload with
        // LineRule::AllCapped, and packed at ContainerPath.
        std::string obj = BodyObjText(mesh, toStored);
        ScramblePayload(obj, LineRule::AllCapped);
        WriteFileBytes(Resolve(folder, ContainerPath(m)).toStdString(), PackContainerBytes(obj));

        // Skin tones differ by sex. The texture is 1024 in size, saved as JPEG at quality 92; the
        // tile picture is 200×300 PNG.
        const QColor tone = m.sex == 1 ? QColor(222, 178, 148) : QColor(234, 196, 172);
        const QImage texture = PaintSkinTexture(mesh, tone, 1024);
        {
            QImageWriter w(Resolve(folder, TexturePath(m)), "jpg");
            w.setQuality(92);
            if (!w.write(texture)) throw std::runtime_error("cannot write " + TexturePath(m).toStdString());
        }
        if (!RenderTilePicture(mesh, texture, 200, 300).save(Resolve(folder, TilePath(m)), "png"))
            throw std::runtime_error("cannot write " + TilePath(m).toStdString());

        // Under "type", the key type<row> holds the caption. The section type<row> holds the
        // paths, sex, body type and value1..valueN, in the same tenths as ParameterValue.
        models.writeString("type", QStringLiteral("type%1").arg(m.row), QString::fromUtf8(m.caption));
        const QString section = QStringLiteral("type%1").arg(m.row);
        models.writeString(section, "image", TilePath(m));
        models.writeString(section, "image3ds", TexturePath(m));
        models.writeInteger(section, "sex", m.sex);
        models.writeInteger(section, "bodytype", m.bodyType);
        models.writeString(section, "file3ds", ContainerPath(m));
        for (size_t k = 0; k < params.size(); ++k)
            models.writeString(section, QStringLiteral("value%1").arg(k + 1),
                               FormatReal(ParameterValue(plan, static_cast<int>(k))));
    }
    models.endBatch();

    // Fat/thin tables of the standard male and female.
    for (int sex : {1, 2}) {
        // The fat/thin text uses LineRule::All, the same rule ReadFatThinTable passes to
        // UnscramblePayload.
        std::string text = FatThinText(standardMesh[sex - 1],
                                       FatThinHeavyOffsets(sex, head, standardMesh[sex - 1], standardScales[sex - 1]));
        ScramblePayload(text, LineRule::All);
        WriteFileBytes(Resolve(folder, FatThinPath(sex)).toStdString(), PackContainerBytes(text));
    }

    // Calibration of the female sliders.
    const BodyPlan female = StandardBodyPlan(2, 1);
    // Calibration is derived only from the standard female body and its fitted scales: one file
    // per parameter, named from its label.
    const GirthScales& scales = standardScales[1];
    const BodyMesh& base = standardMesh[1];
    for (size_t k = 0; k < params.size(); ++k)
        WriteText(Resolve(folder, CalibrationPath(params[k].name)),
                  CalibrationText(CalibrationField(female, head, base, scales, static_cast<int>(k))));

    // The scan bodies come last and share the same head.
    WriteScanBodies(folder, head);
}

// The lines of a fat/thin table: x, y, z, dx, dy, dz, wx, wy, wz.
std::vector<std::array<double, 9>> ReadFatThinTable(const QString& path) {
    // Reverses the writing steps: unpack the container, then undo LineRule::All.
    std::string text = UnpackContainerToMemory(path.toStdString());
    UnscramblePayload(text, LineRule::All);
    std::vector<std::array<double, 9>> rows;
    // Empty lines are skipped, so a trailing newline does not count as a bad line.
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(','));
        std::array<double, 9> r{};
        bool ok = parts.size() == 9;
        for (int i = 0; ok && i < 9; ++i) r[static_cast<size_t>(i)] = parts[i].toDouble(&ok);
        // A line with a field count other than nine, or with a non-numeric field, throws with the
        // file path and the line's text.
        if (!ok) throw std::runtime_error(path.toStdString() + ": bad line " + line.toStdString());
        rows.push_back(r);
    }
    return rows;
}

}  // namespace mirra::bodygen
