/*
 * Builds the main scene's fixed set of named objects once, in the constructor. Each one is created
 * through make(), which owns it in owned_ and lists it in all_. find, objectOnPath and star look
 * objects up by name or by node. personObjects is the list that PlaceCharacter and SetHeadShift
 * walk, and followsHead picks the head-worn objects among them. pant1 hangs below the Scene dummy,
 * so syncPant1 must run after pant2 or the Scene dummy moves, to copy pant2's world placement
 * again. replaceObject swaps an outside object into a slot's node, into all_ and into the three
 * plain slot pointers.
 */
#include "scene/CharacterScene.h"

#include <algorithm>

namespace mirra {

// Index N gives the category name of slot hatN.
const std::array<const char*, kAccessorySlots> kAccessoryCategoryNames = {
    "glasses", "hat", "shoes", "necklace", "bag", "yaodai", "crown", "earings", "jiaolian", "rings", "scarf", "bracelet"};

namespace {
const char* const kStarNames[] = {"starbody", "starhead", "starhair", "stareye", "starteeth",
                                  "starheadStd", "stareyeStd", "starteethStd"};
}

// Scale is set before the pitch, and a pitch of 0 skips the pitch step (the header's default is
// 90). updatePlacement pushes the transform to the node before visibility is set.
template <class T>
T* CharacterScene::make(const QString& name, bool visible, double scale, double pitchAngle) {
    auto obj = std::make_unique<T>(name);
    obj->transform().setUniformScale(scale);
    if (pitchAngle != 0) obj->transform().setPitchAngle(pitchAngle);
    obj->updatePlacement();
    obj->setVisible(visible);
    T* raw = obj.get();
    owned_.push_back(std::move(obj));
    all_.push_back(raw);
    return raw;
}

CharacterScene::CharacterScene() {
    root_ = new osg::Group;
    root_->setName("main_scene");

    back_ = make<HudSprite>("Back", true, 1, 0);
    back_->setRect(8, 8, 16, 16);
    scene_ = make<SceneObject>("Scene", true, 1, 0);
    effect_ = make<SceneObject>("Effect", false, 1, 0);
    previewMesh_ = make<FreeFormMesh>("preview_mesh", true, 0.03);
    head_ = make<FreeFormMesh>("head", true, 0.1);
    glMesh2_ = make<SceneObject>("GLMesh2", true, 0.55, -9);
    glMeshStd_ = make<SceneObject>("GLMeshstd", false, 0.58, -9);
    glLines2_ = make<SceneObject>("GLLines2", true, 0.5);
    hair_ = make<FreeFormMesh>("hair", true, 0.5);
    // pants_[i] is named pant(i+1); pant6 (index 5) gets scale 0.1 and the others 0.03.
    for (int i = 0; i < kGarmentSlots; ++i)
        pants_[size_t(i)] = make<FreeFormMesh>(QStringLiteral("pant%1").arg(i + 1), false, i == 5 ? 0.1 : 0.03);
    for (int i = 0; i < kAccessorySlots; ++i)
        hats_[size_t(i)] = make<FreeFormMesh>(QStringLiteral("hat%1").arg(i), true, 0.03);
    sbody_ = make<FreeFormMesh>("sbody", false, 0.1);
    for (int i = 0; i < kHomeMadeSlots; ++i)
        sCloths_[size_t(i)] = make<FreeFormMesh>(QStringLiteral("sCloth%1").arg(i + 1), false, 0.1);
    for (const char* n : kStarNames) {
        const QString name = QString::fromLatin1(n);
        // Names without the Std suffix start visible, and so does stareyeStd; starheadStd and
        // starteethStd start hidden.
        const bool visible = !name.endsWith(QLatin1String("Std")) || name == QLatin1String("stareyeStd");
        stars_.push_back(make<FreeFormMesh>(name, visible, 0.1));
    }
    back3D_ = make<FreeFormMesh>("Back3D", false, 0.1);
    back3DT_ = make<FreeFormMesh>("Back3D_T", false, 0.1);
    renderDirectGL_ = make<GarmentShaderPass>("RenderDirectGL", false, 1, 0);

    nodeMaterials_.setTexturePath({});
    // Hats 1 to 11 point at nodeMaterials_; hat0 is given no library here.
    for (int i = 1; i < kAccessorySlots; ++i) hats_[size_t(i)]->setMaterial(&nodeMaterials_, {});

    // pant1 is a child of the Scene dummy; everything else hangs from the scene root.
    scene_->addChild(*pants_[0]);
    // pant1's node already hangs below Scene's placement, so adding it to the root as well would
    // give it a second parent.
    for (auto& o : owned_)
        if (o.get() != pants_[0]) root_->addChild(o->node());
}

// A case-insensitive linear search that throws for an unknown name, unlike find, which returns
// null.
FreeFormMesh& CharacterScene::star(const QString& name) {
    for (FreeFormMesh* s : stars_)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0) return *s;
    throw std::out_of_range("no star object " + name.toStdString());
}

