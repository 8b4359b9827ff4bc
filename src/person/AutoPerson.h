#pragma once
// A person made from a command-port message: the standard model of the message's sex and body
// type, its sliders moved to the measures given, saved into the person store once the operator
// has corrected it. Window-free; the panel `PnlAuto` (person/AutoPanel.h) drives it.

#include "catalog/Records.h"
#include "person/CommandPort.h"

#include <QString>
#include <QStringList>

namespace mirra {

// Which body parameter measure k of a message sets, by slider name: mirra.ini [Port] Measure1,
// Measure2, … (read until the first missing key); by default 胸围, 下胸围, 臀围, 腰围. Measures are
// centimetres; the sliders hold tenths.
QStringList ReadPortMeasureNames();

// The message's body type when it gives one; else from the hip and waist measures (臀围 − 腰围 =
// d, single precision): d ≥ 18 slim (3), d < 8 plump (2), else standard (1); standard when either
// is not given.
int DeriveBodyType(const tSocketInfo& info, const QStringList& measureNames);

// The first row of model\ini\models.ini whose "sex" and "bodytype" (missing = 1) match; with no
// match the sex's standard row (bodytype 1), then its first row; 0 when the sex has no row.
int StandardModelRow(int sex, int bodyType);

struct AutoPersonBuild {
    THuman person;         // sex, name, model row, body texture; no head or hair yet
    QStringList problems;  // measures that could not be applied, and why
};

// Builds the person of `info` (sex known, body type 1-3): model row by StandardModelRow, body
// texture = the model's, measures = every slider of the sex's body model as (k, tenths): the
// model's value moved to each measure the message gives (clamped to the slider's range).
AutoPersonBuild BuildAutoPerson(const tSocketInfo& info, const QStringList& measureNames);

struct AutoSaveResult {
    bool saved = false;
    bool nameProblem = false;  // the name field should take the focus
    QString message;           // what to show the operator
};

// Saves `person` (its measures being the sliders' positions as the operator left them) under
// `name` with the hair worn and the head key (a head made from the picture, or the head worn).
// Refuses an empty name ("名字不能为空，谢谢."), a name already stored ("名字重复，请重新输入，谢谢."),
// an unknown sex ("还未选择性别，谢谢."), a head made from a photo whose picture is missing; a store
// that cannot be written is reported as a failure.
AutoSaveResult SaveAutoPerson(THuman person, const QString& name, const QString& hairKey, const QString& headKey);

}  // namespace mirra
