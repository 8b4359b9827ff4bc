/*
 * Loads face-lifting adjusters from packed files and moves the personal head's vertices by one
 * adjuster at a time. LoadFaceLiftAdjusters unpacks each container and parses its lines into
 * per-vertex directions and weights in StarAdjList. bmiChange offsets every covered vertex from
 * HeadBaseVertices by weight times slider / 100, then rebuilds and shows the head mesh. The base
 * is copied from the current head when BeginAdjusting runs and whenever a different adjuster
 * starts to move.
 */
#include "star/FaceLifting.h"

#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mirra {

namespace {

// One entry per line: dx, dy, dz, wx, wy, wz; further values ignored, missing ones 0. A value
// that is not a number throws.
std::vector<ShapeDelta> ParseAdjuster(const std::string& text) {
    std::vector<ShapeDelta> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        ShapeDelta d;
        float* fields[6] = {&d.dx, &d.dy, &d.dz, &d.wx, &d.wy, &d.wz};
        size_t f = 0, at = 0;
        while (f < 6 && at <= line.size()) {
            size_t comma = line.find(',', at);
            if (comma == std::string::npos) comma = line.size();
            std::string value = line.substr(at, comma - at);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
            // Only reached when a field starts at the very end of the line. An empty line then
            // gives an all-zero entry, so later lines keep their vertex index, and a trailing
            // comma as in "1,2," leaves the remaining fields 0.
            if (value.empty() && comma == line.size() && at == line.size()) break;
            char* stop = nullptr;
            const float v = std::strtof(value.c_str(), &stop);
            // Whole-field check: "1.5x" leaves stop on 'x', an empty field between commas as in
            // "1,,2" is rejected, and "inf" or "1e50" is not finite. The line number counts every
            // line read so far, empty ones too.
            if (value.empty() || *stop != '\0' || !std::isfinite(v))
                throw std::runtime_error("line " + std::to_string(out.size() + 1) + ": '" + value + "' is not a number");
            *fields[f++] = v;
            at = comma + 1;
        }
        out.push_back(d);
    }
    return out;
}

}  // namespace

// Example: "a-jaw.mz" gives "jaw"; "x.y-z.mz" has its first dot before its dash and gives empty.
QString FaceLifting::AdjusterName(const QString& fileName) {
    const int dash = fileName.indexOf(QLatin1Char('-'));
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dash < 0 || dot < 0 || dot < dash) return {};
    return fileName.mid(dash + 1, dot - dash - 1);
}

void FaceLifting::LoadFaceLiftAdjusters(const QString& folderIn) {
    StarAdjList.clear();
    const QString folder = folderIn.isEmpty() ? ResolvePath(QStringLiteral("model\\diy\\facelifting\\")) : folderIn;
    QDir dir(folder);
    QString previous;
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!f.endsWith(QLatin1String(".mz"), Qt::CaseInsensitive)) continue;
        const QString name = AdjusterName(f);
        // Only the previous file's name is compared. With "1-jaw.mz", "1-nose.mz", "2-jaw.mz" in
        // that order, jaw loads twice.
        if (name == previous) continue;  // the first file of a name counts
        previous = name;
        try {
            std::string text = UnpackContainerToMemory(dir.filePath(f).toStdString());
            UnscramblePayload(text, LineRule::All);
            tStarAdj adj;
            adj.Name = name;
            adj.Files = {f};
            adj.Deltas.push_back(ParseAdjuster(text));
            StarAdjList.push_back(std::move(adj));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "face-lifting: %s: %s\n", qPrintable(f), e.what());
        }
    }
    // Clearing LastAdjuster means the next bmiChange starts without copying a base.
    SliderValues.assign(StarAdjList.size(), 0);
    LastAdjuster = -1;
}

void FaceLifting::copyBase() {
    if (beforeBaseCopy) beforeBaseCopy();
    head_.HeadBaseVertices = head_.HeadVertices;
}

void FaceLifting::BeginAdjusting() {
    copyBase();
    SliderValues.assign(StarAdjList.size(), 0);
    LastAdjuster = -1;
    if (slidersReset) slidersReset();
}

void FaceLifting::bmiChange(int a, int v) {
    if (a < 0 || size_t(a) >= StarAdjList.size()) return;
    if (SliderValues.size() != StarAdjList.size()) SliderValues.assign(StarAdjList.size(), 0);
    // Without this copy, the new slider would move from the old base and discard what the previous
    // slider did.
    if (LastAdjuster != -1 && LastAdjuster != a) {
        // The previous slider's result becomes the base; the sliders read 0 from there.
        copyBase();
        SliderValues.assign(StarAdjList.size(), 0);
        if (slidersReset) slidersReset();
    }
    SliderValues[size_t(a)] = v;
    // A base whose size no longer matches the head, e.g. after the head was replaced, is rebuilt
    // from the current vertices.
    if (head_.HeadBaseVertices.size() != head_.HeadVertices.size()) head_.HeadBaseVertices = head_.HeadVertices;
    const float s = float(v) / 100.0f;
    const std::vector<ShapeDelta>& d = StarAdjList[size_t(a)].Deltas.front();
    const size_t n = std::min({d.size(), head_.HeadVertices.size(), size_t(HeadModel::kVertexCount)});
    for (size_t j = 0; j < n; ++j) {
        const HeadVertex& b = head_.HeadBaseVertices[j];
        HeadVertex& h = head_.HeadVertices[j];
        // Built-in table coordinates, moved, and back to head units.
        const float rx = (b.x + 0.5f) / 16 + s * d[j].dx * d[j].wx;
        const float ry = (b.y + 1.4f) / 16 + s * d[j].dy * d[j].wy;
        const float rz = b.z / 16 + s * d[j].dz * d[j].wz;
        h.x = 16 * rx - 0.5f;
        h.y = 16 * ry - 1.4f;
        h.z = 16 * rz;
    }
    display_.BuildHeadMeshes();
    display_.ShowHeadMesh();
    LastAdjuster = a;
}

}  // namespace mirra
