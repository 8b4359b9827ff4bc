/*
 * Runs the cloth solver as a separate program and turns its outcome into one finished signal.
 * start checks the package, garment model, body file and solver program, clears any earlier
 * result, then launches the child; a second start is refused while process_ is non-null. A
 * single-shot timer bounds the run, and stop_ records whether a kill came from cancel or the
 * timer. onFinished checks the result's vertex count against the garment and moves the result to a
 * unique timestamped name under the favourites folder.
 */
#include "tryon/cloth/FittingJob.h"

#include "platform/Paths.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/ClothPackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirra::cloth {

namespace {

// Renames `from` to `to` unless `to` exists; errno-style result (0 done, EEXIST taken).
int moveNoReplace(const QString& from, const QString& to) {
    // With RENAME_NOREPLACE the rename fails with EEXIST when `to` exists. EINVAL or ENOSYS mean
    // the flag is not supported, so the hard-link fallback runs. That fallback also fails with
    // EEXIST on an existing name, before the source is unlinked.
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::link(f.constData(), t.constData()) != 0) return errno;
    ::unlink(f.constData());
    return 0;
}

// Gives the last non-blank line of the captured error output, used as the reason when the solver
// exits with a non-zero status; empty text gives an empty string.
QString lastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

constexpr qsizetype kMaxCaptured = 64 * 1024;

}  // namespace

FittingJob::FittingJob(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // The reason is set before the kill so that onFinished reports a timeout rather than an
    // abnormal exit.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!process_) return;
        stop_ = Stop::TimedOut;
        stopChild();
    });
}

FittingJob::~FittingJob() {
    if (process_) {
        // Disconnected first so the kill does not run onFinished or the error handler on an object
        // being destroyed; the wait is bounded at five seconds.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool FittingJob::start(const QString& programFolder, const QString& packagePath, const QString& bodyFile, QString* why) {
    if (process_) {
        if (why) *why = QStringLiteral("上一次高级试穿仍在计算中，请等待它结束。");
        return false;
    }
    // Unlike the busy refusal above, every refusal after this point also emits finished, so
    // listeners hear of the failed run.
    auto refuse = [&](const QString& message) {
        if (why) *why = message;
        emit finished(false, {}, message);
        return false;
    };
    ClothPackage package;
    QString reason;
    if (!ReadClothPackage(packagePath, package, &reason)) return refuse(QStringLiteral("无法读取试衣包：") + reason);
    const QString model = QFileInfo(package.model).isAbsolute() ? package.model : ResolvePathIn(programFolder, package.model);
    ClothMesh garment;
    if (!ReadMeshFile(model, garment, &reason)) return refuse(QStringLiteral("无法读取服装模型：") + reason);
    if (!QFileInfo(bodyFile).isFile()) return refuse(QStringLiteral("未找到人体文件：") + bodyFile);
    const QString solver = solver_.isEmpty() ? CompanionProgramPath(QStringLiteral("res\\clolli.exe"), programFolder) : solver_;
    if (!QFileInfo(solver).isExecutable()) return refuse(QStringLiteral("未找到衣物计算程序：") + solver);

    out_ = ResolvePathIn(programFolder, QStringLiteral("A\\t.obj"));
    QDir().mkpath(QFileInfo(out_).absolutePath());
    // A result left by an earlier run must not be taken for this one.
    if (QFileInfo::exists(out_) && !QFile::remove(out_))
        return refuse(QStringLiteral("无法删除上一次的计算结果：") + out_);
    resultFolder_ = ResolvePathIn(programFolder, QStringLiteral("cloths\\favorite\\"));
    // The text before the first dot of the package file name names the saved result, e.g.
    // "coat.v2.zpac" gives "coat".
    baseName_ = QFileInfo(packagePath).fileName().section(u'.', 0, 0);
    garmentVertices_ = qsizetype(garment.mesh.positions.size());
    stdout_.clear();
    stderr_.clear();
    stop_ = Stop::None;

    process_ = new QProcess(this);
    process_->setProgram(solver);
    process_->setArguments({QStringLiteral("--package"), packagePath, QStringLiteral("--body"), bodyFile,
                            QStringLiteral("--out"), out_, QStringLiteral("--root"), programFolder});
    process_->setWorkingDirectory(programFolder);
    connect(process_, &QProcess::readyReadStandardOutput, this, &FittingJob::onReadyRead);
    connect(process_, &QProcess::readyReadStandardError, this, [this] {
        stderr_ += process_->readAllStandardError();
        if (stderr_.size() > kMaxCaptured) stderr_ = stderr_.right(kMaxCaptured);
    });
    connect(process_, &QProcess::finished, this, &FittingJob::onFinished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Only a start failure is handled here, since no finished signal follows it; clearing
        // process_ lets a new start run.
        if (e != QProcess::FailedToStart || !process_) return;
        const QString text = process_->errorString();
        process_->deleteLater();
        process_ = nullptr;
        timer_.stop();
        fail(QStringLiteral("无法启动衣物计算程序：") + text);
    });
    // Without an explicit timeout the child gets the package's time limit plus 30 s, capped at
    // 86430 s: the default 60 s limit gives 90000 ms.
    usedTimeoutMs_ = timeoutMs_ > 0 ? timeoutMs_ : int(std::min(package.timeLimit + 30.0, 86430.0) * 1000);
    timer_.start(usedTimeoutMs_);
    process_->start(QIODevice::ReadOnly);
    return true;
}

