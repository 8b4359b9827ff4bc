/*
 * Reads a cloth mesh from OBJ text, either plain or unpacked from a .mz container, and keeps both
 * the parsed mesh and the raw text. A new shape is written back by rewriting only the v and vn
 * lines of that text, so groups, texture coordinates, faces and every other line pass through
 * unchanged. ReplacePositions needs a mesh from ReadMeshFile, because it matches the v lines of
 * the kept text in order with the new positions, and it recomputes normals from the faces.
 * WriteFileAtomically then stores the result.
 */
#include "tryon/cloth/ClothMesh.h"

#include "platform/ObjReader.h"
#include "scene/Container.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mirra::cloth {

std::vector<std::array<int, 3>> ClothMesh::triangles() const {
    std::vector<std::array<int, 3>> out;
    out.reserve(mesh.faceCount() * 2);
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        const uint32_t b = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        // Fan triangulation: a face with corners c0…c4 gives (c0,c1,c2), (c0,c2,c3) and
        // (c0,c3,c4); a face with fewer than three corners gives none.
        for (uint32_t k = b + 1; k + 1 < e; ++k)
            out.push_back({mesh.corners[b].v, mesh.corners[k].v, mesh.corners[k + 1].v});
    }
    return out;
}

bool ReadMeshFile(const QString& path, ClothMesh& out, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why) *why = path + QStringLiteral(": ") + reason;
        return false;
    };
    std::string text;
    if (path.endsWith(QLatin1String(".mz"), Qt::CaseInsensitive)) {
        try {
            // The container is unpacked and decoded in memory; any exception from either step
            // becomes the failure reason.
            text = UnpackContainerToMemory(QFile::encodeName(path).toStdString());
            UnscramblePayload(text, LineRule::Head501);
        } catch (const std::exception& e) {
            return fail(QString::fromStdString(e.what()));
        }
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return fail(f.exists() ? f.errorString() : QStringLiteral("no such file"));
        const QByteArray b = f.readAll();
        text.assign(b.constData(), size_t(b.size()));
    }
    std::string error;
    MeshData parsed;
    if (!ParseObj(text, parsed, &error)) return fail(QString::fromStdString(error));
    if (parsed.positions.empty()) return fail(QStringLiteral("no vertices"));
    // The vertex is reported counting from 1, as OBJ faces number vertices.
    for (size_t i = 0; i < parsed.positions.size(); ++i) {
        const Vec3& p = parsed.positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return fail(QStringLiteral("vertex %1 has a coordinate that is not a finite number").arg(i + 1));
    }
    // Out is changed only on success; on any failure it keeps what it held.
    out.mesh = std::move(parsed);
    out.text = std::move(text);
    return true;
}

namespace {

bool startsWith(std::string_view line, std::string_view word) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i, word.size()) == word && line.size() > i + word.size() &&
           (line[i + word.size()] == ' ' || line[i + word.size()] == '\t');
}

void appendVector(std::string& out, const char* tag, const Vec3& p) {
    char buf[96];
    // Six significant digits are written per coordinate; the tag and three numbers fit well within
    // 96 bytes.
    const int n = std::snprintf(buf, sizeof buf, "%s %.6g %.6g %.6g", tag, double(p.x), double(p.y), double(p.z));
    out.append(buf, size_t(n));
}

// Area-weighted normals of the new shape, one per `vn` element, where the faces name them.
std::vector<Vec3> normalsFor(const MeshData& m, const std::vector<Vec3>& pos) {
    // The face normal is the sum of the fan's cross products, whose length is twice the face area,
    // so larger faces weigh more in every vn their corners name.
    std::vector<Vec3> n(m.normals.size());
    for (size_t f = 0; f < m.faceCount(); ++f) {
        const uint32_t b = m.faceStart[f], e = m.faceStart[f + 1];
        Vec3 fn;
        for (uint32_t k = b + 1; k + 1 < e; ++k) {
            const Vec3 &a = pos[size_t(m.corners[b].v)], &c = pos[size_t(m.corners[k].v)], &d = pos[size_t(m.corners[k + 1].v)];
            const Vec3 u{c.x - a.x, c.y - a.y, c.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
            fn.x += u.y * v.z - u.z * v.y;
            fn.y += u.z * v.x - u.x * v.z;
            fn.z += u.x * v.y - u.y * v.x;
        }
        for (uint32_t k = b; k < e; ++k)
            if (const int vn = m.corners[k].vn; vn >= 0) {
                n[size_t(vn)].x += fn.x;
                n[size_t(vn)].y += fn.y;
                n[size_t(vn)].z += fn.z;
            }
    }
    for (size_t i = 0; i < n.size(); ++i) {
        const float l = std::sqrt(n[i].x * n[i].x + n[i].y * n[i].y + n[i].z * n[i].z);
        // A zero sum, from a vn no face names or from flat faces, keeps the normal read from the
        // file.
        n[i] = l > 0 ? Vec3{n[i].x / l, n[i].y / l, n[i].z / l} : m.normals[i];
    }
    return n;
}

}  // namespace

std::string ReplacePositions(const ClothMesh& source, const std::vector<Vec3>& positions) {
    // A count mismatch throws instead of writing a shape that does not match the faces.
    if (positions.size() != source.mesh.positions.size())
        throw std::invalid_argument("ReplacePositions: " + std::to_string(positions.size()) + " positions for " +
                                    std::to_string(source.mesh.positions.size()) + " vertices");
    const std::vector<Vec3> normals = normalsFor(source.mesh, positions);
    const std::string& t = source.text;
    std::string out;
    out.reserve(t.size() + t.size() / 8);
    // v and vn count the rewritten lines in file order; v lines beyond the new positions are
    // copied as they are.
    size_t v = 0, vn = 0, pos = 0;
    while (pos < t.size()) {
        size_t end = t.find('\n', pos);
        const size_t next = end == std::string::npos ? t.size() : end + 1;
        if (end == std::string::npos) end = t.size();
        std::string_view line(t.data() + pos, end - pos);
        // The CR is written back so CRLF files stay CRLF, and a newline is added only where one
        // was, so a last line without one stays without.
        const bool cr = !line.empty() && line.back() == '\r';
        if (startsWith(line, "v") && v < positions.size()) {
            appendVector(out, "v", positions[v++]);
            if (cr) out += '\r';
            if (end < t.size()) out += '\n';
        } else if (startsWith(line, "vn") && vn < normals.size()) {
            appendVector(out, "vn", normals[vn++]);
            if (cr) out += '\r';
            if (end < t.size()) out += '\n';
        } else {
            // Any other line is copied whole, with its line end.
            out.append(t, pos, next - pos);
        }
        pos = next;
    }
    return out;
}

bool WriteFileAtomically(const QString& path, const std::string& text, QString* why) {
    // QSaveFile writes to a temporary file and commit replaces the target, so a failed write
    // leaves the old file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit()) {
        if (why) *why = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

}  // namespace mirra::cloth
