#pragma once
// What the benchmarks share: the median of a set of timings, the wall time of one call, and a
// file of a generated program folder.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <vector>

namespace mirra::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds that f() takes.
template <class F>
double TimedMs(F&& f) {
    QElapsedTimer e;
    e.start();
    f();
    return double(e.nsecsElapsed()) / 1e6;
}

// Writes `bytes` as the file `path`, making its folders.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace mirra::bench
