// The fitting job against fake solvers (each case a small shell script standing in for
// res/clolli) and against the real res/clolli on a small fixture.

#include "ClothFixtures.h"
#include "tryon/cloth/ClothPackage.h"
#include "tryon/cloth/FittingJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

using namespace mirra::cloth;

namespace {

// The ASSERT returns from this helper only, not from the test. Parent folders are made first, and
// the owner execute bit is added for the fake solvers.
void put(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A program folder with the garment "square" (a 4 x 4 cloth, 25 vertices), its package, the body
// in A\body.obj, and good.obj: a fitted square as a solver would write it.
struct Folder {
    // dir is declared first because the paths below are initialised from it in declaration order;
    // the folder is deleted with the Folder.
    QTemporaryDir dir;
    QString root = dir.path();
    QString package = root + "/cloths/favorite/square.zpac";
    QString body = root + "/A/body.obj";
    QString out = root + "/A/t.obj";

    Folder() {
        // Both files are the same 4 x 4 grid (25 vertices) at different heights, so good.obj
        // passes the vertex-count check.
        put(root + "/cloths/favorite/square.obj", QByteArray::fromStdString(cloth_fixtures::SquareClothObj(4, 800, 400)));
        put(root + "/good.obj", QByteArray::fromStdString(cloth_fixtures::SquareClothObj(4, 800, 350)));
        // The model path is written with backslashes and is relative to root.
        put(package, "[garment]\nmodel=cloths\\favorite\\square.obj\n[solve]\nduration=0.3\n");
        put(body, QByteArray::fromStdString(cloth_fixtures::ObjText(cloth_fixtures::Sphere(300, 3), "body")));
    }
    QString solver(const QByteArray& script) {
        const QString path = root + "/fake-solver.sh";
        QFile::remove(path);
        // The header notes the argument order the job passes: package $2, body $4, output $6, root
        // $8. Scripts use $6 and $8.
        put(path, "#!/bin/sh\n# --package $2 --body $4 --out $6 --root $8\n" + script + "\n", true);
        return path;
    }
    // Kept results named square_*, sorted by name; each successful run should add one.
    QStringList results() const {
        return QDir(root + "/cloths/favorite").entryList({"square_*"}, QDir::Files, QDir::Name);
    }
};

struct Outcome {
    bool ok = false;
    QString path, message;
    QList<int> progress;
};

Outcome run(FittingJob& job, Folder& f, int waitMs = 60000) {
    // Both spies are made before start, so no signal emitted during start is missed.
    QSignalSpy done(&job, &FittingJob::finished), progress(&job, &FittingJob::progress);
    Outcome o;
    QString why;
    // A refused start returns only its reason, with ok false and no path.
    if (!job.start(f.root, f.package, f.body, &why)) {
        o.message = why;
        return o;
    }
    EXPECT_TRUE(job.isRunning());
    EXPECT_TRUE(done.wait(waitMs)) << "no end";
    // After a timeout, the default Outcome is returned so the caller's checks fail instead of
    // indexing an empty spy.
    if (done.isEmpty()) return o;
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(job.isRunning());
    o.ok = done[0][0].toBool();
    o.path = done[0][1].toString();
    o.message = done[0][2].toString();
    for (const auto& p : progress) o.progress.push_back(p[0].toInt());
    return o;
}

}  // namespace

TEST(FittingJob, KeepsAGoodResultUnderATimeStampedNameAndEachOfTwo) {
    Folder f;
    FittingJob job;
    // The script reports 10, 60 and 100, copying good.obj to the output before the last.
    job.setSolverProgram(f.solver("echo progress 10\necho progress 60\ncp \"$8/good.obj\" \"$6\"\necho progress 100"));
    const Outcome first = run(job, f);
    ASSERT_TRUE(first.ok) << qPrintable(first.message);
    EXPECT_EQ(first.progress, (QList<int>{10, 60, 100}));
    EXPECT_TRUE(QRegularExpression("/cloths/favorite/square_\\d{8}-\\d{6}\\.obj$").match(first.path).hasMatch()) << qPrintable(first.path);
    // The output file is moved to the kept name, not copied.
    EXPECT_FALSE(QFile::exists(f.out)) << "moved away";
    QFile kept(first.path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    QFile good(f.root + "/good.obj");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), good.readAll());

    const Outcome second = run(job, f);
    ASSERT_TRUE(second.ok) << qPrintable(second.message);
    // A second run soon after must not overwrite the first: the names differ and two files remain.
    EXPECT_NE(second.path, first.path);
    EXPECT_EQ(f.results().size(), 2) << qPrintable(f.results().join(", "));
}

TEST(FittingJob, FailuresTakeNothingAndSayWhy) {
    struct Case {
        const char* what;
        QByteArray script;
        QString expected;
    };
    const Case cases[] = {
        {"non-zero exit", "echo 'clolli: error: the body has no faces' >&2\nexit 3", "the body has no faces"},
        // Every case starts with the result of an earlier run in A\t.obj: it is deleted before
        // the start, never taken for this run's.
        {"no output", "exit 0", "没有写出结果"},
        {"wrong vertex count", "printf 'v 0 0 0\\nv 1 0 0\\nv 0 1 0\\nf 1 2 3\\n' > \"$6\"", "3 个顶点，服装模型有 25 个"},
        {"damaged output", "echo 'v 0 0' > \"$6\"", "计算结果无法读取"},
        {"crash", "cp \"$8/good.obj\" \"$6\"\nkill -SEGV $$", "意外终止"},
    };
    // Each case gets a new folder with an earlier result already in A/t.obj, so accepting a stale
    // file would show up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        QFile::copy(f.root + "/good.obj", f.out);
        FittingJob job;
        job.setSolverProgram(f.solver(c.script));
        const Outcome o = run(job, f);
        // On every failure: no success, no path, a message with the reason, no kept file and no
        // output left behind.
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.path.isEmpty());
        EXPECT_TRUE(o.message.contains(c.expected)) << qPrintable(o.message);
        EXPECT_TRUE(f.results().isEmpty());
        EXPECT_FALSE(QFile::exists(f.out));
    }
}

