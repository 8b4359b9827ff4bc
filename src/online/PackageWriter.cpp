/*
 * Writes a deflate-compressed zip of in-memory files through a QSaveFile. The file at path is
 * replaced only once every entry and the central directory were written and commit succeeded; on
 * any earlier return the save file is discarded when it goes out of scope.
 */
#include "online/PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace mirra {

namespace {

// libarchive's write callback: a short write returns -1, which libarchive turns into a failed
// write.
la_ssize_t toSaveFile(archive*, void* user, const void* data, size_t n) {
    auto* f = static_cast<QSaveFile*>(user);
    return f->write(static_cast<const char*>(data), qint64(n)) == qint64(n) ? la_ssize_t(n) : -1;
}

}  // namespace

bool WriteZipPackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& files,
                     QString* why) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (why) *why = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:compression=deflate");
    // The last block is not padded, so the file ends where the zip ends.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, toSaveFile, nullptr) != ARCHIVE_OK) {
        if (why) *why = QString::fromUtf8(archive_error_string(a.get()));
        return false;
    }
    for (const auto& [name, bytes] : files) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), bytes.size());
        archive_entry_set_mtime(e.get(), 1700000000, 0);  // fixed: the same content gives the same package
        // A short data write counts as a failure, just as a refused header does.
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            if (why) *why = QString::fromUtf8(archive_error_string(a.get()));
            return false;
        }
    }
    // Closing writes the central directory; a failure here leaves the package incomplete.
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        if (why) *why = QString::fromUtf8(archive_error_string(a.get()));
        return false;
    }
    if (!out.commit()) {
        if (why) *why = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace mirra
