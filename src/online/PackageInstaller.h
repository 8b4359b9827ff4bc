#pragma once
// Item packages: zip archives (a self-extracting stub in front is accepted) that are read, never
// run. Every entry must be a regular file whose name, after "\" is turned into "/", is a bare file
// name of the item (Name followed by "." or "_"; anything after a Name ending in "_"): no folders,
// "..", absolute paths, links or devices. Entries and unpacked bytes are capped while streaming,
// zip CRCs must hold, and the item's marker file must be among them. The files are unpacked into
// a staging folder and moved into the item's folder only when the whole archive passed, the
// marker file last.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mirra {

struct PackageLimits {
    int maxEntries = 256;
    int64_t maxBytes = int64_t(1) << 30;  // all entries together, as unpacked
    int64_t maxEntryBytes = int64_t(512) << 20;
};

struct PackageVerdict {
    bool ok = false;
    QString error;      // one line, when !ok
    QStringList files;  // the entry names, in archive order
    QString marker;     // the marker entry found
    int64_t bytes = 0;  // unpacked bytes read
};

// Reads the whole archive and checks it (nothing is written). `name` is the item name, `markers`
// the marker file names ("x1.mz"), one of which must be in the archive (the first found counts).
PackageVerdict CheckPackage(const QString& archive, const QString& name, const QStringList& markers,
                            const PackageLimits& limits = {});

// Checks and unpacks `archive` into `stagingFolder` (made fresh, removed afterwards), then moves
// the files into `targetFolder` (created when needed), the marker last. On any failure nothing
// reaches the target folder.
PackageVerdict InstallPackage(const QString& archive, const QString& name, const QStringList& markers,
                              const QString& stagingFolder, const QString& targetFolder,
                              const PackageLimits& limits = {});

// The entry-name rule alone: `entry` (as stored) names a file of item `name`; `why` says why not.
bool IsItemFileName(const QString& entry, const QString& name, QString* why = nullptr);

}  // namespace mirra
