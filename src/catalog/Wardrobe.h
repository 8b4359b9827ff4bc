#pragma once
// Dressing the person: what one click on a catalog tile does to the scene. Tiles hold their
// record, their own material libraries and their target slot; the wardrobe runs the dressing
// operations on the character scene and keeps the dressing state.

#include "body/BodyShape.h"
#include "catalog/Records.h"
#include "platform/Materials.h"
#include "scene/CharacterScene.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mirra {

// A garment tile's state (TFrameCloth without its widgets).
struct GarmentTile {
    TCloth record;
    FreeFormMesh* target = nullptr;  // local garments: the slot of their type; home-made: none
    MaterialLibrary Lib{QStringLiteral("Lib")};
    MaterialLibrary MatLib{QStringLiteral("MatLib")};  // diffuse, bump, specular, transparent
    ShaderLook look;                                   // MatLib's colour vectors and specular power
    QStringList colourNames;  // CbColor items
    int colourIndex = -1;     // CbColor selection
    bool colourBoxVisible = false;
    QStringList sizeNames;    // CbSize items
    QString name;             // "Cloth_" + random
    bool hover = false;
    // Popup entries N01…N05: visible flags and captions (render flag other than 0).
    bool hasPopup = false;
    QStringList popupCaptions;
};

struct HairTile {
    THair record;
    MaterialLibrary Lib1{QStringLiteral("Lib1")};
    QString name;
};

struct AccessoryTile {
    TPeishi record;
    FreeFormMesh* target = nullptr;
    MaterialLibrary lib{QStringLiteral("lib")};
    MeshData spare;  // a copy of the loaded accessory geometry
    QString name;
};

struct ModelTile {
    TModelInstant model;
    MaterialLibrary libbody{QStringLiteral("libbody")};
    MaterialLibrary Lib{QStringLiteral("Lib")};
    std::array<int, 4> request{-1, -1, -1, -1};
    QString name;
};

// Sets a tile up from its record (labels, colour names, popup entries, target slot).
void SetUpGarmentTile(GarmentTile& tile, const TCloth& record, CharacterScene& scene);
void SetUpAccessoryTile(AccessoryTile& tile, const TPeishi& record, CharacterScene& scene);

class Wardrobe {
public:
    explicit Wardrobe(CharacterScene& scene);

    // Progress gauge `pro`: value 0…100, or -1 to hide it.
    std::function<void(int)> gauge;

    // Dressing state of the main window.
    QString CurrentHeadKey, CurrentHairKey;
    int FocusGarmentIndex = -1;
    int ShaderGarmentIndex = -1;
    bool RenderDirectGL = false;  // the shader pass
    QString ShowVideoPath;
    bool ScannedPersonShown = false;
    // Per body vertex: the body on show minus the standard body its garment maps were made on
    // (slider and fat/thin offsets, plus a variant body's difference). Garments follow it.
    std::vector<Vec3> BodyOffsets;
    std::function<void()> startAdvancedFitting;

    // Tile sets (owned by the catalog panel; the wardrobe hides their colour boxes).
    std::vector<GarmentTile*> garmentTiles;

    // Colour box `CbColor` of the main window: items, selection, the tile its changes go to.
    QStringList mainColourNames;
    int mainColourIndex = -1;
    GarmentTile* mainColourTile = nullptr;

    void WearGarment(GarmentTile& tile);
    void ChooseGarmentColour(GarmentTile& tile, int colourIndex);
    // Popup entry N01…N05 (t = 1…5): draws the garment with the shader and colour set t. Acts
    // only on a shown garment whose render flag is 1. Returns whether the shader pass took it.
    bool ChooseRenderColour(GarmentTile& tile, int t);
    // Takes the shader garment off the shader pass (ShaderGarmentIndex -1).
    void StopShaderGarment() { stopShaderPass(); }
    // Shows a garment fitted to the body on show (an advanced fitting's result) in the tile's slot,
    // or in the first free slot for a tile without one, with the tile's first colour. The mesh
    // is the garment's as fitted: it does not follow body offsets. False when no slot is free.
    bool WearFittedGarment(GarmentTile& tile, MeshData mesh);
    void WearHairstyle(HairTile& tile);
    void WearAccessory(AccessoryTile& tile);
    // Places every worn garment at its own shape plus the body offsets through its garment map
    // (never cumulative: following twice gives the same positions).
    void FollowBodyWithGarments();

    CharacterScene& scene() { return scene_; }

private:
    void setGauge(int v) {
        if (gauge) gauge(v);
    }
    bool bindGarmentTexture(GarmentTile& tile, FreeFormMesh& slot, int picture);
    void stopShaderPass();

    CharacterScene& scene_;
    // Worn garments: their shape as loaded and their map, read once when put on.
    std::map<const FreeFormMesh*, GarmentFollower> followers_;
};

}  // namespace mirra
