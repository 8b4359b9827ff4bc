#pragma once
// The standard-body content of the program folder: the six standard models with their meshes,
// skin textures and tile pictures, the body parameter files and the slider calibration tables.

#include "BodyModel.h"

#include <QString>
#include <QStringList>

#include <string>
#include <array>
#include <vector>

namespace mirra::bodygen {

// What a body parameter measures, and so how its calibration is derived.
enum class ParamKind {
    Stature,
    Girth,
    ShoulderWidth,
    BustSpan,
    LegLength,
    LowerLeg,
    ArmLength,
    UpperArmLength,
    BackLength
};

struct ParameterDef {
    const char* name;  // label and calibration file name
    ParamKind kind;
    Girth girth;                 // for ParamKind::Girth
    int minimum[2], maximum[2];  // tenths of the shown unit; [0] male, [1] female
    const char* depts;
    const char* others;
};

// The body parameters in slider order (index 0 is the stature).
const std::vector<ParameterDef>& BodyParameters();
// Slider value (tenths) of parameter `index` on a body of this plan.
double ParameterValue(const BodyPlan& plan, int index);
// True for the indices whose amount is the plain difference of slider values (no division).
bool UndividedAmount(int index);

struct StandardModel {
    int row;       // section type<row> of "model\ini\models.ini"
    int sex;       // 1 male, 2 female
    int bodyType;  // 1 standard, 2 plump, 3 slim
    const char* caption;
    const char* file;  // base file name of the container, texture and tile picture
};
const std::vector<StandardModel>& StandardModels();

// Relative paths as the data writes them.
QString ContainerPath(const StandardModel& m);       // "model\3ds\<file>.mz"
QString TexturePath(const StandardModel& m);         // "model\3ds\<file>.jpg"
QString TilePath(const StandardModel& m);            // "model\pic\<file>.png"
QString CalibrationPath(const char* parameterName);  // "model\3ds\fcal-<name>.ini"

// One calibration table: per body vertex, the stored-coordinate displacement for one unit of
// the slider amount. `base` and `scales` are BuildBody's result for `standard`.
std::vector<osg::Vec3d> CalibrationField(const BodyPlan& standard, const PlacedHead& head,
                                         const BodyMesh& base, const GirthScales& scales, int parameterIndex);
// The text of a calibration file for a field.
std::string CalibrationText(const std::vector<osg::Vec3d>& field);

// The fat/thin tables of the standard bodies: one line per body vertex, "x,y,z,dx,dy,dz,wx,wy,wz"
// (stored base position, unit direction, per-axis weight); at slider value t a vertex moves by
// (dx*wx, dy*wy, dz*wz)*t, t from kFatThinMin (very thin) to kFatThinMax (very heavy).
constexpr int kFatThinMin = -40, kFatThinMax = 80;
QString FatThinPath(int sex);  // "model\3ds\fcal-fat-male.mz" or "...-female.mz"
// The lines of a fat/thin table file: x, y, z, dx, dy, dz, wx, wy, wz. Throws on a bad line.
std::vector<std::array<double, 9>> ReadFatThinTable(const QString& path);
// Body-frame offset of every vertex of `base` (BuildBody's result for the standard plan of `sex`,
// with its section scales) at t = kFatThinMax: girths grow at the belly, hips, thighs, upper
// arms, chest and neck; head, hands and feet keep their place.
std::vector<osg::Vec3d> FatThinHeavyOffsets(int sex, const PlacedHead& head, const BodyMesh& base,
                                            const GirthScales& scales);
// The plain text of a fat/thin table.
std::string FatThinText(const BodyMesh& base, const std::vector<osg::Vec3d>& heavyOffsets);

// Writes everything into the program folder `folder`. Throws std::runtime_error on failure.
void WriteBodyContent(const QString& folder);

}  // namespace mirra::bodygen
