// The segmented downloader against nginx and against a scripted server that misbehaves, and the
// queued installer against nginx.

#include "OnlineServers.h"
#include "online/Downloader.h"
#include "online/OnlineInstaller.h"
#include "online/PackageWriter.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace mirra;
using namespace mirra::testing;

namespace {

// Fills n bytes from a generator seeded with seed, so the same seed always yields the same content
// across runs and servers; the resume test passes 11 to get a file unlike the default one.
QByteArray randomBytes(int n, quint32 seed = 7) {
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (int i = 0; i < n; ++i) b[i] = char(g.generate() & 0xff);
    return b;
}

// Creates the parent folders first, since tests write into site and staging subfolders that may
// not exist yet, and truncates so a rewrite replaces older, longer content.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Hidden files are listed too, so a leftover piece or state file in staging fails the emptiness
// checks whatever its name.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// The one-second stall limit and two-second connect timeout keep the stall and dead-server cases
// short; a test that needs a long stall raises stallSeconds on the returned options.
DownloadOptions quick(const QString& staging) {
    DownloadOptions o;
    o.stagingFolder = staging;
    o.connectTimeoutMs = 2000;
    o.stallSeconds = 1;
    return o;
}

// ---- nginx -------------------------------------------------------------------------------

class WithNginx : public ::testing::Test {
protected:
    // The main file is 1000003 bytes, which the range planner splits into four 200000-byte pieces
    // and a last one of 200003 bytes; the three-byte file is below the five-byte minimum for
    // pieces.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        site_ = dir_.path() + QStringLiteral("/site");
        data_ = randomBytes(1000003);
        writeFile(site_ + QStringLiteral("/f.bin"), data_);
        writeFile(site_ + QStringLiteral("/tiny.bin"), "abc");
        // The server starts only after both files are written, serving the site folder.
        server_ = std::make_unique<Nginx>(site_);
        ASSERT_TRUE(server_->ok()) << "nginx did not start";
    }
    // Staging sits beside site under the same temporary folder, so it is removed along with dir_.
    QString staging() const { return dir_.path() + QStringLiteral("/staging"); }
    QTemporaryDir dir_;
    QString site_;
    // Kept to compare against the joined output and against the progress totals.
    QByteArray data_;
    std::unique_ptr<Nginx> server_;
};

TEST_F(WithNginx, FivePiecesJoinedInOrderWithProgressAsTheirSum) {
    const QString out = dir_.path() + QStringLiteral("/out.bin");
    // last starts at -1 so the first report, even one of zero bytes, counts as rising.
    int64_t last = -1, total = 0;
    bool monotonic = true;
    // The callback receives bytes done so far and the total; the test requires done never to fall
    // and to end exactly at the file size.
    const DownloadResult r = SegmentedDownload::Run(server_->url() + QStringLiteral("/f.bin"), out,
                                                    quick(staging()), [&](int64_t done, int64_t all) {
                                                        monotonic = monotonic && done >= last;
                                                        last = done;
                                                        total = all;
                                                    });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // A file of five bytes or more is expected to come in exactly five ranged pieces.
    EXPECT_EQ(r.pieces, 5);
    EXPECT_EQ(r.bytes, data_.size());
    EXPECT_EQ(readFile(out), data_);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(last, data_.size());
    EXPECT_EQ(total, data_.size());
    // A successful run must leave no piece and no state behind in staging.
    EXPECT_TRUE(filesIn(staging()).isEmpty()) << filesIn(staging()).join(u' ').toStdString();
    EXPECT_FALSE(r.verified);  // no sidecar listed

    // Fewer than five bytes: one plain GET.
    const DownloadResult t =
        SegmentedDownload::Run(server_->url() + QStringLiteral("/tiny.bin"), out, quick(staging()));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.pieces, 1);
    EXPECT_EQ(readFile(out), "abc");
}

TEST_F(WithNginx, SidecarHashDecides) {
    const QString url = server_->url() + QStringLiteral("/f.bin");
    const QString out = dir_.path() + QStringLiteral("/out.bin");
    // The sidecar follows the hash, two spaces, file name layout with the lowercase hex SHA-256 of
    // the served bytes, at the file's address plus ".sha256".
    const QByteArray hash = QCryptographicHash::hash(data_, QCryptographicHash::Sha256).toHex();
    writeFile(site_ + QStringLiteral("/f.bin.sha256"), hash + "  f.bin\n");
    DownloadResult r = SegmentedDownload::Run(url, out, quick(staging()));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.sha256, hash);

    QFile::remove(out);
    // Sixty-four 'a' characters are valid hex of the right length but match nothing, so the run
    // must fail on comparison rather than on parsing, leaving neither the output nor staged
    // pieces.
    writeFile(site_ + QStringLiteral("/f.bin.sha256"), QByteArray(64, 'a') + "  f.bin\n");
    r = SegmentedDownload::Run(url, out, quick(staging()));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("SHA-256")) << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(filesIn(staging()).isEmpty());
}

