#pragma once
// Installs online items: from an item address a catalog page finished loading, or from an item
// path handed over by another process. An item whose marker file is on disk installs without a
// download; otherwise its package is fetched (five pieces) into "res\download\", checked and
// unpacked into the item's folder. Requests are queued: one runs at a time, later ones wait,
// the same item asked for again while queued is taken once. The fetch and the unpacking run on a
// worker thread; signals arrive on the installer's thread.

#include "online/Downloader.h"
#include "online/ItemAddress.h"
#include "online/PackageInstaller.h"

#include <QObject>
#include <QQueue>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace mirra {

struct InstallOutcome {
    bool ok = false;
    QString error;  // one line, when !ok
    ItemRequest item;
    bool downloaded = false;  // false: installed from what was on disk
    bool tryOn2D = false;     // a garment for the 2D try-on only (Name + "_F.mmz", no model)
    QString folder;           // the item's real folder
    int pieces = 0;
    int64_t bytes = 0;
};

struct InstallJob {
    ItemRequest item;
    QString packageUrl;
    bool handedOver = false;  // a handed-over path: a garment may be for the 2D try-on only
};

// The whole install of one item on the calling thread (what the worker runs; `mirra-online`
// calls it directly).
InstallOutcome InstallItem(const InstallJob& job, const DownloadOptions& download = {},
                           const PackageLimits& limits = {}, const SegmentedDownload::Progress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

// The job for an item address of the configured content folder, or nothing (`why`).
std::optional<InstallJob> JobForAddress(const QString& address, QString* why = nullptr);
// The job for a handed-over item path (relative to the program folder, or absolute inside it).
std::optional<InstallJob> JobForItemPath(const QString& path, QString* why = nullptr);

class OnlineInstaller : public QObject {
    Q_OBJECT
public:
    explicit OnlineInstaller(QObject* parent = nullptr);
    // Cancels a running download and waits for its worker.
    ~OnlineInstaller() override;

    // A page address finished loading: queued when it names an item of the content folder.
    bool request(const QString& address);
    // `InstallPendingItem`: an item path handed over by another process.
    bool requestPath(const QString& itemPath);
    bool enqueue(const InstallJob& job);

    // `Downloading`: a request is being worked on.
    bool busy() const { return running_; }
    int queued() const { return int(queue_.size()); }
    // Ends the running request (reported as failed) and drops the queued ones.
    void cancel();

    DownloadOptions downloadOptions;
    PackageLimits limits;

signals:
    // A request begins (the gauge is shown); `downloading` false when it installs from disk.
    void started(const QString& name, bool downloading);
    void progress(qint64 bytes, qint64 total);
    // The item's files are in place: `kind` is an ItemKind, `folder` its real folder.
    void installed(int kind, const QString& Folder, const QString& Name, const QString& folder);
    // A garment for the 2D try-on only (`HandTo2DTryOn`): its type is the name's first digit (0 when none).
    void handTo2DTryOn(const QString& Folder, const QString& Name, int garmentType);
    void failed(const QString& message);
    // Every request ends here, whatever its outcome (hide the gauge, clear the flag).
    void finished();

private:
    void startNext();
    void done(const InstallOutcome& outcome);

    QQueue<InstallJob> queue_;
    InstallJob current_;
    bool running_ = false;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
};

}  // namespace mirra