SceneObject* CharacterScene::find(const QString& name) {
    for (SceneObject* o : all_)
        if (o->name().compare(name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

// Walks the path from its deepest node upwards, so for root, Scene, then pant1, it returns pant1
// rather than Scene.
SceneObject* CharacterScene::objectOnPath(const std::vector<osg::Node*>& path) {
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (SceneObject* o : all_)
            if (o->node() == *it) return o;
    return nullptr;
}

// Does nothing when no object has the name, or when it is already the replacement. The old object
// stays owned in owned_ but leaves the root and all_.
void CharacterScene::replaceObject(const QString& name, SceneObject& replacement) {
    SceneObject* old = find(name);
    if (!old || old == &replacement) return;
    replacement.transform() = old->transform();
    replacement.updatePlacement();
    replacement.setVisible(old->visible());
    replacement.hint = old->hint;
    root_->replaceChild(old->node(), replacement.node());
    std::replace(all_.begin(), all_.end(), old, &replacement);
    for (SceneObject** slot : {&glMesh2_, &glMeshStd_, &glLines2_})
        if (*slot == old) *slot = &replacement;
}

// pant1 is rolled and pitched with the others, but syncPant1 then overwrites its placement from
// pant2, after the Scene dummy's turn has been applied.
void CharacterScene::ApplyStartupOrientation(double pitch, double roll) {
    std::vector<SceneObject*> turned = {previewMesh_};
    for (const char* n : {"starbody", "starhair", "starhead", "stareye", "starteeth"}) turned.push_back(&star(n));
    turned.push_back(head_);
    for (auto* p : pants_) turned.push_back(p);
    for (auto* h : hats_) turned.push_back(h);
    for (SceneObject* o : turned) {
        o->roll(roll);
        o->pitch(pitch);
    }
    scene_->turn(180);
    scene_->pitch(90);
    hair_->roll(180);
    hair_->pitch(225);
    hair_->setPosition(hair_->transform().position + osg::Vec3d(0, 0.6, 0));
    glMesh2_->setPosition(glMesh2_->transform().position + osg::Vec3d(0, 0.6, 0));
    for (SceneObject* o : std::initializer_list<SceneObject*>{sbody_, sCloths_[0], sCloths_[1], sCloths_[2],
                                                              sCloths_[3], sCloths_[4]}) {
        o->roll(180);
        o->pitch(45);
    }
    syncPant1();
    back3D_->roll(180);
    back3D_->pitch(225);
    back3DT_->roll(180);
    back3DT_->pitch(225);
}

std::vector<SceneObject*> CharacterScene::personObjects() {
    std::vector<SceneObject*> out = {previewMesh_, pants_[0], head_};
    for (int i = 1; i < kGarmentSlots; ++i) out.push_back(pants_[size_t(i)]);
    for (auto* h : hats_) out.push_back(h);
    for (SceneObject* o : {static_cast<SceneObject*>(hair_), glMesh2_, glLines2_, static_cast<SceneObject*>(sbody_)})
        out.push_back(o);
    for (auto* c : sCloths_) out.push_back(c);
    for (const char* n : {"starbody", "starhead", "stareye", "starteeth", "starhair"}) out.push_back(&star(n));
    return out;
}

void CharacterScene::PlaceCharacter(int mode, double value) {
    if (mode == 1) height_ = value;
    for (SceneObject* o : personObjects()) {
        if (o == pants_[0]) continue;  // pant1 follows pant2, see syncPant1()
        const bool raised = o == hair_ || o == glMesh2_ || o == glLines2_;
        osg::Vec3d p = o->transform().position;
        if (mode == 1)
            p.y() = (raised ? value + 0.6 : value) + (followsHead(o) ? headShift_.y() : 0.0);
        else if (mode == 2)
            p.x() += value;
        else
            return;
        o->setPosition(p);
    }
    syncPant1();
}

bool CharacterScene::followsHead(const SceneObject* o) const {
    if (o == hair_ || o == glMesh2_ || o == glLines2_) return true;
    // Accessory categories worn on the head: glasses, hats, crowns, earrings.
    for (int c : {0, 1, 6, 7})
        if (size_t(c) < hats_.size() && o == hats_[size_t(c)]) return true;
    return false;
}

// Moves objects only by the difference from the previous shift: going from (0, 0.1, 0) to (0,
// 0.15, 0) moves each one by (0, 0.05, 0). The new shift is stored even when nothing moves.
void CharacterScene::SetHeadShift(const osg::Vec3d& worldDelta) {
    const osg::Vec3d change = worldDelta - headShift_;
    headShift_ = worldDelta;
    if (change.length2() == 0) return;
    for (SceneObject* o : personObjects())
        if (followsHead(o)) o->setPosition(o->transform().position + change);
}

// In OSG's row-vector order, local * sceneWorld must equal pant2's world matrix. So pant1's local
// matrix is world * inverse(sceneWorld), which is then split back into an ObjectTransform.
void CharacterScene::syncPant1() {
    // pant1 hangs below the `Scene` dummy (the shader pass draws it) but must sit exactly where
    // the other garment slots sit, or one garment would land in two places depending on its slot.
    const osg::Matrixd world = pants_[1]->worldMatrix();
    pants_[0]->transform() = ObjectTransform::fromMatrix(world * osg::Matrixd::inverse(scene_->worldMatrix()));
    pants_[0]->updatePlacement();
}

// Indices 0 to 4 are pant1 to pant5; pant6 to pant9 keep their visibility.
void CharacterScene::HideGarmentSlots() {
    for (int i = 0; i < 5; ++i) pants_[size_t(i)]->setVisible(false);
}

void CharacterScene::HideAccessorySlots() {
    for (auto* h : hats_) h->setVisible(false);
}

// Any other mode is ignored. In self mode, pant6 (index 5) keeps its visibility, while standard
// mode shows all nine slots. GLMeshstd, the star objects and the Back objects are not touched.
void CharacterScene::ShowWorkingMode(int mode) {
    if (mode != 0 && mode != 1) return;
    const bool standard = mode == 0;
    previewMesh_->setVisible(standard);
    for (int i = 0; i < kGarmentSlots; ++i)
        if (standard || i != 5) pants_[size_t(i)]->setVisible(standard);
    for (auto* h : hats_) h->setVisible(standard);
    hair_->setVisible(standard);
    glMesh2_->setVisible(standard);
    glLines2_->setVisible(standard);
    sbody_->setVisible(!standard);
    for (auto* c : sCloths_) c->setVisible(!standard);
}

}  // namespace mirra