TEST_F(WithNginx, MissingFileAndDeadServerFail) {
    const QString out = dir_.path() + QStringLiteral("/out.bin");
    DownloadResult r =
        SegmentedDownload::Run(server_->url() + QStringLiteral("/none.bin"), out, quick(staging()));
    EXPECT_FALSE(r.ok);
    // nginx has no such file; the error text must carry the status code.
    EXPECT_TRUE(r.error.contains("404")) << r.error.toStdString();
    // Nothing was started on the port FreePort gives, so the connection itself fails and no output
    // may appear.
    r = SegmentedDownload::Run(QStringLiteral("http://127.0.0.1:%1/f.bin").arg(FreePort()), out,
                               quick(staging()));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(WithNginx, ResumesFromKeptPiecesWhenLengthAndEtagMatch) {
    // Large enough that nginx's first second of allowance (100 kB a connection) is not all of it.
    const QByteArray big = randomBytes(4000037, 11);
    writeFile(site_ + QStringLiteral("/big.bin"), big);
    const QString url = server_->url() + QStringLiteral("/big.bin");
    const QString out = dir_.path() + QStringLiteral("/out.bin");
    // A first attempt cancelled part-way keeps its pieces.
    std::atomic<bool> cancel{false};
    DownloadOptions slow = quick(staging());
    {
        // The capped server allows 100000 bytes a second per connection, so when cancel fires at
        // about 300000 bytes done most of the 4000037 bytes are still missing and the pieces stay
        // in staging.
        Nginx capped(site_, 100000);
        ASSERT_TRUE(capped.ok());
        const QString cappedUrl = capped.url() + QStringLiteral("/big.bin");
        const DownloadResult r = SegmentedDownload::Run(
            cappedUrl, out, slow,
            [&](int64_t done, int64_t) {
                // Raising the flag from the progress callback cancels the same run that is
                // reporting.
                if (done > 300000) cancel = true;
            },
            &cancel);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "cancelled");
        EXPECT_FALSE(QFileInfo::exists(out));
        // The kept pieces belong to the capped server's address; move them to this one's.
        for (int i = 0; i <= 1; ++i) {  // the state and the staged file
            // Piece names derive from the URL, and the state file also holds the URL as text, so
            // the name and, for the state, the contents are rewritten to the uncapped server's
            // address; the staged file is copied unchanged.
            const QString from = staging() + u'/' + SegmentedDownload::PieceName(cappedUrl, i);
            if (QFileInfo::exists(from)) {
                QByteArray bytes = readFile(from);
                if (i == 0) bytes.replace(cappedUrl.toUtf8(), url.toUtf8());
                writeFile(staging() + u'/' + SegmentedDownload::PieceName(url, i), bytes);
                QFile::remove(from);
            }
        }
    }
    // Same URL, length and ETag from the same site folder, so this run is expected to continue
    // from the kept bytes rather than start over.
    const DownloadResult r = SegmentedDownload::Run(url, out, quick(staging()));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.resumed);
    EXPECT_EQ(readFile(out), big);

    // A changed file (new ETag) starts over instead of joining stale pieces.
    writeFile(staging() + u'/' + SegmentedDownload::PieceName(url, 0),
              QStringLiteral("%1\n%2\n\"stale\"\n800000,0,0,0,0\n").arg(url).arg(big.size()).toUtf8());
    // The state written above lists the URL, the real length, the ETag "stale" and five numbers;
    // the staged file is all 'X', so any joining of it would corrupt the output, and a correct
    // result proves the mismatch forced a fresh download.
    writeFile(staging() + u'/' + SegmentedDownload::PieceName(url, 1), QByteArray(big.size(), 'X'));
    const DownloadResult again = SegmentedDownload::Run(url, out, quick(staging()));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_FALSE(again.resumed);
    EXPECT_EQ(readFile(out), big);
}

// ---- a server that misbehaves -----------------------------------------------------------------

