// Online content, against nginx on a loopback port started here:
//   ratio segmented_vs_single_capped X   a 20 MB package in five pieces beside one stream of the
//                                         same downloader, each connection capped (nginx limit_rate)
//   ratio segmented_vs_plain_get X        the same, uncapped, beside one bare libcurl GET to a file
//   ratio checked_vs_bare_extract X       the checked package install beside a bare libarchive
//                                         read that writes every entry out unchecked
//   ratio segmented_unhashed_vs_plain_get X  the same without the SHA-256 sidecar check
//   ratio main_thread_lateness_download_vs_idle X  how late a 10 ms timer fires on the
//                                         installer's thread while it downloads, beside idle
// Medians of alternating turns.

#include "BenchSupport.h"
#include "OnlineServers.h"
#include "online/Downloader.h"
#include "online/OnlineInstaller.h"
#include "online/PackageInstaller.h"
#include "online/PackageWriter.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

// Garment-like content: noisy pictures and a model that compresses somewhat.
QByteArray packageBytes(int size, quint32 seed) {
    // Builds deterministic test content: each 32-bit random value fills four bytes, and every
    // third 4096-byte block keeps only the low four bits of each byte, so it compresses while the
    // rest stays incompressible. For example, i = 0 gives block 0 (0 % 3 == 0, bytes 0..15) and i
    // = 8192 gives block 2 (full bytes). The same size and seed always yield the same bytes.
    QByteArray b(size, '\0');
    QRandomGenerator g(seed);
    for (int i = 0; i < size; i += 4) {
        const quint32 v = g.generate();
        // Handles a size that is not a multiple of four: for size 10 the last step has i = 8 and
        // writes only n = 2 bytes.
        const int n = std::min(4, size - i);
        for (int k = 0; k < n; ++k)
            b[i + k] = char((i / 4096) % 3 == 0 ? (v >> (8 * k)) & 0x0f : (v >> (8 * k)) & 0xff);
    }
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folder first, so a path under a missing folder can still be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

size_t toFile(char* data, size_t size, size_t n, void* user) {
    // libcurl needs the number of bytes taken back. fwrite counts items, so the result is
    // multiplied by size, and a short write makes curl stop the transfer.
    return std::fwrite(data, size, n, static_cast<std::FILE*>(user)) * size;
}

// The baseline download: one GET into one file, with no pieces, ranges or hash. It is true only
// when curl_easy_perform returns CURLE_OK.
bool plainGet(const QString& url, const QString& out) {
    CURL* e = curl_easy_init();
    std::FILE* f = std::fopen(QFile::encodeName(out).constData(), "wb");
    curl_easy_setopt(e, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    const bool ok = curl_easy_perform(e) == CURLE_OK;
    std::fclose(f);
    curl_easy_cleanup(e);
    return ok;
}

// The baseline extraction: each entry is written to folder/pathname exactly as named, with no
// checks on names, sizes or content.
bool bareExtract(const QString& archivePath, const QString& folder) {
    archive* a = archive_read_new();
    // The seekable zip reader reads the archive through its central directory, in 64 KiB blocks as
    // set on the next line.
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return false;
    archive_entry* e = nullptr;
    std::vector<char> buffer(1 << 16);
    // Stops at the first header that is not ARCHIVE_OK, which includes the end of the archive.
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        std::FILE* f = std::fopen(
            QFile::encodeName(folder + u'/' + QString::fromUtf8(archive_entry_pathname(e))).constData(),
            "wb");
        la_ssize_t n;
        while ((n = archive_read_data(a, buffer.data(), buffer.size())) > 0)
            std::fwrite(buffer.data(), 1, size_t(n), f);
        std::fclose(f);
    }
    archive_read_free(a);
    return true;
}

// Exits with status 1, so a failed step prints no ratio line at all.
void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "online_bench: %s: %s\n", what, qPrintable(why));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must run before the first curl_easy_init in plainGet.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir dir;
    const QString site = dir.path() + QStringLiteral("/site");
    const QString work = dir.path() + QStringLiteral("/work");
    QDir().mkpath(work);

    // A 20 MB package with its sidecar, as the content site lists them.
    const QString package = site + QStringLiteral("/data/files/mirra/cloths/online/3big.exe");
    QDir().mkpath(QFileInfo(package).absolutePath());
    // The package holds 8 + 6 + 6 MiB of generated content plus a small ini. It is the file that
    // the install section extracts.
    if (!WriteZipPackage(package, {{"3big.mz", packageBytes(8 << 20, 1)},
                                   {"3big_a.jpg", packageBytes(6 << 20, 2)},
                                   {"3big_b.jpg", packageBytes(6 << 20, 3)},
                                   {"3big.ini", "[cloth]\n"}}))
        fail("package", "cannot write");
    QFile p(package);
    p.open(QIODevice::ReadOnly);
    const QByteArray packed = p.readAll();
    // The sidecar line is the hex digest, two spaces and the file name.
    writeFile(package + QStringLiteral(".sha256"),
              QCryptographicHash::hash(packed, QCryptographicHash::Sha256).toHex() + "  3big.exe\n");
    // Pad to 20 MB for the downloads (the sidecar then does not apply).
    const QString big = site + QStringLiteral("/big.bin");
    // Seed 9 is used again for the hash on the next line, so the digest matches the file just
    // written.
    writeFile(big, packageBytes(20 << 20, 9));
    writeFile(big + QStringLiteral(".sha256"),
              QCryptographicHash::hash(packageBytes(20 << 20, 9), QCryptographicHash::Sha256).toHex() + "\n");

    DownloadOptions five;
    five.stagingFolder = work + QStringLiteral("/staging");
    // Copied from five, so the only difference between the two runs is parts = 1.
    DownloadOptions one = five;
    one.parts = 1;
    const QString out = work + QStringLiteral("/out.bin");
    // Each timed run writes to the same out path. It fails unless the download is ok, used exactly
    // the expected number of pieces and was verified.
    auto run = [&](const QString& url, const DownloadOptions& o, int pieces) {
        return TimedMs([&] {
            const DownloadResult r = SegmentedDownload::Run(url, out, o);
            if (!r.ok || r.pieces != pieces || !r.verified) fail("download", r.error);
        });
    };

    {
        // 4 MB/s per connection: one stream takes about five seconds.
        testing::Nginx capped(site, 4 << 20);
        if (!capped.ok()) fail("nginx", "did not start");
        const QString url = capped.url() + QStringLiteral("/big.bin");
        std::vector<double> seg, single;
        // Only two turns, because a single capped stream of 20 MiB at 4 MiB/s takes about five
        // seconds. Pieces and one stream alternate, so any drift falls on both.
        for (int i = 0; i < 2; ++i) {
            seg.push_back(run(url, five, 5));
            single.push_back(run(url, one, 1));
        }
        std::printf("capped: five pieces %.0f ms, one stream %.0f ms\n", Median(seg), Median(single));
        std::printf("ratio segmented_vs_single_capped %.3f\n", Median(seg) / Median(single));
    }
    {
        testing::Nginx open(site);
        if (!open.ok()) fail("nginx", "did not start");
        const QString url = open.url() + QStringLiteral("/big.bin");
        std::vector<double> seg, plain, unchecked;
        DownloadOptions noSidecar = five;
        // The unchecked runs below check only ok, not the piece count or verification.
        noSidecar.sidecar = false;
        for (int i = 0; i < 9; ++i) {
            seg.push_back(run(url, five, 5));
            plain.push_back(TimedMs([&] {
                if (!plainGet(url, out)) fail("plain GET", url);
            }));
            unchecked.push_back(TimedMs([&] {
                if (!SegmentedDownload::Run(url, out, noSidecar).ok) fail("download", url);
            }));
        }
        std::printf("loopback: five pieces %.1f ms (without the SHA-256 check %.1f ms), plain GET %.1f ms\n",
                    Median(seg), Median(unchecked), Median(plain));
        std::printf("ratio segmented_unhashed_vs_plain_get %.3f\n", Median(unchecked) / Median(plain));
        std::printf("ratio segmented_vs_plain_get %.3f\n", Median(seg) / Median(plain));
    }
    {
        // The installer's thread keeps its timers while a capped download runs on the worker.
        testing::Nginx capped(site, 4 << 20);
        if (!capped.ok()) fail("nginx", "did not start");
        // Set before the installer is created, with the capped server's address as its value.
        qputenv("MIRRA_CONTENT_SERVER", capped.url().toUtf8());
        const QString program = work + QStringLiteral("/program");
        QDir().mkpath(program);
        SetProgramFolder(program);
        // Measures how late a 10 ms precise timer fires. Each timeout records the time past the
        // due time in ms, clamped at 0 for early fires. The due time then moves to now + 10, so
        // lateness never piles up. Example: due 10, fired at 12.4 ms gives 12400 − 10000 µs, or
        // 2.4 ms; the next due time is 12 + 10 = 22.
        auto lateness = [](int ms, const std::function<bool()>& running) {
            std::vector<double> late;
            QElapsedTimer clock;
            clock.start();
            QTimer timer;
            qint64 due = 10;
            QObject::connect(&timer, &QTimer::timeout, [&] {
                late.push_back(std::max<qint64>(0, clock.nsecsElapsed() / 1000 - due * 1000) / 1000.0);
                due = clock.elapsed() + 10;
            });
            timer.setTimerType(Qt::PreciseTimer);
            timer.start(10);
            while (clock.elapsed() < ms && running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            std::sort(late.begin(), late.end());
            // With 150 samples this picks the sorted index 135.
            return late.empty() ? 0.0 : late[late.size() * 9 / 10];  // the 90th percentile
        };
        // Measured before the installer exists, so nothing else runs on this thread.
        const double idle = lateness(1500, [] { return true; });
        OnlineInstaller installer;
        if (!installer.request(capped.url() + QStringLiteral("/data/files/mirra/cloths/online/3big.html")))
            fail("request", "refused");
        // Stops early once the installer is no longer busy, so only time spent downloading is
        // counted.
        const double busy = lateness(1500, [&] { return installer.busy(); });
        std::printf("main thread: timer lateness (90th percentile) %.2f ms idle, %.2f ms downloading\n", idle,
                    busy);
        // Lateness under a millisecond is timer noise: both sides count from 1 ms.
        std::printf("ratio main_thread_lateness_download_vs_idle %.3f\n", (busy + 1.0) / (idle + 1.0));
        // Stops any download still running before the server goes out of scope.
        installer.cancel();
        SetProgramFolder({});
    }
    {
        const QString target = work + QStringLiteral("/item");
        const QString bare = work + QStringLiteral("/bare");
        QDir().mkpath(bare);
        std::vector<double> checked, plain;
        // Checked install and bare extraction alternate. Both write over the same target folders
        // on each turn.
        for (int i = 0; i < 9; ++i) {
            checked.push_back(TimedMs([&] {
                const PackageVerdict v =
                    InstallPackage(package, QStringLiteral("3big"), {QStringLiteral("3big.mz")},
                                   work + QStringLiteral("/staging/3big.staging"), target);
                if (!v.ok) fail("install", v.error);
            }));
            plain.push_back(TimedMs([&] {
                if (!bareExtract(package, bare)) fail("bare extract", package);
            }));
        }
        std::printf("extraction: checked %.1f ms, bare %.1f ms\n", Median(checked), Median(plain));
        std::printf("ratio checked_vs_bare_extract %.3f\n", Median(checked) / Median(plain));
    }
    return 0;
}
