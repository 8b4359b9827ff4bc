#pragma once
// The program folder and the relative paths the data writes ("cloths\favorite\", any letter case).

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mirra {

// The executable's folder, or MIRRA_HOME when set. Always without a trailing slash.
QString ProgramFolder();
// Tests and tools may point the program folder elsewhere explicitly (empty restores the default).
void SetProgramFolder(const QString& folder);

// Turns a data-relative path into a real one under `base` (the program folder by default):
// backslashes become slashes, and each component is matched case-insensitively against what
// exists. Components that do not exist keep the case given, so new files get the exact case
// the code names. A trailing separator is kept.
QString ResolvePath(const QString& relative);
QString ResolvePathIn(const QString& base, const QString& relative);

// True when `path` (after resolving . and ..) lies inside `folder`.
bool IsInsideFolder(const QString& path, const QString& folder);

// Files (or folders) of a folder whose names match a '*'/'?' pattern case-insensitively,
// sorted by name. Returns bare names.
QStringList FindFiles(const QString& folder, const QString& pattern);
QStringList FindFolders(const QString& folder, const QString& pattern = QStringLiteral("*"));

// "yyyymmddhhnnss": year, month, day, hour, minute, second.
QString TimeStampName(const QDateTime& when = QDateTime::currentDateTime());

// prefix + a random decimal number below `below`.
QString UniqueName(const QString& prefix, quint32 below);

}  // namespace mirra
