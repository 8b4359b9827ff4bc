// The command port under load, on loopback: 100 clients at once each sending one message, one
// client sending 1 MB without a line end, and 1000 connections opened and closed at once. The
// server must take every message, stay up, answer the next message and give its memory back.
//
// Prints the figures and, against one message sent to an idle port in the same run:
//   ratio port_message_after_load   latency of a message after the load / before it
//   ratio port_load_per_message     load time per message / one message's latency
// Exits 1 when a message is lost, the port stops answering, or memory stays up.

#include "BenchSupport.h"
#include "person/CommandPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mirra;

namespace {

int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

long RssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the event loop until `done` or 30 s.
template <class F>
bool Until(F done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CommandPort port;
    if (!port.listen(QHostAddress::LocalHost, 0)) return 1;
    const quint16 p = port.port();
    std::atomic<int> received{0};
    int refused = 0;
    QObject::connect(&port, &CommandPort::MessageReceived, [&](const PortMessage&) { ++received; });
    QObject::connect(&port, &CommandPort::messageRefused, [&](const QString&) { ++refused; });

    // One message on an idle port: sent, taken, connection gone.
    const auto oneMessage = [&](const std::string& name) {
        const int before = received;
        return bench::TimedMs([&] {
            std::thread client([&] {
                const int fd = Connect(p);
                if (fd >= 0) {
                    SendAll(fd, name + "|2|*|*|88,70,92,74\n");
                    ::close(fd);
                }
            });
            Until([&] { return received > before && port.connectionCount() == 0; });
            client.join();
        });
    };
    std::vector<double> idle;
    for (int i = 0; i < 30; ++i) idle.push_back(oneMessage("warm" + std::to_string(i)));
    const double baseline = bench::Median(idle);
    Until([&] { return port.connectionCount() == 0; });
    const long rssBefore = RssKiB();
    const int before = received;

    // The load, from one client thread while the server runs here.
    constexpr int kClients = 100, kOpenClose = 1000;
    std::atomic<bool> clientsDone{false};
    std::atomic<int> connectFailures{0};
    QElapsedTimer load;
    load.start();
    std::thread clients([&] {
        std::vector<int> fds;
        for (int i = 0; i < kClients; ++i) {
            const int fd = Connect(p);
            if (fd < 0) ++connectFailures;
            fds.push_back(fd);
        }
        const int garbage = Connect(p);
        std::thread big([&] {
            std::mt19937 random(7);
            std::string bytes(1 << 20, '\0');
            for (char& c : bytes) {
                c = char(random() & 0xff);
                if (c == '\n') c = 'x';
            }
            if (garbage < 0 || !SendAll(garbage, bytes)) ++connectFailures;
            if (garbage >= 0) ::close(garbage);
        });
        for (int i = 0; i < kClients; ++i)
            if (fds[size_t(i)] >= 0) {
                SendAll(fds[size_t(i)], "Client " + std::to_string(i) + "|1|*|2|90 80 95 85\n");
                ::close(fds[size_t(i)]);
            }
        for (int i = 0; i < kOpenClose; ++i) {
            const int fd = Connect(p);
            if (fd < 0) ++connectFailures;
            else ::close(fd);
        }
        big.join();
        clientsDone = true;
    });
    const bool settled = Until([&] { return clientsDone && received - before == kClients && port.connectionCount() == 0; });
    const double loadMs = double(load.nsecsElapsed()) / 1e6;
    clients.join();
    const int loadMessages = received - before;

    std::vector<double> after;
    for (int i = 0; i < 30; ++i) after.push_back(oneMessage("after" + std::to_string(i)));
    const double afterLoad = bench::Median(after);
    const long rssAfter = RssKiB();

    std::printf("port: %d of %d load messages taken, %d refused (the 1 MB line), %d connect failures\n", loadMessages,
                kClients, refused, int(connectFailures));
    std::printf("port: load of %d clients + 1 MB + %d open-close in %.1f ms; one message %.3f ms idle, %.3f ms after\n",
                kClients, kOpenClose, loadMs, baseline, afterLoad);
    std::printf("port: resident memory %ld KiB before the load, %ld KiB after; %zu bytes held, %d connections open\n",
                rssBefore, rssAfter, port.bufferedBytes(), port.connectionCount());
    std::printf("ratio port_message_after_load %.3f\n", afterLoad / baseline);
    std::printf("ratio port_load_per_message %.3f\n", loadMs / (kClients + 1 + kOpenClose) / baseline);

    const bool ok = settled && loadMessages == kClients && connectFailures == 0 && port.isListening() &&
                    after.size() == 30 && received == before + kClients + 30 && port.bufferedBytes() == 0 &&
                    rssAfter <= rssBefore + 4096;
    if (!ok) std::fprintf(stderr, "port_bench: the port lost messages, stopped answering or kept memory\n");
    return ok ? 0 : 1;
}
