/*
 * Generates the demo garment catalog on disk. For each selected definition it builds a standard
 * body, with one per sex reused across garments, and cuts the garment mesh against it. It then
 * packs a texture atlas, paints the cloth and writes the model and body-map containers, the colour
 * pictures, any shader maps, an icon and an INI descriptor. WriteGarmentContent drives the loop
 * and calls WriteGarment once per definition, which produces the files in a fixed order and writes
 * the descriptor last, from measures taken on the cut mesh. Relative paths are kept with
 * backslashes as the data stores them, and Resolve maps them into the program folder. The type
 * list is written after everything else.
 */
#include "GarmentContent.h"

#include "BodySurface.h"
#include "GarmentIcon.h"
#include "GarmentShapes.h"
#include "body/StandardFrame.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "scene/Container.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace mirra::garmentgen {

// Built once on first call and shared. Entries are numbered 1..9 in order, so type N sits at index
// N-1; only type 6 has bodyFit false.
const std::vector<GarmentType>& GarmentTypes() {
    static const std::vector<GarmentType> types = {
        {1, "上衣", "tops", true},   {2, "裤子", "trousers", true},  {3, "半身裙", "skirts", true},
        {4, "外套", "coats", true},  {5, "连衣裙", "dresses", true}, {6, "帽饰", "headwear", false},
        {7, "袜裤", "tights", true}, {8, "内衣", "underwear", true}, {9, "围巾", "scarves", true},
    };
    return types;
}

QString GarmentFolder(const GarmentDef& g) {
    // The trailing backslash lets callers append a file name directly, e.g. folder + key + ".ini".
    return g.favourite ? QStringLiteral("cloths\\favorite\\") : QStringLiteral("cloths\\standard\\");
}

// Joins key and colour name with "_". For example, key "shirt" with colour "red" gives
// "shirt_red.jpg", or "shirt_red.png" for transparent garments, whose pictures keep alpha.
QString PictureName(const GarmentDef& g, const ColourWay& c) {
    return QStringLiteral("%1_%2.%3")
        .arg(QLatin1String(g.key), QLatin1String(c.name),
             g.transparent ? QStringLiteral("png") : QStringLiteral("jpg"));
}

// For example ("shirt", "bmp", "red") gives "shirt_tietu_bmp_red.jpg". Shader maps are JPEG
// whatever the garment's transparency.
QString ShaderMapName(const GarmentDef& g, const char* map, const ColourWay& c) {
    return QStringLiteral("%1_tietu_%2_%3.jpg")
        .arg(QLatin1String(g.key), QLatin1String(map), QLatin1String(c.name));
}

namespace {

QString Resolve(const QString& folder, const QString& relative) {
    // Backslashes become forward slashes so Qt splits the path into folders, and the parent folder
    // is created so a later write does not fail for want of it.
    QString path = folder + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// The writer format follows the file suffix and quality applies only to JPEG. A write failure
// throws with Qt's error text, which ends the whole catalog run.
void SavePicture(const QImage& image, const QString& path, int quality = 90) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    QImageWriter w(path, suffix.toLatin1());
    if (suffix == QLatin1String("jpg")) w.setQuality(quality);
    if (!w.write(image))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + w.errorString().toStdString());
}

// Stored coordinates: the body mesh's, scaled down for the head-worn slot.
osg::Matrixd ToStored(int type) {
    const osg::Matrixd m = BodyFrameToBodyMesh();
    // OSG transforms row vectors (p * m), so the scale is applied after the body-mesh transform
    // and shrinks type-6 garments by 0.3 about the stored origin.
    return type == 6 ? m * osg::Matrixd::scale(0.3, 0.3, 0.3) : m;
}

