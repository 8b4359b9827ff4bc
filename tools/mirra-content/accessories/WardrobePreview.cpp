#include "BodyPreview.h"
#include "WardrobePreview.h"

#include "Figure.h"
#include "Hair.h"
#include "ItemCatalog.h"

#include "body/StandardFrame.h"
#include "catalog/CatalogFiles.h"
#include "catalog/Wardrobe.h"
#include "platform/Ini.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"

#include <QDir>
#include <QPainter>
#include <osg/Light>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/MatrixTransform>

#include <map>
#include <stdexcept>

namespace mirra::accessorygen {

namespace {

constexpr int kShot = 320;  // pixels, square

// The scene seen from `eye` towards `target` with the focal length of the scene camera, turned
// by `turn` degrees about the vertical line through `pivot`, lit by three lights fixed to the
// camera (key upper left, fill right, rim behind).
QImage RenderWorld(osg::Node* world, const osg::Vec3d& eye, const osg::Vec3d& target, double focal,
                   double turn, const osg::Vec3d& pivot, int width, int height) {
    osg::Vec3d forward = target - eye;
    forward.normalize();
    osg::Vec3d right = forward ^ osg::Vec3d(0, 1, 0);
    right.normalize();
    const osg::Vec3d up = right ^ forward;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    bodygen::AddPreviewLights(root.get(), right, up, forward, false);
    const osg::Matrixd turnM = osg::Matrixd::translate(-pivot) *
                               osg::Matrixd::rotate(osg::DegreesToRadians(turn), up) *
                               osg::Matrixd::translate(pivot);
    osg::ref_ptr<osg::MatrixTransform> turned = new osg::MatrixTransform(turnM);
    turned->addChild(world);
    root->addChild(turned.get());
    const osg::Matrixd view = osg::Matrixd::lookAt(eye, target, osg::Vec3d(0, 1, 0));
    const QImage out = RenderOffscreen(root.get(), view, CameraProjection(focal, double(width) / height),
                                       width, height, osg::Vec4(0.93f, 0.93f, 0.95f, 1));
    turned->removeChildren(0, turned->getNumChildren());
    if (out.isNull()) throw std::runtime_error("offscreen rendering is not available");
    // The framebuffer's alpha is whatever the blending left there; the picture is opaque.
    return out.convertToFormat(QImage::Format_RGB32);
}

// The dressed standard person: the body in `preview_mesh` and the items worn through the
// wardrobe, exactly as a tile click puts them on.
struct Stage {
    CharacterScene scene;
    Wardrobe wardrobe{scene};
    MaterialLibrary bodyLib{QStringLiteral("libbody")};
    std::vector<std::unique_ptr<HairTile>> hairTiles;
    std::vector<std::unique_ptr<AccessoryTile>> accessoryTiles;

