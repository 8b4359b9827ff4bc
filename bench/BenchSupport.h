#pragma once
// What the benchmarks share: the median of a set of timings, and the wall time of one call.

#include <QElapsedTimer>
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

}  // namespace mirra::bench
