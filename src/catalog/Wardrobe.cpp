/*
 * Dresses the character scene from catalog tiles and keeps the worn garments fitted to the body.
 * SetUpGarmentTile and SetUpAccessoryTile fill a tile from its record and choose its target slot.
 * WearGarment loads a garment into its slot, or into the first hidden slot for a home-made one. It
 * then records a GarmentFollower for that slot, binds the first picture and stops the shader pass.
 * ChooseGarmentColour and ChooseRenderColour later change only the worn slot's material.
 * followers_ maps each slot to its follower and loses the entry whenever the slot gets new data.
 * FollowBodyWithGarments reapplies BodyOffsets to every visible slot that still has one.
 */
#include "catalog/Wardrobe.h"

#include "catalog/CatalogFiles.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace mirra {

namespace {
// completeBaseName drops only the last suffix. "/a/coat.v2.3ds" with ".wmv" becomes
// "/a/coat.v2.wmv", and a bare "coat.3ds" becomes "./coat.wmv".
QString withExtension(const QString& path, const char* ext) {
    const QFileInfo info(path);
    return info.path() + u'/' + info.completeBaseName() + QLatin1String(ext);
}

// An item whose model cannot be read is named, with the reason, rather than skipped in silence.
void ReportUnreadableItem(const QString& path, const std::string& error) {
    // The error goes to stderr as well as to the warning dialog.
    std::fprintf(stderr, "mirra: %s: %s\n", qPrintable(path), error.c_str());
    DialogService::instance().message(QStringLiteral("提示"),
                                      QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(ResolvePath(path)) +
                                          QStringLiteral("\n") + QString::fromStdString(error),
                                      MessageIcon::Warning);
}
}  // namespace

void SetUpGarmentTile(GarmentTile& tile, const TCloth& record, CharacterScene& scene) {
    tile.record = record;
    tile.name = UniqueName(QStringLiteral("Cloth_"), 1410065408u);
    // Only local garments whose clothType lies in 1…kGarmentSlots get a fixed slot. Home-made or
    // out-of-range garments get null.
    tile.target = record.origin == 0 && record.clothType >= 1 && record.clothType <= kGarmentSlots
                      ? &scene.pant(record.clothType)
                      : nullptr;
    tile.colourNames.clear();
    // There is one name per picture, so a colour index is also an index into record.images.
    for (const QString& pic : record.images) tile.colourNames << ColourNameOf(pic);
    tile.colourIndex = -1;
    tile.colourBoxVisible = false;
    tile.sizeNames.clear();
    for (const auto& s : record.sizes) tile.sizeNames << s.name;
    tile.hasPopup = record.render != 0;
    tile.popupCaptions.clear();
    // At most five captions are made, matching the five menu entries, whatever the number of
    // render colours.
    if (tile.hasPopup)
        for (int i = 0; i < std::min<int>(5, int(record.renderColors.size())); ++i)
            tile.popupCaptions << QStringLiteral("高级渲染（") + record.renderColors[i] + QStringLiteral("色）");
}

void SetUpAccessoryTile(AccessoryTile& tile, const TPeishi& record, CharacterScene& scene) {
    tile.record = record;
    // Accessory items count from 0, unlike garment types, which count from 1.
    tile.target = record.item >= 0 && record.item < kAccessorySlots ? &scene.hat(record.item) : nullptr;
}

Wardrobe::Wardrobe(CharacterScene& scene) : scene_(scene) {}

bool Wardrobe::bindGarmentTexture(GarmentTile& tile, FreeFormMesh& slot, int picture) {
    tile.Lib.clear();
    const int mode = tile.record.imageType;
    // Other mapping modes get the material with no picture. Mode 2 attaches the picture as
    // transparent.
    if (mode == 1 || mode == 2 || mode == 3) {
        // A missing picture leaves the material without an image: the garment shows untextured.
        AttachTexture(slot, tile.Lib, QStringLiteral("Pass1"), tile.record.images.value(picture), mode == 2);
    }
    slot.setMaterial(&tile.Lib, QStringLiteral("Pass1"));
    return true;
}

