/*
 * Loads ".mz"-style containers into meshes in three stages (unpack, unscramble by a line rule,
 * parse as OBJ text) and maps each stage's failure to its own SlotLoad code, leaving the target
 * untouched. Garment maps are read from ".xcal" containers into one GarmentMapLine per garment
 * vertex. FollowBody then moves garment vertex i by the offset of the body vertex named on map
 * line i.
 */
#include "scene/SlotLoading.h"

#include "platform/ObjReader.h"
#include "platform/SceneObject.h"

#include <QFileInfo>
#include <charconv>

namespace mirra {

// The result is parsed into a local MeshData and moved into `mesh` only at the end, so every
// failure path leaves the caller's geometry as it was. An exception while unpacking reports
// UnpackFailed; one while unscrambling, or an OBJ parse error, reports ContentFailed.
SlotLoad LoadMeshDataFromContainer(const QString& containerPath, MeshData& mesh, LineRule rule, std::string* error) {
    std::string payload;
    try {
        payload = UnpackContainerToMemory(containerPath.toStdString());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return SlotLoad::UnpackFailed;
    }
    try {
        UnscramblePayload(payload, rule);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return SlotLoad::ContentFailed;
    }
    MeshData parsed;
    std::string parseError;
    if (!ParseObj(payload, parsed, &parseError)) {
        if (error) *error = parseError;
        return SlotLoad::ContentFailed;
    }
    mesh = std::move(parsed);
    return SlotLoad::Loaded;
}

SlotLoad LoadSlotFromContainer(const QString& containerPath, FreeFormMesh& mesh, LineRule rule, std::string* error) {
    MeshData data;
    const SlotLoad r = LoadMeshDataFromContainer(containerPath, data, rule, error);
    // The FreeFormMesh gets new data only on Loaded; any other result returns before setData, so
    // the slot keeps its previous geometry.
    if (r == SlotLoad::Loaded) mesh.setData(std::move(data));
    return r;
}

QString GarmentMapPath(const QString& modelPath) {
    const QFileInfo info(modelPath);
    // section(u'.', 0, 0) keeps the file name up to its first dot, so "garments/coat.v2.mz" gives
    // "garments/coat.xcal" in the same folder.
    return info.path() + u'/' + info.fileName().section(u'.', 0, 0) + QStringLiteral(".xcal");
}

std::vector<GarmentMapLine> ReadGarmentMap(const QString& xcalPath) {
    std::vector<GarmentMapLine> out;
    std::string text;
    try {
        text = UnpackContainerToMemory(xcalPath.toStdString());
        // Every line of a map is unscrambled (LineRule::All). Any exception, from a missing file
        // or damaged content, returns the empty map.
        UnscramblePayload(text, LineRule::All);
    } catch (const std::exception&) {
        return out;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // An empty line ends the map, even in the middle of the text; lines after it are never
        // read.
        if (line.empty()) break;
        GarmentMapLine m;
        int field = 0;
        bool ok = true;
        size_t f = 0;
        // Fields 0–2 are split off but not kept, fields 3–8 go into kept[0..5] and field 9 into
        // bodyVertex; the loop stops after field 9, so extra fields are ignored. For
        // "a,b,c,1,2,3,4,5,6,17", kept is {1,…,6} and bodyVertex is 17.
        while (f <= line.size() && field <= 9) {
            size_t comma = line.find(',', f);
            if (comma == std::string_view::npos) comma = line.size();
            std::string_view v = line.substr(f, comma - f);
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
            if (field >= 3 && field <= 8) {
                ok = std::from_chars(v.data(), v.data() + v.size(), m.kept[field - 3]).ec == std::errc();
            } else if (field == 9) {
                ok = std::from_chars(v.data(), v.data() + v.size(), m.bodyVertex).ec == std::errc();
            }
            if (!ok) break;
            ++field;
            f = comma + 1;
        }
        // A line with a number that does not parse, or with fewer than ten fields, ends the map
        // there; the lines already read are kept.
        if (!ok || field < 10) break;
        out.push_back(m);
    }
    return out;
}

size_t FollowBody(MeshData& garment, const std::vector<GarmentMapLine>& map, const std::vector<Vec3>& bodyOffsets) {
    if (bodyOffsets.empty()) return 0;
    size_t moved = 0;
    // Map line i belongs to garment vertex i. Extra vertices or extra lines are ignored, so a
    // short map moves only the leading vertices.
    const size_t n = std::min(garment.positions.size(), map.size());
    for (size_t i = 0; i < n; ++i) {
        const int b = map[i].bodyVertex;
        // A negative body vertex (the default -1) or one past the offsets leaves that vertex in
        // place and is not counted.
        if (b < 0 || size_t(b) >= bodyOffsets.size()) continue;
        Vec3& p = garment.positions[i];
        p.x += bodyOffsets[size_t(b)].x;
        p.y += bodyOffsets[size_t(b)].y;
        p.z += bodyOffsets[size_t(b)].z;
        ++moved;
    }
    return moved;
}

}  // namespace mirra
