/*
 * Runs a TCP server for line-based person commands. Each accepted socket gets a MessageFramer and
 * an idle timer. read() feeds incoming bytes to the framer and closed() drains and finishes it;
 * complete lines are parsed by ParsePortMessage and emitted as MessageReceived, and oversized
 * lines, idle half-messages and excess connections go out as messageRefused. Messages are fields
 * separated by '|': name, sex, head picture, body type and measures. A field that is not given or
 * is invalid leaves a default and adds a problem text.
 */
#include "person/CommandPort.h"

#include "platform/Settings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace mirra {

namespace {

const QString kPortSection = QStringLiteral("Port");

// The raw text for display: valid UTF-8 as it is, every other control byte or invalid byte as \xNN.
QString Printable(std::string_view bytes) {
    // If the whole input is valid UTF-8, only C0 controls and DEL are escaped; otherwise every
    // byte outside printable ASCII is escaped, so "A" followed by a tab and "B" shows as A\x09B.
    QString out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) {
        for (QChar c : decoded) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
        return out;
    }
    for (unsigned char b : bytes) {
        if (b < 0x20 || b >= 0x7f)
            out += QStringLiteral("\\x%1").arg(unsigned(b), 2, 16, QChar(u'0'));
        else
            out += QChar(b);
    }
    return out;
}

bool HasControl(const QString& s) {
    for (QChar c : s)
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) return true;
    return false;
}

bool NotGiven(const QString& field) {
    // "", "*" and "-1" all mean "not given" and leave the field's default.
    return field.isEmpty() || field == u'*' || field == QStringLiteral("-1");
}

// A decimal integer of at most 9 digits.
std::optional<int> Integer(const QString& field) {
    // Nine digits at most keep toInt within int range; a leading + or - is accepted.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!re.match(field).hasMatch()) return std::nullopt;
    return field.toInt();
}

// A plain decimal number ("88", "88.5", ".5"): no exponent, no infinities.
std::optional<double> Decimal(const QString& field) {
    // No minus sign is accepted, so negatives fail as "not a number"; "88." and ".5" both match.
    static const QRegularExpression re(QStringLiteral("^[+]?([0-9]{1,9}(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!re.match(field).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString Shown(const QString& field) {
    // Long values are cut to 40 characters plus an ellipsis so that problem texts stay short.
    return field.size() > 40 ? u'"' + field.left(40) + QStringLiteral("…\"") : u'"' + field + u'"';
}

}  // namespace

PortMessage ParsePortMessage(std::string_view bytes) {
    PortMessage m;
    m.text = Printable(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // Invalid bytes still decode (as replacement characters); the message is kept and the problem
    // noted.
    if (utf8.hasError()) m.problems << QStringLiteral("文字：不是 UTF-8 编码，无效字符已去掉");

    // Expected layout is name|sex|picture|bodytype|measures; missing fields are padded with empty
    // strings, which count as not given.
    QStringList fields = text.split(u'|');
    for (QString& f : fields) f = f.trimmed();
    if (fields.size() < 5)
        m.problems << QStringLiteral("消息：只有 %1 段（应为 5 段），其余视为未给出").arg(fields.size());
    else if (fields.size() > 5)
        m.problems << QStringLiteral("消息：有 %1 段，第 5 段之后的被忽略").arg(fields.size());
    while (fields.size() < 5) fields << QString();
    tSocketInfo& info = m.info;

    // name
    if (HasControl(fields[0]))
        m.problems << QStringLiteral("姓名：含有控制字符或无效字符");
    else
        info.name = fields[0];

    // sex
    if (!NotGiven(fields[1])) {
        const auto sex = Integer(fields[1]);
        if (sex && (*sex == 1 || *sex == 2))
            info.sex = *sex;
        else
            m.problems << QStringLiteral("性别：%1 不是 1、2 或 *").arg(Shown(Printable(fields[1].toStdString())));
    }

    // head picture; double quotes around it are dropped
    QString picture = fields[2];
    // The quotes are stripped before the "*" test, so "\"*\"" also counts as not given; an empty
    // picture is stored as empty.
    if (picture.size() >= 2 && picture.startsWith(u'"') && picture.endsWith(u'"')) picture = picture.mid(1, picture.size() - 2).trimmed();
    if (HasControl(picture))
        m.problems << QStringLiteral("头像图片：含有控制字符或无效字符");
    else if (picture != u'*')
        info.headPicture = picture;

    // body type
    if (!NotGiven(fields[3])) {
        const auto type = Integer(fields[3]);
        if (!type)
            m.problems << QStringLiteral("体型：%1 不是数字").arg(Shown(Printable(fields[3].toStdString())));
        else if (*type < 1 || *type > 3)
            m.problems << QStringLiteral("体型：%1 不是 1、2 或 3，按尺寸推算").arg(*type);
        else
            info.bodyType = *type;
    }

    // measures
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // "*" means no measures at all. Otherwise each item keeps its position: "88, *, 95.5" becomes
    // [88, −1, 95.5], so the values stay aligned with the measure names.
    if (fields[4] != u'*') {
        const QStringList items = fields[4].split(separators, Qt::SkipEmptyParts);
        if (items.size() > kMaxPortMeasures)
            m.problems << QStringLiteral("尺寸：给出 %1 项，只取前 %2 项").arg(items.size()).arg(kMaxPortMeasures);
        for (qsizetype k = 0; k < items.size() && k < kMaxPortMeasures; ++k) {
            const QString& item = items[k];
            float value = -1;
            if (!NotGiven(item)) {
                const auto v = Decimal(item);
                if (!v)
                    m.problems << QStringLiteral("第 %1 项尺寸：%2 不是数字").arg(k + 1).arg(Shown(Printable(item.toStdString())));
                else if (*v <= 0 || *v > 1000)
                    m.problems << QStringLiteral("第 %1 项尺寸：%2 厘米超出范围").arg(k + 1).arg(item);
                else
                    value = float(*v);
            }
            info.measures.push_back(value);
        }
    }
    return m;
}

std::vector<std::string> MessageFramer::feed(std::string_view bytes) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        // Each LF ends a message. A line that grows past kMaxPortMessageBytes is dropped whole:
        // the buffer is freed, and the rest of the line up to the next LF is skipped.
        const size_t lf = bytes.find('\n');
        const std::string_view part = bytes.substr(0, lf);
        if (!discarding_) {
            if (buffer_.size() + part.size() > kMaxPortMessageBytes) {
                buffer_.clear();
                buffer_.shrink_to_fit();
                discarding_ = true;
                ++overflows_;
            } else {
                buffer_.append(part);
            }
        }
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
        if (!discarding_) {
            // Strips one CR so CRLF senders work; lines made only of whitespace are not emitted.
            if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
            if (buffer_.find_first_not_of(" \t\r\v\f") != std::string::npos) out.push_back(std::move(buffer_));
        }
        buffer_.clear();
        // Leaving discard mode at each LF means an overflow costs only that one line.
        discarding_ = false;
    }
    return out;
}

