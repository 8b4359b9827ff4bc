/*
 * Turns slider values and two kinds of text tables into a live body shape, moves worn garments
 * with it and finds the neck ring of a body mesh. The parsers read fat/thin entries and
 * per-parameter calibration rows, and ParameterAmount turns a slider value into a displacement
 * amount. BodyShaper keeps a per-vertex double sum of amount × coefficient for all parameters. Its
 * setters only record targets, and update() folds the differences into that sum, or rebuilds it
 * after a table or parameter count changed. update() then rewrites positions and follow offsets,
 * so callers run it after setters and before reading positions. GarmentFollower rebuilds each
 * garment vertex from its own base plus the follow offset of the body vertex its map names.
 */
#include "body/BodyShape.h"

#include "body/StandardFrame.h"
#include "platform/BoundaryLoops.h"
#include "scene/Container.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace mirra {

namespace {

// Calls f(line) for each line: split at LF, a CR before it dropped; a final LF starts no line.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        // When the last line ends the text, end + 1 equals the size and the loop stops, so a
        // trailing LF yields no empty line; empty lines in the middle still reach f.
        pos = end + 1;
    }
}

std::string_view SkipBom(std::string_view text) {
    // Only a UTF-8 byte-order mark at the very start is removed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view v) {
    while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
    return v;
}

// The whole text as one finite real (a leading '+' allowed).
bool ReadFloat(std::string_view v, float& out) {
    // std::from_chars does not accept a leading '+', so it is stripped here before parsing.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    float x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    // The end-pointer check rejects trailing text such as "1.5x", and isfinite rejects the inf and
    // nan spellings that from_chars accepts.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(x)) return false;
    out = x;
    return true;
}

bool ReadInt(std::string_view v, int& out) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    // Out-of-range or partly numeric text returns false; callers then keep their own default.
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Tables

std::vector<ShapeDelta> ParseShapeDeltas(std::string_view text) {
    std::vector<ShapeDelta> out;
    ForEachLine(SkipBom(text), [&](std::string_view line) {
        ShapeDelta d;
        // The ten fields take the comma-separated pieces in order. For "1,2", x = 1 and y = 2;
        // then f passes the line's end and the loop stops, leaving the rest 0.
        float* fields[] = {&d.x, &d.y, &d.z, &d.dx, &d.dy, &d.dz, &d.wx, &d.wy, &d.wz, &d.spare};
        size_t f = 0;
        for (float* field : fields) {
            if (f > line.size()) break;
            size_t comma = line.find(',', f);
            if (comma == std::string_view::npos) comma = line.size();
            float v = 0;
            // A piece that does not read leaves its field 0 but still advances to the next comma,
            // so later fields keep their columns.
            if (ReadFloat(Trim(line.substr(f, comma - f)), v)) *field = v;
            f = comma + 1;
        }
        // Every line, even an empty or unreadable one, pushes an entry, so entry k stays aligned
        // with vertex k.
        out.push_back(d);
    });
    return out;
}

std::vector<ShapeDelta> ReadShapeDeltas(const QString& containerPath) {
    std::string text;
    try {
        // Any std::exception from unpacking or unscrambling yields an empty table; with it
        // update() adds no fat/thin offset.
        text = UnpackContainerToMemory(containerPath.toStdString());
        UnscramblePayload(text, LineRule::All);
    } catch (const std::exception&) {
        return {};
    }
    return ParseShapeDeltas(text);
}

CalibrationTable ParseCalibrationTable(std::string_view text) {
    CalibrationTable out;
    ForEachLine(SkipBom(text), [&](std::string_view line) {
        // For "f 12", the text from the third character is trimmed and read as 12. An unreadable
        // number marks nothing, and the line is never taken as a row.
        if (!line.empty() && line.front() == 'f') {
            int v = 0;
            if (line.size() > 2 && ReadInt(Trim(line.substr(2)), v)) out.marked.push_back(v);
            return;
        }
        std::array<float, 6> row{};
        size_t n = 0, pos = 0;
        while (n < row.size()) {
            while (pos < line.size() && (line[pos] == ',' || IsBlank(line[pos]))) ++pos;
            if (pos >= line.size()) break;
            size_t end = pos;
            while (end < line.size() && line[end] != ',' && !IsBlank(line[end])) ++end;
            // One token that fails to read discards the whole line.
            if (!ReadFloat(line.substr(pos, end - pos), row[n])) return;
            ++n;
            pos = end;
        }
        // Lines with fewer than six tokens are dropped; tokens after the sixth are never read.
        if (n == row.size()) out.rows.push_back(row);
    });
    return out;
}

