#include "platform/InstalledCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace mirra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = ".mirra-seeded";

fs::path pathOf(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }
QString textOf(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// What identifies the packaged content: its place, its number of files, their total size and the
// newest modification time. An upgrade that changes the content changes the stamp.
QByteArray contentStamp(const fs::path& shared) {
    std::error_code ec;
    qint64 files = 0, bytes = 0, newest = 0;
    for (auto it = fs::recursive_directory_iterator(shared, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        ++files;
        bytes += qint64(it->file_size(ec));
        const auto t = it->last_write_time(ec).time_since_epoch();
        newest = std::max<qint64>(newest, std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
    }
    return QFile::encodeName(textOf(fs::weakly_canonical(shared, ec))) + '\n' + QByteArray::number(files) + ' ' +
           QByteArray::number(bytes) + ' ' + QByteArray::number(newest) + '\n';
}

QByteArray readMarker(const QString& folder) {
    QFile f(folder + u'/' + QLatin1String(kMarker));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeMarker(const QString& folder, const QByteArray& stamp, QString* error) {
    QSaveFile f(folder + u'/' + QLatin1String(kMarker));
    if (f.open(QIODevice::WriteOnly) && f.write(stamp) == stamp.size() && f.commit()) return true;
    if (error) *error = f.fileName() + QStringLiteral(": ") + f.errorString();
    return false;
}

// Copies every file of `from` that `to` lacks. A file appears whole or not at all: it is copied
// under a temporary name and linked to its own, which never replaces an existing file.
bool copyMissing(const fs::path& from, const fs::path& to, QString* error) {
    std::error_code ec;
    auto fail = [&](const fs::path& p) {
        if (error) *error = textOf(p) + QStringLiteral(": ") + QString::fromStdString(ec.message());
        return false;
    };
    fs::create_directories(to, ec);
    if (ec) return fail(to);
    for (auto it = fs::recursive_directory_iterator(from, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return fail(from);
        const fs::path dst = to / fs::relative(it->path(), from, ec);
        if (ec) return fail(it->path());
        if (it->is_directory(ec)) {
            fs::create_directories(dst, ec);
            if (ec) return fail(dst);
            continue;
        }
        if (!it->is_regular_file(ec) || fs::exists(fs::symlink_status(dst, ec))) continue;
        fs::path tmp = dst;
        tmp += ".mirra-seed-" + std::to_string(::getpid());
        fs::copy_file(it->path(), tmp, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(dst);
        // The user owns the copy and may change it, whatever the packaged file's mode was.
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        const bool linked = ::link(tmp.c_str(), dst.c_str()) == 0;
        const int linkErrno = errno;
        fs::remove(tmp, ec);
        if (!linked && linkErrno != EEXIST) {
            ec = std::error_code(linkErrno, std::generic_category());
            return fail(dst);
        }
    }
    return true;
}

}  // namespace

QString InstalledContentFolder(const QString& exeFolder) {
    const QDir bin(exeFolder);
    if (bin.dirName() != QLatin1String("bin")) return {};
    // A portable program folder holds the content beside the executable (name filters ignore case).
    if (!bin.entryList({QStringLiteral("model")}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) return {};
    const QString shared = QDir::cleanPath(exeFolder + QStringLiteral("/../share/mirra"));
    return QFileInfo(shared + QStringLiteral("/model")).isDir() ? shared : QString();
}

QString UserProgramFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // XDG: a relative XDG_DATA_HOME is ignored.
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/mirra"));
}

bool SeedProgramFolder(const QString& shared, const QString& target, QString* error) {
    const QByteArray stamp = contentStamp(pathOf(shared));
    if (readMarker(target) == stamp) return true;

    if (!QFileInfo::exists(target)) {
        // A whole copy is made beside the target and renamed into place.
        const QString parent = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent)) {
            if (error) *error = parent + QStringLiteral(": cannot make the folder");
            return false;
        }
        QTemporaryDir staging(parent + QStringLiteral("/.mirra-seed-XXXXXX"));
        if (!staging.isValid()) {
            if (error) *error = staging.errorString();
            return false;
        }
        if (!copyMissing(pathOf(shared), pathOf(staging.path()), error) || !writeMarker(staging.path(), stamp, error))
            return false;
        if (::rename(QFile::encodeName(staging.path()).constData(), QFile::encodeName(target).constData()) == 0) {
            staging.setAutoRemove(false);
            return true;
        }
        // Another start made the folder meanwhile: it is completed below if it needs to be.
        if (readMarker(target) == stamp) return true;
    }
    // The folder is there (the user's, or from an older content): what is missing is added.
    return copyMissing(pathOf(shared), pathOf(target), error) && writeMarker(target, stamp, error);
}

QString InstalledProgramFolder(const QString& exeFolder) {
    const QString shared = InstalledContentFolder(exeFolder);
    if (shared.isEmpty()) return exeFolder;
    const QString folder = UserProgramFolder();
    QString error;
    if (!SeedProgramFolder(shared, folder, &error))
        std::fprintf(stderr, "mirra: cannot prepare the program folder %s from %s: %s\n", qPrintable(folder),
                     qPrintable(shared), qPrintable(error));
    return folder;
}

}  // namespace mirra