std::optional<std::string> MessageFramer::finish() {
    std::string rest;
    rest.swap(buffer_);
    const bool dropped = discarding_;
    discarding_ = false;
    // A final line without an LF is still delivered when a connection closes, unless it overflowed
    // or is blank.
    if (dropped || rest.find_first_not_of(" \t\r\v\f") == std::string::npos) return std::nullopt;
    if (rest.back() == '\r') rest.pop_back();
    return rest;
}

PortAddress ReadPortAddress() {
    PortAddress a;
    const QString listen = SettingValue(kPortSection, QStringLiteral("Listen"), QStringLiteral("127.0.0.1"));
    if (!a.address.setAddress(listen)) {
        a.problems << QStringLiteral("mirra.ini [Port] Listen=%1 is not an address; 127.0.0.1 taken").arg(listen);
        a.address = QHostAddress::LocalHost;
    }
    const QString port = SettingValue(kPortSection, QStringLiteral("Port"), QStringLiteral("6008"));
    bool ok = false;
    const uint p = port.toUInt(&ok);
    if (ok && p >= 1 && p <= 65535)
        a.port = quint16(p);
    else
        a.problems << QStringLiteral("mirra.ini [Port] Port=%1 is not a port; 6008 taken").arg(port);

    const QString env = qEnvironmentVariable("MIRRA_PORT").trimmed();
    if (env.isEmpty()) return a;
    QString host, number = env;
    // MIRRA_PORT takes "port", "host:port" or "[v6]:port"; the last colon separates the port so
    // bracketed IPv6 works.
    if (const qsizetype colon = env.lastIndexOf(u':'); colon >= 0) {
        host = env.left(colon);
        number = env.mid(colon + 1);
        if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    }
    // Parses into a copy so a bad variable leaves the settings' address and port untouched.
    QHostAddress address = a.address;
    const uint envPort = number.toUInt(&ok);
    if (!ok || envPort < 1 || envPort > 65535 || (!host.isEmpty() && !address.setAddress(host))) {
        a.problems << QStringLiteral("MIRRA_PORT=%1 is not [address:]port; ignored").arg(env);
        return a;
    }
    a.address = address;
    a.port = quint16(envPort);
    return a;
}

// Per-socket state: the framer holding a half-read line and the idle timer that closes a stalled
// connection.
struct CommandPort::Connection {
    MessageFramer framer;
    QTimer* idle = nullptr;
};

CommandPort::CommandPort(QObject* parent) : QObject(parent), Ser(new QTcpServer(this)) {
    // Registration lets PortMessage travel through queued signal connections.
    qRegisterMetaType<mirra::PortMessage>();
    Ser->setObjectName(QStringLiteral("Ser"));
    connect(Ser, &QTcpServer::newConnection, this, &CommandPort::accept);
}

CommandPort::~CommandPort() { stop(); }

bool CommandPort::start() {
    const PortAddress a = ReadPortAddress();
    for (const QString& p : a.problems) std::fprintf(stderr, "command port: %s\n", qPrintable(p));
    return listen(a.address, a.port);
}

