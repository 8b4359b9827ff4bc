#pragma once
// The command port: another program (a body scanner, a measuring station) creates a person by
// sending one line of text over TCP:
//
//     name | sex | head picture | body type | measures
//
// Fields are split only at '|' and trimmed of blanks ("Mary Ann" is one name); a field that is
// empty, "*" or "-1" is not given. Sex is 1 (male) or 2 (female); body type 1 (standard),
// 2 (plump) or 3 (slim), any other integer counts as not given; measures are centimetres
// separated by commas or blanks, decimals accepted. A message ends at LF (a CR before it is
// dropped) or when the connection closes. Nothing is sent back.
//
// The port listens on loopback unless the settings widen it: `mirra.ini` [Port] Listen and Port,
// overridden by MIRRA_PORT ("6008", "127.0.0.1:6008" or "[::1]:6008").

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace mirra {

// The last message received.
struct tSocketInfo {
    QString name;
    int sex = -1;       // 1 male, 2 female, -1 not given
    QString headPicture;
    int bodyType = -1;  // 1 standard, 2 plump, 3 slim, -1 not given
    std::vector<float> measures;  // centimetres in message order; -1 = not given
};

struct PortMessage {
    tSocketInfo info;
    QString text;          // the message as received, control characters shown as \xNN
    QStringList problems;  // one line per field that was refused or changed, with the reason
};

inline constexpr size_t kMaxPortMessageBytes = 64 * 1024;
inline constexpr int kMaxPortMeasures = 64;
inline constexpr int kMaxPortConnections = 256;
inline constexpr int kPortIdleMs = 30000;

// Parses one message (without its LF). Never throws; what cannot be used is not given and named
// in `problems`.
PortMessage ParsePortMessage(std::string_view bytes);

// Cuts one connection's bytes into messages at LF. At most kMaxPortMessageBytes are held: a
// longer message is dropped whole (up to its LF) and counted in `overflows`.
class MessageFramer {
public:
    // The messages completed by `bytes`, without their LF; blank lines are skipped.
    std::vector<std::string> feed(std::string_view bytes);
    // The connection closed: the unfinished message, if any.
    std::optional<std::string> finish();
    size_t buffered() const { return buffer_.size(); }
    int overflows() const { return overflows_; }

private:
    std::string buffer_;
    bool discarding_ = false;
    int overflows_ = 0;
};

struct PortAddress {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 6008;
    QStringList problems;  // settings that could not be used (their defaults were taken)
};

// The address and port from the settings file and MIRRA_PORT.
PortAddress ReadPortAddress();

class CommandPort : public QObject {
    Q_OBJECT
public:
    explicit CommandPort(QObject* parent = nullptr);
    ~CommandPort() override;

    // Listens where the settings say. On failure the reason goes to stderr and lastError(); the
    // caller carries on without the port.
    bool start();
    bool listen(const QHostAddress& address, quint16 port);
    void stop();

    bool isListening() const;
    quint16 port() const;
    QString lastError() const { return lastError_; }
    int connectionCount() const { return int(connections_.size()); }
    // Bytes held by all connections' framers.
    size_t bufferedBytes() const;

    QTcpServer* const Ser;

signals:
    void MessageReceived(const mirra::PortMessage& message);
    // A message that could not be taken (too long, connection idle or over the limit).
    void messageRefused(const QString& reason);

private:
    struct Connection;
    void accept();
    void read(QTcpSocket* socket);
    void closed(QTcpSocket* socket);
    void deliver(const std::string& bytes);
    void refuse(const QString& reason);

    std::unordered_map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
    QString lastError_;
};

}  // namespace mirra

Q_DECLARE_METATYPE(mirra::PortMessage)