bool Wardrobe::WearFittedGarment(GarmentTile& tile, MeshData mesh) {
    FreeFormMesh* slot = tile.target;
    // A fitted garment uses the tile's slot or else the first hidden one. It returns false with no
    // message when every slot is visible.
    for (int t = 1; t <= kGarmentSlots && !slot; ++t)
        if (!scene_.pant(t).visible()) slot = &scene_.pant(t);
    if (!slot) return false;
    // The old follower is dropped before the new data arrives. No new follower is made, so this
    // garment does not follow the body.
    followers_.erase(slot);
    slot->setData(std::move(mesh));
    bindGarmentTexture(tile, *slot, 0);
    slot->setVisible(true);
    slot->hint = tile.record.keyname;
    return true;
}

void Wardrobe::WearGarment(GarmentTile& tile) {
    // The focus changes even on the scanned-person path, which only sets the video path and starts
    // advanced fitting without touching any slot.
    FocusGarmentIndex = tile.record.index;
    if (ScannedPersonShown) {
        ShowVideoPath = withExtension(tile.record.model, ".wmv");
        if (startAdvancedFitting) startAdvancedFitting();
        return;
    }
    const bool local = tile.record.origin == 0;
    FreeFormMesh* slot = nullptr;
    if (local) {
        slot = tile.target;
    } else {
        for (int t = 1; t <= kGarmentSlots && !slot; ++t)
            if (!scene_.pant(t).visible()) slot = &scene_.pant(t);
        // Every garment slot is visible, so a message is shown and nothing changes.
        if (!slot) {
            DialogService::instance().message({}, QStringLiteral("最多允许同时穿着九件服装，谢谢！"), MessageIcon::Information);
            return;
        }
    }
    // A local garment with no target slot, because its type is out of range, stops here before the
    // gauge moves.
    if (!slot) return;
    setGauge(0);
    // Wearing a local garment hides the colour box of every tile. Wearing a home-made one leaves
    // them as they are.
    if (local)
        for (GarmentTile* t : garmentTiles) t->colourBoxVisible = false;

    std::string error;
    // A failed load only resets the gauge and prints the error. No dialog is shown, unlike
    // hairstyles and accessories.
    if (LoadSlotFromContainer(tile.record.model, *slot, LineRule::Head501, &error) != SlotLoad::Loaded) {
        setGauge(-1);
        std::fprintf(stderr, "mirra: %s: %s\n", qPrintable(tile.record.model), error.c_str());
        return;
    }
    setGauge(20);
    setGauge(40);
    followers_.erase(slot);
    // Type 6 gets no follower, so FollowBodyWithGarments skips it.
    if (tile.record.clothType != 6) {
        GarmentFollower& f = followers_[slot] =
            GarmentFollower(slot->data().positions, ReadGarmentMap(GarmentMapPath(tile.record.model)));
        // The follower keeps the loaded positions as its base. Vertices are re-uploaded only when
        // apply reports moved vertices.
        if (!BodyOffsets.empty() && f.apply(slot->data().positions, BodyOffsets) > 0) slot->updateVertices();
    }
    ShowVideoPath = withExtension(tile.record.model, ".wmv");
    setGauge(60);
    bindGarmentTexture(tile, *slot, 0);
    stopShaderPass();
    slot->setVisible(true);
    slot->hint = tile.record.keyname;
    setGauge(70);
    // Only a garment with several pictures gets colour index 0. A local one also becomes the main
    // colour tile.
    if (tile.record.images.size() > 1) {
        tile.colourBoxVisible = true;
        tile.colourIndex = 0;
        if (local) {
            mainColourNames = tile.colourNames;
            mainColourTile = &tile;
            mainColourIndex = 0;
        }
    }
    setGauge(90);
    tile.colourBoxVisible = true;
    setGauge(-1);
}

void Wardrobe::ChooseGarmentColour(GarmentTile& tile, int colourIndex) {
    // A negative index, such as the -1 of a box with no selection, is ignored.
    if (colourIndex < 0) return;
    FreeFormMesh* slot = tile.target;
    if (!slot) {
        // A home-made garment: the slot whose hint names it.
        for (int t = 1; t <= kGarmentSlots && !slot; ++t)
            if (scene_.pant(t).hint == tile.record.keyname) slot = &scene_.pant(t);
    }
    if (!slot) return;
    // The index is stored only once a worn slot is found. An index past the pictures binds an
    // empty path and the garment shows untextured.
    tile.colourIndex = colourIndex;
    bindGarmentTexture(tile, *slot, colourIndex);
    stopShaderPass();
}

