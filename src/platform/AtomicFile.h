#pragma once
// New files that appear whole or not at all.

#include <QByteArray>
#include <QString>

namespace mirra {

enum class NewFileResult {
    Written,
    Exists,  // a file of that name is there already; nothing was changed
    Failed,
};

// Puts `bytes` down as the new file `path`, never over an existing one: the bytes are written and
// synced under a temporary name in the same folder, then the file is linked to its name, so a
// crash at any moment leaves either no file or the whole one. `why` gets the reason on failure.
NewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);

}  // namespace mirra
