/*
 * Finds star models, expressions and skins under the diy folder, loads one star into the shared
 * scene and reshapes or reskins it afterwards. LoadStarModel reads all four meshes and textures
 * plus the optional hair into locals. Only when every check passes does it clear libstar, store
 * hidden unchanged copies of head, eyes and teeth, keep the body's loaded positions and the hair,
 * and bind the materials. ApplyStarExpression and ApplyStarFatThin recompute from those kept
 * shapes, so repeated calls do not stack; ApplySkin rebuilds libstar with a fresh head material.
 */
#include "star/StarModels.h"

#include "platform/DialogService.h"
#include "platform/ObjReader.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"
#include "scene/CharacterScene.h"
#include "scene/Container.h"
#include "scene/SlotLoading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdio>
#include <optional>

namespace mirra {

namespace {

const QString kDiy = QStringLiteral("model\\diy\\");

QString DiyPath(const QString& relative) { return ResolvePath(kDiy + relative); }

// Bare names of the PNG files of a folder, sorted.
QStringList PngFiles(const QString& folder) {
    QDir dir(ResolvePath(folder));
    if (!dir.exists()) return {};
    QStringList out;
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (f.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) out << f;
    return out;
}

// Cuts at the first dot: "star1.v2.png" gives "star1".
QString UpToFirstDot(const QString& f) { return f.left(f.indexOf(QLatin1Char('.'))); }

// Every line of the container unscrambled and parsed; nullopt when missing or damaged.
std::optional<std::vector<ShapeDelta>> ReadDeltas(const QString& path) {
    // A missing file returns before unpacking, and any exception from unpacking, unscrambling or
    // parsing also becomes nullopt, so callers cannot tell the two apart.
    if (!QFileInfo::exists(path)) return std::nullopt;
    try {
        std::string text = UnpackContainerToMemory(path.toStdString());
        UnscramblePayload(text, LineRule::All);
        return ParseShapeDeltas(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ReadObjFile(const QString& path, MeshData& out, std::string* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = "cannot read";
        return false;
    }
    const QByteArray bytes = f.readAll();
    return ParseObj(std::string_view(bytes.constData(), size_t(bytes.size())), out, error);
}

QImage ReadImage(const QString& path) {
    QImageReader reader(path);
    // Keeps the pixels as stored, ignoring any orientation tag in the file.
    reader.setAutoTransform(false);
    return reader.read();
}

void Warn(const QString& text) { DialogService::instance().message(QStringLiteral("提示"), text, MessageIcon::Warning); }

void Report(const QString& what, const std::string& why) {
    std::fprintf(stderr, "star model: %s: %s\n", qPrintable(what), why.c_str());
}

struct Part {
    const char* mesh;     // file after the star's name
    const char* texture;  // texture file after the star's name
    const char* missing;  // message when the mesh file is missing
};
// The order carries meaning in LoadStarModel: index 1 is the head, read as a container rather than
// OBJ, and each index pairs a mesh with textures[i] and its gauge step.
const Part kParts[] = {
    {"-body.obj", "-body_tietu.jpg", "未找到身体模型文件."},
    {"-head.mz", "-head_tietu.jpg", "未找到头部模型文件."},
    {"-eyes.obj", "-eyes_tietu.jpg", "未找到眼睛模型文件."},
    {"-teeth.obj", "-teeth_tietu.jpg", "未找到牙齿模型文件."},
};

}  // namespace

StarModels::StarModels(CharacterScene& scene) : scene_(scene) {
    // The unchanged shapes are data, never drawn.
    for (const char* n : {"starheadStd", "stareyeStd", "starteethStd"}) scene_.star(QString::fromLatin1(n)).setVisible(false);
}

void StarModels::LoadStarBodyDeltas() {
    // A missing or damaged table leaves StarBodyDeltas empty, so ApplyStarFatThin then moves
    // nothing.
    StarBodyDeltas = ReadDeltas(DiyPath(QStringLiteral("fcal-body.mz"))).value_or(std::vector<ShapeDelta>{});
}

void StarModels::LoadStarExpressions() {
    StarExpNames.clear();
    StarExpPictures.clear();
    StarExpDeltas.clear();
    const QString folder = kDiy + QStringLiteral("exp\\");
    for (const QString& f : PngFiles(folder)) {
        const QString e = UpToFirstDot(f);
        StarExpNames << e;
        StarExpPictures << ResolvePath(folder + f);
        std::array<std::vector<ShapeDelta>, 2> d;
        for (int s = 0; s < 2; ++s) {
            const QString file = folder + e + (s == 0 ? QStringLiteral("-head.mz") : QStringLiteral("-teeth.mz"));
            auto read = ReadDeltas(ResolvePath(file));
            // A failure drops only that part's offsets. The name and picture are still listed, so
            // StarExpNames, StarExpPictures and StarExpDeltas keep the same indices.
            if (!read) Report(file, "missing or damaged; the expression leaves that part as it is");
            d[size_t(s)] = std::move(read).value_or(std::vector<ShapeDelta>{});
        }
        StarExpDeltas.push_back(std::move(d));
    }
}

QStringList StarModels::StarNames() {
    QStringList out;
    for (const QString& f : PngFiles(kDiy)) out << UpToFirstDot(f);
    return out;
}

bool StarModels::IsCompleteStar(const QString& name) {
    if (name.isEmpty()) return false;
    // Only existence is checked, so a listed star can still fail in LoadStarModel when a file
    // cannot be parsed or read.
    for (const Part& p : kParts)
        if (!QFileInfo::exists(DiyPath(name + QLatin1String(p.mesh))) ||
            !QFileInfo::exists(DiyPath(name + QLatin1String(p.texture))))
            return false;
    return true;
}

QString StarModels::FirstCompleteStar() {
    for (const QString& n : StarNames())
        if (IsCompleteStar(n)) return n;
    return {};
}

std::vector<StarModels::SkinEntry> StarModels::Skins() {
    std::vector<SkinEntry> out;
    const QString folder = kDiy + QStringLiteral("skin\\");
    for (const QString& f : PngFiles(folder))
        out.push_back({ResolvePath(folder + f), ResolvePath(folder + UpToFirstDot(f) + QStringLiteral(".jpg"))});
    return out;
}

QString StarModels::materialName(const char* prefix) {
    // The generator has a fixed seed, so each run yields the same name sequence. Each call appends
    // a fresh number from 0…999999999 to the prefix.
    return QString::fromLatin1(prefix) + QString::number(std::uniform_int_distribution<int>(0, 999999999)(random_));
}

bool StarModels::LoadStarModel(const QString& name) {
    const auto setGauge = [this](int v) {
        if (gauge) gauge(v);
    };
    // Gauge steps: 10 here, then 35, 55, 65 and 75 after body, head, eyes and teeth, 85 after the
    // hair, then 95 and hidden. Every early return hides the gauge first.
    setGauge(10);
    // Read and check everything first.
    MeshData meshes[4];
    QImage textures[4];
    for (int i = 0; i < 4; ++i) {
        const Part& p = kParts[i];
        const QString file = DiyPath(name + QLatin1String(p.mesh));
        if (!QFileInfo::exists(file)) {
            setGauge(-1);
            Warn(QString::fromUtf8(p.missing) + u'\n' + QDir::toNativeSeparators(file));
            return false;
        }
        std::string error;
        // Only the head (index 1) comes from a container, read with the AllCapped line rule; the
        // other parts are OBJ text.
        const bool ok = i == 1 ? LoadMeshDataFromContainer(file, meshes[i], LineRule::AllCapped, &error) == SlotLoad::Loaded
                               : ReadObjFile(file, meshes[i], &error);
        if (!ok || meshes[i].positions.empty()) {
            // A load that succeeds but yields no positions also fails; with no error text, the
            // report says "no vertices".
            Report(file, error.empty() ? "no vertices" : error);
            setGauge(-1);
            return false;
        }
        const QString texture = DiyPath(name + QLatin1String(p.texture));
        textures[i] = ReadImage(texture);
        if (textures[i].isNull()) {
            Report(texture, "missing or unreadable picture");
            setGauge(-1);
            return false;
        }
        setGauge(i == 0 ? 35 : i == 1 ? 55 : i == 2 ? 65 : 75);
    }
    // The hair is optional; a failure leaves out only the hair.
    MeshData hair;
    QImage hairTexture;
    const QString hairFile = ResolvePath(QStringLiteral("cloths\\favorite\\hair.mz"));
    if (QFileInfo::exists(hairFile)) {
        std::string error;
        // Hair uses the Head501 line rule. On any failure the mesh is emptied, which makes the
        // hair block below skip it.
        if (LoadMeshDataFromContainer(hairFile, hair, LineRule::Head501, &error) != SlotLoad::Loaded) {
            Report(hairFile, error);
            hair.clear();
        } else {
            hairTexture = ReadImage(ResolvePath(QStringLiteral("cloths\\favorite\\hair_tietu.tga")));
            if (hairTexture.isNull()) {
                Report(QStringLiteral("cloths\\favorite\\hair_tietu.tga"), "missing or unreadable picture");
                hair.clear();
            }
        }
    }
    setGauge(85);

    // Now replace the star.
    libstar.clear();
    bodyMat_ = materialName("Body_lib");
    headMat_ = materialName("Head_lib");
    eyeMat_ = materialName("Eye_lib");
    teethMat_ = materialName("Teeth_lib");
    libstar.addTextureMaterial(bodyMat_, textures[0]);
    libstar.addTextureMaterial(headMat_, textures[1]);
    libstar.addTextureMaterial(eyeMat_, textures[2]);
    libstar.addTextureMaterial(teethMat_, textures[3]);
    // The body's loaded positions are kept for ApplyStarFatThin, which always starts from them.
    starBodyBase_ = meshes[0].positions;
    scene_.star(QStringLiteral("starbody")).setData(std::move(meshes[0]));
    // The copies are made before the moves, since a moved-from mesh cannot serve as the unchanged
    // shape. The Std objects have been hidden since the constructor.
    MeshData headStd = meshes[1], eyeStd = meshes[2], teethStd = meshes[3];
    scene_.star(QStringLiteral("starhead")).setData(std::move(meshes[1]));
    scene_.star(QStringLiteral("starheadStd")).setData(std::move(headStd));
    scene_.star(QStringLiteral("stareye")).setData(std::move(meshes[2]));
    scene_.star(QStringLiteral("stareyeStd")).setData(std::move(eyeStd));
    scene_.star(QStringLiteral("starteeth")).setData(std::move(meshes[3]));
    scene_.star(QStringLiteral("starteethStd")).setData(std::move(teethStd));
    hairMat_.clear();
    hair_.clear();
    if (!hair.positions.empty()) {
        hairMat_ = materialName("hair_lib");
        if (Material* m = libstar.addTextureMaterial(hairMat_, hairTexture)) MaterialLibrary::setTransparency(*m, true);
        // A copy stays in hair_ so PutHairOn can put it back into slot 6 after another mode has
        // used that slot.
        hair_ = hair;
        scene_.pant(6).setData(std::move(hair));
    }
    assignMaterials();
    current_ = name;
    setGauge(95);
    setGauge(-1);
    return true;
}

// Called after loading and after ApplySkin, so each object points to a name that libstar now
// holds. The hair is bound only when a hair material exists.
void StarModels::assignMaterials() {
    scene_.star(QStringLiteral("starbody")).setMaterial(&libstar, bodyMat_);
    scene_.star(QStringLiteral("starhead")).setMaterial(&libstar, headMat_);
    scene_.star(QStringLiteral("starheadStd")).setMaterial(&libstar, headMat_);
    scene_.star(QStringLiteral("stareye")).setMaterial(&libstar, eyeMat_);
    scene_.star(QStringLiteral("starteeth")).setMaterial(&libstar, teethMat_);
    scene_.star(QStringLiteral("starteethStd")).setMaterial(&libstar, teethMat_);
    if (!hairMat_.isEmpty()) scene_.pant(6).setMaterial(&libstar, hairMat_);
}

void StarModels::PutHairOn() {
    // Does nothing when no star hair was loaded. A fresh copy is handed to the slot, so hair_
    // keeps its own.
    if (hairMat_.isEmpty() || hair_.positions.empty()) return;
    MeshData hair = hair_;
    scene_.pant(6).setData(std::move(hair));
    scene_.pant(6).setMaterial(&libstar, hairMat_);
}

void StarModels::ApplyStarExpression(int e) {
    if (e < 0 || size_t(e) >= StarExpDeltas.size()) return;
    const char* parts[2][2] = {{"starhead", "starheadStd"}, {"starteeth", "starteethStd"}};
    for (int s = 0; s < 2; ++s) {
        FreeFormMesh& shown = scene_.star(QString::fromLatin1(parts[s][0]));
        const FreeFormMesh& unchanged = scene_.star(QString::fromLatin1(parts[s][1]));
        const std::vector<ShapeDelta>& d = StarExpDeltas[size_t(e)][size_t(s)];
        std::vector<Vec3>& out = shown.data().positions;
        const std::vector<Vec3>& base = unchanged.data().positions;
        // Only vertices that both meshes have are set; extra vertices in the shown mesh keep their
        // positions.
        const size_t n = std::min(out.size(), base.size());
        // Vertices beyond the offsets take their unchanged shape too, so nothing of an earlier
        // expression stays behind.
        for (size_t i = 0; i < n; ++i)
            out[i] = i < d.size() ? Vec3{base[i].x + d[i].dx * d[i].wx, base[i].y + d[i].dy * d[i].wy, base[i].z + d[i].dz * d[i].wz}
                                  : base[i];
        shown.updateVertices();
    }
}

void StarModels::ApplyStarFatThin(float t) {
    FreeFormMesh& body = scene_.star(QStringLiteral("starbody"));
    std::vector<Vec3>& out = body.data().positions;
    // A size mismatch, e.g. body data replaced since the star was loaded, leaves the body as it
    // is.
    if (out.size() != starBodyBase_.size()) return;
    // From the star's own shape each time, so moves do not add up; the table gives the directions
    // (its base positions are those of the star it was made on, which other stars need not share).
    const size_t n = std::min(out.size(), StarBodyDeltas.size());
    for (size_t k = 0; k < n; ++k) {
        const ShapeDelta& d = StarBodyDeltas[k];
        const Vec3& b = starBodyBase_[k];
        // Example: t 2, dx 0.1 and wx 0.5 put x at its loaded value plus 0.1.
        out[k] = Vec3{b.x + d.dx * d.wx * t, b.y + d.dy * d.wy * t, b.z + d.dz * d.wz * t};
    }
    body.updateVertices();
}

bool StarModels::ApplySkin(const QString& jpegPath) {
    const QImage image = ReadImage(jpegPath);
    if (image.isNull()) {
        Report(jpegPath, "missing or unreadable picture");
        return false;
    }
    // The library is rebuilt with the head material replaced (not added beside the old one).
    struct Kept {
        QString name;
        QImage image;
        bool transparent;
    };
    std::vector<Kept> kept;
    // Empty names are skipped (hairMat_ is empty without hair), and so is any name libstar does
    // not hold.
    for (const QString& n : {bodyMat_, eyeMat_, teethMat_, hairMat_}) {
        if (n.isEmpty()) continue;
        if (const Material* m = libstar.find(n)) kept.push_back({m->name, m->image(), m->transparent});
    }
    // The old head material is the only one not kept, so it disappears with the clear.
    libstar.clear();
    for (const Kept& k : kept)
        if (Material* m = libstar.addTextureMaterial(k.name, k.image)) MaterialLibrary::setTransparency(*m, k.transparent);
    // The head gets a new random name, and assignMaterials then rebinds every object, the head to
    // this material.
    headMat_ = materialName("Head_lib");
    libstar.addTextureMaterial(headMat_, image);
    assignMaterials();
    return true;
}

}  // namespace mirra
