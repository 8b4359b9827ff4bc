#pragma once
// Starting the companion programs the data names as Windows executables (CompanionProgramPath
// maps the names).

#include "platform/Paths.h"

#include <QString>
#include <QStringList>

namespace mirra {

// Starts it detached, with the program folder as working folder; false (with the reason) when it
// is missing or cannot be started.
bool StartCompanionProgram(const QString& windowsName, const QStringList& arguments = {}, QString* why = nullptr);

}  // namespace mirra
