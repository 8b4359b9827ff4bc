/*
 * Finds and loads the web-page module on demand. WebPagesModulePath picks the first candidate file
 * that exists. CreateWebPage loads that module once, resolves its C entry point and keeps it in
 * function statics, so later calls only call it.
 */
#include "platform/WebPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace mirra {

QString WebPagesModulePath() {
    const QDir exe(QCoreApplication::applicationDirPath());
    QStringList candidates{exe.filePath(QStringLiteral("mirra-webpages.so")), exe.filePath(QStringLiteral("../lib/mirra/mirra-webpages.so"))};
    // Programs run from elsewhere in the build (tests) name the build's program folder.
    if (const QString built = qEnvironmentVariable("MIRRA_PROGRAM_DIR"); !built.isEmpty())
        candidates << QDir(built).filePath(QStringLiteral("mirra-webpages.so"));
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath();
    // When no candidate exists, the path beside the program is returned, so the load error names
    // that file.
    return exe.filePath(QStringLiteral("mirra-webpages.so"));
}

WebPage* CreateWebPage(QWidget* parent, QString* why) {
    static QLibrary module;
    static MirraCreateWebPage create = nullptr;
    // If loading or resolving fails, create stays null and the next call tries again.
    if (!create) {
        module.setFileName(WebPagesModulePath());
        if (!module.load()) {
            if (why) *why = module.errorString();
            return nullptr;
        }
        create = reinterpret_cast<MirraCreateWebPage>(module.resolve("mirra_create_web_page"));
        if (!create) {
            if (why) *why = module.errorString();
            return nullptr;
        }
    }
    return create(parent);
}

}  // namespace mirra