const std::string kBody = [] {
    // 100000 bytes cycling through the lowercase alphabet, so a body shifted by even one byte no
    // longer compares equal.
    std::string s;
    for (int i = 0; i < 100000; ++i) s += char('a' + i % 26);
    return s;
}();

// Every HEAD answer announces kBody's length and the ETag "v1" and closes the connection; extra
// headers land before the blank line that ends the header block.
std::string headAnswer(const std::string& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) +
           "\r\nETag: \"v1\"\r\nConnection: close\r\n" + extra + "\r\n";
}

// No sidecar: true when it answered.
bool noSidecar(int fd, const SeenRequest& r) {
    // Seven characters is the length of ".sha256"; shorter paths cannot end with it and are left
    // to the caller.
    if (r.path.size() < 7 || r.path.substr(r.path.size() - 7) != ".sha256") return false;
    SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return true;
}

// Answers HEAD and ranges properly.
void honest(int fd, const SeenRequest& r) {
    // HEAD gets headers only; a negative range start is treated as no range, and then the whole
    // body goes out with a 200.
    if (r.method == "HEAD") return SendAll(fd, headAnswer());
    if (noSidecar(fd, r)) return;
    const auto [a, b] = RangeOf(r);
    if (a < 0) return SendAll(fd, headAnswer() + kBody);
    // For bytes a..b the answer is 206 with length b-a+1 and a matching Content-Range; for the
    // third piece that is bytes 40000-59999/100000 with 20000 bytes of body.
    SendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(b - a + 1) +
                    "\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                    std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" +
                    kBody.substr(size_t(a), size_t(b - a + 1)));
}

class Misbehaving : public ::testing::Test {
protected:
    // Each case runs against its own ScriptedServer with the quick options and a staging folder
    // under the fixture's temporary folder.
    DownloadResult fetch(ScriptedServer& s) {
        return SegmentedDownload::Run(s.url(), out(), quick(dir_.path() + QStringLiteral("/staging")));
    }
    QString out() const { return dir_.path() + QStringLiteral("/out.bin"); }
    QTemporaryDir dir_;
};

TEST_F(Misbehaving, IgnoredOrWrongRangesFallBackToOnePlainGet) {
    struct Case {
        const char* what;
        ScriptedServer::Handler handler;
    } cases[] = {
        {"200 to every range",
         [](int fd, const SeenRequest& r) {
             // Range headers are ignored: every GET gets the full body with a 200.
             if (r.method == "HEAD") return SendAll(fd, headAnswer());
             if (noSidecar(fd, r)) return;
             SendAll(fd, headAnswer() + kBody);
         }},
        {"206 with a range shifted by one",
         [](int fd, const SeenRequest& r) {
             // The answer claims and sends bytes one past those asked for, so a request for
             // 0-19999 returns 1-20000; the downloader must notice the mismatch and fall back.
             const auto [a, b] = RangeOf(r);
             if (r.method == "HEAD" || a < 0) return honest(fd, r);
             SendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(b - a + 1) +
                             "\r\nContent-Range: bytes " + std::to_string(a + 1) + "-" +
                             std::to_string(b + 1) + "/" + std::to_string(kBody.size()) +
                             "\r\nConnection: close\r\n\r\n" +
                             kBody.substr(size_t(a + 1), size_t(b - a + 1)));
         }},
        {"no length on HEAD",
         [](int fd, const SeenRequest& r) {
             // Without Content-Length the total is unknown, so no ranges can be planned.
             if (r.method == "HEAD") return SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
             honest(fd, r);
         }},
    };
    // Each case also requires the fallback to leave nothing in staging.
    for (Case& c : cases) {
        ScriptedServer s(c.handler);
        QFile::remove(out());
        const DownloadResult r = fetch(s);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.pieces, 1) << c.what;
        EXPECT_EQ(readFile(out()).toStdString(), kBody) << c.what;
        EXPECT_TRUE(filesIn(dir_.path() + QStringLiteral("/staging")).isEmpty()) << c.what;
    }
}

