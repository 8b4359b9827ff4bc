/*
 * Renders review contact sheets of every catalog garment, and of a fixed list of outfits, each
 * worn by the standard body of its sex inside the program's own CharacterScene.
 * RenderGarmentPreviews points the platform at the program folder, builds and reads the garment
 * catalog, and takes the two standard bodies from models.ini. For each sex it makes one Dresser
 * and loads the body once. For each garment of that sex it hides every slot, loads the garment
 * into the slot of its type and renders four views. Dresser::render wraps the scene root in a
 * temporary turning transform with its own lights for each picture. Outfits use a fresh Dresser
 * each, so nothing worn in one outfit shows in the next.
 */
#include "GarmentPreview.h"

#include "BodyPreview.h"
#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "platform/Ini.h"
#include "platform/Materials.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"

#include <QDir>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/MatrixTransform>

#include <map>
#include <memory>
#include <stdexcept>

namespace mirra::garmentgen {

namespace {

// The dressed person: the program's scene with a body and garments loaded into their slots.
class Dresser {
public:
    // Starts with the back mesh and every garment slot, types 1 to kGarmentSlots, hidden, so only
    // the body and what wear() later shows appear in a picture.
    Dresser() {
        scene_.ApplyStartupOrientation(kModelPitch, kModelRoll);
        scene_.Back().setVisible(false);
        for (int t = 1; t <= kGarmentSlots; ++t) scene_.pant(t).setVisible(false);
    }

    // Any load result other than Loaded throws, with the container path and the loader's message;
    // all body textures go through the single bodyLib_ library.
    void wearBody(const QString& container, const QString& texture) {
        std::string error;
        if (LoadSlotFromContainer(container, scene_.preview_mesh(), LineRule::AllCapped, &error) !=
            SlotLoad::Loaded)
            throw std::runtime_error(container.toStdString() + ": " + error);
        AttachTexture(scene_.preview_mesh(), bodyLib_, QStringLiteral("Body_lib"), texture, false);
    }

    // The slot is picked by clothType, so a second garment of the same type loads into the same
    // slot as the first. Each type gets its own MaterialLibrary, made on first use and reused
    // afterwards. Only imageType 2 passes true as the last AttachTexture argument.
    void wear(const TCloth& c) {
        FreeFormMesh& slot = scene_.pant(c.clothType);
        std::string error;
        if (LoadSlotFromContainer(c.model, slot, LineRule::Head501, &error) != SlotLoad::Loaded)
            throw std::runtime_error(c.model.toStdString() + ": " + error);
        auto& lib = libs_[c.clothType];
        if (!lib) lib = std::make_unique<MaterialLibrary>(QStringLiteral("Lib"));
        AttachTexture(slot, *lib, QStringLiteral("Pass1"), c.defaultImage, c.imageType == 2);
        slot.hint = c.keyname;
        slot.setVisible(true);
    }

    // Hides the slots without unloading them; a slot shows again only when wear() loads into it.
    void undress() {
        for (int t = 1; t <= kGarmentSlots; ++t) scene_.pant(t).setVisible(false);
    }