CalibrationTable ReadCalibrationTable(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives no rows, so the parameter's coefficients become empty and
    // it moves nothing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return ParseCalibrationTable(std::string_view(bytes.constData(), size_t(bytes.size())));
}

float ParameterAmount(int p, float v, float d, float h) {
    switch (p) {
        case 5:
        case 8:
            // The exact-equality test returns a true 0 for a slider at its default. Otherwise the
            // raw difference is used: v = 1720, d = 1700 gives 20.
            return v == d ? 0.0f : v - d;
        case 6:
        case 9:
        case 14:
        case 17:
        case 19: {
            // The neutral value of a length that grows with the stature is its default scaled by
            // slider 0; a slider left at its default asks for its length against that.
            const float neutral = d * h / 1802.0f;
            return v == neutral ? 0.0f : (v - neutral) / 10.0f;
        }
        default:
            // Example: v = 1720, d = 1700 gives 2.0.
            return v == d ? 0.0f : (v - d) / 10.0f;
    }
}

// ------------------------------------------------------------------------------------------------
// BodyShaper

void BodyShaper::setBody(std::vector<Vec3> base, std::vector<Vec3> mapReference) {
    base_ = std::move(base);
    // A reference of another vertex count is dropped, so follow offsets are then measured from the
    // base.
    reference_ = mapReference.size() == base_.size() ? std::move(mapReference) : std::vector<Vec3>{};
    // With the sum zeroed and every applied amount 0, the sum is already consistent, so no full
    // rebuild is needed. positionsDirty_ makes update() write the new base even though nothing
    // moved.
    sum_.assign(base_.size() * 3, 0.0);
    for (Param& p : params_) p.amount = 0, p.applied = 0;
    t_ = appliedT_ = 0;
    fullRebuild_ = false;
    positionsDirty_ = true;
    update();
}

void BodyShaper::setParameterCount(size_t n) {
    for (size_t p = n; p < params_.size(); ++p)
        if (params_[p].applied != 0) fullRebuild_ = true;
    params_.resize(n);
}

void BodyShaper::setCalibration(size_t p, const CalibrationTable& table) {
    if (p >= params_.size()) return;
    Param& param = params_[p];
    param.coef.resize(table.rows.size());
    for (size_t j = 0; j < table.rows.size(); ++j) {
        const auto& a = table.rows[j];
        // Each coefficient is the element-wise product of direction and weight.
        param.coef[j] = {a[0] * a[3], a[1] * a[4], a[2] * a[5]};
    }
    // The sum may hold this parameter under its old coefficients, so incremental updates would mix
    // the two tables.
    if (param.applied != 0 || param.amount != 0) fullRebuild_ = true;
}

void BodyShaper::setAmount(size_t p, float amount) {
    // Non-finite amounts are ignored so the running sum can never become NaN or infinite.
    if (p >= params_.size() || !std::isfinite(amount)) return;
    params_[p].amount = amount;
}

float BodyShaper::amount(size_t p) const { return p < params_.size() ? params_[p].amount : 0.0f; }

void BodyShaper::setFatThinTable(std::vector<ShapeDelta> table) {
    fat_.resize(table.size());
    for (size_t k = 0; k < table.size(); ++k) {
        const ShapeDelta& d = table[k];
        fat_[k] = {d.dx * d.wx, d.dy * d.wy, d.dz * d.wz};
    }
    // The fat/thin term is not kept in the sum but recomputed per update, so a new table only
    // needs positions rewritten, and only when it is in use.
    if (t_ != 0 || appliedT_ != 0) positionsDirty_ = true;
}

void BodyShaper::setFatThin(float t) {
    if (std::isfinite(t)) t_ = t;
}

void BodyShaper::resetShape() {
    for (Param& p : params_) p.amount = 0;
    // Only targets change here; the next update() subtracts the applied amounts.
    t_ = 0;
}