TEST_F(Misbehaving, BrokenAnswersInstallNothing) {
    struct Case {
        const char* what;
        ScriptedServer::Handler handler;
        const char* error;
    } cases[] = {
        {"piece 404",
         [](int fd, const SeenRequest& r) {
             // Pieces of the 100000-byte body start at 0, 20000, 40000, 60000 and 80000; only the
             // third gets a 404 with a nine-byte body.
             if (RangeOf(r).first == 40000)
                 return SendAll(
                     fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
             honest(fd, r);
         },
         "404"},
        {"connection reset",
         [](int fd, const SeenRequest& r) {
             if (RangeOf(r).first == 20000) {
                 // Lingering with a zero timeout makes close send a reset instead of an orderly
                 // shutdown; the piece at 20000 receives nothing at all.
                 linger l{1, 0};
                 setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);  // RST on close
                 return;
             }
             honest(fd, r);
         },
         ""},
        {"short body",
         [](int fd, const SeenRequest& r) {
             const auto [a, b] = RangeOf(r);
             if (a != 60000) return honest(fd, r);
             // Announces 20000 bytes but sends only the first 100 before closing, so the piece at
             // 60000 ends short.
             SendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(b - a + 1) +
                             "\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) +
                             "/100000\r\nConnection: close\r\n\r\n" + kBody.substr(size_t(a), 100));
         },
         ""},
        {"stall",
         [](int fd, const SeenRequest& r) {
             const auto [a, b] = RangeOf(r);
             if (a != 80000) return honest(fd, r);
             // After 10 bytes the handler waits 60 times 50 ms, three seconds, well past the
             // one-second stall limit set by quick.
             SendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(b - a + 1) +
                             "\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) +
                             "/100000\r\nConnection: close\r\n\r\n" + kBody.substr(size_t(a), 10));
             for (int i = 0; i < 60; ++i) QThread::msleep(50);
         },
         ""},
        {"redirect to file://",
         [](int fd, const SeenRequest&) {
             SendAll(fd,
                     "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: "
                     "close\r\n\r\n");
         },
         ""},
        {"piece redirected to file://",
         [](int fd, const SeenRequest& r) {
             // Only the first piece is redirected while HEAD and the other pieces behave, so the
             // refusal must hold per piece as well.
             if (RangeOf(r).first == 0)
                 return SendAll(fd,
                                "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: "
                                "0\r\nConnection: close\r\n\r\n");
             honest(fd, r);
         },
         ""},
        {"more than announced on a plain GET",
         [](int fd, const SeenRequest& r) {
             // A length of 3 is below five, so the download is a single plain GET; that answer
             // then sends all 100000 bytes with no length, more than HEAD announced.
             if (r.method == "HEAD")
                 return SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n");
             if (noSidecar(fd, r)) return;
             SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kBody);
         },
         "more than"},
        {"HEAD answers 500",
         [](int fd, const SeenRequest& r) {
             // Every request, HEAD first, gets a 500.
             SendAll(fd, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         },
         "500"},
    };
    for (Case& c : cases) {
        ScriptedServer s(c.handler);
        const DownloadResult r = fetch(s);
        EXPECT_FALSE(r.ok) << c.what;
        // Several cases give an empty expected error; contains of an empty string is always true,
        // so those cases check only the failure and the absent output.
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << c.what << ": " << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out())) << c.what;
    }
}

TEST_F(Misbehaving, ResumeAsksOnlyForTheMissingBytesWithIfRange) {
    // First attempt: piece 3 is cut short by a reset after 5000 bytes.
    {
        // The third piece's answer announces 20000 bytes but sends 5000 before closing, so bytes
        // 40000-44999 are kept.
        ScriptedServer s([](int fd, const SeenRequest& r) {
            const auto [a, b] = RangeOf(r);
            if (a != 40000) return honest(fd, r);
            SendAll(fd,
                    "HTTP/1.1 206 Partial Content\r\nContent-Length: 20000\r\nContent-Range: bytes "
                    "40000-59999/100000\r\nConnection: close\r\n\r\n" +
                        kBody.substr(40000, 5000));
        });
        ASSERT_FALSE(fetch(s).ok);
        // The same address on the next server: move the kept pieces over.
        ScriptedServer next(honest);
        for (int i = 0; i <= 1; ++i) {  // the state and the staged file
            const QString from =
                dir_.path() + QStringLiteral("/staging/") + SegmentedDownload::PieceName(s.url(), i);
            QByteArray bytes = readFile(from);
            if (i == 0) bytes.replace(s.url().toUtf8(), next.url().toUtf8());
            writeFile(dir_.path() + QStringLiteral("/staging/") + SegmentedDownload::PieceName(next.url(), i),
                      bytes);
        }
        const DownloadResult r = fetch(next);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.resumed);
        EXPECT_EQ(readFile(out()).toStdString(), kBody);
        int gets = 0;
        // Only ranged GETs count; HEAD and the sidecar request carry no range and are skipped. The
        // single one expected asks for 45000-59999, the bytes after those kept, with If-Range set
        // to the "v1" ETag from the first server.
        for (const SeenRequest& q : next.seen()) {
            if (q.method != "GET" || RangeOf(q).first < 0) continue;
            ++gets;
            EXPECT_EQ(RangeOf(q).first, 45000);
            EXPECT_EQ(RangeOf(q).second, 59999);
            EXPECT_EQ(q.headers.count("if-range") ? q.headers.at("if-range") : "", "\"v1\"");
        }
        EXPECT_EQ(gets, 1);
    }
}