    // Builds a camera basis from the preset: forward points from the eye towards the origin, right
    // is forward crossed with world up, and up is right crossed with forward. The lights hang on
    // the outer root, not on the turning transform, so they stay fixed to the camera while the
    // person turns.
    QImage render(bodygen::ViewPreset preset, double turnDegrees, int width, int height) {
        const CameraPreset& cam = preset == bodygen::ViewPreset::FullBody ? kFullBodyView : kHalfBodyView;
        // Placed again on every call, at the preset's person height, which is also the height of
        // the turning axis below.
        scene_.PlaceCharacter(1, cam.personHeight);
        osg::Vec3d forward = -cam.eye;
        forward.normalize();
        osg::Vec3d right = forward ^ osg::Vec3d(0, 1, 0);
        right.normalize();
        const osg::Vec3d up = right ^ forward;
        const osg::Vec3d pos(0, cam.personHeight, 0);
        osg::ref_ptr<osg::Group> root = new osg::Group;
        bodygen::AddPreviewLights(root.get(), right, up, forward, true);
        // Moves the pivot to the origin, rotates about up, and moves it back: a 90-degree turn
        // spins the person in place about a vertical line at person height, showing the side.
        const osg::Matrixd turn = osg::Matrixd::translate(-pos) *
                                  osg::Matrixd::rotate(osg::DegreesToRadians(turnDegrees), up) *
                                  osg::Matrixd::translate(pos);
        osg::ref_ptr<osg::MatrixTransform> person = new osg::MatrixTransform(turn);
        person->addChild(scene_.root());
        root->addChild(person.get());
        const osg::Matrixd projection =
            CameraProjection(cam.focalLength, static_cast<double>(width) / height);
        QImage out = RenderOffscreen(root.get(), CameraViewMatrix(cam), projection, width, height,
                                     osg::Vec4(0.93f, 0.93f, 0.95f, 1));
        // Detaches the scene root so the transform dropped at the end of this call leaves the
        // scene with no extra parent before the next render adds another.
        person->removeChildren(0, person->getNumChildren());
        if (out.isNull()) throw std::runtime_error("offscreen rendering is not available");
        return out;
    }

private:
    CharacterScene scene_;
    MaterialLibrary bodyLib_{QStringLiteral("libbody")};
    std::map<int, std::unique_ptr<MaterialLibrary>> libs_;
};

// Paths of one standard body: its container and its texture.
struct Model {
    QString container, texture;
};

}  // namespace

QString RenderGarmentPreviews(const QString& programDir, const QString& outDir) {
    // The output folder is made before anything is read, so it exists even when a later step
    // throws.
    QDir().mkpath(outDir);
    SetProgramFolder(programDir);
    BuildGarmentCatalog();
    const std::vector<TCloth> catalog = ReadGarmentCatalog();
    if (catalog.empty()) throw std::runtime_error("the program folder holds no garments");
    IniFile models(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    std::map<int, Model> bodies;  // by sex: rows 1 and 2 are the standard male and female
    for (int row : {1, 2}) {
        const QString s = QStringLiteral("type%1").arg(row);
        // Each row is keyed by its sex value, which defaults to the row number. If both rows give
        // the same sex, the second overwrites the first and bodies.at() throws std::out_of_range
        // for the missing sex.
        bodies[models.readInteger(s, "sex", row)] = {ResolvePath(models.readString(s, "file3ds")),
                                                     ResolvePath(models.readString(s, "image3ds"))};
    }
    const int w = 300, h = 450;
    int drawn = 0;
    // Female first. Garments whose sex is neither 2 nor 1 are never drawn.
    for (int sex : {2, 1}) {
        Dresser d;
        d.wearBody(bodies.at(sex).container, bodies.at(sex).texture);
        std::vector<QImage> pictures;
        std::vector<QString> captions;
        for (const TCloth& c : catalog) {
            if (c.sex != sex) continue;
            d.undress();
            d.wear(c);
            const struct {
                bodygen::ViewPreset preset;
                double turn;
                const char* what;
            } views[] = {{bodygen::ViewPreset::FullBody, 0, "front"},
                         {bodygen::ViewPreset::FullBody, 90, "side"},
                         {bodygen::ViewPreset::FullBody, 180, "back"},
                         {bodygen::ViewPreset::HalfBody, 0, "half body"}};
            for (const auto& v : views) {
                pictures.push_back(d.render(v.preset, v.turn, w, h));
                captions.push_back(
                    QStringLiteral("%1 %2 %3").arg(c.keyname, c.caption, QLatin1String(v.what)));
            }
            // drawn counts garments, not pictures: each garment adds four pictures.
            ++drawn;
        }
        if (!pictures.empty())
            bodygen::ComposeSheet(pictures, captions, 4)
                .save(outDir + (sex == 2 ? QStringLiteral("/garments-female.png")
                                         : QStringLiteral("/garments-male.png")));
    }

    // Outfits: garments of different types worn together.
    const std::vector<std::pair<int, QStringList>> outfits = {
        {2, {"sweater", "jeans"}},
        {2, {"tshirt", "aline"}},
        {2, {"blouse", "trousers"}},
        {2, {"peacoat", "pleated", "tights"}},
        {2, {"trench", "sweater", "jeans"}},
        {2, {"slipdress", "scarf"}},
        {2, {"sundress", "tights"}},
        {2, {"lingerie", "tights"}},
        {1, {"mtee", "chinos"}},
        {1, {"overcoat", "mtee", "chinos"}},
    };
    std::vector<QImage> pictures;
    std::vector<QString> captions;
    // An outfit whose keys do not each match exactly one catalog entry of its sex is skipped,
    // because worn then differs in size from keys. Garments sharing a type share a slot, so the
    // one worn later fills it.
    for (const auto& [sex, keys] : outfits) {
        Dresser d;
        d.wearBody(bodies.at(sex).container, bodies.at(sex).texture);
        QStringList worn;
        for (const QString& k : keys)
            for (const TCloth& c : catalog)
                if (c.keyname == k && c.sex == sex) d.wear(c), worn << k;
        if (worn.size() != keys.size()) continue;
        // Two views each: the front and a 150-degree turn that shows most of the back.
        for (double turn : {0.0, 150.0}) {
            pictures.push_back(d.render(bodygen::ViewPreset::FullBody, turn, w, h));
            captions.push_back(worn.join(QStringLiteral(" + ")));
        }
    }
    if (!pictures.empty())
        bodygen::ComposeSheet(pictures, captions, 4).save(outDir + QStringLiteral("/outfits.png"));
    return QStringLiteral("%1 garments rendered into %2").arg(drawn).arg(outDir);
}

}  // namespace mirra::garmentgen
