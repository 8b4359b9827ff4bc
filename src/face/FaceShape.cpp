/*
 * Reads and writes the head's vertex positions as comma-separated text and deforms the built-in
 * head from marker movements. parseRows is the single text parser, used for shape files with three
 * numbers per vertex and for calibration tables with six. A shape load that cannot open or parse
 * its file falls back to the built-in positions, so the model always ends with kVertexCount
 * vertices. ApplyLandmarkDeformation turns the two quick markers' moves into four weights. It
 * loads only the tables whose weight is nonzero and rebuilds every vertex from the built-in table
 * plus the weighted offsets.
 */
#include "face/FaceShape.h"

#include "expression/HeadTables.h"
#include "face/Landmarks.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace mirra {

namespace {

// Splits text into lines (BOM, CRLF and a last empty line allowed) and each line at commas and
// blanks; each line must hold exactly `fields` reals.
template <size_t N>
std::optional<std::vector<std::array<float, N>>> parseRows(const QByteArray& textIn, int rows, QString* why) {
    // Reports the reason through `why` when given and turns the result into an empty optional.
    auto fail = [&](const QString& reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    QByteArray text = textIn;
    // Strips a UTF-8 byte order mark so the first number parses.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    std::vector<std::array<float, N>> out;
    out.reserve(size_t(std::max(0, rows)));
    const char* p = text.constData();
    const char* end = p + text.size();
    int line = 0;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol) eol = end;
        const char* q = p;
        std::array<float, N> row{};
        size_t n = 0;
        bool blank = true;
        while (q < eol) {
            while (q < eol && (*q == ',' || *q == ' ' || *q == '\t' || *q == '\r')) ++q;
            if (q >= eol) break;
            const char* s = q;
            while (q < eol && *q != ',' && *q != ' ' && *q != '\t' && *q != '\r') ++q;
            blank = false;
            // Checked before storing, so `row` is never written past N.
            if (n >= N) return fail(QStringLiteral("line %1 holds more than %2 numbers").arg(line + 1).arg(N));
            bool ok = false;
            const double v = ParseReal(QString::fromLatin1(s, int(q - s)), &ok);
            if (!ok) return fail(QStringLiteral("line %1: \"%2\" is not a number").arg(line + 1).arg(QString::fromLatin1(s, int(q - s))));
            row[n++] = float(v);
        }
        p = eol < end ? eol + 1 : end;
        // A final line holding only separators is ignored. A blank line anywhere else fails the
        // count check below with 0 numbers.
        if (blank && p >= end) break;  // the last line may be empty
        if (n != N) return fail(QStringLiteral("line %1 holds %2 numbers, not %3").arg(line + 1).arg(n).arg(N));
        // Checked before push_back, so extra lines fail instead of growing the result.
        if (int(out.size()) >= rows) return fail(QStringLiteral("more than %1 lines").arg(rows));
        out.push_back(row);
        ++line;
    }
    // Too few lines fail here; the result holds exactly `rows` rows or nothing.
    if (int(out.size()) != rows) return fail(QStringLiteral("%1 lines, not %2").arg(out.size()).arg(rows));
    return out;
}

void setBuiltInPositions(HeadModel& model) {
    model.HeadVertices.resize(size_t(head::kVertexCount));
    for (int k = 0; k < head::kVertexCount; ++k) {
        // The built-in table is converted through HeadModel::HeadUnits, not through the fixed
        // transform used by the deformation below.
        const auto p = HeadModel::HeadUnits(head::kVertexTable[k]);
        HeadVertex& v = model.HeadVertices[size_t(k)];
        v.x = p[0];
        v.y = p[1];
        v.z = p[2];
    }
}

}  // namespace

QString FaceShapePath(const QString& name) {
    // The name is used as given, with nothing escaped; "anna" maps to head\person\anna.mz under
    // ResolvePath.
    return ResolvePath(QStringLiteral("head\\person\\") + name + QStringLiteral(".mz"));
}

QByteArray FaceShapeText(const std::vector<HeadVertex>& head) {
    QByteArray out;
    // Reserves about 60 bytes per vertex.
    out.reserve(int(head.size()) * 60);
    for (const HeadVertex& v : head) {
        out += FormatReal(double(v.x)).toLatin1();
        out += ',';
        out += FormatReal(double(v.y)).toLatin1();
        out += ',';
        out += FormatReal(double(v.z)).toLatin1();
        out += '\n';
    }
    return out;
}

std::optional<std::vector<std::array<float, 3>>> ParseFaceShape(const QByteArray& text, int vertexCount, QString* why) {
    return parseRows<3>(text, vertexCount, why);
}

bool SaveFaceShape(const HeadModel& model, const QString& name) {
    // An empty name writes nothing.
    if (name.isEmpty()) return false;
    const QString path = FaceShapePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old shape file in place.
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(FaceShapeText(model.HeadVertices));
    return f.commit();
}

