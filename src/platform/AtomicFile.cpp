#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirra {

namespace {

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

void syncFolder(const QString& path) {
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
    if (::lstat(target.constData(), &st) == 0) return NewFileResult::Exists;
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failed(errno);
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

}  // namespace mirra