void BodyShaper::addToSum(const std::vector<Vec3>& coef, double factor) {
    // Rows beyond the vertex count are ignored, and vertices beyond a short table receive nothing.
    const size_t n = std::min(coef.size(), base_.size());
    double* s = sum_.data();
    for (size_t j = 0; j < n; ++j) {
        s[3 * j] += factor * coef[j].x;
        s[3 * j + 1] += factor * coef[j].y;
        s[3 * j + 2] += factor * coef[j].z;
    }
}

void BodyShaper::rebuildSum() {
    std::fill(sum_.begin(), sum_.end(), 0.0);
    for (Param& p : params_) {
        if (p.amount != 0) addToSum(p.coef, p.amount);
        // applied records what the sum now holds, which the incremental path compares against.
        p.applied = p.amount;
    }
    fullRebuild_ = false;
}

bool BodyShaper::update() {
    bool changed = positionsDirty_;
    if (fullRebuild_) {
        rebuildSum();
        changed = true;
    } else {
        bool moved = false, allZero = true;
        for (Param& p : params_) {
            if (p.amount != p.applied) {
                // Only the change is added: amount 0.5 after applied 0.2 adds 0.3 × coef.
                addToSum(p.coef, double(p.amount) - p.applied);
                p.applied = p.amount;
                moved = true;
            }
            allZero = allZero && p.amount == 0;
        }
        // Back at the neutral shape: no rounding left over from the steps that led there.
        if (moved && allZero) std::fill(sum_.begin(), sum_.end(), 0.0);
        changed = changed || moved;
    }
    if (t_ != appliedT_) {
        appliedT_ = t_;
        changed = true;
    }
    if (!changed) return false;

    const size_t n = base_.size();
    positions_.resize(n);
    follow_.resize(n);
    // Without a reference, follow offsets equal the body offsets.
    const std::vector<Vec3>& ref = reference_.empty() ? base_ : reference_;
    // When t is 0 the fat loop is skipped entirely; entries beyond the table or the vertex count
    // add nothing.
    const size_t nf = appliedT_ != 0 ? std::min(fat_.size(), n) : 0;
    const double t = appliedT_;
    for (size_t j = 0; j < n; ++j) {
        // The sums are made in double and rounded to float once per coordinate.
        double x = base_[j].x + sum_[3 * j], y = base_[j].y + sum_[3 * j + 1], z = base_[j].z + sum_[3 * j + 2];
        if (j < nf) {
            x += t * fat_[j].x;
            y += t * fat_[j].y;
            z += t * fat_[j].z;
        }
        positions_[j] = {float(x), float(y), float(z)};
        // Follow offsets are taken against the standard body the garment maps were made on. A
        // garment therefore moves by this body's difference from that standard body, not only by
        // the slider change.
        follow_[j] = {float(x - ref[j].x), float(y - ref[j].y), float(z - ref[j].z)};
    }
    positionsDirty_ = false;
    return true;
}

std::vector<Vec3> BodyShaper::offsets() const {
    std::vector<Vec3> out(positions_.size());
    for (size_t j = 0; j < out.size(); ++j)
        out[j] = {positions_[j].x - base_[j].x, positions_[j].y - base_[j].y, positions_[j].z - base_[j].z};
    return out;
}

Vec3 BodyShaper::meanOffset(const std::vector<int>& vertices) const {
    double x = 0, y = 0, z = 0;
    size_t n = 0;
    for (int v : vertices) {
        // Negative or out-of-range vertex numbers are skipped rather than counted, and no vertices
        // gives a zero offset.
        if (v < 0 || size_t(v) >= positions_.size()) continue;
        x += double(positions_[size_t(v)].x) - base_[size_t(v)].x;
        y += double(positions_[size_t(v)].y) - base_[size_t(v)].y;
        z += double(positions_[size_t(v)].z) - base_[size_t(v)].z;
        ++n;
    }
    if (n == 0) return {};
    return {float(x / double(n)), float(y / double(n)), float(z / double(n))};
}

// ------------------------------------------------------------------------------------------------
// GarmentFollower

GarmentFollower::GarmentFollower(std::vector<Vec3> base, std::vector<GarmentMapLine> map)
    : base_(std::move(base)), map_(std::move(map)) {}

