// "导出人物模型": exporting the dressed person.

#include "shell/MainForm.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "stage/PersonExport.h"

#include <QDir>
#include <QFileInfo>

namespace mirra {

void Tmain_form::MenuItem5Click() {
    // The time-stamped name only seeds the export; every later step uses obj.path, the path
    // ExportObj reports it wrote, so the GLB and the message follow wherever the OBJ really went.
    const QString path = ProgramFolder() + u'/' + TimeStampName() + QStringLiteral(".obj");
    auto fail = [](const QString& reason) {
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("导出失败：") + reason, MessageIcon::Warning);
    };
    const ExportKeys keys{wardrobe_->CurrentHairKey, wardrobe_->CurrentHeadKey};
    const ExportResult obj = ExportObj(*scene_, path, keys);
    // A failed OBJ export ends the command before any GLB is tried; fail returns void, so `return
    // fail(...)` both warns and leaves.
    if (!obj.ok()) return fail(obj.error);
    // The GLB beside it, under the same name when that is free.
    const QFileInfo written(obj.path);
    // The GLB takes the OBJ's folder and complete base name, e.g. ".../20240101.obj" gives
    // ".../20240101.glb".
    const ExportResult glb = ExportGlb(*scene_, written.absolutePath() + u'/' + written.completeBaseName() + QStringLiteral(".glb"), keys);
    if (!glb.ok()) return fail(glb.error);
    // Reached only when both exports succeeded; the message names the OBJ alone.
    DialogService::instance().message(QStringLiteral("提示"),
                                      QStringLiteral("导出完毕：“") + QDir::toNativeSeparators(obj.path) + QStringLiteral("”."),
                                      MessageIcon::Information);
}

}  // namespace mirra
