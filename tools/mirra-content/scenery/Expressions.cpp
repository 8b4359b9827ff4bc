/*
 * Builds two fixed tables, basic expressions as lists of movement-unit numbers and actions as
 * timed sequences of basic-expression numbers, and writes both with the standard face parameters
 * into one INI file. An action item's fac refers to a basic expression by its position in
 * SystemExpressions, so the writer gives each expression section the name fac<position>.
 * ApplyUnits is independent of the INI. It moves head positions by summing each unit's
 * displacement table.
 */
#include "Expressions.h"

#include "Paint.h"
#include "body/StandardFrame.h"
#include "expression/HeadTables.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace mirra::scenery {

// The function-local static is built once, on the first call, and every later call returns the
// same vector; positions in it are the expression numbers used elsewhere.
const std::vector<SystemExpression>& SystemExpressions() {
    // Units (by number): 0 jaw down, 2 upper lip middle up, 5/6 upper lip sides inwards, 8 lower
    // lip middle down, 10/82 lower lip sides inwards, 13 lower lip up, 14 upper lip up, 15 lower
    // lip down, 40/41 lips pressed, 42/43 corners out, 48/49 corners up, 60/61 upper lip sides up,
    // 62/63 lower lip sides down, 64/65 corners in, 68/69 corners down, 95/96 lips forward.
    static const std::vector<SystemExpression> list = {
        {"自然", {72}},
        {"口型-闭唇(b p m)", {40, 41}},
        {"口型-嘟唇(w u)", {64, 65, 95, 96, 5, 6, 82, 10, 2, 8}},
        {"口型-卷舌(r)", {0, 64, 65, 95, 96}},
        {"口型-咬唇(f v)", {13, 41, 60, 61}},
        {"口型-齿间(th)", {0, 2, 8}},
        {"口型-舌抵(l)", {0, 15}},
        {"口型-齿音(s z t d n)", {42, 43, 14, 8}},
        {"口型-翘舌(sh ch j)", {0, 95, 96, 64, 65, 2, 8}},
        {"口型-扁唇(i y k g)", {0, 42, 43, 14}},
        {"口型-半开(e)", {0, 15, 42, 43, 14}},
        {"口型-张大(a)", {0, 15, 8, 14, 2, 62, 63}},
        {"口型-圆开(oy)", {0, 15, 64, 65, 95, 96, 14}},
        {"口型-圆唇(o)", {0, 15, 8, 2, 64, 65, 95, 96, 5, 6, 82, 10}},
        {"微笑", {48, 49, 42, 43, 38, 39, 66, 67, 92}},
        {"大笑", {48, 49, 42, 43, 38, 39, 0, 15, 14, 66, 67, 92}},
        {"皱眉", {34, 35, 54, 55, 68, 69}},
        {"惊讶", {1, 91, 28, 29, 73, 74, 0, 15, 8, 64, 65}},
        {"闭眼", {16, 17, 18, 19}},
        {"左眼眨眼", {16, 18, 38, 48}},
        {"生气", {34, 35, 54, 55, 40, 41, 50, 51, 66, 67}},
        {"难过", {28, 29, 58, 59, 68, 69, 41}},
        {"噘嘴", {95, 96, 64, 65, 13}},
        {"向左看", {20, 21}},
        {"向右看", {75, 76}},
        {"扬眉", {1, 91, 73, 74}},
        {"眯眼", {66, 67, 18, 19}},
        {"厌恶", {50, 51, 52, 60, 61, 34, 35}},
    };
    return list;
}

const std::vector<SystemAction>& SystemActions() {
    // Each item is {fac, ter}, where fac is a position in SystemExpressions. For example {15, 20}
    // shows the expression at position 15 for 20 tenths of a second. Only the entry with the
    // four-item sequence has loop set.
    static const std::vector<SystemAction> list = {
        {"微笑", false, {{14, 20}}},
        {"大笑", false, {{15, 20}, {25, 16}}},
        {"惊讶", false, {{17, 18}}},
        {"生气", false, {{20, 20}}},
        {"俏皮眨眼", false, {{19, 8}, {14, 16}}},
        {"难过", false, {{21, 25}}},
        {"说话", true, {{11, 4}, {13, 5}, {1, 3}, {9, 4}}},
        {"眨眼", false, {{18, 3}}},
    };
    return list;
}

