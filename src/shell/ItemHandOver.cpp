#include "shell/ItemHandOver.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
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

void ItemHandOver::handOver(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!IsInsideFolder(absolute, ProgramFolder())) {
        std::fprintf(stderr, "mirra: item %s refused: it lies outside the program folder %s\n", qPrintable(absolute),
                     qPrintable(ProgramFolder()));
        return;
    }
    PendingItemPath = absolute;
    emit received(absolute);
    if (installer)
        installer(absolute);
    else
        std::fprintf(stderr, "mirra: item handed over: %s (no item installer yet)\n", qPrintable(absolute));
}

}  // namespace mirra
