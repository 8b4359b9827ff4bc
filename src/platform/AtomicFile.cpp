/*
 * Writes files so that their final name only ever refers to complete contents. Both entry points
 * first try an O_TMPFILE file in the target's folder, filled and synced, then named through its
 * /proc/self/fd link; where that is unavailable they fall back to a mkstemp "<target>.XXXXXX"
 * file. WriteNewFile creates the name with link, then renameat2 RENAME_NOREPLACE, then an O_EXCL
 * create, so an existing name is left as it is; ReplaceFile renames over the target. ReplaceFile
 * holds an flock on its temporary file until the rename, and removeAbandonedTemporaries relies on
 * that lock to tell a live writer's file from a dead one's.
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirra {

namespace {

// Loops because write may accept fewer bytes than asked; an interrupted call (EINTR) is retried,
// and a return of 0 counts as failure so the loop cannot spin.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += w;
    }
    return true;
}

// An unnamed file in the folder of `target` (O_TMPFILE), -1 where the file system has none.
int openUnnamed(const QByteArray& target) {
#ifdef O_TMPFILE
    const qsizetype slash = target.lastIndexOf('/');
    // Folder of the target: "a.ini" gives ".", "/a.ini" gives "/", "d/a.ini" gives "d".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)target;
    return -1;
#endif
}

// Gives the unnamed file `fd` the name `name`; fails with EEXIST when the name is taken.
bool linkUnnamed(int fd, const char* name) {
    char proc[64];
    // The unnamed file has no path of its own; its /proc/self/fd entry is followed
    // (AT_SYMLINK_FOLLOW) so that linkat links the open file itself.
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// A free "<target>.XXXXXX" name for the unnamed file `fd`, linked; empty when none was made.
QByteArray linkUnderTemporaryName(int fd, const QByteArray& target) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 100 random six-character names are tried; only EEXIST moves on to another name, and
    // any other error stops at once with errno kept for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = target + '.';
        for (int i = 0; i < 6; ++i) name += letters[QRandomGenerator::global()->bounded(62)];
        if (linkUnnamed(fd, name.constData())) return name;
        if (errno != EEXIST) return {};
    }
    // All 100 names were taken: errno is set so that the caller reports "file exists".
    errno = EEXIST;
    return {};
}

// "<name>.XXXXXX" files beside `target` left by writers that were killed before their rename: a
// file nobody holds locked has no live writer.
void removeAbandonedTemporaries(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray prefix = target.mid(slash + 1) + '.';
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        // Only names of exactly the prefix plus six characters qualify; for target "d/a.ini" that
        // is an entry such as "a.ini.Ab3xZ9".
        if (length != size_t(prefix.size()) + 6 || std::memcmp(e->d_name, prefix.constData(), size_t(prefix.size())) != 0) continue;
        bool alphanumeric = true;
        for (size_t i = size_t(prefix.size()); i < length; ++i) alphanumeric = alphanumeric && std::isalnum(uchar(e->d_name[i]));
        if (!alphanumeric) continue;
        const QByteArray name = folder + '/' + e->d_name;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st{};
        // A writer in ReplaceFile holds LOCK_EX until its rename, so a non-blocking lock that
        // succeeds means no live writer owns the file; O_NOFOLLOW and the S_ISREG check restrict
        // removal to regular files.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(name.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

void syncFolder(const QString& path) {
    // fsync on the folder makes the new directory entry durable, not only the file's data; a
    // folder that cannot be opened is skipped without an error.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

NewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, QString* why) {
    const QByteArray target = QFile::encodeName(path);
    auto failed = [&](int error) {
        if (why) *why = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return NewFileResult::Failed;
    };
    struct stat st{};
    // lstat also sees a dangling symlink, which counts as an existing name.
    if (::lstat(target.constData(), &st) == 0) return NewFileResult::Exists;
    // An unnamed file linked to its name: no temporary name is ever seen or left behind.
    if (const int fd = openUnnamed(target); fd >= 0) {
        // The data is synced before the file gets its name, so the name never points at a partial
        // file after a crash.
        if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
        if (linkUnnamed(fd, target.constData())) {
            ::close(fd);
            syncFolder(path);
            return NewFileResult::Written;
        }
        const int error = errno;
        ::close(fd);
        if (error == EEXIST) return NewFileResult::Exists;
        // ENOENT (no /proc), EPERM and EXDEV mean this way of linking is unavailable here, so the
        // named way is tried; any other error fails.
        if (error != ENOENT && error != EPERM && error != EXDEV) return failed(error);
        // No /proc or no links here: the named way below.
    }
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failed(errno);
    // The umask can only be read by setting it, so it is set to 0 and restored at once; fchmod
    // then gives the mode a plain create with 0666 would get, e.g. umask 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (!writeAll(fd, bytes) || ::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.constData());
        return failed(error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return failed(error);
    }
    // link fails with EEXIST when the name is taken, leaving that file untouched; on success the
    // temporary name is dropped and only the target remains.
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        syncFolder(path);
        return NewFileResult::Written;
    }
    const int error = errno;
    if (error == EEXIST) {
        ::unlink(temp.constData());
        return NewFileResult::Exists;
    }
    // A file system without hard links: a rename that refuses to replace, else an exclusive create.
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        syncFolder(path);
        return NewFileResult::Written;
    }
    if (errno == EEXIST) {
        ::unlink(temp.constData());
        return NewFileResult::Exists;
    }
#endif
    ::unlink(temp.constData());
    // Last resort: the target is created exclusively and written directly; if the write or sync
    // fails, the file it just created is removed.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return errno == EEXIST ? NewFileResult::Exists : failed(errno);
    if (!writeAll(out, bytes) || ::fsync(out) != 0) {
        const int e = errno;
        ::close(out);
        ::unlink(target.constData());
        return failed(e);
    }
    ::close(out);
    return NewFileResult::Written;
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, bool sync, QString* why,
                 const std::function<void(const QString&)>& beforeRename) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int lock = -1;  // held until the rename: a locked temporary file belongs to a live writer
    auto failed = [&](int error) {
        // Cleans up the temporary name and the lock descriptor, so every later return relies on
        // temp and lock being set as soon as they exist.
        if (!temp.isEmpty()) ::unlink(temp.constData());
        if (lock >= 0) ::close(lock);
        if (why) *why = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    };
    // An unnamed file needs no fchmod: open already applied mode 0666 under the umask.
    int fd = openUnnamed(target);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        temp = target + ".XXXXXX";
        fd = ::mkstemp(temp.data());
        if (fd < 0) {
            temp.clear();
            return failed(errno);
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
    }
    ::flock(fd, LOCK_EX);
    // The duplicate shares the lock with fd, so the lock outlives close(fd) and is released only
    // when `lock` is closed, after the rename or on failure.
    lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (!writeAll(fd, bytes) || (sync && ::fsync(fd) != 0)) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if (unnamed) {
        // rename needs a name, so the written file gets a temporary one only now; from here until
        // the rename, a kill leaves that name behind.
        temp = linkUnderTemporaryName(fd, target);
        if (temp.isEmpty()) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
    }
    // The result of close is checked because some file systems report write errors only there.
    if (::close(fd) != 0) return failed(errno);
    if (beforeRename) {
        try {
            // If the callback throws, the temporary file and the lock are released and the
            // exception goes on; the target keeps its old contents.
            beforeRename(QFile::decodeName(temp));
        } catch (...) {
            ::unlink(temp.constData());
            if (lock >= 0) ::close(lock);
            throw;
        }
    }
    // rename replaces the target in one step, so readers see either the old file or the whole new
    // one.
    if (::rename(temp.constData(), target.constData()) != 0) return failed(errno);
    if (lock >= 0) ::close(lock);
    if (sync) syncFolder(path);
    // Each successful replace also sweeps temporaries of this target left by writers that died;
    // this call's own temporary is already renamed.
    removeAbandonedTemporaries(target);
    return true;
}

}  // namespace mirra
