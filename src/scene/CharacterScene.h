#pragma once
// The fixed slots of the main scene that make up the dressed person, and the helpers that
// place, orient and hide them. Nothing here is created or destroyed while dressing.

#include "platform/Materials.h"
#include "scene/GarmentShader.h"
#include "platform/SceneObject.h"

#include <array>
#include <memory>
#include <osg/Group>
#include <vector>

namespace mirra {

constexpr int kGarmentSlots = 9;     // pant1 … pant9, one per garment type 1…9
constexpr int kAccessorySlots = 12;  // hat0 … hat11, one per accessory category 0…11
constexpr int kHomeMadeSlots = 5;    // sCloth1 … sCloth5

// Accessory category names by number (slot hatN).
extern const std::array<const char*, kAccessorySlots> kAccessoryCategoryNames;

class CharacterScene {
public:
    CharacterScene();

    // Everything of the scene hangs below this group (add it to the view's root).
    osg::Group* root() const { return root_.get(); }

    SceneObject& Scene() { return *scene_; }  // dummy cube, parent of pant1
    HudSprite& Back() { return *back_; }       // the 2D background, drawn before everything
    FreeFormMesh& preview_mesh() { return *previewMesh_; }
    FreeFormMesh& head() { return *head_; }
    SceneObject& GLMesh2() { return *glMesh2_; }
    SceneObject& GLMeshstd() { return *glMeshStd_; }
    SceneObject& GLLines2() { return *glLines2_; }
    FreeFormMesh& hair() { return *hair_; }
    FreeFormMesh& pant(int type) { return *pants_.at(size_t(type - 1)); }  // type 1…9
    FreeFormMesh& hat(int category) { return *hats_.at(size_t(category)); }  // 0…11
    FreeFormMesh& sbody() { return *sbody_; }
    FreeFormMesh& sCloth(int n) { return *sCloths_.at(size_t(n - 1)); }  // 1…5
    FreeFormMesh& star(const QString& name);  // starbody, starhead, …, starteethStd
    FreeFormMesh& Back3D() { return *back3D_; }
    FreeFormMesh& Back3D_T() { return *back3DT_; }
    SceneObject& Effect() { return *effect_; }
    // The garment shader pass (hidden until a colour set is chosen in a garment tile's menu).
    GarmentShaderPass& RenderDirectGL() { return *renderDirectGL_; }

    // Puts `replacement` in the place of the object of that name: it takes over the placement,
    // visibility and place in the scene. The replacement must outlive the scene.
    void replaceObject(const QString& name, SceneObject& replacement);

    // Looks a slot up by its name (any case); null when there is none.
    SceneObject* find(const QString& name);
    // The innermost object on a node path (as a pick returns it); null when there is none.
    SceneObject* objectOnPath(const std::vector<osg::Node*>& path);

    // Material library of the main window (mannequin texture).
    MaterialLibrary& Lib() { return lib_; }

    // The one-time orientation at start-up: the character objects are rolled by `roll` and then
    // pitched by `pitch`; hair, the personal head, the mannequin and the home-made slots and the
    // `Scene` dummy get their fixed turns.
    void ApplyStartupOrientation(double pitch, double roll);

    // Mode 1 sets the vertical position of every character object to value (hair, GLMesh2 and
    // GLLines2 to value + 0.6); mode 2 adds value to their horizontal position.
    void PlaceCharacter(int mode, double value);
    // The height last set by PlaceCharacter mode 1.
    double characterHeight() const { return height_; }

    // Moves what sits on the head (hair, the personal head and its lines, glasses, hats, crowns,
    // earrings) by `worldDelta` from where the character places it, so it follows a reshaped
    // neck. Replaces the previous shift; PlaceCharacter keeps it.
    void SetHeadShift(const osg::Vec3d& worldDelta);
    const osg::Vec3d& headShift() const { return headShift_; }
    bool followsHead(const SceneObject* o) const;

    void HideGarmentSlots();    // pant1 … pant5
    void HideAccessorySlots();  // hat0 … hat11

    // Standard (0) or self (1) mode visibility of the person objects.
    void ShowWorkingMode(int mode);

    // Person objects in the order the person is turned.
    std::vector<SceneObject*> personObjects();

    // pant1 (below the Scene dummy) takes pant2's world placement again.
    void syncPant1();

private:
    osg::Vec3d headShift_;
    double height_ = 0;
    template <class T>
    T* make(const QString& name, bool visible, double scale, double pitchAngle = 90);

    osg::ref_ptr<osg::Group> root_;
    std::vector<std::unique_ptr<SceneObject>> owned_;
    std::vector<SceneObject*> all_;  // every object, owned or adopted
    SceneObject* scene_ = nullptr;
    HudSprite* back_ = nullptr;
    FreeFormMesh* previewMesh_ = nullptr;
    FreeFormMesh* head_ = nullptr;
    SceneObject* glMesh2_ = nullptr;
    SceneObject* glMeshStd_ = nullptr;
    SceneObject* glLines2_ = nullptr;
    FreeFormMesh* hair_ = nullptr;
    std::array<FreeFormMesh*, kGarmentSlots> pants_{};
    std::array<FreeFormMesh*, kAccessorySlots> hats_{};
    FreeFormMesh* sbody_ = nullptr;
    std::array<FreeFormMesh*, kHomeMadeSlots> sCloths_{};
    std::vector<FreeFormMesh*> stars_;
    FreeFormMesh* back3D_ = nullptr;
    FreeFormMesh* back3DT_ = nullptr;
    SceneObject* effect_ = nullptr;
    GarmentShaderPass* renderDirectGL_ = nullptr;
    MaterialLibrary lib_{QStringLiteral("Lib")};
    MaterialLibrary nodeMaterials_{QStringLiteral("node_materials")};
};

}  // namespace mirra
