#pragma once
// Body shaping without a window: the slider calibration tables, the amounts the sliders ask for,
// the fat/thin table, the live reshaping of the body and the garments that follow it.
//
// Positions are never shifted cumulatively: the body is its base plus the slider offsets plus
// the fat/thin offsets, recomputed from those parts; a garment is its own base plus the
// displacement of the body vertex its map names.

#include "body/Measurements.h"
#include "platform/Mesh.h"
#include "scene/SlotLoading.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace mirra {

// One line of a fat/thin table: base position, direction, per-axis weight, one spare value.
struct ShapeDelta {
    float x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0, wx = 0, wy = 0, wz = 0, spare = 0;
};

// One entry per line (a final line end starts no entry), from the first nine comma-separated
// values; values that are missing or do not read stay 0, so entries keep their vertex numbers.
std::vector<ShapeDelta> ParseShapeDeltas(std::string_view text);
// The same from a container whose every line is scrambled; empty when missing or damaged.
std::vector<ShapeDelta> ReadShapeDeltas(const QString& containerPath);

// Calibration table of one body parameter: marked vertices, and per body vertex a row
// (a0, a1, a2) direction and (a3, a4, a5) per-axis weight.
struct CalibrationTable {
    std::vector<int> marked;
    std::vector<std::array<float, 6>> rows;
};

// Lines starting with "f" mark the vertex whose number starts at the line's third character;
// other lines are rows of at least six values split at commas and blanks (the first six are
// taken). Lines that do not read are skipped.
CalibrationTable ParseCalibrationTable(std::string_view text);
// A plain text file; missing or unreadable gives an empty table.
CalibrationTable ReadCalibrationTable(const QString& path);

// Displacement amount of slider p (0-based) with value v, default d and slider-0 value h:
// v - d for p 5 and 8; (v - d * h / 1802) / 10 for p 6, 9, 14, 17 and 19 (the default scaled by
// slider 0 is their neutral value: at h = 1802 and v = d the amount is 0, at h = 1700 and v = d
// it is not); (v - d) / 10 otherwise. Exactly 0 when v equals the neutral value.
float ParameterAmount(int p, float v, float d, float h);

// The live shape of a body: positions = base + sum over p of amount_p * coef_p + t * fatThin,
// with coef_p[j] = (a0 * a3, a1 * a4, a2 * a5) of row j of table p and fatThin[k] =
// (dx * wx, dy * wy, dz * wz) of entry k. Rows and entries beyond a table's end count as zero.
class BodyShaper {
public:
    // The loaded body's own positions, and the standard body of the same sex that the garment
    // maps were made on (same vertex count; empty, or another count: the base). Resets the amounts
    // and fat/thin to 0; the tables are kept. positions() are the base at once.
    void setBody(std::vector<Vec3> base, std::vector<Vec3> mapReference = {});
    // Parameters beyond the count are dropped (their tables and amounts); new ones start at 0.
    void setParameterCount(size_t n);
    size_t parameterCount() const { return params_.size(); }
    // Out-of-range p is ignored.
    void setCalibration(size_t p, const CalibrationTable& table);
    // Only the changed amount is recomputed in update(). Out-of-range p is ignored.
    void setAmount(size_t p, float amount);
    float amount(size_t p) const;
    void setFatThinTable(std::vector<ShapeDelta> table);
    void setFatThin(float t);
    float fatThin() const { return t_; }
    // All amounts and t to 0.
    void resetShape();
    // Brings positions up to date; false when nothing changed since the last call.
    bool update();

    const std::vector<Vec3>& base() const { return base_; }
    const std::vector<Vec3>& positions() const { return positions_; }
    // positions - base: the body offsets.
    std::vector<Vec3> offsets() const;
    // positions - map reference: what garments follow.
    const std::vector<Vec3>& followOffsets() const { return follow_; }
    // Mean of offsets() over the vertices (numbers out of range are left out); zero when none.
    Vec3 meanOffset(const std::vector<int>& vertices) const;
    size_t vertexCount() const { return base_.size(); }

private:
    struct Param {
        std::vector<Vec3> coef;  // one per table row
        float amount = 0;
        double applied = 0;  // amount held in sum_
    };
    void rebuildSum();
    void addToSum(const std::vector<Vec3>& coef, double factor);

    std::vector<Vec3> base_, reference_, positions_, follow_;
    std::vector<double> sum_;  // slider offsets, x y z per vertex
    std::vector<Param> params_;
    std::vector<Vec3> fat_;  // one per table entry
    float t_ = 0, appliedT_ = 0;
    bool fullRebuild_ = true;
    bool positionsDirty_ = true;
};

// A worn garment: its own positions as loaded and its map, parsed once when put on.
class GarmentFollower {
public:
    GarmentFollower() = default;
    GarmentFollower(std::vector<Vec3> base, std::vector<GarmentMapLine> map);
    bool empty() const { return base_.empty(); }
    // positions[n] = base[n] + followOffsets[map[n].bodyVertex]; vertices whose line is missing
    // or names a vertex out of range stay at base. Only the first min(positions, base) vertices
    // are written. Returns the number moved.
    size_t apply(std::vector<Vec3>& positions, const std::vector<Vec3>& followOffsets) const;
    const std::vector<Vec3>& base() const { return base_; }
    const std::vector<GarmentMapLine>& map() const { return map_; }

private:
    std::vector<Vec3> base_;
    std::vector<GarmentMapLine> map_;
};

// Body vertices of the neck ring of a body mesh: the boundary loop of the body surface at the
// neck. A body whose head is joined on (a trailing block of vertices and faces, stitched to the
// body by the faces that follow) is cut there first. Of several loops the highest is taken.
// Empty when the mesh has no such loop.
std::vector<int> NeckRingVertices(const MeshData& body);

}  // namespace mirra