size_t GarmentFollower::apply(std::vector<Vec3>& positions, const std::vector<Vec3>& followOffsets) const {
    const size_t n = std::min(positions.size(), base_.size());
    const size_t mapped = std::min(n, map_.size());
    const size_t bodyCount = followOffsets.size();
    size_t moved = 0;
    for (size_t i = 0; i < mapped; ++i) {
        // Each garment vertex starts from its own base, so repeated calls never accumulate.
        Vec3 p = base_[i];
        const int b = map_[i].bodyVertex;
        // A map line naming body vertex 7 when only 5 offsets exist leaves that vertex at base and
        // is not counted in the result.
        if (b >= 0 && size_t(b) < bodyCount) {
            const Vec3& o = followOffsets[size_t(b)];
            p.x += o.x;
            p.y += o.y;
            p.z += o.z;
            ++moved;
        }
        positions[i] = p;
    }
    // Vertices past the map take their base; entries of positions beyond the base are not written.
    std::copy(base_.begin() + std::ptrdiff_t(mapped), base_.begin() + std::ptrdiff_t(n),
              positions.begin() + std::ptrdiff_t(mapped));
    return moved;
}

// ------------------------------------------------------------------------------------------------
// Neck ring

namespace {

std::vector<std::vector<int>> LoopsOfFaces(const MeshData& mesh, size_t vertexLimit) {
    std::set<std::pair<int, int>> edges;
    const size_t faces = mesh.faceCount();
    for (size_t f = 0; f < faces; ++f) {
        // The end of each face is clamped to the corner count, and faces with no corners are
        // skipped.
        const uint32_t b = mesh.faceStart[f], e = std::min<uint32_t>(mesh.faceStart[f + 1], uint32_t(mesh.corners.size()));
        if (b >= e) continue;
        bool inside = true;
        for (uint32_t c = b; c < e; ++c) {
            const int v = mesh.corners[c].v;
            if (v < 0 || size_t(v) >= vertexLimit) inside = false;
        }
        // Only faces whose every corner lies below vertexLimit contribute edges, which cuts a
        // joined head off the body surface.
        if (!inside) continue;
        // Each corner is joined to the next, the last wrapping to the first. The set drops
        // duplicate directed edges before BoundaryLoops receives them.
        for (uint32_t c = b; c < e; ++c) edges.insert({mesh.corners[c].v, mesh.corners[c + 1 < e ? c + 1 : b].v});
    }
    return BoundaryLoops(edges);
}

}  // namespace

std::vector<int> NeckRingVertices(const MeshData& body) {
    const size_t n = body.positions.size();
    const size_t faces = body.faceCount();
    // An empty mesh, or a final face start past the corner list, gives no ring.
    if (n == 0 || faces == 0 || body.faceStart.back() > body.corners.size()) return {};

    // A head joined on: its vertices come after the body's and its faces after the body's, so the
    // first face using none of the vertices seen so far, all above them, starts it.
    size_t split = n;
    int seenMax = -1;
    for (size_t f = 0; f < faces; ++f) {
        int lo = std::numeric_limits<int>::max(), hi = -1;
        for (uint32_t c = body.faceStart[f]; c < body.faceStart[f + 1]; ++c) {
            lo = std::min(lo, body.corners[c].v);
            hi = std::max(hi, body.corners[c].v);
        }
        if (hi < 0) continue;
        // Example: body faces use vertices 0–999; the first face whose lowest vertex is 1000 sets
        // the split to 1000. Faces without corners are passed over.
        if (seenMax >= 0 && lo > seenMax) {
            split = size_t(seenMax) + 1;
            break;
        }
        seenMax = std::max(seenMax, hi);
    }

    std::vector<std::vector<int>> loops = LoopsOfFaces(body, split);
    // When cutting at the split leaves no loop, all vertices are tried instead.
    if (loops.empty() && split < n) loops = LoopsOfFaces(body, n);
    if (loops.empty()) return {};

    const osg::Matrixd toFrame = BodyMeshToBodyFrame();
    double bestHeight = -1e300;
    size_t best = 0;
    for (size_t i = 0; i < loops.size(); ++i) {
        double h = 0;
        for (int v : loops[i]) {
            const Vec3& p = body.positions[size_t(v)];
            // Height is the y coordinate after mapping into the body frame, averaged over the
            // loop; ties keep the first loop found.
            h += (osg::Vec3d(p.x, p.y, p.z) * toFrame).y();
        }
        h /= double(loops[i].size());
        if (h > bestHeight) bestHeight = h, best = i;
    }
    return loops[best];
}

}  // namespace mirra
