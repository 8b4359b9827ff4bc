// The scene's three lights hang in the scene root, so the view and offscreen renders of the scene
// both draw with them; they are the only lights (the viewer's head light is off).

#include "shell/MainForm.h"

#include "platform/SceneView.h"
#include "stage/Lights.h"

namespace mirra {

void Tmain_form::buildLights() {
    lights_ = std::make_unique<SceneLights>(scene_->root());
    viewer_body->viewer()->setLightingMode(osg::View::NO_LIGHT);
    viewer_body->requestFrame();
}

}  // namespace mirra