TEST_F(Misbehaving, CancelEndsAStalledDownload) {
    // HEAD is answered and the sidecar refused; every other request is held for two seconds with
    // nothing sent.
    ScriptedServer s([](int fd, const SeenRequest& r) {
        if (r.method == "HEAD") return SendAll(fd, headAnswer());
        if (noSidecar(fd, r)) return;
        for (int i = 0; i < 100; ++i) QThread::msleep(20);
    });
    std::atomic<bool> cancel{false};
    // The flag is raised from another thread after 300 ms, while Run is waiting on the silent
    // server.
    std::thread stopper([&] {
        QThread::msleep(300);
        cancel = true;
    });
    DownloadOptions o = quick(dir_.path() + QStringLiteral("/staging"));
    // Thirty seconds keeps the stall limit from ending the run first, so only cancellation can
    // explain the result.
    o.stallSeconds = 30;
    const DownloadResult r = SegmentedDownload::Run(s.url(), out(), o, {}, &cancel);
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cancelled");
}

// ---- the installer -------------------------------------------------------------------------------

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = dir_.path() + QStringLiteral("/prog");
        site_ = dir_.path() + QStringLiteral("/site");
        QDir().mkpath(program_);
        // The installer writes into the program folder set here; TearDown clears it so later tests
        // do not inherit it.
        SetProgramFolder(program_);
        // Item packages are zip files named .exe in the item's web folder; 3flat lives under
        // /sucai, the base for handed-over paths.
        const QString items = site_ + QStringLiteral("/data/files/mirra/");
        ASSERT_TRUE(WriteZipPackage(items + QStringLiteral("cloths/online/3rose.exe"),
                                    {{"3rose.ini", "[cloth]\nCaption=Rose\n"},
                                     {"3rose.mz", randomBytes(300000)},
                                     {"3rose_red.jpg", "j"}}));
        ASSERT_TRUE(WriteZipPackage(items + QStringLiteral("hair/female/bob2.exe"),
                                    {{"bob2.mz", "m"}, {"bob2.png", "p"}, {"bob2_tietu.tga", "t"}}));
        // 2evil holds an entry whose path climbs three folders up, which must not be written
        // outside the item folder.
        ASSERT_TRUE(WriteZipPackage(items + QStringLiteral("cloths/online/2evil.exe"),
                                    {{"2evil.mz", "m"}, {"../../../mirra.ini", "x"}}));
        ASSERT_TRUE(WriteZipPackage(site_ + QStringLiteral("/sucai/cloths/favorite/3flat.exe"),
                                    {{"3flat_F.mmz", "f"}}));
        // 4slow is 3 MiB so the rate-capped download in ClosedMidDownloadEndsCleanly is still
        // running when the installer is destroyed.
        ASSERT_TRUE(WriteZipPackage(items + QStringLiteral("cloths/online/4slow.exe"),
                                    {{"4slow.mz", randomBytes(3 << 20, 5)}}));
        writeFile(site_ + QStringLiteral("/data/files/mirra/nv-cloth.html"), "<html></html>");
        server_ = std::make_unique<Nginx>(site_);
        ASSERT_TRUE(server_->ok());
        // The installer reads its content server from this variable, so it fetches from the local
        // nginx.
        qputenv("MIRRA_CONTENT_SERVER", server_->url().toUtf8());
    }
    void TearDown() override {
        qunsetenv("MIRRA_CONTENT_SERVER");
        SetProgramFolder({});
    }
    // Builds an item page address on the current server; the installer maps a page such as
    // 3rose.html to the package 3rose.exe in the same folder.
    QString item(const char* rest) const {
        return server_->url() + QStringLiteral("/data/files/mirra/") + QLatin1String(rest);
    }
    QTemporaryDir dir_;
    QString program_, site_;
    std::unique_ptr<Nginx> server_;
};

