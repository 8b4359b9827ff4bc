// The main window's garment looks: the garment shader pass lit by the scene's first light.

#include "shell/MainForm.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "stage/Lights.h"

namespace mirra {

void Tmain_form::buildLooks() {
    GarmentShaderPass& pass = scene_->RenderDirectGL();
    pass.programDir = ProgramFolder();
    pass.lightPosition = [this] { return lights_ ? lights_->lightPosition(1) : osg::Vec4(0, 0, 0, 0); };
    pass.showMessage = [](const QString& text) { DialogService::instance().message({}, text, MessageIcon::Information); };
    pass.resetRun();
}

}  // namespace mirra
