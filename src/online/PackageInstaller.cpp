/*
 * Checks and unpacks item packages with libarchive. walk reads the zip entry by entry and refuses
 * the whole package at the first entry that breaks a rule (count, name, file type, duplicate,
 * size). It streams each accepted entry's bytes to three hooks and fills a verdict with the
 * entries, the marker and the byte count. CheckPackage gives hooks that discard the bytes;
 * InstallPackage writes each entry into a staging folder and moves the files into the target only
 * after the whole walk passed.
 */
#include "online/PackageInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace mirra {

namespace {

struct ReadDeleter {
    // Frees the reader on every return from walk, including each early refusal.
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;

// libarchive's messages may span lines; a verdict's error is one line.
QString archiveError(archive* a, const char* what) {
    const char* e = archive_error_string(a);
    // simplified folds line breaks into single spaces; a missing message reads "damaged archive".
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        e ? QString::fromUtf8(e).simplified() : QStringLiteral("damaged archive"));
}

// Walks the archive; `sink(name, data, size)` gets each checked entry's bytes as they stream,
// `begin(name)`/`end(name)` frame them. False (with the verdict's error) on the first fault.
template <class Begin, class Sink, class End>
bool walk(const QString& path, const QString& name, const QStringList& markers, const PackageLimits& limits,
          PackageVerdict& v, Begin&& begin, Sink&& sink, End&& end) {
    Reader a(archive_read_new());
    // Zip only, read through its central directory: a stub in front of the archive is skipped.
    archive_read_support_format_zip_seekable(a.get());
    // Returns false so each check can end with return fail(...); v.ok stays false.
    auto fail = [&v](const QString& why) {
        v.ok = false;
        v.error = why;
        // Entry names quoted in the reason may hold control characters.
        for (QChar& c : v.error)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
        return false;
    };
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK)
        return fail(archiveError(a.get(), "not a zip archive"));
    std::vector<char> buffer(1 << 16);
    bool haveMarker = false;
    QStringList seen;
    while (true) {
        archive_entry* e = nullptr;
        const int rc = archive_read_next_header(a.get(), &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return fail(archiveError(a.get(), "damaged archive"));
        // Counted before the entry is read: with 256 allowed, the 257th header is refused.
        if (int(seen.size()) >= limits.maxEntries)
            return fail(QStringLiteral("more than %1 entries").arg(limits.maxEntries));
        const char* raw = archive_entry_pathname_utf8(e);
        // The UTF-8 name is preferred; with neither form the name is empty, which IsItemFileName
        // refuses.
        if (!raw) raw = archive_entry_pathname(e);
        const QString entry = raw ? QString::fromUtf8(raw) : QString();
        QString why;
        if (!IsItemFileName(entry, name, &why)) return fail(QStringLiteral("entry '%1': %2").arg(entry, why));
        // A link is refused even when its type reads as a regular file.
        if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) || archive_entry_symlink(e))
            return fail(QStringLiteral("entry '%1' is not a regular file").arg(entry));
        // Names that differ only in case count as the same file: "A.mz" after "a.mz" is refused.
        for (const QString& s : seen)
            if (s.compare(entry, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("entry '%1' appears twice").arg(entry));
        seen << entry;
        // The first entry matching any marker, ignoring case, becomes the marker; its stored
        // spelling is kept for ordering the moves.
        for (const QString& m : markers)
            if (!haveMarker && entry.compare(m, Qt::CaseInsensitive) == 0) {
                haveMarker = true;
                v.marker = entry;
            }
        if (!begin(entry)) return fail(QStringLiteral("cannot unpack '%1'").arg(entry));
        int64_t entryBytes = 0;
        while (true) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n < 0)
                return fail(archiveError(a.get(), qPrintable(QStringLiteral("entry '%1'").arg(entry))));
            if (n == 0) break;
            entryBytes += n;
            v.bytes += n;
            // Both caps are checked after a block is counted and before it reaches the sink, so no
            // byte beyond a cap is written.
            if (entryBytes > limits.maxEntryBytes)
                return fail(QStringLiteral("entry '%1' unpacks to more than %2 bytes")
                                .arg(entry)
                                .arg(limits.maxEntryBytes));
            if (v.bytes > limits.maxBytes)
                return fail(QStringLiteral("the package unpacks to more than %1 bytes").arg(limits.maxBytes));
            if (!sink(buffer.data(), size_t(n))) return fail(QStringLiteral("cannot unpack '%1'").arg(entry));
        }
        // An entry that yields fewer or more bytes than its header declares is refused.
        if (archive_entry_size_is_set(e) && archive_entry_size(e) != entryBytes)
            return fail(QStringLiteral("entry '%1' is truncated").arg(entry));
        if (!end()) return fail(QStringLiteral("cannot unpack '%1'").arg(entry));
        // Listed only after end succeeded, so files holds exactly the entries fully written.
        v.files << entry;
    }
    if (!haveMarker)
        return fail(QStringLiteral("the package lacks %1").arg(markers.join(QStringLiteral(" or "))));
    v.ok = true;
    return true;
}

}  // namespace