TEST_F(Installer, QueuedRequestsInstallEachItemOnce) {
    OnlineInstaller installer;
    QSignalSpy installed(&installer, &OnlineInstaller::installed);
    QSignalSpy failed(&installer, &OnlineInstaller::failed);
    QSignalSpy finished(&installer, &OnlineInstaller::finished);
    QSignalSpy twoD(&installer, &OnlineInstaller::handTo2DTryOn);
    // Catalog pages are refused outright and never queued.
    EXPECT_FALSE(installer.request(item("nv-cloth.html")));  // a catalog page
    EXPECT_TRUE(installer.request(item("cloths/online/3rose.html")));
    EXPECT_TRUE(installer.busy());
    // While the first runs: a second item waits, the same item again is taken once.
    EXPECT_TRUE(installer.request(item("hair/female/bob2.html")));
    EXPECT_TRUE(installer.request(item("cloths/online/3rose.html")));
    EXPECT_TRUE(installer.requestPath(QStringLiteral("cloths/favorite/3flat")));
    EXPECT_TRUE(installer.request(item("cloths/online/2evil.html")));
    // The repeated 3rose is not queued, leaving bob2, 3flat and 2evil behind the running 3rose.
    EXPECT_EQ(installer.queued(), 3);
    QElapsedTimer t;
    t.start();
    // Signals arrive through the event loop, so events are processed in 50 ms slices until all
    // four requests report finished or a minute passes.
    while (finished.size() < 4 && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(finished.size(), 4);
    EXPECT_FALSE(installer.busy());
    ASSERT_EQ(installed.size(), 2);
    // Arguments are kind, folder with backslashes and a trailing one, then the item name.
    EXPECT_EQ(installed[0][0].toInt(), int(ItemKind::Garment));
    EXPECT_EQ(installed[0][1].toString(), "cloths\\online\\");
    EXPECT_EQ(installed[0][2].toString(), "3rose");
    EXPECT_EQ(installed[1][2].toString(), "bob2");
    // 3flat, a handed-over garment, goes to the 2D try-on instead of being reported as installed;
    // its third argument, 3, is the leading digit of the name.
    ASSERT_EQ(twoD.size(), 1);
    EXPECT_EQ(twoD[0][1].toString(), "3flat");
    EXPECT_EQ(twoD[0][2].toInt(), 3);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().contains("2evil")) << failed[0][0].toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(program_ + QStringLiteral("/cloths/online/3rose.mz")));
    EXPECT_TRUE(QFileInfo::exists(program_ + QStringLiteral("/hair/female/bob2_tietu.tga")));
    EXPECT_TRUE(QFileInfo::exists(program_ + QStringLiteral("/cloths/favorite/3flat_F.mmz")));
    // Nothing from 2evil may remain, neither its model nor the file its climbing entry names.
    EXPECT_FALSE(QFileInfo::exists(program_ + QStringLiteral("/cloths/online/2evil.mz")));
    EXPECT_FALSE(QFileInfo::exists(program_ + QStringLiteral("/mirra.ini")));
    // The download folder under res must be empty once every job has ended.
    EXPECT_TRUE(QDir(program_ + QStringLiteral("/res/download"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
}

TEST_F(Installer, ItemOnDiskInstallsWithoutADownload) {
    // A garment's marker file is its .mz model, so its presence counts as installed; any download
    // attempt would fail.
    writeFile(program_ + QStringLiteral("/cloths/online/4coat.mz"), "m");
    const auto job = JobForAddress(item("cloths/online/4coat.html"));
    ASSERT_TRUE(job);
    const InstallOutcome o = InstallItem(*job);  // the server has no such package
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_FALSE(o.downloaded);
    EXPECT_EQ(o.folder, program_ + QStringLiteral("/cloths/online"));
}

TEST_F(Installer, ClosedMidDownloadEndsCleanly) {
    // 50000 bytes a second makes the 3 MiB package take about a minute, far longer than the 300 ms
    // the test waits.
    Nginx slow(site_, 50000);
    ASSERT_TRUE(slow.ok());
    // Overrides the address SetUp set, so the installer fetches from the slow server.
    qputenv("MIRRA_CONTENT_SERVER", slow.url().toUtf8());
    {
        OnlineInstaller installer;
        ASSERT_TRUE(
            installer.request(slow.url() + QStringLiteral("/data/files/mirra/cloths/online/4slow.html")));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(installer.busy());
    }  // destroyed mid-download: the worker is stopped and joined
    // The destructor must leave no partial model in the program folder.
    EXPECT_FALSE(QFileInfo::exists(program_ + QStringLiteral("/cloths/online/4slow.mz")));
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before the tests run, since the installer's signals and
    // QSignalSpy need an event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
