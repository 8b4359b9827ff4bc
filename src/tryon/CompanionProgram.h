#pragma once
// The companion programs the data names as Windows executables ("photo\photo.exe") are ours,
// beside the program folder's content without the ".exe": "photo\photo.exe" is photo/photo.

#include <QString>
#include <QStringList>

namespace mirra {

// The real path of a companion program named as the data names it, under the program folder.
QString CompanionProgramPath(const QString& windowsName);

// Starts it detached, with the program folder as working folder; false (with the reason) when it
// is missing or cannot be started.
bool StartCompanionProgram(const QString& windowsName, const QStringList& arguments = {}, QString* why = nullptr);

}  // namespace mirra
