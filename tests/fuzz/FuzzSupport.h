#pragma once
// Shared pieces of the libFuzzer targets: an invariant check that aborts, and a scratch file for
// parsers that read from a path.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace mirra::fuzz {

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// One scratch folder per process, in memory where it can be (writes there wait for no disk); Put
// replaces a file in it with the input's bytes.
class Scratch {
public:
    QString folder() const { return dir_.path(); }
    QString Put(const QString& relative, const uint8_t* data, size_t size) {
        const QString path = dir_.path() + u'/' + relative;
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
        Check(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), "scratch file written");
        return path;
    }

private:
    QTemporaryDir dir_{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/mirra-fuzz-XXXXXX")
                                                                  : QDir::tempPath() + QStringLiteral("/mirra-fuzz-XXXXXX")};
};

}  // namespace mirra::fuzz