// Builds Wavefront OBJ text. It holds one object named by the key, then every vertex in stored
// coordinates to four decimals, then de-duplicated texture coordinates, then triangles as
// vertex/uv index pairs.
std::string ObjText(const GarmentDef& def, const GarmentMesh& mesh, const Atlas& atlas) {
    const osg::Matrixd toStored = ToStored(def.type);
    std::string out = std::string("o ") + def.key + "\n";
    char line[200];
    for (const auto& p : mesh.positions) {
        const osg::Vec3d q = p * toStored;
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", q.x(), q.y(), q.z());
        out += line;
    }
    // Corners are matched on their atlas UV rounded to 1e-6, so corners agreeing to six decimals
    // share one vt line. For example, uv (0.25, 0.5) keys as (250000, 500000).
    std::map<std::pair<long, long>, int> uvIndex;
    std::vector<std::array<int, 3>> faceUv;
    std::string vt;
    for (const auto& f : mesh.faces) {
        std::array<int, 3> ids{};
        for (int k = 0; k < 3; ++k) {
            const osg::Vec2d uv = atlas.uv(f.c[static_cast<size_t>(k)]);
            const std::pair<long, long> key{std::lround(uv.x() * 1e6), std::lround(uv.y() * 1e6)};
            // The candidate index is size()+1, taken before insertion, so a new key gets the next
            // 1-based index in first-seen order and a repeated key keeps its old one.
            auto [it, inserted] = uvIndex.try_emplace(key, static_cast<int>(uvIndex.size()) + 1);
            if (inserted) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", key.first / 1e6, key.second / 1e6);
                vt += line;
            }
            ids[static_cast<size_t>(k)] = it->second;
        }
        faceUv.push_back(ids);
    }
    // All vt lines are gathered first so they follow the v block and precede every f line.
    out += vt;
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const auto& f = mesh.faces[i];
        // Mesh vertex indices are 0-based and get 1 added for OBJ; the uv ids are already 1-based.
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", f.c[0].v + 1, faceUv[i][0], f.c[1].v + 1,
                      faceUv[i][1], f.c[2].v + 1, faceUv[i][2]);
        out += line;
    }
    return out;
}

// One line per garment vertex: its stored position, the stored position of the body vertex it
// follows, the offset between them, and that body vertex's index.
std::string MapText(const GarmentDef& def, const GarmentMesh& mesh, const BodySurface& body) {
    // The garment uses its type's transform, including the type-6 scale, while the body always
    // uses the plain one. The offset is therefore between the two as stored.
    const osg::Matrixd toStored = ToStored(def.type);
    const osg::Matrixd bodyStored = BodyFrameToBodyMesh();
    std::string out;
    char line[260];
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        // mesh.bodyVertex must hold one body index for each garment position.
        const int bv = mesh.bodyVertex[i];
        const osg::Vec3d g = mesh.positions[i] * toStored;
        const osg::Vec3d b = body.position(bv) * bodyStored;
        const osg::Vec3d d = g - b;
        std::snprintf(line, sizeof line, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d\n", g.x(), g.y(),
                      g.z(), b.x(), b.y(), b.z(), d.x(), d.y(), d.z(), bv);
        out += line;
    }
    return out;
}

