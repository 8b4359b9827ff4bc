#pragma once
// One advanced fitting: runs the cloth solver res/clolli as a child process on a package and the
// body in "A\body.obj", and keeps its result "A\t.obj" as "cloths\favorite\<B>_<yyyymmdd-hhmmss>.obj"
// (B: the package's name up to its first ".").
//
// The solver is started directly as our own child (never through the desktop's handler for the
// file type); a stale "A\t.obj" is deleted before it starts, so only this run's file can be taken;
// the result is taken only after the solver exits with status 0, and only when it parses and has
// the vertex count of the garment model the package names; it is moved into place without ever
// replacing a file (a second result within the same second is named "..._<time>-2.obj"). A
// time-out and cancel() end the child by its process id, nothing else. A second start while one
// runs is refused. Messages are for the user (Chinese, with the technical reason appended).

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace mirra::cloth {

class FittingJob : public QObject {
    Q_OBJECT
public:
    explicit FittingJob(QObject* parent = nullptr);
    ~FittingJob() override;

    // The solver program; by default "res\clolli" of the program folder given to start().
    void setSolverProgram(const QString& path) { solver_ = path; }
    // Milliseconds before the child is ended; 0 (default): the package's time limit + 30 s.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    // Starts a fitting. Returns false with `why` when it cannot start: a fitting still runs
    // (finished() is then not emitted for this call), or the package, its garment model or the
    // solver is missing (finished(false, ...) is emitted as well).
    bool start(const QString& programFolder, const QString& packagePath, const QString& bodyFile, QString* why = nullptr);
    // Ends the running solver; finished(false, {}, message) follows.
    void cancel();
    bool isRunning() const { return process_ != nullptr; }
    // Where the solver writes: "A\t.obj" of the program folder.
    QString outputPath() const { return out_; }

signals:
    void progress(int percent);
    // ok: `path` is the kept result; otherwise `message` says what went wrong.
    void finished(bool ok, const QString& path, const QString& message);

private:
    void onReadyRead();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void fail(const QString& message);
    void stopChild();

    QString solver_;
    int timeoutMs_ = 0;
    QProcess* process_ = nullptr;
    QTimer timer_;
    QString out_, resultFolder_, baseName_;
    qsizetype garmentVertices_ = 0;
    QByteArray stdout_, stderr_;
    enum class Stop { None, Cancelled, TimedOut } stop_ = Stop::None;
    int usedTimeoutMs_ = 0;
};

}  // namespace mirra::cloth
