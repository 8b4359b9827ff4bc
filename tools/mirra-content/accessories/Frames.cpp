#include "Frames.h"

#include "body/StandardFrame.h"
#include "scene/CharacterScene.h"

namespace mirra::accessorygen {

namespace {

// The scene as the start-up leaves it, at the given person height. Built once and kept for the
// life of the process.
CharacterScene& SceneAt(double personHeight) {
    static CharacterScene* scene = [] {
        auto* s = new CharacterScene;
        s->ApplyStartupOrientation(kModelPitch, kModelRoll);
        return s;
    }();
    scene->PlaceCharacter(1, personHeight);
    return *scene;
}

}  // namespace

osg::Matrixd HairstyleFit() {
    return osg::Matrixd::scale(0.4, 0.4, 0.4) * osg::Matrixd::translate(0, 4.8, -33.5);
}

osg::Matrixd HairSlotWorld(double personHeight) { return SceneAt(personHeight).hair().worldMatrix(); }

osg::Matrixd AccessorySlotWorld(int category, double personHeight) {
    return SceneAt(personHeight).hat(category).worldMatrix();
}

osg::Matrixd BodyFrameToHairStored() {
    const double h = kFullBodyView.personHeight;
    return BodyFrameToWorld(h) * osg::Matrixd::inverse(HairstyleFit() * HairSlotWorld(h));
}

osg::Matrixd BodyFrameToAccessoryStored(int category) {
    const double h = kFullBodyView.personHeight;
    return BodyFrameToWorld(h) * osg::Matrixd::inverse(AccessorySlotWorld(category, h));
}

}  // namespace mirra::accessorygen
