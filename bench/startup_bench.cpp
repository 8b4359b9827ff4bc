// Start-up of the whole program: mirra is started N times on a copy of the demo program folder
// until the first frame of the dressed person (MIRRA_TIMING) and ended after its start-up
// screenshot; beside it, in the same run, a bare window of Qt and OpenSceneGraph (this program with
// --bare: the same surface formats, a 3D view of one textured, lit box, ended after its first
// frame). Starts alternate so that all see the same load on the machine. --before PROGRAM starts
// another build of mirra as well (the same folder copy), for a figure before and after a change.
// Needs a display (scripts/with-display.sh build/release/bench/startup_bench [N] [--before PROGRAM]).
//   ratio startup_first_frame_vs_bare   median time to the dressed person's first frame / to the bare window's
//   ratio startup_peak_rss_vs_bare      median peak resident memory of mirra / of the bare window
//   ratio startup_first_frame_vs_before, startup_peak_rss_vs_before   the same against --before
// The absolute figures and the median of each start-up step are printed before them.

#include "BenchSupport.h"
#include "platform/Materials.h"
#include "platform/SceneView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <osg/Geode>
#include <osg/Light>
#include <osg/LightSource>
#include <osg/ShapeDrawable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using mirra::bench::Median;

namespace {


// The baseline: a window of mirra's size with a 3D view of one textured, lit box; prints the time
// of its first frame and ends.
int RunBare(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    mirra::UseProgramSurfaceFormats();
    QApplication app(argc, argv);
    QMainWindow window;
    auto* view = new mirra::SceneView(&window);
    window.setCentralWidget(view);
    QImage picture(1024, 1024, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, 1024, 1024);
        g.setColorAt(0, QColor(40, 60, 140));
        g.setColorAt(1, QColor(230, 200, 120));
        p.fillRect(picture.rect(), g);
    }
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1.0f)));
    box->setStateSet(mirra::MakeTextureStateSet(picture));
    osg::ref_ptr<osg::LightSource> light = new osg::LightSource;
    light->getLight()->setPosition(osg::Vec4(1, -2, 3, 0));
    view->root()->addChild(light);
    view->root()->addChild(box);
    view->lookAt({2, -3, 2}, {}, {0, 0, 1});
    QObject::connect(view, &mirra::SceneView::frameDrawn, &app, [&] {
        std::fprintf(stderr, "bare first frame at %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    });
    window.resize(1200, 856);
    window.show();
    return app.exec();
}

// The demo folder without the programs at its top (as the tests copy it).
bool CopyProgramFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        if (QFileInfo(src).isExecutable() && !rel.contains(u'/')) continue;
        const QString dst = to + u'/' + rel;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst)) return false;
    }
    return true;
}

struct Start {
    double firstFrameMs = -1;  // as the started program reports it
    double peakMiB = 0;        // peak resident set of the process
    std::map<QString, double> stepMs;
};