bool IsItemFileName(const QString& stored, const QString& name, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    QString entry = stored;
    entry.replace(u'\\', u'/');
    if (entry.isEmpty()) return fail(QStringLiteral("empty name"));
    // A leading "/" or a drive letter such as "C:" marks an absolute path.
    if (entry.startsWith(u'/') || (entry.size() >= 2 && entry[1] == u':'))
        return fail(QStringLiteral("absolute path"));
    const QStringList parts = entry.split(u'/');
    for (const QString& p : parts)
        if (p == u"..") return fail(QStringLiteral("'..' in the path"));
    // More than one part means a folder: "x/abc.mz" is refused, and so is a folder entry "abc/",
    // which splits into "abc" and "".
    if (parts.size() != 1) return fail(QStringLiteral("not a file of the item's folder"));
    for (QChar c : entry)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return fail(QStringLiteral("control character in the name"));
    // The item's files: Name + "." or "_" and more; a name ending in "_" (a two-layer set) takes
    // any continuation.
    if (name.isEmpty() || !entry.startsWith(name, Qt::CaseInsensitive) || entry.size() == name.size() ||
        (!name.endsWith(u'_') && entry[name.size()] != u'.' && entry[name.size()] != u'_'))
        return fail(QStringLiteral("not a file of item '%1'").arg(name));
    // For name "abc", "abc.mz" or "ABC_F.mmz" reach this line, but "abcd.mz" and "abc" do not; for
    // name "ab_", "ab_1.mz" reaches it too.
    return true;
}

PackageVerdict CheckPackage(const QString& archive, const QString& name, const QStringList& markers,
                            const PackageLimits& limits) {
    PackageVerdict v;
    // The hooks accept and discard everything, so every byte is still read and every cap and read
    // fault still applies.
    walk(
        archive, name, markers, limits, v, [](const QString&) { return true; },
        [](const char*, size_t) { return true; }, [] { return true; });
    return v;
}

PackageVerdict InstallPackage(const QString& archive, const QString& name, const QStringList& markers,
                              const QString& stagingFolder, const QString& targetFolder,
                              const PackageLimits& limits) {
    PackageVerdict v;
    // Leftovers of an earlier attempt are cleared so the exclusive creates below never meet an old
    // file.
    QDir(stagingFolder).removeRecursively();
    if (!QDir().mkpath(stagingFolder)) {
        v.error = QStringLiteral("cannot make %1").arg(stagingFolder);
        return v;
    }
    std::FILE* out = nullptr;
    // A file counts as written only if its buffers flush; out is reset so the close after the walk
    // does nothing.
    auto closeOut = [&out] {
        const bool ok = out && std::fflush(out) == 0;
        if (out) std::fclose(out);
        out = nullptr;
        return ok;
    };
    const bool passed = walk(
        archive, name, markers, limits, v,
        [&](const QString& entry) {
            // The x mode fails on an existing file instead of overwriting it.
            out = std::fopen(QFile::encodeName(stagingFolder + u'/' + entry).constData(), "wbx");
            return out != nullptr;
        },
        [&](const char* data, size_t n) { return std::fwrite(data, 1, n, out) == n; }, closeOut);
    // Still open only when the walk stopped inside an entry.
    if (out) std::fclose(out);
    auto cleanUp = [&] { QDir(stagingFolder).removeRecursively(); };
    if (!passed) {
        cleanUp();
        return v;
    }
    if (!QDir().mkpath(targetFolder)) {
        cleanUp();
        v.ok = false;
        v.error = QStringLiteral("cannot make %1").arg(targetFolder);
        return v;
    }
    // The marker file goes last: an item whose marker is there is complete.
    QStringList order;
    for (const QString& f : v.files)
        if (f != v.marker) order << f;
    order << v.marker;
    for (const QString& f : order) {
        const QString to = targetFolder + u'/' + f;
        // rename replaces a file of the same name already in the target folder.
        if (::rename(QFile::encodeName(stagingFolder + u'/' + f).constData(),
                     QFile::encodeName(to).constData()) != 0) {
            cleanUp();
            v.ok = false;
            v.error = QStringLiteral("cannot move %1 into place").arg(f);
            return v;
        }
    }
    // Removes the staging folder, which is empty once every file has moved.
    cleanUp();
    return v;
}

}  // namespace mirra