TEST(FittingJob, AHangingSolverIsEndedByItsIdAtTheTimeOutOrOnCancel) {
    Folder f;
    FittingJob job;
    // exec replaces the shell with sleep under the same id, so the recorded pid is the process
    // that must be ended.
    job.setSolverProgram(f.solver("echo $$ > \"$8/pid\"\nexec sleep 60"));
    job.setTimeoutMs(300);
    const Outcome o = run(job, f);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.message.contains("超时")) << qPrintable(o.message);
    QFile pidFile(f.root + "/pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const int pid = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // kill with signal 0 only checks that the process exists; -1 means it is gone.
    EXPECT_EQ(::kill(pid, 0), -1) << "the solver still runs";

    // Cancel, and a second start while one runs.
    job.setTimeoutMs(0);
    QSignalSpy done(&job, &FittingJob::finished);
    QString why;
    ASSERT_TRUE(job.start(f.root, f.package, f.body, &why)) << qPrintable(why);
    // The second start is refused while the first runs and must not end the running job.
    EXPECT_FALSE(job.start(f.root, f.package, f.body, &why));
    EXPECT_TRUE(why.contains("仍在计算")) << qPrintable(why);
    EXPECT_TRUE(done.isEmpty()) << "the refused start does not end the running one";
    job.cancel();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0][0].toBool());
    EXPECT_TRUE(done[0][2].toString().contains("取消"));
}

TEST(FittingJob, RefusesToStartWithoutPackageModelOrSolver) {
    Folder f;
    FittingJob job;
    QSignalSpy done(&job, &FittingJob::finished);
    QString why;
    // No program at this path, so start is refused and the reason names it.
    job.setSolverProgram(f.root + "/res/clolli");
    EXPECT_FALSE(job.start(f.root, f.package, f.body, &why));
    EXPECT_TRUE(why.contains("res/clolli")) << qPrintable(why);
    job.setSolverProgram(f.solver("exit 0"));
    EXPECT_FALSE(job.start(f.root, f.root + "/cloths/favorite/none.zpac", f.body, &why));
    EXPECT_TRUE(why.contains("none.zpac")) << qPrintable(why);
    put(f.package, "[garment]\nmodel=cloths\\favorite\\gone.obj\n");
    EXPECT_FALSE(job.start(f.root, f.package, f.body, &why));
    EXPECT_TRUE(why.contains("gone.obj")) << qPrintable(why);
    // Each of the three refused starts still emitted finished once.
    EXPECT_EQ(done.size(), 3);
    EXPECT_FALSE(job.isRunning());
}

#ifdef MIRRA_CLOLLI
TEST(FittingJob, TheRealSolverFitsTheSquareOverTheBody) {
    Folder f;
    FittingJob job;
    job.setSolverProgram(MIRRA_CLOLLI);
    const Outcome o = run(job, f);
    ASSERT_TRUE(o.ok) << qPrintable(o.message);
    EXPECT_FALSE(o.progress.isEmpty());
    EXPECT_EQ(o.progress.back(), 100);
    QFile kept(o.path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    // The source model's 25 vertices, with its texture coordinates and quad faces, carried into
    // the result.
    EXPECT_EQ(text.count("\nv "), 25);
    EXPECT_TRUE(text.contains("vt 0.250000 0.500000\n")) << "texture coordinates copied";
    EXPECT_TRUE(text.contains("f 1/1 2/2 7/7 6/6\n")) << "faces copied";
}

TEST(Clolli, ExitStatusAndReasons) {
    Folder f;
    struct Case {
        QStringList args;
        int status;
        QString stderrPart;
    };
    // 0 for help, 2 for command-line errors, 1 for missing input files. Help's empty stderr part
    // matches any output.
    const Case cases[] = {
        {{"--help"}, 0, {}},
        {{}, 2, "--package, --body and --out are needed"},
        {{"--package", f.package, "--body"}, 2, "--body needs a value"},
        {{"--bogus"}, 2, "unknown argument"},
        {{"--package", f.root + "/no.zpac", "--body", f.body, "--out", f.out}, 1, "no.zpac"},
        {{"--package", f.package, "--body", f.root + "/nobody.obj", "--out", f.out, "--root", f.root}, 1, "nobody.obj"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(MIRRA_CLOLLI, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.stderrPart)) << qPrintable(c.args.join(' '));
        if (c.status == 0) {
            EXPECT_TRUE(p.readAllStandardOutput().contains("usage"));
        }
    }
    // None of the failing runs wrote the output file.
    EXPECT_FALSE(QFile::exists(f.out));
}
#endif

int main(int argc, char** argv) {
    // The QCoreApplication supplies the event loop that QProcess and QSignalSpy::wait need.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