// Starts `program` with `args` and the extra environment, waits for its end and reads its report.
Start Run(const QByteArray& program, const std::vector<QByteArray>& args, const std::vector<QByteArray>& extraEnv,
          const QRegularExpression& firstFrame) {
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QByteArray& x : extraEnv)
            if (entry.startsWith(x.left(x.indexOf('=') + 1))) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const QByteArray& x : extraEnv) env.push_back(x);
    std::vector<char*> envp, argv;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray prog = program;
    argv.push_back(prog.data());
    std::vector<QByteArray> argCopies = args;
    for (QByteArray& a : argCopies) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFd[2];
    if (pipe(pipeFd) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, prog.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", prog.constData(), std::strerror(rc));
        std::exit(1);
    }
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buffer, n);
    }
    close(pipeFd[0]);
    int status = 0;
    struct rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end cleanly:\n%s\n", prog.constData(), report.constData());
        std::exit(1);
    }
    Start s;
    s.peakMiB = double(usage.ru_maxrss) / 1024.0;
    static const QRegularExpression step(QStringLiteral("^startup (\\S+)\\s+([0-9.]+) ms"),
                                         QRegularExpression::MultilineOption);
    const QString text = QString::fromLocal8Bit(report);
    if (const auto m = firstFrame.match(text); m.hasMatch()) s.firstFrameMs = m.captured(1).toDouble();
    for (auto it = step.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        s.stepMs[m.captured(1)] = m.captured(2).toDouble();
    }
    if (s.firstFrameMs < 0) {
        std::fprintf(stderr, "%s reported no first frame:\n%s\n", prog.constData(), report.constData());
        std::exit(1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return RunBare(argc, argv);
    int n = 7;
    QByteArray mirra = QByteArrayLiteral(MIRRA_DEMO_DIR "/mirra"), before;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mirra") == 0 && i + 1 < argc)
            mirra = argv[++i];
        else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            before = argv[++i];
        else if (std::atoi(argv[i]) > 0)
            n = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: startup_bench [N] [--mirra PROGRAM] [--before PROGRAM]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs a display (scripts/with-display.sh)\n");
        return 1;
    }
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    if (!CopyProgramFolder(QStringLiteral(MIRRA_DEMO_DIR), home)) {
        std::fprintf(stderr, "cannot copy the demo program folder %s\n", MIRRA_DEMO_DIR);
        return 1;
    }
    const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const std::vector<QByteArray> env = {
        "MIRRA_HOME=" + QFile::encodeName(home),
        "MIRRA_PORT=127.0.0.1:0",
        "MIRRA_TIMING=1",
        "MIRRA_SCREENSHOT=" + QFile::encodeName(work.filePath(QStringLiteral("shot.png"))),
        "MIRRA_EXIT_AFTER_SCREENSHOT=1",
    };
    const QRegularExpression mirraFrame(QStringLiteral("startup first frame at ([0-9]+) ms"));
    const QRegularExpression bareFrame(QStringLiteral("bare first frame at ([0-9]+) ms"));

    // One start of each first: the folder's first start builds what later starts find made.
    Run(mirra, {}, env, mirraFrame);
    Run(self, {"--bare"}, {}, bareFrame);
    if (!before.isEmpty()) Run(before, {}, env, mirraFrame);

    std::vector<double> mirraMs, bareMs, beforeMs, mirraMiB, bareMiB, beforeMiB;
    std::map<QString, std::vector<double>> steps;
    for (int i = 0; i < n; ++i) {
        const Start b = Run(self, {"--bare"}, {}, bareFrame);
        bareMs.push_back(b.firstFrameMs);
        bareMiB.push_back(b.peakMiB);
        if (!before.isEmpty()) {
            const Start o = Run(before, {}, env, mirraFrame);
            beforeMs.push_back(o.firstFrameMs);
            beforeMiB.push_back(o.peakMiB);
        }
        const Start m = Run(mirra, {}, env, mirraFrame);
        mirraMs.push_back(m.firstFrameMs);
        mirraMiB.push_back(m.peakMiB);
        for (const auto& [name, ms] : m.stepMs) steps[name].push_back(ms);
    }
    std::printf("start-up steps of mirra of 1 ms or more (median of %d starts, ms):\n", n);
    std::vector<std::pair<double, QString>> byTime;
    for (const auto& [name, ms] : steps) byTime.emplace_back(Median(ms), name);
    std::sort(byTime.rbegin(), byTime.rend());
    for (const auto& [ms, name] : byTime)
        if (ms >= 1.0) std::printf("  %-18s %8.1f\n", qPrintable(name), ms);
    std::printf("first frame (medians of %d): mirra (dressed person) %.0f ms, bare Qt+OSG window %.0f ms\n", n,
                Median(mirraMs), Median(bareMs));
    std::printf("peak resident memory (medians): mirra %.1f MiB, bare Qt+OSG window %.1f MiB\n", Median(mirraMiB),
                Median(bareMiB));
    if (!before.isEmpty())
        std::printf("the program before (%s): first frame %.0f ms, peak resident memory %.1f MiB\n", before.constData(),
                    Median(beforeMs), Median(beforeMiB));
    std::printf("ratio startup_first_frame_vs_bare %.3f\n", Median(mirraMs) / Median(bareMs));
    std::printf("ratio startup_peak_rss_vs_bare %.3f\n", Median(mirraMiB) / Median(bareMiB));
    if (!before.isEmpty()) {
        std::printf("ratio startup_first_frame_vs_before %.3f\n", Median(mirraMs) / Median(beforeMs));
        std::printf("ratio startup_peak_rss_vs_before %.3f\n", Median(mirraMiB) / Median(beforeMiB));
    }
    return 0;
}
