/*
 * Renders a standard person, optionally dressed, from four sides into images, and saves them as
 * BMP files, using its own scene apart from any window. StandardPersonOf picks the body, face
 * picture and hair for a sex from the catalogs. loadPerson puts them into the private scene, and
 * wear and undress change the garments. render turns the person a quarter at a time before a fixed
 * camera, then restores the turn and removes the temporary sets. SaveBodyViews writes the four
 * images only when all were drawn.
 */
#include "tryon/BodyViewCapture.h"

#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "catalog/Wardrobe.h"
#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"
#include "face/FaceMapping.h"
#include "platform/Materials.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"
#include "stage/Lights.h"
#include "stage/StageCamera.h"

#include <QDir>
#include <QSaveFile>
#include <osg/ColorMask>
#include <osg/Group>
#include <osg/PolygonOffset>

#include <list>

namespace mirra {

StandardPersonFiles StandardPersonOf(int sex) {
    StandardPersonFiles f;
    const std::vector<TModelInstant> models = ReadModels([](int) { return 0; });
    // sex indexes the model list from 1, so 1 takes the first model. 0, or a value beyond the
    // list, leaves the body fields empty.
    if (sex >= 1 && size_t(sex) <= models.size()) {
        f.bodyContainer = models[size_t(sex - 1)].file3ds;
        f.bodyTexture = ResolvePath(models[size_t(sex - 1)].image3ds);
    }
    // The first head and the first hair of that sex are taken; when there is none, the field stays
    // empty.
    for (const THead& h : ReadHeadCatalog())
        if (h.sex == sex) {
            f.faceImage = h.image;
            break;
        }
    for (const THair& h : ReadHairCatalog())
        if (h.sex == sex) {
            f.hair = h;
            break;
        }
    return f;
}

struct BodyViewCapture::Impl {
    HeadModel headModel;
    HeadDisplay headDisplay{headModel};
    CharacterScene scene;
    Wardrobe wardrobe{scene};
    osg::ref_ptr<osg::Group> root = new osg::Group;
    std::unique_ptr<SceneLights> lights;
    StageCamera camera{scene, {}};
    MaterialLibrary bodyLibrary{QStringLiteral("Body_lib")};
    HairTile hair;
    // A list keeps each tile at its address while more are emplaced.
    std::list<GarmentTile> garments;  // tiles keep their libraries while the garments are on
    bool loaded = false;
};

BodyViewCapture::BodyViewCapture() : d_(std::make_unique<Impl>()) {
    d_->root->setName("body_views");
    d_->root->addChild(d_->scene.root());
    // The lights hang above the backdrop too, so a 3D set is lit as in the view.
    d_->lights = std::make_unique<SceneLights>(d_->root.get());
    CharacterScene& s = d_->scene;
    // The personal head takes its slots as in the window: drawn in front of the body's own head,
    // its tables turned a quarter so the face looks at the camera.
    HeadDisplay& head = d_->headDisplay;
    s.replaceObject(QStringLiteral("GLMesh2"), head.GLMesh2);
    s.replaceObject(QStringLiteral("GLMeshstd"), head.GLMeshstd);
    s.replaceObject(QStringLiteral("GLLines2"), head.GLLines2);
    for (HeadMeshObject* mesh : {&head.GLMesh2, &head.GLMeshstd}) {
        // A negative polygon offset pulls the personal head's depth toward the camera, so it wins
        // over the body's own head where the two overlap.
        mesh->placement()->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -8.0f), osg::StateAttribute::ON);
        if (!kHeadMeshQuarterTurn) continue;
        osg::ref_ptr<osg::Node> geometry = mesh->placement()->getChild(0);
        // In OSG's row-vector convention this matrix maps (x, y, z) to (x, −z, y), a quarter turn
        // about the x axis inserted between the placement and the geometry.
        osg::ref_ptr<osg::MatrixTransform> quarter =
            new osg::MatrixTransform(osg::Matrixd(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1));
        mesh->placement()->replaceChild(geometry, quarter);
        quarter->addChild(geometry);
    }
    s.ApplyStartupOrientation(kModelPitch, kModelRoll);
    s.ShowWorkingMode(0);
    s.PlaceCharacter(1, kFullBodyView.personHeight);
    // The personal head stays hidden until a face is applied; the backdrop stays hidden until
    // render shows a picture.
    s.GLMesh2().setVisible(false);
    s.GLLines2().setVisible(false);
    s.Back().setVisible(false);
    s.HideGarmentSlots();
    s.HideAccessorySlots();
    d_->camera.set(kFullBodyView.eye, kFullBodyView.focalLength);
}

