#pragma once
// The system expressions of "model\face\facename.ini": basic expressions built from the 97
// movement units (numbers 1..13 are the mouth shapes the lip-sync table plays) and the expression
// actions behind the buttons bEx0..bEx5.

#include <QString>
#include <QVector3D>

#include <vector>

namespace mirra::scenery {

struct SystemExpression {
    const char* name;
    std::vector<int> units;
};
struct ActionItem {
    int fac;  // basic expression number
    int ter;  // tenths of a second = animation steps
};
struct SystemAction {
    const char* name;
    bool loop;
    std::vector<ActionItem> items;
};

// Position i is basic expression number i.
const std::vector<SystemExpression>& SystemExpressions();
// Position k is the action of button bEx<k> (the first six).
const std::vector<SystemAction>& SystemActions();

// Writes "model\face\facename.ini" at `path`: the face parameters, the basic expressions
// (systype 1) and the actions.
void WriteFaceNameIni(const QString& path);

// Head-unit positions with the units applied at full displacement (as a player leaves them at
// its last forward step).
std::vector<QVector3D> ApplyUnits(const std::vector<QVector3D>& rest, const std::vector<int>& units);

}  // namespace mirra::scenery
