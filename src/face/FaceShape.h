#pragma once
// The shape of a face: the per-face shape file "head\person\<name>.mz" (the head's vertex
// positions) and the landmark deformation that reshapes the head after the quick landmarks with
// the four tables "model\3ds\fcal-<label>.ini".
//
// Files are checked whole before anything of them is used: a short, long or damaged file changes
// nothing of what it would have set.

#include "expression/HeadModel.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace mirra {

class LandmarkMarkers;

// ---- Shape file ------------------------------------------------------------------------------
// "head\person\" + name + ".mz", resolved in the program folder.
QString FaceShapePath(const QString& name);

// The shape file's text: one line "x,y,z" per vertex of `head`, each number in general format
// with 15 significant digits (0.1f is written 0.100000001490116).
QByteArray FaceShapeText(const std::vector<HeadVertex>& head);
// Positions from shape text: exactly `vertexCount` lines of three reals split at commas and
// blanks (a last empty line, a BOM and CRLF allowed). nullopt and a reason otherwise.
std::optional<std::vector<std::array<float, 3>>> ParseFaceShape(const QByteArray& text, int vertexCount,
                                                                QString* why = nullptr);

// Writes the shape file of face `name` from HeadVertices, atomically (the folder is made when
// missing). False when it cannot be written.
bool SaveFaceShape(const HeadModel& model, const QString& name);

enum class ShapeLoad {
    Loaded,   // the file's positions are in HeadVertices
    Missing,  // no file: HeadVertices hold the built-in head's positions
    Invalid,  // a file that is short, long or not numbers: HeadVertices hold the built-in positions
};
// Reads the shape file of face `name` into the positions of HeadVertices (other fields kept).
// A missing or invalid file sets the built-in head's positions, so that the previous face's
// shape never stays on another person.
ShapeLoad LoadFaceShape(HeadModel& model, const QString& name, QString* why = nullptr);

// ---- Landmark deformation --------------------------------------------------------------------
// Labels of the four tables, in weight order: mouth width, mouth height, eye width, eye height.
inline constexpr const char* kFaceCalibrationLabels[4] = {"嘴宽", "嘴高", "眼宽", "眼高"};
// "model\3ds\fcal-" + label + ".ini" (relative to the program folder).
QString FaceCalibrationRelativePath(int k);

// One line per head vertex: direction (a0, a1, a2), per-axis weight (a3, a4, a5).
using FaceCalibrationTable = std::vector<std::array<float, 6>>;
// Exactly `vertexCount` lines of six reals split at commas and blanks; nullopt and a reason
// for a missing, short, long or damaged file.
std::optional<FaceCalibrationTable> ParseFaceCalibrationTable(const QByteArray& text, int vertexCount,
                                                              QString* why = nullptr);
std::optional<FaceCalibrationTable> LoadFaceCalibrationTable(const QString& path, int vertexCount,
                                                             QString* why = nullptr);

// The four weights from the first two quick landmarks' moves (original -> current); a missing
// landmark counts as not moved.
std::array<float, 4> FaceDeformationWeights(const LandmarkMarkers& markers);

enum class DeformResult {
    Unchanged,   // every weight 0
    Deformed,    // positions set from the built-in head plus the weighted table offsets
    TableError,  // a needed table is missing or damaged: nothing changed
};
// Runs the deformation: for each non-zero weight its table is read first; only when all needed
// tables are whole is every vertex set to (16 (X + dx) - 0.5, 16 (Y + dy) - 1.4, 16 (Z + dz))
// from its built-in row (X, Y, Z).
DeformResult ApplyLandmarkDeformation(HeadModel& model, const LandmarkMarkers& markers, QString* why = nullptr);
// The same with given weights and tables (`tables[k]` used when weights[k] != 0).
DeformResult ApplyLandmarkDeformation(HeadModel& model, const std::array<float, 4>& weights,
                                      const std::array<const FaceCalibrationTable*, 4>& tables);

}  // namespace mirra
