#pragma once
// Writes item packages: a zip archive of named files (deflated), for the content kit's site.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace mirra {

// `files` are (entry name, bytes). False (and `why`) when the archive cannot be written.
bool WriteZipPackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& files,
                     QString* why = nullptr);

}  // namespace mirra