    Stage() {
        scene.ApplyStartupOrientation(kModelPitch, kModelRoll);
        scene.Back().setVisible(false);
        scene.HideAccessorySlots();
        scene.hair().setVisible(false);
    }
    void loadBody(const TModelInstant& model) {
        if (LoadSlotFromContainer(model.file3ds, scene.preview_mesh(), LineRule::AllCapped) !=
            SlotLoad::Loaded)
            throw std::runtime_error("cannot load " + model.file3ds.toStdString());
        AttachTexture(scene.preview_mesh(), bodyLib, QStringLiteral("Body_lib1"), ResolvePath(model.image3ds),
                      false);
        scene.preview_mesh().setVisible(true);
    }
    void undress() {
        scene.HideAccessorySlots();
        scene.hair().setVisible(false);
    }
    void wear(const THair& h) {
        hairTiles.push_back(std::make_unique<HairTile>());
        hairTiles.back()->record = h;
        wardrobe.WearHairstyle(*hairTiles.back());
    }
    void wear(const TPeishi& p) {
        accessoryTiles.push_back(std::make_unique<AccessoryTile>());
        SetUpAccessoryTile(*accessoryTiles.back(), p, scene);
        wardrobe.WearAccessory(*accessoryTiles.back());
    }
};

osg::Vec3d DefaultCameraDirection() {
    osg::Vec3d d = kFullBodyView.eye;
    d.normalize();
    return d;
}

// Views of the person: full body and half body at the presets, and close-ups of a body-frame
// point from the default camera's direction.
struct Shot {
    const char* what;
    enum Kind { Full, Half, Close } kind;
    double turn;
};

QImage Shoot(Stage& stage, const Shot& shot, const Vec3d& focusBody, double closeSize, int w, int h) {
    const CameraPreset& preset = shot.kind == Shot::Full ? kFullBodyView : kHalfBodyView;
    stage.scene.PlaceCharacter(1, preset.personHeight);
    const osg::Vec3d pivot(0, preset.personHeight, 0);
    if (shot.kind != Shot::Close)
        return RenderWorld(stage.scene.root(), preset.eye, osg::Vec3d(0, 0, 0), preset.focalLength, shot.turn,
                           pivot, w, h);
    // Close-up: the point fills about `closeSize` centimetres of the picture height.
    const osg::Vec3d target = focusBody * BodyFrameToWorld(preset.personHeight);
    const double distance = 40.0;
    const double worldHeight = closeSize * kWorldUnitsPerCm;
    const double focal = kCameraFilmHalfHeight * 2 * distance / worldHeight;
    return RenderWorld(stage.scene.root(), target + DefaultCameraDirection() * distance, target, focal,
                       shot.turn, target, w, h);
}

}  // namespace

QString RenderWardrobePreviews(const QString& programDir, const QString& outDir) {
    QDir().mkpath(outDir);
    SetProgramFolder(programDir);
    BuildHairCatalog();
    std::vector<TPeishiType> categories = ReadAccessoryCategories();
    if (categories.empty()) categories = DefaultAccessoryCategories();
    BuildAccessoryCatalog(categories);
    const std::vector<THair> hairs = ReadHairCatalog();
    const std::vector<TPeishi> items = ReadAccessoryCatalog();
    const std::vector<TModelInstant> models = ReadModels([&](int) { return 0; });
    if (models.size() < 2) throw std::runtime_error("the program folder holds no standard models");

    int pictures = 0;
    for (int sex : {2, 1}) {
        Stage stage;
        stage.loadBody(models[sex == 1 ? 0 : 1]);
        const Anchors& A = StandardFigure(sex).anchors();
        const Vec3d headFocus(0, A.eyeLeft.y() - 2, 0);
        const char* sexName = sex == 2 ? "female" : "male";

        // Hairstyles: full body, and the head from four sides.
        std::vector<QImage> shots;
        std::vector<QString> captions;
        for (const THair& h : hairs) {
            if (h.sex != sex) continue;
            stage.undress();
            stage.wear(h);
            const Shot list[] = {{"full", Shot::Full, 0},
                                 {"half", Shot::Half, 0},
                                 {"3/4", Shot::Close, 35},
                                 {"side", Shot::Close, 90},
                                 {"back", Shot::Close, 180}};
            for (const Shot& s : list) {
                shots.push_back(Shoot(stage, s, headFocus, 34, kShot, kShot));
                captions.push_back(h.keyname + QStringLiteral(" ") + QString::fromLatin1(s.what));
            }
        }
        bodygen::ComposeSheet(shots, captions, 5, 24, 14)
            .save(outDir + QStringLiteral("/hair-%1.png").arg(QString::fromLatin1(sexName)));
        pictures += static_cast<int>(shots.size());

        // Accessories, each with the person's first hairstyle: full body, half body and a close-up
        // of where it sits, from the front and turned.
        shots.clear();
        captions.clear();
        // Each accessory with a hairstyle of the person: the first one, or for earrings one
        // that leaves the ears free.
        const auto hairFor = [&](int category) -> const THair* {
            const THair* chosen = nullptr;
            for (const THair& h : hairs) {
                if (h.sex != sex) continue;
                if (!chosen) chosen = &h;
                if (category == 7 && h.keyname == QLatin1String("chignon")) return &h;
            }
            return chosen;
        };
        for (const TPeishi& p : items) {
            if (p.sex != sex) continue;
            stage.undress();
            if (const THair* h = hairFor(p.item)) stage.wear(*h);
            stage.wear(p);
            const ItemFocus focus = FocusOf(p.item, sex);
            const Shot list[] = {{"full", Shot::Full, 0},
                                 {"half", Shot::Half, 0},
                                 {"close", Shot::Close, focus.turn},
                                 {"turned", Shot::Close, focus.secondTurn}};
            for (const Shot& s : list) {
                shots.push_back(Shoot(stage, s, focus.point, focus.size, kShot, kShot));
                captions.push_back(p.keyname + QStringLiteral(" ") + QString::fromLatin1(s.what));
            }
        }
        bodygen::ComposeSheet(shots, captions, 8, 24, 14)
            .save(outDir + QStringLiteral("/accessories-%1.png").arg(QString::fromLatin1(sexName)));
        pictures += static_cast<int>(shots.size());
    }
    return QStringLiteral("%1 views rendered into %2").arg(pictures).arg(outDir);
}

}  // namespace mirra::accessorygen