bool CommandPort::listen(const QHostAddress& address, quint16 port) {
    // Listening again first closes the server and drops every open connection.
    stop();
    if (Ser->listen(address, port)) {
        lastError_.clear();
        return true;
    }
    lastError_ = QStringLiteral("cannot listen on %1 port %2: %3").arg(address.toString()).arg(port).arg(Ser->errorString());
    std::fprintf(stderr, "command port: %s\n", qPrintable(lastError_));
    return false;
}

void CommandPort::stop() {
    Ser->close();
    // The map is emptied before aborting, and each socket's signals to this object are cut, so
    // abort cannot re-enter closed() for these sockets.
    auto open = std::move(connections_);
    connections_.clear();
    for (auto& [socket, c] : open) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool CommandPort::isListening() const { return Ser->isListening(); }
quint16 CommandPort::port() const { return Ser->serverPort(); }

size_t CommandPort::bufferedBytes() const {
    size_t n = 0;
    for (const auto& [socket, c] : connections_) n += c->framer.buffered();
    return n;
}

void CommandPort::accept() {
    while (QTcpSocket* socket = Ser->nextPendingConnection()) {
        // Connections over the limit are closed at once and reported; the loop goes on taking the
        // pending ones.
        if (int(connections_.size()) >= kMaxPortConnections) {
            socket->abort();
            socket->deleteLater();
            refuse(QStringLiteral("同时连接超过 %1 个，已关闭一个").arg(kMaxPortConnections));
            continue;
        }
        // The kernel holds what we do not read yet: a fast sender waits instead of filling memory.
        socket->setReadBufferSize(qint64(kMaxPortMessageBytes));
        auto c = std::make_unique<Connection>();
        // Parented to the socket, the timer is deleted along with it.
        c->idle = new QTimer(socket);
        c->idle->setSingleShot(true);
        c->idle->setInterval(kPortIdleMs);
        connect(c->idle, &QTimer::timeout, this, [this, socket] {
            // An idle connection is reported only when a message was half-sent; the framer is
            // reset so the closed() triggered by abort does not deliver that fragment.
            if (connections_.count(socket) && connections_[socket]->framer.buffered() > 0)
                refuse(QStringLiteral("连接在消息中途 %1 秒没有数据，已关闭").arg(kPortIdleMs / 1000));
            if (auto it = connections_.find(socket); it != connections_.end()) it->second->framer = MessageFramer();
            socket->abort();
        });
        c->idle->start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
            // A remote close is left to the disconnected handler, so that case is not handled
            // twice.
            if (e != QAbstractSocket::RemoteHostClosedError) closed(socket);
        });
        connections_.emplace(socket, std::move(c));
        // A client may have sent everything and closed before we looked.
        if (socket->bytesAvailable() > 0) read(socket);
        if (socket->state() != QAbstractSocket::ConnectedState) closed(socket);
    }
}

void CommandPort::read(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    // Each read restarts the idle countdown.
    c.idle->start();
    char chunk[16384];
    std::vector<std::string> messages;
    const int overflowsBefore = c.framer.overflows();
    for (qint64 n; (n = socket->read(chunk, sizeof chunk)) > 0;) {
        auto got = c.framer.feed(std::string_view(chunk, size_t(n)));
        for (auto& m : got) messages.push_back(std::move(m));
    }
    const int overflowed = c.framer.overflows() - overflowsBefore;
    // Several overflows within one read produce a single refusal.
    if (overflowed > 0) refuse(QStringLiteral("消息超过 %1 KiB，已丢弃").arg(kMaxPortMessageBytes / 1024));
    // Delivering may run the event loop (dialogs); the connection may be gone afterwards.
    for (const std::string& m : messages) deliver(m);
}

void CommandPort::closed(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    // Removed from the map before anything else, so repeated disconnected or error signals find
    // nothing and return.
    std::unique_ptr<Connection> c = std::move(it->second);
    connections_.erase(it);
    std::vector<std::string> messages;
    const int overflowsBefore = c->framer.overflows();
    char chunk[16384];
    for (qint64 n; (n = socket->read(chunk, sizeof chunk)) > 0;)
        for (auto& m : c->framer.feed(std::string_view(chunk, size_t(n)))) messages.push_back(std::move(m));
    // Reads what is left, then takes any final unterminated line.
    if (auto rest = c->framer.finish()) messages.push_back(std::move(*rest));
    if (c->framer.overflows() > overflowsBefore)
        refuse(QStringLiteral("消息超过 %1 KiB，已丢弃").arg(kMaxPortMessageBytes / 1024));
    socket->disconnect(this);
    socket->deleteLater();
    // Messages are emitted only after the socket is detached and scheduled for deletion, since
    // handlers may run the event loop.
    for (const std::string& m : messages) deliver(m);
}

void CommandPort::deliver(const std::string& bytes) { emit MessageReceived(ParsePortMessage(bytes)); }

void CommandPort::refuse(const QString& reason) {
    // Each refusal goes both to stderr and to listeners, which show it in `bTest`.
    std::fprintf(stderr, "command port: %s\n", qPrintable(reason));
    emit messageRefused(reason);
}

}  // namespace mirra
