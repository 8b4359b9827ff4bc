#pragma once
// The face deformation tables "model\3ds\fcal-{嘴宽,嘴高,眼宽,眼高}.ini": per head vertex a direction
// and a per-axis weight, so that the head follows the quick landmarks (right eye centre, right
// mouth corner) when they are dragged. Mirror symmetric, fading smoothly away from the feature and
// zero at the neck.

#include <QString>

#include <array>
#include <vector>

namespace mirra::scenery {

// Rows of table k (0 mouth width, 1 mouth height, 2 eye width, 3 eye height), one per vertex.
std::vector<std::array<float, 6>> FaceCalibrationRows(int k);

// Writes the four tables into the program folder.
void WriteFaceCalibrationTables(const QString& programFolder);

}  // namespace mirra::scenery
