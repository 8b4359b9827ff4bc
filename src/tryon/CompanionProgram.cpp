/*
 * Starts a companion program detached, after checking that its mapped path is an executable file
 * inside the program folder, so a name taken from the data cannot start anything outside that
 * folder; each failure reports the path.
 */
#include "tryon/CompanionProgram.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QProcess>

namespace mirra {

bool StartCompanionProgram(const QString& windowsName, const QStringList& arguments, QString* why) {
    const QString path = CompanionProgramPath(windowsName);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable() || !IsInsideFolder(path, ProgramFolder())) {
        if (why) *why = QStringLiteral("%1 is not there").arg(path);
        return false;
    }
    qint64 pid = 0;
    // The program folder is also the working folder, and the program outlives this process.
    if (!QProcess::startDetached(path, arguments, ProgramFolder(), &pid)) {
        if (why) *why = QStringLiteral("%1 cannot be started").arg(path);
        return false;
    }
    return true;
}

}  // namespace mirra