BodyViewCapture::~BodyViewCapture() = default;

CharacterScene& BodyViewCapture::scene() { return d_->scene; }

osg::Node* BodyViewCapture::drawn() const { return d_->root.get(); }

bool BodyViewCapture::loaded() const { return d_->loaded; }

bool BodyViewCapture::loadPerson(const StandardPersonFiles& files, QString* why) {
    std::string error;
    FreeFormMesh& body = d_->scene.preview_mesh();
    // Only a body failure makes loadPerson fail; face and hair problems just leave those parts
    // out.
    if (LoadSlotFromContainer(files.bodyContainer, body, LineRule::AllCapped, &error) != SlotLoad::Loaded) {
        if (why) *why = QStringLiteral("body model %1 not loaded: %2").arg(files.bodyContainer, QString::fromStdString(error));
        return false;
    }
    d_->bodyLibrary.clear();
    AttachTexture(body, d_->bodyLibrary, QStringLiteral("Body_lib"), files.bodyTexture, false);
    body.setVisible(true);
    if (!files.faceImage.isEmpty()) {
        try {
            d_->headModel.LoadFaceParameters();  // where the head sits on the body
        } catch (const std::exception&) {
            // the built-in defaults stay
        }
        d_->headDisplay.InitStandardHead();
        // When ApplyFaceImage fails, the head's visibility is left as it was.
        if (ApplyFaceImage(d_->headModel, d_->headDisplay, files.faceImage)) {
            d_->headDisplay.GLMesh2.setVisible(true);
            d_->headDisplay.GLLines2.setVisible(false);
        }
    }
    // Hidden first, so a person without hair does not keep an earlier one.
    d_->scene.hair().setVisible(false);
    if (!files.hair.model.isEmpty()) {
        d_->hair.record = files.hair;
        d_->wardrobe.WearHairstyle(d_->hair);
    }
    d_->loaded = true;
    return true;
}

bool BodyViewCapture::wear(const TCloth& garment) {
    GarmentTile& tile = d_->garments.emplace_back();
    SetUpGarmentTile(tile, garment, d_->scene);
    if (!tile.target) return false;
    d_->wardrobe.WearGarment(tile);
    // True only when the target slot ends up shown and holding this garment's keyname. A tile
    // without a target still stays in the list until undress.
    return tile.target->visible() && tile.target->hint == garment.keyname;
}

void BodyViewCapture::undress() {
    d_->scene.HideGarmentSlots();
    // Slots 1…kGarmentSlots are hidden too, and the tiles are released together with their
    // libraries.
    for (int t = 1; t <= kGarmentSlots; ++t) d_->scene.pant(t).setVisible(false);
    d_->garments.clear();
}

