#pragma once
// New files that appear whole or not at all.

#include <QByteArray>
#include <QString>

#include <functional>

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

// Replaces (or creates) `path` with `bytes`: readers see the old file or the new one, whole. The
// bytes go to an unnamed file in the same folder first, so a write cut short leaves nothing behind;
// only a kill between naming it "<name>.XXXXXX" and the rename can leave that file. `sync` puts
// the data on the disk before the rename. `beforeRename` (tests) sees the temporary name; when it
// throws, the temporary file is removed and the old file stays. False with `why` on failure.
bool ReplaceFile(const QString& path, const QByteArray& bytes, bool sync, QString* why = nullptr,
                 const std::function<void(const QString&)>& beforeRename = {});

}  // namespace mirra
