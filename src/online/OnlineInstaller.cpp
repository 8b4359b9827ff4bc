/*
 * Turns item addresses and handed-over item paths into install jobs and runs them. InstallItem
 * skips the download when the item's marker file is already on disk; otherwise it fetches the
 * package, lets InstallPackage check and unpack it, then checks the disk again. OnlineInstaller
 * queues jobs and runs one at a time on its own thread. Progress and the outcome are posted back
 * to the installer's thread, where done emits the result and finished, then starts the next job;
 * the cancel flag is shared with the running worker.
 */
#include "online/OnlineInstaller.h"

#include "online/OnlineSettings.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirra {

namespace {

bool exists(const QString& relative) { return QFileInfo::exists(ResolvePath(relative)); }

QString withoutSlash(QString s) {
    while (s.endsWith(u'/')) s.chop(1);
    return s;
}

}  // namespace

std::optional<InstallJob> JobForAddress(const QString& address, QString* why) {
    const auto item = ParseItemAddress(address, ContentFolderUrl(), why);
    if (!item) return std::nullopt;
    return InstallJob{*item, PackageUrlOf(*item, ContentFolderUrl()), false};
}

std::optional<InstallJob> JobForItemPath(const QString& path, QString* why) {
    const auto item = ParseItemPath(path, ProgramFolder(), why);
    if (!item) return std::nullopt;
    return InstallJob{*item, HandOverPackageUrlOf(*item, HandOverPackagesUrl()), true};
}

InstallOutcome InstallItem(const InstallJob& job, const DownloadOptions& download,
                           const PackageLimits& limits, const SegmentedDownload::Progress& progress,
                           const std::atomic<bool>* cancel) {
    InstallOutcome o;
    o.item = job.item;
    const ItemRequest& it = job.item;
    o.folder = withoutSlash(ResolvePath(it.Folder));
    const bool garment = it.kind == ItemKind::Garment;
    const QString model = it.Folder + it.Name + QStringLiteral(".mz");
    const QString flat = it.Folder + it.Name + QStringLiteral("_F.mmz");
    // Decides the outcome from what is on disk, whichever path led here; it is called both when
    // nothing had to be fetched and after unpacking.
    auto finish = [&] {
        // A handed-over garment without a model is one for the 2D try-on.
        if (job.handedOver && garment && !exists(model)) o.tryOn2D = exists(flat);
        o.ok = exists(it.markerFile()) || o.tryOn2D;
        if (!o.ok && o.error.isEmpty())
            o.error = QStringLiteral("%1 is missing after the install").arg(it.markerFile());
        return o;
    };
    // Already installed, so there is no download and downloaded stays false; a handed-over garment
    // also counts when only its flat file is present.
    if (exists(it.markerFile()) || (job.handedOver && garment && exists(flat))) return finish();

    const QString downloads = withoutSlash(ResolvePath(QStringLiteral("res\\download\\")));
    // The caller's options are copied and only their staging folder is replaced by the download
    // folder.
    DownloadOptions options = download;
    options.stagingFolder = downloads;
    const QString archive = downloads + u'/' + it.Name + QStringLiteral(".zip");
    const DownloadResult got = SegmentedDownload::Run(job.packageUrl, archive, options, progress, cancel);
    if (!got.ok) {
        o.error = QStringLiteral("download of %1 failed: %2").arg(job.packageUrl, got.error);
        return o;
    }
    o.downloaded = true;
    o.pieces = got.pieces;
    o.bytes = got.bytes;
    // A handed-over garment's package may carry the flat file instead of the kind's marker; either
    // one passes.
    QStringList markers{it.Name + ItemRequest::MarkerExtension(it.kind)};
    if (job.handedOver && garment) markers << it.Name + QStringLiteral("_F.mmz");
    // Unpacks through a fresh staging folder named after the item, next to the archive.
    const PackageVerdict v = InstallPackage(
        archive, it.Name, markers, downloads + u'/' + it.Name + QStringLiteral(".staging"), o.folder, limits);
    // The archive is removed whether the package was accepted or refused.
    QFile::remove(archive);
    if (!v.ok) {
        o.error = QStringLiteral("package %1 refused: %2").arg(job.packageUrl, v.error);
        return o;
    }
    return finish();
}

OnlineInstaller::OnlineInstaller(QObject* parent) : QObject(parent) {}

OnlineInstaller::~OnlineInstaller() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

bool OnlineInstaller::request(const QString& address) {
    // A refused address is not reported: any finished page load comes here, item or not.
    QString why;
    const auto job = JobForAddress(address, &why);
    return job && enqueue(*job);
}

bool OnlineInstaller::requestPath(const QString& itemPath) {
    QString why;
    const auto job = JobForItemPath(itemPath, &why);
    if (!job) {
        emit failed(QStringLiteral("item %1 refused: %2").arg(itemPath, why));
        return false;
    }
    return enqueue(*job);
}

bool OnlineInstaller::enqueue(const InstallJob& job) {
    // Jobs are the same when Folder and Name match ignoring case; a repeat of the running job or a
    // queued one is accepted without being queued again.
    auto same = [&job](const InstallJob& other) {
        return other.item.Folder.compare(job.item.Folder, Qt::CaseInsensitive) == 0 &&
               other.item.Name.compare(job.item.Name, Qt::CaseInsensitive) == 0;
    };
    if (running_ && same(current_)) return true;
    for (const InstallJob& q : queue_)
        if (same(q)) return true;
    queue_.enqueue(job);
    if (!running_) startNext();
    return true;
}

void OnlineInstaller::cancel() {
    queue_.clear();
    // Only the running job sees the flag; startNext clears it before the next one starts.
    cancel_ = true;
}

void OnlineInstaller::startNext() {
    if (running_ || queue_.isEmpty()) return;
    // The previous worker has already posted its outcome; joining releases its thread before the
    // handle is reused.
    if (worker_.joinable()) worker_.join();
    current_ = queue_.dequeue();
    running_ = true;
    cancel_ = false;
    emit started(current_.item.Name, !exists(current_.item.markerFile()));
    // The job, options and limits are copied into the thread, so it never reads members that the
    // installer's thread may change.
    const InstallJob job = current_;
    const DownloadOptions options = downloadOptions;
    const PackageLimits caps = limits;
    worker_ = std::thread([this, job, options, caps] {
        // Below the window's thread: fetching and unpacking never make its timers late.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
        // Progress and the outcome are posted as queued calls, so every signal is emitted on the
        // installer's thread.
        auto report = [this](int64_t bytes, int64_t total) {
            QMetaObject::invokeMethod(
                this, [this, bytes, total] { emit progress(bytes, total); }, Qt::QueuedConnection);
        };
        const InstallOutcome outcome = InstallItem(job, options, caps, report, &cancel_);
        QMetaObject::invokeMethod(
            this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

void OnlineInstaller::done(const InstallOutcome& o) {
    if (worker_.joinable()) worker_.join();
    // running_ is cleared before the signals, so their receivers see the installer idle and may
    // enqueue; the next job starts only after finished.
    running_ = false;
    if (!o.ok) {
        emit failed(o.error);
    } else if (o.tryOn2D) {
        emit handTo2DTryOn(o.item.Folder, o.item.Name, GarmentTypeOfName(o.item.Name));
    } else {
        emit installed(int(o.item.kind), o.item.Folder, o.item.Name, o.folder);
    }
    emit finished();
    startNext();
}

}  // namespace mirra