void BodyViewCapture::setPersonAsMask(bool mask) {
    for (SceneObject* o : {static_cast<SceneObject*>(&d_->scene.preview_mesh()), static_cast<SceneObject*>(&d_->scene.hair()),
                           static_cast<SceneObject*>(&d_->headDisplay.GLMesh2)}) {
        osg::StateSet* ss = o->node()->getOrCreateStateSet();
        if (mask)
            ss->setAttributeAndModes(new osg::ColorMask(false, false, false, false), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        else
            ss->removeAttribute(osg::StateAttribute::COLORMASK);
    }
}

std::array<QImage, kFlatSides> BodyViewCapture::render(const BodyViewBackdrop& backdrop, QSize size, const Progress& before) {
    std::array<QImage, kFlatSides> out;
    // When nothing is loaded or the size is empty, four null images come back, which SaveBodyViews
    // rejects.
    if (!d_->loaded || size.isEmpty()) return out;
    CharacterScene& s = d_->scene;
    HudSprite& back = s.Back();
    // The picture backdrop needs a library that actually holds the named material. Otherwise the
    // sprite is hidden and only the clear colour shows.
    const bool picture = backdrop.pictureLibrary && !backdrop.pictureMaterial.isEmpty() &&
                         backdrop.pictureLibrary->find(backdrop.pictureMaterial);
    if (picture) back.setMaterial(backdrop.pictureLibrary, backdrop.pictureMaterial);
    back.setVisible(picture);
    // The view's 3D set is drawn where it stands, for the time of the capture only.
    osg::ref_ptr<osg::Group> sets = new osg::Group;
    for (osg::Node* n : backdrop.sets)
        if (n) sets->addChild(n);
    d_->root->addChild(sets);

    const osg::Matrixd view = CameraViewMatrix(kFullBodyView);
    const osg::Matrixd projection = CameraProjection(kFullBodyView.focalLength, double(size.width()) / size.height());
    const osg::Vec4 clear(float(backdrop.colour.redF()), float(backdrop.colour.greenF()), float(backdrop.colour.blueF()),
                          float(backdrop.colour.alphaF()));
    // Drawn front, left, back, right: a quarter turn between them and one more back to the front.
    const FlatSide order[] = {FlatSide::Front, FlatSide::Left, FlatSide::Back, FlatSide::Right};
    for (int i = 0; i < kFlatSides; ++i) {
        // The front needs no turn, and sides 1 to 3 each turn 90 degrees more. The turn after the
        // loop brings the total to 360, so the person faces front again.
        if (i > 0) d_->camera.TurnPerson(0, 90, 0);
        if (before) before(i);
        QImage image = RenderOffscreen(d_->root.get(), view, projection, size.width(), size.height(), clear,
                                       [&back](const OffscreenTile& t) {
                                           back.setViewport(t.width, t.height);
                                           back.setRect(t.width / 2.0, t.height / 2.0, t.width, t.height);
                                           back.setWindow(t.x0, t.y0, t.x1, t.y1);
                                       });
        // A see-through ground gives colours weighted by their cover: premultiplied.
        if (!image.isNull() && clear.a() < 1.0f && image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
            image = image.convertToFormat(QImage::Format_ARGB32);
        // Stored by side value, not by drawing order, so each slot holds its side whatever order
        // they were drawn in.
        out[size_t(order[i])] = std::move(image);
    }
    d_->camera.TurnPerson(0, 90, 0);
    d_->camera.PersonTurnTotal = 0;
    d_->root->removeChild(sets);
    return out;
}

bool SaveBodyViews(const std::array<QImage, kFlatSides>& views, const QString& folder, const QString& base, QString* why) {
    // All four images must be drawn before anything is written.
    for (const QImage& v : views)
        if (v.isNull()) {
            if (why) *why = QStringLiteral("a side picture was not drawn");
            return false;
        }
    if (!QDir().mkpath(folder)) {
        if (why) *why = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    for (int s = 0; s < kFlatSides; ++s) {
        // QSaveFile replaces the file only on commit, so a failed side leaves any older file of
        // that name in place; sides written before it stay.
        QSaveFile f(QDir(folder).filePath(base + QLatin1String(kFlatSideSuffix[size_t(s)]) + QStringLiteral(".bmp")));
        if (!f.open(QIODevice::WriteOnly) || !views[size_t(s)].save(&f, "BMP") || !f.commit()) {
            if (why) *why = QStringLiteral("cannot write ") + f.fileName() + QStringLiteral(": ") + f.errorString();
            return false;
        }
    }
    return true;
}

}  // namespace mirra