ShapeLoad LoadFaceShape(HeadModel& model, const QString& name, QString* why) {
    QFile f(FaceShapePath(name));
    // An empty name or an unreadable file resets the head to the built-in positions and reports
    // Missing.
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("no shape file for face \"%1\"").arg(name);
        setBuiltInPositions(model);
        return ShapeLoad::Missing;
    }
    // Any parse error also resets to the built-in positions, with the parser's reason left in
    // `why`.
    const auto rows = ParseFaceShape(f.readAll(), head::kVertexCount, why);
    if (!rows) {
        setBuiltInPositions(model);
        return ShapeLoad::Invalid;
    }
    // The parser guarantees kVertexCount rows, so every vertex is overwritten.
    model.HeadVertices.resize(size_t(head::kVertexCount));
    for (size_t k = 0; k < rows->size(); ++k) {
        HeadVertex& v = model.HeadVertices[k];
        v.x = (*rows)[k][0];
        v.y = (*rows)[k][1];
        v.z = (*rows)[k][2];
    }
    return ShapeLoad::Loaded;
}

QString FaceCalibrationRelativePath(int k) {
    // k indexes kFaceCalibrationLabels directly, so it must be within that table (0..3 here).
    return QStringLiteral("model\\3ds\\fcal-") + QString::fromUtf8(kFaceCalibrationLabels[k]) + QStringLiteral(".ini");
}

std::optional<FaceCalibrationTable> ParseFaceCalibrationTable(const QByteArray& text, int vertexCount, QString* why) {
    return parseRows<6>(text, vertexCount, why);
}

std::optional<FaceCalibrationTable> LoadFaceCalibrationTable(const QString& path, int vertexCount, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QString reason;
    auto t = ParseFaceCalibrationTable(f.readAll(), vertexCount, &reason);
    // The parser's reason is prefixed with the path; a successful parse leaves `why` untouched.
    if (!t && why) *why = path + QStringLiteral(": ") + reason;
    return t;
}

std::array<float, 4> FaceDeformationWeights(const LandmarkMarkers& markers) {
    auto move = [&](size_t i) -> std::array<float, 2> {
        // A marker that does not exist counts as not moved.
        if (i >= markers.quick().size()) return {0, 0};
        const TNode& n = *markers.quick()[i];
        // Positions are 16-bit signed in the marker record.
        return {float(int16_t(n.current.x()) - int16_t(n.original.x())), float(int16_t(n.current.y()) - int16_t(n.original.y()))};
    };
    // Weights 0 and 1 come from quick marker 1's x and y moves; weights 2 and 3 come from marker
    // 0's. A marker that has not moved gives two zero weights, and those tables are never loaded.
    const auto l0 = move(0), l1 = move(1);
    return {l1[0] / -0.00958901f / 150.0f, -l1[1] / 0.551701f / 350.0f, l0[0] / 0.0741299f / 350.0f,
            -l0[1] / -0.04716f / 310.0f};
}

DeformResult ApplyLandmarkDeformation(HeadModel& model, const std::array<float, 4>& weights,
                                      const std::array<const FaceCalibrationTable*, 4>& tables) {
    const int n = head::kVertexCount;
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        // Tables are checked only for nonzero weights, and a wrong row count fails before any
        // vertex changes.
        if (weights[size_t(k)] == 0) continue;
        any = true;
        if (!tables[size_t(k)] || int(tables[size_t(k)]->size()) != n) return DeformResult::TableError;
    }
    if (!any) return DeformResult::Unchanged;
    // Offsets from all four tables add up. Each axis takes weight × column i × column i+3 of that
    // table's row.
    std::vector<std::array<float, 3>> offset(size_t(n), {0, 0, 0});
    for (int k = 0; k < 4; ++k) {
        const float w = weights[size_t(k)];
        if (w == 0) continue;
        const FaceCalibrationTable& t = *tables[size_t(k)];
        for (int j = 0; j < n; ++j) {
            const auto& a = t[size_t(j)];
            offset[size_t(j)][0] += w * a[0] * a[3];
            offset[size_t(j)][1] += w * a[1] * a[4];
            offset[size_t(j)][2] += w * a[2] * a[5];
        }
    }
    model.HeadVertices.resize(size_t(n));
    for (int j = 0; j < n; ++j) {
        // Every vertex starts again from the built-in table, so repeated calls do not stack
        // deformations. Example: raw x 0.1 with offset 0.02 gives 16 × 0.12 − 0.5 = 1.42.
        const float* raw = head::kVertexTable[j];
        HeadVertex& v = model.HeadVertices[size_t(j)];
        v.x = 16.0f * (raw[0] + offset[size_t(j)][0]) - 0.5f;
        v.y = 16.0f * (raw[1] + offset[size_t(j)][1]) - 1.4f;
        v.z = 16.0f * (raw[2] + offset[size_t(j)][2]);
    }
    return DeformResult::Deformed;
}

DeformResult ApplyLandmarkDeformation(HeadModel& model, const LandmarkMarkers& markers, QString* why) {
    const std::array<float, 4> w = FaceDeformationWeights(markers);
    std::array<std::optional<FaceCalibrationTable>, 4> loaded;
    std::array<const FaceCalibrationTable*, 4> tables{};
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        if (w[size_t(k)] == 0) continue;
        any = true;
        // Each needed table is loaded from its own file. The first one that fails stops the loop
        // with TableError, and the head is left as it was.
        loaded[size_t(k)] = LoadFaceCalibrationTable(ResolvePath(FaceCalibrationRelativePath(k)), head::kVertexCount, why);
        if (!loaded[size_t(k)]) return DeformResult::TableError;
        // The pointers refer to the local optionals, which live until the call below returns.
        tables[size_t(k)] = &*loaded[size_t(k)];
    }
    if (!any) return DeformResult::Unchanged;
    return ApplyLandmarkDeformation(model, w, tables);
}

}  // namespace mirra