void WriteFaceNameIni(const QString& path) {
    MakeParentFolder(path);
    // Any existing file at the path is deleted before IniFile opens it.
    QFile::remove(path);
    IniFile ini(path);
    ini.beginBatch();
    const QString para = QStringLiteral("para");
    ini.writeString(para, QStringLiteral("para1"), FormatReal(kStandardFace.para1));
    ini.writeString(para, QStringLiteral("para2"), FormatReal(kStandardFace.para2));
    ini.writeString(para, QStringLiteral("para3"), FormatReal(kStandardFace.para3));
    ini.writeString(para, QStringLiteral("scale"), FormatReal(kStandardFace.scale));
    const auto& facs = SystemExpressions();
    // The count goes under "faclist", and the expressions follow as sections fac0 to fac<count-1>,
    // numbered by their position in the list.
    ini.writeInteger(QStringLiteral("faclist"), QStringLiteral("count"), int(facs.size()));
    for (size_t i = 0; i < facs.size(); ++i) {
        const QString s = QStringLiteral("fac%1").arg(i);
        ini.writeString(s, QStringLiteral("name"), QString::fromUtf8(facs[i].name));
        ini.writeInteger(s, QStringLiteral("count"), int(facs[i].units.size()));
        // Every expression written here gets systype 1, which marks it as a system expression.
        ini.writeInteger(s, QStringLiteral("systype"), 1);
        for (size_t j = 0; j < facs[i].units.size(); ++j) {
            // Unit numbers must lie in [0, head::kUnitCount). A bad entry throws std::logic_error
            // after the earlier sections have already been passed to the INI.
            if (facs[i].units[j] < 0 || facs[i].units[j] >= head::kUnitCount)
                throw std::logic_error("unit out of range");
            ini.writeInteger(s, QStringLiteral("fap%1").arg(j), facs[i].units[j]);
        }
    }
    const auto& actions = SystemActions();
    ini.writeInteger(QStringLiteral("exlist"), QStringLiteral("count"), int(actions.size()));
    for (size_t i = 0; i < actions.size(); ++i) {
        const QString s = QStringLiteral("ex%1").arg(i);
        // cur holds the loop flag as the text "1" or "0".
        ini.writeString(s, QStringLiteral("cur"),
                        actions[i].loop ? QStringLiteral("1") : QStringLiteral("0"));
        ini.writeString(s, QStringLiteral("name"), QString::fromUtf8(actions[i].name));
        ini.writeInteger(s, QStringLiteral("count"), int(actions[i].items.size()));
        for (size_t j = 0; j < actions[i].items.size(); ++j) {
            // Items become numbered key pairs. For the action at position 1, this writes fac0=15,
            // ter0=20, fac1=25 and ter1=16.
            ini.writeInteger(s, QStringLiteral("fac%1").arg(j), actions[i].items[j].fac);
            ini.writeInteger(s, QStringLiteral("ter%1").arg(j), actions[i].items[j].ter);
        }
    }
    ini.endBatch();
}

// Starts from a copy of the rest positions and adds each unit's full displacement. Because the
// offsets are summed, unit order does not matter, and a unit listed twice moves its vertices
// twice. Each u must be a valid index into head::kDisplacementTables, and every vertex index in
// those tables must be below rest.size().
std::vector<QVector3D> ApplyUnits(const std::vector<QVector3D>& rest, const std::vector<int>& units) {
    std::vector<QVector3D> p = rest;
    for (int u : units) {
        const head::DisplacementTable& t = head::kDisplacementTables[u];
        for (int e = 0; e < t.size; ++e) {
            const float* d = t.entries[e];
            // Each table entry stores the vertex index as a float in d[0] and the offset in
            // d[1..3]. lround turns an index such as 12.0 into 12.
            p[size_t(std::lround(d[0]))] += QVector3D(d[1], d[2], d[3]);
        }
    }
    return p;
}

}  // namespace mirra::scenery