void Wardrobe::stopShaderPass() {
    RenderDirectGL = false;
    ShaderGarmentIndex = -1;
    scene_.RenderDirectGL().stop();
}

bool Wardrobe::ChooseRenderColour(GarmentTile& tile, int t) {
    FreeFormMesh* slot = tile.target;
    if (!slot || !slot->visible() || tile.record.render != 1) return false;
    // t is 1-based and at most 5. With two render colours, t = 3 returns false.
    if (t < 1 || t > tile.record.renderColors.size() || t > 5) return false;
    const QString colour = tile.record.renderColors[t - 1];
    // The look is reset on each pick so that settings from the previous colour set do not carry
    // over.
    tile.look = ShaderLook{};
    tile.look.specularPower = float(tile.record.spec);
    LoadShaderMaps(tile.MatLib, QFileInfo(tile.record.model).path(), tile.record.keyname, colour, tile.record.nor);
    // The normal pass (and the fallback without GLSL) draws the colour set's diffuse map.
    if (tile.MatLib.find(QStringLiteral("diffuse")))
        slot->setMaterial(&tile.MatLib, QStringLiteral("diffuse"));
    ShaderGarmentIndex = tile.record.index;
    RenderDirectGL = true;
    slot->setVisible(true);
    scene_.RenderDirectGL().shade(*slot, tile.MatLib, tile.look);
    return true;
}

void Wardrobe::WearHairstyle(HairTile& tile) {
    // The gauge is cleared before loading and again when the hairstyle is on.
    setGauge(-1);
    FreeFormMesh& hair = scene_.hair();
    std::string error;
    if (LoadSlotFromContainer(tile.record.model, hair, LineRule::Head501, &error) != SlotLoad::Loaded) {
        ReportUnreadableItem(tile.record.model, error);
        return;
    }
    // Positions are rewritten in place from freshly loaded data, so the transform applies once per
    // wear. updateVertices then pushes them to the mesh.
    for (Vec3& p : hair.data().positions) p = {0.4f * p.x, 0.4f * p.y + 4.8f, 0.4f * p.z - 33.5f};
    hair.updateVertices();
    tile.Lib1.clear();
    const QString material = UniqueName(QStringLiteral("Hair_lib"), 100000);
    AttachTexture(hair, tile.Lib1, material, tile.record.image, true);
    setGauge(90);
    CurrentHairKey = tile.record.keyname;
    hair.setVisible(true);
    setGauge(-1);
}

void Wardrobe::WearAccessory(AccessoryTile& tile) {
    setGauge(0);
    // An accessory whose item has no slot does nothing.
    if (!tile.target) {
        setGauge(-1);
        return;
    }
    MeshData loaded;
    std::string error;
    if (LoadMeshDataFromContainer(tile.record.model, loaded, LineRule::Head501, &error) != SlotLoad::Loaded) {
        setGauge(-1);
        ReportUnreadableItem(tile.record.model, error);
        return;
    }
    // The spare copy is taken before the loaded data is moved into the slot.
    tile.spare = loaded;
    tile.target->setData(std::move(loaded));
    setGauge(20);
    setGauge(40);
    setGauge(50);
    setGauge(60);
    tile.lib.clear();
    AttachTexture(*tile.target, tile.lib, UniqueName(QStringLiteral("lib"), 100000), tile.record.image, true);
    tile.target->hint = tile.record.keyname;
    setGauge(80);
    tile.target->setVisible(true);
    setGauge(-1);
}

void Wardrobe::FollowBodyWithGarments() {
    for (int t = 1; t <= kGarmentSlots; ++t) {
        FreeFormMesh& slot = scene_.pant(t);
        if (!slot.visible()) continue;
        const auto it = followers_.find(&slot);
        if (it == followers_.end() || it->second.empty()) continue;
        // A vertex count that differs from the follower's base means the slot was refilled, so it
        // is left alone.
        if (slot.data().positions.size() != it->second.base().size()) continue;  // replaced meanwhile
        // With no offsets, the garment goes back to its positions as loaded.
        if (BodyOffsets.empty()) {
            slot.data().positions = it->second.base();
        } else {
            it->second.apply(slot.data().positions, BodyOffsets);
        }
        slot.updateVertices();
    }
}

}  // namespace mirra
