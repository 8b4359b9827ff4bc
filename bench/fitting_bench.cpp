// The event loop while a fitting runs: the solver is a child process, so the window's loop keeps
// answering. A 10 ms timer's lateness is measured idle and during a demo fitting of the blouse
// (the standard female body written as A/body.obj), in one run.

#include "platform/Paths.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/FittingJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirra;

namespace {

// Lateness of a 10 ms timer over `ms`, or until `done` turns true: the 99th percentile and the largest.
std::pair<double, double> Lateness(int ms, const bool* done = nullptr) {
    std::vector<double> late;
    QElapsedTimer clock, total;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        late.push_back(std::max(0.0, clock.nsecsElapsed() / 1e6 - 10.0));
        clock.restart();
    });
    clock.start();
    total.start();
    tick.start();
    while (total.elapsed() < ms && !(done && *done)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::sort(late.begin(), late.end());
    if (late.empty()) return {0, 0};
    return {late[size_t(double(late.size() - 1) * 0.99)], late.back()};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString demo = QStringLiteral(MIRRA_DEMO_DIR);
    // A program folder of its own: the package, the garment, the solver and the body.
    for (const char* f : {"cloths/favorite/blouse.zpac", "cloths/favorite/blouse.mz", "res/clolli"}) {
        QDir().mkpath(QFileInfo(home.filePath(QString::fromLatin1(f))).path());
        QFile::copy(demo + u'/' + QString::fromLatin1(f), home.filePath(QString::fromLatin1(f)));
    }
    QDir().mkpath(home.filePath("A"));
    cloth::ClothMesh body;
    QString why;
    if (!cloth::ReadMeshFile(demo + QStringLiteral("/body/anna.obj"), body, &why) ||
        !cloth::WriteFileAtomically(home.filePath("A/body.obj"), body.text, &why)) {
        std::fprintf(stderr, "fitting_bench: %s\n", qPrintable(why));
        return 1;
    }
    const auto idle = Lateness(3000);
    cloth::FittingJob job;
    bool done = false, ok = false;
    QElapsedTimer fit;
    double fitMs = 0;
    QObject::connect(&job, &cloth::FittingJob::finished, [&](bool good, const QString&, const QString& message) {
        ok = good;
        done = true;
        fitMs = double(fit.elapsed());
        if (!good) std::fprintf(stderr, "fitting_bench: %s\n", qPrintable(message));
    });
    fit.start();
    if (!job.start(home.path(), home.filePath("cloths/favorite/blouse.zpac"), home.filePath("A/body.obj"), &why)) {
        std::fprintf(stderr, "fitting_bench: %s\n", qPrintable(why));
        return 1;
    }
    const auto busy = Lateness(120000, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("idle: timer lateness p99 %.2f ms, max %.2f ms\n", idle.first, idle.second);
    std::printf("fitting (%s, %.0f ms): timer lateness p99 %.2f ms, max %.2f ms\n", ok ? "done" : "failed", fitMs, busy.first,
                busy.second);
    std::printf("ratio fitting_lateness_vs_idle %.2f\n", (busy.first + 1.0) / (idle.first + 1.0));
    return ok ? 0 : 1;
}