// Tape girth (convex hull perimeter) of the points within 1 cm of height y.
double HullGirth(const std::vector<osg::Vec3d>& pts, double y) {
    // Keeps points within 1 of height y and projects them onto x–z. Fewer than three such points
    // give a girth of 0.
    std::vector<osg::Vec2d> p;
    for (const auto& q : pts)
        if (std::abs(q.y() - y) < 1.0) p.emplace_back(q.x(), q.z());
    if (p.size() < 3) return 0;
    // Monotone-chain hull. Points are sorted by x then z, and the lower chain is built before the
    // upper.
    std::sort(p.begin(), p.end(), [](const osg::Vec2d& a, const osg::Vec2d& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    const auto cross = [](const osg::Vec2d& o, const osg::Vec2d& a, const osg::Vec2d& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<osg::Vec2d> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper pass starts from the second-to-last point and never pops below t, the lower
    // chain's size plus one, so the lower chain stays intact.
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper pass ends by pushing the first point again, so that duplicate is dropped.
    h.resize(k - 1);
    double len = 0;
    // Perimeter including the closing edge back to the first hull point. For example, a 10 × 10
    // square slice gives 40.
    for (size_t i = 0; i < h.size(); ++i) len += (h[(i + 1) % h.size()] - h[i]).length();
    return len;
}

struct Measure {
    const char* name;  // the body parameter it is taken against
    // Comma-separated department indices, copied unchanged into the descriptor item.
    const char* depts;
    double garment = 0, body = 0;  // centimetres
};

// The garment's girths where it covers the body's measuring heights, and its length.
std::vector<Measure> MeasureGarment(const GarmentMesh& mesh, const BodySurface& body) {
    // Vertices following an arm are left out so sleeves do not widen the girths; the body side
    // uses only torso and leg vertices.
    std::vector<osg::Vec3d> cloth, skin;
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const int r = body.region(mesh.bodyVertex[i]);
        if (r != bodygen::kArmLeft && r != bodygen::kArmRight) cloth.push_back(mesh.positions[i]);
    }
    double top = -1e9, bottom = 1e9;
    for (const auto& p : cloth) top = std::max(top, p.y()), bottom = std::min(bottom, p.y());
    for (int v = 0; v < body.vertexCount(); ++v) {
        const int r = body.region(v);
        if (r == bodygen::kTorso || r == bodygen::kLegLeft || r == bodygen::kLegRight)
            skin.push_back(body.position(v));
    }
    const Landmarks& L = body.landmarks();
    std::vector<Measure> out;
    const struct {
        const char* name;
        const char* depts;
        double y;
    } girths[] = {{"胸围", "0,2", L.bust}, {"腰围", "0,1,2", L.waist}, {"臀围", "1,2", L.hip}};
    // A girth is taken only when its landmark height lies more than 1 cm inside the cloth's
    // vertical extent. For cloth spanning y 90..130, a waist at 100 is measured but a hip at 90.5
    // is not.
    for (const auto& g : girths)
        if (g.y > bottom + 1 && g.y < top - 1)
            out.push_back({g.name, g.depts, HullGirth(cloth, g.y), HullGirth(skin, g.y)});
    // The length is always added, with body 0 so the descriptor writes no ease for it.
    out.push_back({"衣长", "2", top - bottom, 0});
    return out;
}

struct SizeRow {
    const char* name;
    int bust[2], waist[2], hip[2];  // tenths of a centimetre: min, max
};

// Writes the descriptor in one batch, in this order: captions, render settings for favourites, the
// picture list, the source container, sizes with body-measure ranges, departments and measure
// items.
void WriteDescriptor(const QString& path, const GarmentDef& def, const std::vector<Measure>& measures) {
    IniFile ini(path);
    ini.beginBatch();
    const QString c = QStringLiteral("cloth");
    ini.writeString(c, "Caption", QString::fromUtf8(def.caption));
    ini.writeString(c, "Hint", QString::fromUtf8(def.hint));
    // Render keys are written only for favourites, and the colour-set names only when the shader
    // flag is also set.
    if (def.favourite) {
        ini.writeString(c, "spec", QString::number(def.spec));
        ini.writeString(c, "nor", QString::number(def.nor));
        ini.writeString(c, "render", def.shader ? QStringLiteral("1") : QStringLiteral("0"));
        if (def.shader) {
            ini.writeString(c, "render_color_count", QString::number(def.colours.size()));
            for (size_t i = 0; i < def.colours.size(); ++i)
                ini.writeString(c, QStringLiteral("render_color_%1").arg(i + 1),
                                QLatin1String(def.colours[i].name));
        }
    }
    ini.writeString(c, "imagecount", QString::number(def.colours.size()));
    for (size_t i = 0; i < def.colours.size(); ++i)
        ini.writeString(c, QStringLiteral("image%1").arg(i + 1), PictureName(def, def.colours[i]));
    ini.writeString(c, "imagetype", def.transparent ? QStringLiteral("2") : QStringLiteral("1"));
    ini.writeString(c, "sourcecount", QStringLiteral("1"));
    // Names the container WriteGarment writes as key + ".mz".
    ini.writeString(c, "source1", QLatin1String(def.key) + QStringLiteral(".mz"));
    ini.writeString(c, "Sex", QString::number(def.sex));
    ini.writeString(c, "ClothType", QString::number(def.type));
    // Sizes with the body measures each suits (tenths of a centimetre, as the body sliders).
    static const SizeRow female[] = {{"S", {800, 860}, {600, 660}, {840, 900}},
                                     {"M", {860, 920}, {660, 720}, {900, 960}},
                                     {"L", {920, 980}, {720, 790}, {960, 1020}}};
    static const SizeRow male[] = {{"M", {900, 980}, {740, 820}, {900, 960}},
                                   {"L", {980, 1060}, {820, 900}, {960, 1020}},
                                   {"XL", {1060, 1140}, {900, 980}, {1020, 1080}}};
    // Sex 1 takes the male table; any other value takes the female one.
    const SizeRow* rows = def.sex == 1 ? male : female;
    // Dresses (5) and underwear (8) count as both upper and lower. Type 6 counts as neither, so
    // its sizes carry only the waist and it gets no department.
    const bool upper = def.type == 1 || def.type == 4 || def.type == 5 || def.type == 8 || def.type == 9;
    const bool lower = def.type == 2 || def.type == 3 || def.type == 5 || def.type == 7 || def.type == 8;
    ini.writeString(c, "SizeCount", QStringLiteral("3"));
    // Every size has a waist range, plus bust when upper and hip when lower. Trousers (type 2),
    // for example, get waist and hip, so ConsCount is 2.
    for (int j = 1; j <= 3; ++j) {
        const SizeRow& r = rows[j - 1];
        const QString sj = QStringLiteral("Size%1").arg(j);
        ini.writeString(c, sj, QLatin1String(r.name));
        std::vector<std::pair<const char*, const int*>> cons;
        if (upper) cons.push_back({"胸围", r.bust});
        cons.push_back({"腰围", r.waist});
        if (lower) cons.push_back({"臀围", r.hip});
        ini.writeInteger(c, sj + QStringLiteral("_ConsCount"), static_cast<int>(cons.size()));
        for (size_t k = 0; k < cons.size(); ++k) {
            const QString ck = sj + QStringLiteral("_Cons%1").arg(k + 1);
            ini.writeString(c, ck + QStringLiteral("_Type"), QStringLiteral("1"));  // a body measure
            ini.writeString(c, ck + QStringLiteral("_Name"), QString::fromUtf8(cons[k].first));
            // Max comes from element 1 of the range and Min from element 0.
            ini.writeString(c, ck + QStringLiteral("_Max"), QString::number(cons[k].second[1]));
            ini.writeString(c, ck + QStringLiteral("_Min"), QString::number(cons[k].second[0]));
        }
    }
    ini.writeInteger(c, "Stype", 1);
    // Departments as the body parameter files name them.
    std::vector<const char*> depts;
    if (upper) depts.push_back("上装");
    if (lower) depts.push_back("下装");
    if (upper && lower) depts.push_back("全身");
    ini.writeInteger("depart", "count", static_cast<int>(depts.size()));
    for (size_t i = 0; i < depts.size(); ++i)
        ini.writeString("depart", QStringLiteral("dept%1").arg(i), QString::fromUtf8(depts[i]));
    // Measure items: the garment's own measure and its ease over the body, tenths of a centimetre.
    ini.writeInteger("items", "count", static_cast<int>(measures.size()));
    for (size_t i = 0; i < measures.size(); ++i) {
        const QString s = QStringLiteral("item%1").arg(i + 1);
        const Measure& m = measures[i];
        ini.writeString(s, "name", QString::fromUtf8(m.name));
        ini.writeString(s, "depts", QLatin1String(m.depts));
        // Centimetres to rounded tenths. A garment of 95.34 against a body of 88.0 gives values
        // "953,73".
        const int g = static_cast<int>(std::lround(m.garment * 10));
        // Ease is 0 whenever the body measure is 0, as for the length.
        const int e = m.body > 0 ? static_cast<int>(std::lround((m.garment - m.body) * 10)) : 0;
        ini.writeString(s, "values", QStringLiteral("%1,%2").arg(g).arg(e));
    }
    ini.endBatch();
}

// Each type appears twice: as typeN under [type], and as its own [typeN] section with its slot
// pantN.
void WriteTypes(const QString& programDir) {
    IniFile ini(Resolve(programDir, QStringLiteral("cloths\\clothtype.ini")));
    ini.beginBatch();
    ini.writeInteger("type", "count", static_cast<int>(GarmentTypes().size()));
    for (const GarmentType& t : GarmentTypes()) {
        // Keys use the type's number, not its position in the list.
        ini.writeString("type", QStringLiteral("type%1").arg(t.number), QString::fromUtf8(t.caption));
        const QString s = QStringLiteral("type%1").arg(t.number);
        ini.writeString(s, "caption", QString::fromUtf8(t.caption));
        ini.writeString(s, "name", QLatin1String(t.name));
        ini.writeString(s, "slot", QStringLiteral("pant%1").arg(t.number));
        ini.writeInteger(s, "bodyfit", t.bodyFit ? 1 : 0);
    }
    ini.endBatch();
}

void WriteGarment(const QString& programDir, const GarmentDef& def, const BodySurface& body) {
    QElapsedTimer timer;
    timer.start();
    const bool timing = qEnvironmentVariableIsSet("MIRRA_CONTENT_TIMING");
    // Each lap prints the time since the previous lap and restarts the timer; it prints only when
    // MIRRA_CONTENT_TIMING is set.
    const auto lap = [&](const char* what) {
        if (timing)
            std::fprintf(stderr, "  %s %s %lld ms\n", def.key, what, static_cast<long long>(timer.restart()));
    };
    // The steps depend on one another: the atlas is packed from the cut mesh, the surface is
    // rasterized through that atlas, and the painter is given the atlas scale.
    const GarmentMesh mesh = CutGarment(def.key, body);
    lap("cut");
    const Atlas atlas = PackAtlas(mesh, def.textureSize, def.textureSize, def.maxScale);
    const SurfaceBuffer surface = RasterizeSurface(mesh, atlas);
    const PaintedCloth cloth = PaintCloth(surface, MakePainter(def.style(body), atlas.scale));
    lap("paint");
    const QString folder = GarmentFolder(def);
    const QString key = QLatin1String(def.key);

    // The .mz container holds the OBJ text and the .xcal holds the body map. Each goes through
    // ScramblePayload with its own line rule before being packed.
    std::string obj = ObjText(def, mesh, atlas);
    ScramblePayload(obj, LineRule::Head501);
    WriteFileBytes(Resolve(programDir, folder + key + QStringLiteral(".mz")).toStdString(),
                   PackContainerBytes(obj));
    std::string map = MapText(def, mesh, body);
    ScramblePayload(map, LineRule::All);
    WriteFileBytes(Resolve(programDir, folder + key + QStringLiteral(".xcal")).toStdString(),
                   PackContainerBytes(map));

    lap("model");
    // The first colour's picture is kept as the icon texture.
    QImage first;
    for (const ColourWay& c : def.colours) {
        // Transparent garments keep alpha here, matching the PNG name PictureName gives them.
        const QImage picture = Colourize(cloth, c.layers, def.transparent);
        if (first.isNull()) first = picture;
        SavePicture(picture, Resolve(programDir, folder + PictureName(def, c)));
    }
    if (def.shader) {
        // Height in grey: read back with 1/"nor", it gives the relief of a 0.6 normal strength.
        const QImage bump = HeightMap(cloth, 0.3 * def.nor), gloss = GlossMap(cloth), opacity = OpacityMap(cloth);
        // Bump, gloss and opacity are computed once and saved under every colour name. Only the
        // diffuse map, always opaque, differs per colour, and the bump is written at quality 95.
        for (const ColourWay& c : def.colours) {
            SavePicture(Colourize(cloth, c.layers, false),
                        Resolve(programDir, folder + ShaderMapName(def, "dif", c)));
            SavePicture(bump, Resolve(programDir, folder + ShaderMapName(def, "bmp", c)), 95);
            SavePicture(gloss, Resolve(programDir, folder + ShaderMapName(def, "spec", c)));
            SavePicture(opacity, Resolve(programDir, folder + ShaderMapName(def, "tr", c)));
        }
    }
    lap("pictures");
    SavePicture(RenderGarmentIcon(mesh, atlas, first, 160, 240, def.transparent),
                Resolve(programDir, folder + key + QStringLiteral(".png")));
    lap("icon");
    // Written last, with measures taken on the mesh as cut against this body.
    WriteDescriptor(Resolve(programDir, folder + key + QStringLiteral(".ini")), def,
                    MeasureGarment(mesh, body));
}

}  // namespace

void WriteGarmentContent(const QString& programDir, const QStringList& only) {
    const bodygen::PlacedHead head = bodygen::PlaceBuiltInHead();
    // Slot 0 holds the male body and slot 1 the female. Each is built only when the first garment
    // of that sex is reached and is reused afterwards; the head is placed once for both.
    std::unique_ptr<BodySurface> bodies[2];
    for (const GarmentDef& def : DemoGarments()) {
        // With a non-empty list, only garments whose key is listed are written.
        if (!only.isEmpty() && !only.contains(QLatin1String(def.key))) continue;
        auto& body = bodies[def.sex == 1 ? 0 : 1];
        if (!body)
            body = std::make_unique<BodySurface>(
                bodygen::BuildBody(bodygen::StandardBodyPlan(def.sex, 1), head));
        QElapsedTimer timer;
        timer.start();
        WriteGarment(programDir, def, *body);
        if (qEnvironmentVariableIsSet("MIRRA_CONTENT_TIMING"))
            std::fprintf(stderr, "%s: %lld ms\n", def.key, static_cast<long long>(timer.elapsed()));
    }
    // Home-made content is written only on a full run.
    if (only.isEmpty()) WriteHomeMadeContent(programDir);
    // Last: the build takes this file as the sign that the catalog is complete.
    WriteTypes(programDir);
}

}  // namespace mirra::garmentgen
