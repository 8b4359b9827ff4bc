#include "stage/Backgrounds.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace mirra {

Backgrounds::Backgrounds() = default;

bool Backgrounds::isTwoLayerSet(const QString& previewPath) { return QFileInfo(previewPath).fileName().contains(u'_'); }

void Backgrounds::ListBackgrounds() {
    const QString folder2D = ResolvePath(QStringLiteral("Scene\\2D"));
    BackList2D.clear();
    for (const QString& name : FindFiles(folder2D, QStringLiteral("*"))) BackList2D << folder2D + u'/' + name;
    BackLib.clear();
    // Pictures are read when first shown, so start-up does not decode every background.
    for (int i = 0; i < BackList2D.size(); ++i) BackLib.addDeferredTextureMaterial(materialName(i), BackList2D[i]);

    const QString folder3D = ResolvePath(QStringLiteral("Scene\\3D"));
    BackList3D.clear();
    for (const QString& name : FindFiles(folder3D, QStringLiteral("*.png"))) BackList3D << folder3D + u'/' + name;
    BackLib3D.clear();
    BackLib3D_T.clear();
    for (int i = 0; i < BackList3D.size(); ++i) {
        const QFileInfo preview(BackList3D[i]);
        const QString base = preview.absolutePath() + u'/' + preview.fileName().section(u'.', 0, 0);
        if (isTwoLayerSet(BackList3D[i])) {
            BackLib3D.addDeferredTextureMaterial(materialName(i), ResolvePathIn(preview.absolutePath(), QFileInfo(base + "1.jpg").fileName()));
            BackLib3D_T.addDeferredTextureMaterial(materialName(i), ResolvePathIn(preview.absolutePath(), QFileInfo(base + "2.tga").fileName()), true);
        } else {
            BackLib3D.addDeferredTextureMaterial(materialName(i), ResolvePathIn(preview.absolutePath(), QFileInfo(base + ".jpg").fileName()));
        }
    }
}

}  // namespace mirra
