#pragma once
// Single instance and the item hand-over: a path named on the command line reaches the running
// instance over a local socket (one per user and program folder) and is handed to the item
// installer once.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace mirra {

class ItemHandOver : public QObject {
    Q_OBJECT
public:
    explicit ItemHandOver(QObject* parent = nullptr);
    ~ItemHandOver() override;

    // Name of the local socket for this user and program folder.
    static QString serverName();

    // Sends `path` to a running instance. True when one took it (this process should end).
    static bool sendToRunningInstance(const QString& path, int timeoutMs = 2000);

    // Starts listening; false when another instance already listens.
    bool listen();
    bool isListening() const { return server_.isListening(); }

    // The item path of a handed-over path: relative to the program folder ("/" separators, an
    // absolute path inside it made relative, a relative one taken from the program folder, not
    // the sender's working folder), without the extension; empty when it leaves the folder.
    static QString ItemPathOf(const QString& path);
    // Hands one path over: refused (logged) when it is no item path; otherwise stored as the
    // pending item and passed to the installer.
    void handOver(const QString& path);

    QString PendingItemPath;
    // The item installer; until it exists the path is logged.
    std::function<void(const QString&)> installer;

signals:
    void received(const QString& path);

private:
    QLocalServer server_;
};

}  // namespace mirra