void FittingJob::cancel() {
    if (!process_) return;
    stop_ = Stop::Cancelled;
    stopChild();
}

void FittingJob::stopChild() {
    // QProcess::kill signals only the child's own process id.
    if (process_ && process_->state() != QProcess::NotRunning) process_->kill();
}

void FittingJob::onReadyRead() {
    stdout_ += process_->readAllStandardOutput();
    qsizetype nl;
    // Only complete lines are taken; a partial line stays in the buffer for the next read, and
    // lines other than "progress N" are ignored.
    while ((nl = stdout_.indexOf('\n')) >= 0) {
        const QByteArray line = stdout_.left(nl).trimmed();
        stdout_.remove(0, nl + 1);
        if (line.startsWith("progress ")) {
            bool ok = false;
            const int p = line.mid(9).trimmed().toInt(&ok);
            if (ok) emit progress(std::clamp(p, 0, 100));
        }
    }
    if (stdout_.size() > kMaxCaptured) stdout_.clear();  // a line that never ends is not a progress line
}

void FittingJob::onFinished(int exitCode, QProcess::ExitStatus status) {
    timer_.stop();
    stderr_ += process_->readAllStandardError();
    process_->deleteLater();
    process_ = nullptr;
    auto dropOutput = [&] { QFile::remove(out_); };
    // Cancellation and timeout are checked before the exit status, since the kill makes the child
    // end abnormally and would otherwise be reported as a crash.
    if (stop_ == Stop::Cancelled) {
        dropOutput();
        return fail(QStringLiteral("已取消高级试穿。"));
    }
    if (stop_ == Stop::TimedOut) {
        dropOutput();
        return fail(QStringLiteral("衣物计算超时（%1 秒），已停止。").arg(usedTimeoutMs_ / 1000.0));
    }
    if (status != QProcess::NormalExit) {
        dropOutput();
        return fail(QStringLiteral("衣物计算程序意外终止。"));
    }
    if (exitCode != 0) {
        dropOutput();
        const QString reason = lastLine(stderr_);
        return fail(QStringLiteral("衣物计算失败（状态 %1）：%2").arg(exitCode).arg(reason.isEmpty() ? QStringLiteral("没有说明") : reason));
    }
    if (!QFileInfo::exists(out_)) return fail(QStringLiteral("衣物计算程序没有写出结果：") + out_);
    ClothMesh result;
    QString reason;
    if (!ReadMeshFile(out_, result, &reason)) {
        dropOutput();
        return fail(QStringLiteral("计算结果无法读取：") + reason);
    }
    if (qsizetype(result.mesh.positions.size()) != garmentVertices_) {
        dropOutput();
        return fail(QStringLiteral("计算结果有 %1 个顶点，服装模型有 %2 个，结果未采用。")
                        .arg(result.mesh.positions.size())
                        .arg(garmentVertices_));
    }
    QDir().mkpath(resultFolder_);
    const QString stem = resultFolder_ + baseName_ + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first try uses stem + ".obj"; when that name is taken, stem + "-2.obj", then -3 and so
    // on up to -999. Any error other than an existing name ends the save at once.
    for (int n = 1; n < 1000; ++n) {
        const QString target = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".obj");
        const int e = moveNoReplace(out_, target);
        if (e == 0) {
            emit finished(true, target, QStringLiteral("高级试穿完成。"));
            return;
        }
        if (e != EEXIST) return fail(QStringLiteral("无法保存计算结果 %1：%2").arg(target, QString::fromLocal8Bit(std::strerror(e))));
    }
    fail(QStringLiteral("无法保存计算结果：") + stem);
}

void FittingJob::fail(const QString& message) { emit finished(false, {}, message); }

}  // namespace mirra::cloth
