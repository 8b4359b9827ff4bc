#include "shell/ItemHandOver.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <cstdio>
#include <unistd.h>

namespace mirra {

ItemHandOver::ItemHandOver(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            // One UTF-8 path per line; the sender may already be gone when we get to read.
            auto readLines = [this, s] {
                while (s->canReadLine()) {
                    const QString path = QString::fromUtf8(s->readLine()).trimmed();
                    if (!path.isEmpty()) handOver(path);
                }
            };
            connect(s, &QLocalSocket::readyRead, s, readLines);
            connect(s, &QLocalSocket::disconnected, s, [s, readLines] {
                readLines();
                s->deleteLater();
            });
            readLines();
        }
    });
}

ItemHandOver::~ItemHandOver() { server_.close(); }

QString ItemHandOver::serverName() {
    const QByteArray folder = QCryptographicHash::hash(ProgramFolder().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("mirra-%1-%2").arg(getuid()).arg(QString::fromLatin1(folder));
}

bool ItemHandOver::sendToRunningInstance(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QFileInfo(path).absoluteFilePath().toUtf8() + '\n');
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return ok;
}

bool ItemHandOver::listen() {
    // Listening would silently replace a live instance's socket, so ask first whether one answers;
    // a socket left by a crashed instance answers nothing and is removed.
    QLocalSocket probe;
    probe.connectToServer(serverName());
    if (probe.waitForConnected(300)) return false;
    QLocalServer::removeServer(serverName());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(serverName());
}

QString ItemHandOver::ItemPathOf(const QString& path) {
    // Relative paths are relative to the program folder, whichever folder the sender ran in.
    const QString root = ProgramFolder();
    // Backslashes separate folders too, as in the catalogs' own paths.
    const QString given = QString(path.trimmed()).replace(u'\\', u'/');
    if (given.isEmpty()) return {};
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(given) ? given : root + u'/' + given);
    if (!IsInsideFolder(absolute, root)) return {};
    QString relative = QDir(root).relativeFilePath(absolute);
    // The item is named without its extension.
    const qsizetype slash = relative.lastIndexOf(u'/');
    const qsizetype dot = relative.indexOf(u'.', slash + 1);
    if (dot > slash + 1) relative.truncate(dot);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("../"))) return {};
    return relative;
}

void ItemHandOver::handOver(const QString& path) {
    const QString item = ItemPathOf(path);
    if (item.isEmpty()) {
        std::fprintf(stderr, "mirra: item %s refused: it is not an item inside the program folder %s\n", qPrintable(path),
                     qPrintable(ProgramFolder()));
        return;
    }
    PendingItemPath = item;
    std::fprintf(stderr, "mirra: item handed over: %s\n", qPrintable(item));
    emit received(item);
    if (installer) installer(item);
}

}  // namespace mirra
