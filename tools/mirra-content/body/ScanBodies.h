#pragma once
// The scanned persons of the folder "body\": bodies of other proportions than the standard ones,
// re-meshed (another topology than the standard body) and written as plain Wavefront OBJ in the
// body containers' stored coordinates, each with a skin picture and a measurement file.

#include "BodyModel.h"

#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace mirra::bodygen {

struct ScanBody {
    const char* name;  // base file name
    BodyPlan plan;
    QColor tone;
    bool annotated;  // its measurement file carries a comment line and a name no parameter has
};
const std::vector<ScanBody>& ScanBodies();

QString ScanMeshPath(const ScanBody& s);     // "body\\<name>.obj"
QString ScanTexturePath(const ScanBody& s);  // "body\\<name>.jpg"
QString ScanMeasurePath(const ScanBody& s);  // "body\\<name>.txt"

// The body as a scanner would hand it over: every triangle split at its centre, so no vertex
// order or count is shared with the standard bodies.
BodyMesh RemeshLikeAScan(const BodyMesh& mesh);

// Measurement text: "name=value" lines in centimetres (one decimal) with the parameter names of
// the body parameter files; girths measured on `scanned` itself.
std::string ScanMeasureText(const ScanBody& s, const BodyMesh& scanned);

// Writes mesh, picture and measurement file of every scan body into the program folder.
void WriteScanBodies(const QString& folder, const PlacedHead& head);

}  // namespace mirra::bodygen
