/*
 * Starts local servers that the online tests reach over loopback. Nginx writes a config from
 * ContentSiteNginxConfig into root/run, launches the system nginx on a port from FreePort, and
 * counts as up only once that port accepts connections. It retries with a new port up to three
 * times, and terminates the process on destruction. ScriptedServer binds a raw socket to a
 * kernel-chosen loopback port and accepts on a background thread; each connection gets a worker
 * thread that reads one request head, records it in a mutex-guarded list and passes the socket to
 * the test's handler before closing it. SendAll and RangeOf are helpers for such handlers.
 */
#pragma once
// Servers for the online tests and benches: nginx on a free loopback port serving a folder, and a
// small scripted HTTP server whose answers a test writes itself (resets, stalls, wrong ranges).

#include "online/NginxConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirra::testing {

// Gets a port by listening on port 0 and reading back the number the OS assigned. The listener
// closes when s leaves scope, so the caller binds the port afterwards. If listen fails,
// serverPort() returns 0.
inline int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Checks readiness by connecting. Each try waits up to 100 ms and then sleeps 50 ms, so the
// default 100 tries give up after at most about 15 s, and 60 tries after about 9 s.
inline bool WaitForPort(int port, int tries = 100) {
    for (int i = 0; i < tries; ++i) {
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (sock.waitForConnected(100)) return true;
        QThread::msleep(50);
    }
    return false;
}

// nginx serving `root` (its nginx.conf and run/ are written there); stopped by its pid.
class Nginx {
public:
    explicit Nginx(const QString& root, qint64 rateLimit = 0) : root_(root) {
        QDir().mkpath(root + QStringLiteral("/run"));
        // Each attempt takes a fresh port, so a port that gets taken between FreePort and nginx's
        // bind costs only one attempt. The loop ends as soon as ok_ is set.
        for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
            port_ = FreePort();
            const QString conf = root + QStringLiteral("/run/test-nginx.conf");
            QFile f(conf);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            // The config embeds port_, so it is rewritten on every attempt.
            f.write(ContentSiteNginxConfig(root, port_, rateLimit).toUtf8());
            f.close();
            // -p makes root/run the prefix, so relative paths in the config resolve there; -e
            // sends the startup error log there as well.
            process_.start(QStringLiteral("/usr/sbin/nginx"),
                           {QStringLiteral("-p"), root + QStringLiteral("/run"), QStringLiteral("-c"), conf,
                            QStringLiteral("-e"), root + QStringLiteral("/run/error.log")});
            // An attempt counts only if all three checks pass: the process launched, the port
            // answered within 60 tries, and the started process is still running. The last check
            // means a port answered by some other listener does not count.
            ok_ = process_.waitForStarted(5000) && WaitForPort(port_, 60) &&
                  process_.state() == QProcess::Running;
            // A failed attempt is stopped before the next attempt reuses process_.
            if (!ok_) stop();
        }
    }
    ~Nginx() { stop(); }
    bool ok() const { return ok_; }
    int port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    // Does nothing when no process runs, so both the failed-attempt path and the destructor can
    // call it. If the process has not exited 5 s after the terminate, it is killed and given 2 s
    // more.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();  // SIGTERM to the pid we started
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }
    QString root_;
    QProcess process_;
    int port_ = 0;
    // Stays false until an attempt passes all checks; it also ends the retry loop.
    bool ok_ = false;
};

// A request as the scripted server saw it.
struct SeenRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
};

// One request per connection: the handler writes to the socket whatever it likes; the server
// then closes it.
class ScriptedServer {
public:
    using Handler = std::function<void(int fd, const SeenRequest&)>;

    // Binds to port 0 on loopback so the kernel picks the port. SO_REUSEADDR allows the bind while
    // older sockets on an address linger in TIME_WAIT.
    explicit ScriptedServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 64);
        // getsockname fills in the port the kernel chose, which is converted from network byte
        // order.
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, once listen_ and port_ are set, so url() is valid as soon as construction
        // returns.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // stop_ ends both loops within one 50 ms poll. The acceptor is joined first, so workers_ no
    // longer grows while it is joined. A handler that is still running delays destruction until it
    // returns.
    ~ScriptedServer() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : workers_) t.join();
        ::close(listen_);
    }
    // The path only shows up in SeenRequest.path; what gets answered is up to the handler.
    QString url(const char* path = "/f.bin") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    // Returns a copy taken under the lock, so a test can read it while workers are still
    // appending.
    std::vector<SeenRequest> seen() {
        std::lock_guard<std::mutex> l(mutex_);
        return seen_;
    }
    // Every loop checks this between 50 ms polls. A worker that sees it before a full head has
    // arrived closes the socket without recording anything or calling the handler.
    std::atomic<bool> stop_{false};

private:
    // Polls with a 50 ms timeout rather than blocking in accept, so stop_ is noticed promptly.
    // Each accepted socket gets its own thread, which is joined only in the destructor.
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Reads until the blank line that ends the head; any body stays unread. The request is
    // recorded before the handler runs, so seen() already shows it while the handler writes. A
    // peer that closes before a full head arrives leaves no record.
    void serve(int fd) {
        std::string buffer;
        char chunk[4096];
        while (!stop_) {
            const size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                SeenRequest r = parse(buffer.substr(0, end));
                buffer.erase(0, end + 4);
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    seen_.push_back(r);
                }
                // The handler gets the raw fd and writes the whole answer itself; the fd is closed
                // right after the handler returns.
                handler_(fd, r);
                break;  // one request per connection; answers say "Connection: close"
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // 0 means the peer closed and a negative value means an error; either way the
            // connection is dropped.
            if (n <= 0) break;
            buffer.append(chunk, size_t(n));
        }
        ::close(fd);
    }
    // The head arrives without its final blank line. The method runs up to the first space, and
    // the path lies between the first and the last space, so "GET /f.bin HTTP/1.1" gives "GET" and
    // "/f.bin". Header names are lower-cased and leading spaces of values are dropped. A repeated
    // name keeps its last value, and lines without a colon are skipped.
    static SeenRequest parse(const std::string& head) {
        SeenRequest r;
        size_t pos = head.find("\r\n");
        const std::string first = head.substr(0, pos);
        r.method = first.substr(0, first.find(' '));
        r.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        // pos always points at a CRLF. The line starts two bytes after it and runs to the next
        // CRLF or to the end of the head.
        while (pos != std::string::npos && pos < head.size()) {
            const size_t next = head.find("\r\n", pos + 2);
            const std::string line =
                head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                r.headers[name] = line.substr(v);
            }
            pos = next;
        }
        return r;
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// Loops because send may write only part of the buffer. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE. On an error or a zero return, the function returns quietly and the rest stays
// unsent.
inline void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// "bytes=A-B" → {A, B}; {-1, -1} when absent.
inline std::pair<long long, long long> RangeOf(const SeenRequest& r) {
    const auto it = r.headers.find("range");
    if (it == r.headers.end()) return {-1, -1};
    long long a = -1, b = -1;
    // Fields that do not parse stay -1, so "bytes=0-99" gives {0, 99} and "bytes=100-" gives {100,
    // -1}.
    std::sscanf(it->second.c_str(), "bytes=%lld-%lld", &a, &b);
    return {a, b};
}

}  // namespace mirra::testing
