/*
 * Downloads one URL into a file with libcurl. A HEAD request gives the length and ETag, and an
 * optional `.sha256` sidecar gives the hash to check. PlanRanges splits the length into ranged
 * GETs, which runAll drives together on one multi handle; each GET uses pwrite to put its bytes at
 * their own offset in a single staged data file. A Shared record, reached from every Transfer,
 * sums bytes for progress and the size cap, and feeds a streaming SHA-256. A text state file lets
 * a later Run resume when URL, length and ETag still match.
 */
#include "online/Downloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirra {

namespace {

// curl_global_init must run once per process before any handle is made, and call_once makes
// repeated or concurrent Run calls do it a single time.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr own libcurl handles and header lists, so each early return in
// head, smallGet and Run frees them.
struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Compares ASCII letters ignoring case, because HTTP status lines and header names may arrive in
// any case. A string shorter than the prefix never matches.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Strips the CR/LF that libcurl leaves on each header line, and blanks at both ends; the front
// only loses spaces and tabs. Example: ' abc \r\n' becomes 'abc'.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// Headers of the last response (a redirect's headers are dropped at the next status line).
struct Headers {
    // Kept with its quotes exactly as sent, because Run compares it byte for byte with the state
    // file and sends it back in If-Range.
    std::string etag;
    // Everything after the colon, trimmed, such as 'bytes 100-199/1000'; onBody compares it as a
    // whole string with the range it asked for.
    std::string contentRange;
};

// libcurl calls this once per header line. substr(5) and substr(14) skip exactly 'etag:' and
// 'content-range:'. Returning size*n tells libcurl to continue; any other value would abort the
// transfer.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* h = static_cast<Headers*>(user);
    const std::string line(data, size * n);
    if (startsWithNoCase(line, "HTTP/")) {
        *h = Headers{};
    } else if (startsWithNoCase(line, "etag:")) {
        h->etag = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "content-range:")) {
        h->contentRange = trimmed(line.substr(14));
    }
    return size * n;
}

// Options every request shares. Only http and https are allowed, for the first URL and for up to 5
// redirects. The 1 byte/s low-speed limit over stallSeconds (at least 1) aborts a transfer that
// stops moving. Content decoding is off, so the bytes written are the ones the announced length
// and the hash refer to.
void commonOptions(CURL* e, const QString& url, const DownloadOptions& o) {
    curl_easy_setopt(e, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(o.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(1, o.stallSeconds)));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "mirra-online");
}

// Prefers the detailed text libcurl wrote into the error buffer, and falls back to the generic
// message for the code when the buffer is null or empty.
QString curlError(CURLcode code, const char* buffer) {
    return QString::fromUtf8(buffer && *buffer ? buffer : curl_easy_strerror(code));
}

struct HeadInfo {
    bool ok = false;
    QString error;
    // -1 when libcurl reports no Content-Length; Run passes this on to PlanRanges and to the plain
    // GET's expected size.
    int64_t length = -1;
    std::string etag;
};

// Sends HEAD (NOBODY) with an overall timeout of connect timeout plus stall time; the defaults
// give 10000 + 20*1000 = 30000 ms. Only a final status of 200 counts. After redirects are
// followed, the status, length and ETag are those of the last response.
HeadInfo head(const QString& url, const DownloadOptions& o) {
    HeadInfo info;
    Easy e(curl_easy_init());
    Headers h;
    char err[CURL_ERROR_SIZE] = {};
    commonOptions(e.get(), url, o);
    curl_easy_setopt(e.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(e.get(), CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e.get(), CURLOPT_HEADERDATA, &h);
    curl_easy_setopt(e.get(), CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(e.get(), CURLOPT_TIMEOUT_MS, long(o.connectTimeoutMs + o.stallSeconds * 1000));
    const CURLcode rc = curl_easy_perform(e.get());
    if (rc != CURLE_OK) {
        info.error = curlError(rc, err);
        return info;
    }
    long status = 0;
    curl_easy_getinfo(e.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        info.error = QStringLiteral("the server answered %1").arg(status);
        return info;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(e.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    info.length = length;
    info.etag = h.etag;
    info.ok = true;
    return info;
}

// A small text file (the sidecar): the body when the server answers 200, nullopt for 404/410.
struct SmallGet {
    bool ok = false;
    // Set for 404 or 410, which Run treats as "no sidecar" rather than as an error.
    bool missing = false;
    QString error;
    std::string body;
};

// Caps the sidecar body at 4096 bytes. Returning 0 makes libcurl abort with a write error, which
// smallGet then reports as a failure.
size_t onSmallBody(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * n > 4096) return 0;
    body->append(data, size * n);
    return size * n;
}

// The status is read before rc is checked, so 404 or 410 counts as missing even when the transfer
// itself failed. Any other status except 200 is an error.
SmallGet smallGet(const QString& url, const DownloadOptions& o) {
    SmallGet g;
    Easy e(curl_easy_init());
    char err[CURL_ERROR_SIZE] = {};
    commonOptions(e.get(), url, o);
    curl_easy_setopt(e.get(), CURLOPT_WRITEFUNCTION, onSmallBody);
    curl_easy_setopt(e.get(), CURLOPT_WRITEDATA, &g.body);
    curl_easy_setopt(e.get(), CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(e.get(), CURLOPT_TIMEOUT_MS, long(o.connectTimeoutMs + o.stallSeconds * 1000));
    const CURLcode rc = curl_easy_perform(e.get());
    long status = 0;
    curl_easy_getinfo(e.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status == 404 || status == 410) {
        g.missing = true;
        return g;
    }
    if (rc != CURLE_OK) {
        g.error = curlError(rc, err);
        return g;
    }
    if (status != 200) {
        g.error = QStringLiteral("the server answered %1").arg(status);
        return g;
    }
    g.ok = true;
    return g;
}

// The shared state of one download's transfers (all on one thread).
struct Shared {
    const SegmentedDownload::Progress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    int64_t done = 0;
    int64_t total = 0;
    // Starts at -1 so the first report goes out even when done is still 0.
    int64_t reported = -1;
    std::chrono::steady_clock::time_point lastReport{};
    // Cap on the sum of all bytes counted in done, including those kept from an earlier attempt;
    // onBody enforces it.
    int64_t maxBytes = 0;
    // The SHA-256 of the bytes 0 … hashed − 1, taken as they arrive in order (piece 1, a plain GET).
    bool hashing = false;
    sha256_ctx sha{};
    // Only a write that starts exactly at this offset extends sha. The hash therefore always
    // covers a contiguous prefix, and finishSha256 reads the rest back from disk.
    int64_t hashed = 0;

    // Calls the callback at most once per 50 ms, and only when done has changed, unless force is
    // set; total is clamped to 0 while unknown. Example: two chunks 10 ms apart give one callback,
    // and the forced report at the end of runAll always delivers the final count.
    void report(bool force = false) {
        if (!progress || !*progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && (done == reported || now - lastReport < std::chrono::milliseconds(50))) return;
        lastReport = now;
        reported = done;
        (*progress)(done, std::max<int64_t>(total, 0));
    }
};

struct Transfer {
    Shared* shared = nullptr;
    Easy easy;
    Slist headers;
    Headers h;
    char err[CURL_ERROR_SIZE] = {};
    int fd = -1;  // the staged file, shared by all pieces; written at `offset`
    int64_t offset = 0;
    // True while the easy handle is added to the multi handle; after a cancel, runAll uses it to
    // detach leftover handles.
    bool active = false;
    // Selects the checks onBody makes: 206 with an exact Content-Range when set, otherwise 200.
    bool ranged = false;
    ByteRange want;         // the bytes this request asks for
    int64_t expected = -1;  // body length expected (-1: unknown)
    int64_t length = -1;    // the whole file's length, for Content-Range
    // Body bytes this request wrote; after the run, Run adds them to the piece's count in the
    // state file.
    int64_t received = 0;
    // Set at the first body chunk, so the status and headers are checked once. runAll treats a
    // finished request that never got here as having sent no body.
    bool checked = false;
    // Marks a 200 answer or a mismatched Content-Range. Run then drops this piece's bytes from the
    // state and restarts with one plain GET.
    bool rangeRefused = false;
    QString error;
};

// Validates the response at the first chunk, then enforces the size caps, feeds the hash and
// writes the chunk. Returning 0 makes libcurl abort with a write error, while t->error keeps the
// real reason. Example: want 100-199 of a file of 1000 bytes requires exactly 'bytes
// 100-199/1000'.
size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    if (!t->checked) {
        t->checked = true;
        long status = 0;
        curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (t->ranged) {
            const std::string want = "bytes " + std::to_string(t->want.first) + "-" +
                                     std::to_string(t->want.last) + "/" + std::to_string(t->length);
            // A 200 to a ranged request carries the whole file, which also happens when If-Range
            // finds a changed ETag, so its bytes cannot go at this piece's offset.
            if (status == 200) {
                t->rangeRefused = true;
                t->error = QStringLiteral("the server ignored the range");
                return 0;
            }
            if (status != 206) {
                t->error = QStringLiteral("the server answered %1").arg(status);
                return 0;
            }
            if (t->h.contentRange != want) {
                t->rangeRefused = true;
                t->error = QStringLiteral("asked for %1, got '%2'")
                               .arg(QString::fromStdString(want), QString::fromStdString(t->h.contentRange));
                return 0;
            }
        } else if (status != 200) {
            t->error = QStringLiteral("the server answered %1").arg(status);
            return 0;
        }
    }
    // Two caps. This request may not exceed its expected body, and all requests together may not
    // exceed maxBytes. Example: expected 100, received 90 and a 20-byte chunk gives 110 > 100, so
    // the request aborts before anything is written.
    if ((t->expected >= 0 && t->received + int64_t(bytes) > t->expected) ||
        t->shared->done + int64_t(bytes) > t->shared->maxBytes) {
        t->error = QStringLiteral("the server sent more than was asked for");
        return 0;
    }
    // The check uses the offset before this chunk is written. In a ranged run that usually means
    // the piece starting at 0; bytes written elsewhere are read back by finishSha256.
    if (t->shared->hashing && t->offset == t->shared->hashed) {
        sha256_update(&t->shared->sha, bytes, reinterpret_cast<const uint8_t*>(data));
        t->shared->hashed += int64_t(bytes);
    }
    // pwrite may write fewer bytes than asked, so the loop continues from where it stopped, and a
    // result of zero or less aborts. Explicit offsets let all pieces share one descriptor without
    // seeking.
    for (size_t put = 0; put < bytes;) {
        const ssize_t wrote = ::pwrite(t->fd, data + put, bytes - put, off_t(t->offset));
        if (wrote <= 0) {
            t->error = QStringLiteral("cannot write the download");
            return 0;
        }
        put += size_t(wrote);
        t->offset += wrote;
    }
    t->received += int64_t(bytes);
    t->shared->done += int64_t(bytes);
    t->shared->report();
    return bytes;
}

// Serves only to poll the cancel flag; a nonzero return makes libcurl abort this transfer.
int onXfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->shared->cancel && t->shared->cancel->load() ? 1 : 0;
}

// Builds one easy handle that writes into fd from offset; the caller then sets ranged, want,
// expected and the extra headers. CURLOPT_PRIVATE stores the Transfer so runAll can find it from a
// finished handle. The callbacks hold raw pointers to the Transfer, which stays at one address
// because the unique_ptr owns it.
std::unique_ptr<Transfer> makeTransfer(Shared& shared, const QString& url, const DownloadOptions& o, int fd,
                                       int64_t offset) {
    auto t = std::make_unique<Transfer>();
    t->shared = &shared;
    t->easy.reset(curl_easy_init());
    t->fd = fd;
    t->offset = offset;
    CURL* e = t->easy.get();
    commonOptions(e, url, o);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t->h);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->err);
    // Without NOPROGRESS set to 0, libcurl never calls the xferinfo callback, and cancelling would
    // not work.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onXfer);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024);  // fewer, larger writes
    return t;
}

// Runs the transfers side by side until all have ended. False when cancelled.
bool runAll(std::vector<std::unique_ptr<Transfer>>& transfers, Shared& shared) {
    // One multi handle drives all transfers on this thread. A transfer that already carries an
    // error is never added, so it keeps that error.
    CURLM* multi = curl_multi_init();
    int running = 0;
    for (auto& t : transfers)
        if (t->error.isEmpty()) {
            curl_multi_add_handle(multi, t->easy.get());
            t->active = true;
        }
    do {
        curl_multi_perform(multi, &running);
        while (true) {
            int left = 0;
            CURLMsg* m = curl_multi_info_read(multi, &left);
            if (!m) break;
            if (m->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            // Recovers the Transfer stored through CURLOPT_PRIVATE in makeTransfer.
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            // A libcurl failure is recorded only when no reason was set earlier, so the write
            // error that follows a callback's return 0 does not hide the callback's own message.
            if (m->data.result != CURLE_OK && t->error.isEmpty())
                t->error = curlError(m->data.result, t->err);
            // A request that ended without any body chunk fails unless nothing was expected; a
            // plain GET of a 0-byte file has expected 0 and passes.
            if (t->error.isEmpty() && !t->checked && t->expected != 0)
                t->error = QStringLiteral("no answer body");
            // Catches a connection that closed early: expected 1000 and received 600 gives 'short
            // body: 600 of 1000 bytes'. With expected -1 no count is checked.
            if (t->error.isEmpty() && t->expected >= 0 && t->received != t->expected)
                t->error = QStringLiteral("short body: %1 of %2 bytes").arg(t->received).arg(t->expected);
            t->active = false;
            curl_multi_remove_handle(multi, m->easy_handle);
        }
        // Waits up to 100 ms for socket activity, so the cancel flag below is seen within about
        // that time even when a connection is silent.
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        if (shared.cancel && shared.cancel->load()) break;
    } while (running > 0);
    // After a cancel some handles are still attached. They are detached before curl_multi_cleanup,
    // while the Transfers keep owning their easy handles.
    for (auto& t : transfers)
        if (t->active) {
            curl_multi_remove_handle(multi, t->easy.get());
            t->active = false;
        }
    curl_multi_cleanup(multi);
    shared.report(true);
    return !(shared.cancel && shared.cancel->load());
}

// What a staged download holds: its address, length and ETag, and how many bytes of each piece
// have arrived (written when an attempt ends without the whole file).
struct StagedState {
    QString url;
    int64_t length = -1;
    QString etag;
    std::vector<int64_t> have;

    // Four lines: the URL, the length, the ETag and the comma-joined counts, such as 200,0,150 for
    // three pieces.
    QByteArray text() const {
        QStringList counts;
        for (int64_t n : have) counts << QString::number(n);
        return QStringLiteral("%1\n%2\n%3\n%4\n").arg(url).arg(length).arg(etag, counts.join(u',')).toUtf8();
    }
    // Fewer than four lines give the default state: empty URL and ETag, length -1 and no counts.
    // Empty entries in the counts are skipped and non-numbers become 0, so a damaged list usually
    // fails Run's piece-count check.
    static StagedState parse(const QByteArray& bytes) {
        StagedState s;
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
        if (lines.size() < 4) return s;
        s.url = lines[0];
        s.length = lines[1].toLongLong();
        s.etag = lines[2];
        for (const QString& n : lines[3].split(u',', Qt::SkipEmptyParts)) s.have.push_back(n.toLongLong());
        return s;
    }
};

// Reads at most 4096 bytes. A file that cannot be opened gives an empty array, which parses to the
// default state.
QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(4096);
}

// True only when the file opened and every byte was written.
bool writeSmall(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The hash listed in a sidecar ("HEX  name" or just "HEX"); empty when the text holds none.
QByteArray sidecarHash(const std::string& body) {
    const QByteArray text = QByteArray::fromStdString(body).trimmed();
    // Keeps the text before the first space, tab or newline, lower-cased. Anything other than
    // exactly 64 hex digits yields empty, which Run rejects as a sidecar that lists no hash.
    const QByteArray first =
        text.split(' ').value(0).split('\t').value(0).split('\n').value(0).trimmed().toLower();
    if (first.size() != 64) return {};
    for (char c : first)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    return first;
}

// Finishes a SHA-256 taken over the first `from` bytes with the rest of the file; lower-case hex,
// empty when the file cannot be read.
QByteArray finishSha256(sha256_ctx& ctx, int fd, int64_t from) {
    // Continues the streaming hash from byte `from`, reading 1 MiB at a time with pread until end
    // of file, so only the part not hashed during the transfer is read back. sha256_digest
    // consumes the context.
    std::vector<uint8_t> buffer(1 << 20);
    off_t at = off_t(from);
    while (true) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0) return {};
        if (n == 0) break;
        sha256_update(&ctx, size_t(n), buffer.data());
        at += n;
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE).toHex();
}

// Closes the descriptor on every return from Run. Run sets fd to -1 after closing it itself, so it
// is not closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

QString SegmentedDownload::PieceName(const QString& url, int piece) {
    const QString file = QUrl(url).fileName().isEmpty() ? QStringLiteral("download") : QUrl(url).fileName();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    return piece > 0 ? QStringLiteral("%1-%2.download").arg(file, tag)
                     : QStringLiteral("%1-%2.state").arg(file, tag);
}

// Checks run before anything is staged: HEAD, size cap, cancel, sidecar. A refused file therefore
// leaves no files behind. failed() writes the reason into r and returns a copy of it, keeping
// fields such as resumed that were set so far.
DownloadResult SegmentedDownload::Run(const QString& url, const QString& outPath, const DownloadOptions& o,
                                      const Progress& progress, const std::atomic<bool>* cancel) {
    globalInit();
    DownloadResult r;
    auto failed = [&r](const QString& why) {
        r.ok = false;
        r.error = why;
        return r;
    };
    // By default the staging folder is the output's folder, so the final rename usually stays
    // within one file system.
    const QString staging = o.stagingFolder.isEmpty() ? QFileInfo(outPath).absolutePath() : o.stagingFolder;
    if (!QDir().mkpath(staging)) return failed(QStringLiteral("cannot make the folder %1").arg(staging));

    const HeadInfo info = head(url, o);
    if (!info.ok) return failed(info.error);
    // An unknown length (-1) passes this check; the maxBytes cap in onBody still applies while the
    // bytes arrive.
    if (info.length > o.maxBytes)
        return failed(QStringLiteral("the file is larger than %1 bytes").arg(o.maxBytes));
    if (cancel && cancel->load()) return failed(QStringLiteral("cancelled"));

    QByteArray listedHash;
    if (o.sidecar) {
        // A missing sidecar means no hash check. One that exists but cannot be fetched or holds no
        // hash fails the whole download.
        const SmallGet side = smallGet(url + QStringLiteral(".sha256"), o);
        if (!side.ok && !side.missing) return failed(QStringLiteral("hash file: %1").arg(side.error));
        if (side.ok) {
            listedHash = sidecarHash(side.body);
            if (listedHash.isEmpty()) return failed(QStringLiteral("the hash file lists no SHA-256"));
        }
    }

    Shared shared;
    shared.progress = &progress;
    shared.cancel = cancel;
    shared.total = std::max<int64_t>(info.length, 0);
    shared.maxBytes = o.maxBytes;
    shared.hashing = !listedHash.isEmpty();
    sha256_init(&shared.sha);

    // The pieces go into one staged file at their own offsets, so nothing is copied to join them.
    const QString statePath = staging + u'/' + PieceName(url, 0);
    const QString dataPath = staging + u'/' + PieceName(url, 1);
    // PlanRanges decides the pieces; an empty plan means one plain GET.
    const std::vector<ByteRange> plan = PlanRanges(info.length, o.parts);
    StagedState state{url, info.length, QString::fromStdString(info.etag),
                      std::vector<int64_t>(plan.size(), 0)};
    const StagedState kept = StagedState::parse(readSmall(statePath));
    // Resuming needs a non-empty plan and an ETag for If-Range. The state file must also match the
    // URL, length, ETag and piece count, and the data file must already have the full length. Any
    // mismatch removes both staged files and starts from zero.
    const bool canResume = !plan.empty() && !info.etag.empty() && kept.url == url &&
                           kept.length == info.length && kept.etag == state.etag &&
                           kept.have.size() == plan.size() && QFileInfo(dataPath).size() == info.length;
    auto dropStaged = [&] {
        QFile::remove(dataPath);
        QFile::remove(statePath);
    };
    Fd data;
    if (canResume) {
        data.fd = ::open(QFile::encodeName(dataPath).constData(), O_RDWR | O_CLOEXEC);
    } else {
        dropStaged();
        data.fd =
            ::open(QFile::encodeName(dataPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (data.fd < 0) return failed(QStringLiteral("cannot write %1").arg(dataPath));

    bool plain = plan.empty();
    if (!plain) {
        // The file is sized to the full length before any transfer, so each piece can pwrite at
        // its own offset into it.
        if (::ftruncate(data.fd, off_t(info.length)) != 0 || !writeSmall(statePath, state.text()))
            return failed(QStringLiteral("cannot write %1").arg(dataPath));
        std::vector<std::unique_ptr<Transfer>> transfers;
        std::vector<size_t> pieceOf;
        for (size_t i = 0; i < plan.size(); ++i) {
            int64_t have = canResume ? kept.have[i] : 0;
            // A kept count outside 0..piece size counts as nothing received. A count equal to the
            // piece size skips the piece; any other starts its request at first + have.
            if (have < 0 || have > plan[i].size()) have = 0;
            state.have[i] = have;
            shared.done += have;
            if (have > 0) r.resumed = true;
            if (have == plan[i].size()) continue;
            auto t = makeTransfer(shared, url, o, data.fd, plan[i].first + have);
            t->ranged = true;
            t->length = info.length;
            t->want = {plan[i].first + have, plan[i].last};
            t->expected = t->want.size();
            const std::string range = std::to_string(t->want.first) + "-" + std::to_string(t->want.last);
            curl_easy_setopt(t->easy.get(), CURLOPT_RANGE, range.c_str());
            // If-Range is sent only for a partly received piece. If the ETag has changed, the
            // server answers 200 with the whole file, and onBody treats that as a refused range.
            if (have > 0) {
                t->headers.reset(curl_slist_append(nullptr, ("If-Range: " + info.etag).c_str()));
                curl_easy_setopt(t->easy.get(), CURLOPT_HTTPHEADER, t->headers.get());
            }
            transfers.push_back(std::move(t));
            // Maps each transfer back to its plan index, since finished pieces get no transfer.
            pieceOf.push_back(i);
        }
        shared.report(true);
        const bool finished = runAll(transfers, shared);
        bool refused = false;
        QString error;
        // The first error that is not a refused range is the one reported; refused ranges are
        // collected separately.
        for (size_t k = 0; k < transfers.size(); ++k) {
            const Transfer& t = *transfers[k];
            if (t.rangeRefused)
                refused = true;
            else if (!t.error.isEmpty() && error.isEmpty())
                error = t.error;
            // What arrived of a piece stays for the next attempt, unless the answer was not the range asked
            // for.
            if (!t.rangeRefused) state.have[pieceOf[k]] += t.received;
        }
        // Saves the counts so the next Run can resume, then fails. The message says 'cancelled'
        // whenever cancel was set.
        if (!finished || !error.isEmpty()) {
            writeSmall(statePath, state.text());
            return failed(finished ? error : QStringLiteral("cancelled"));
        }
        // The hash and byte counts restart from zero because the plain GET rewrites the file from
        // offset 0.
        if (refused) {
            // The server does not serve ranges (or not the ones asked for): start again in one piece.
            QFile::remove(statePath);
            r.resumed = false;
            shared.done = 0;
            shared.hashed = 0;
            sha256_init(&shared.sha);
            plain = true;
        }
    }

    if (plain) {
        // Truncating to 0 drops any bytes the ranged pieces wrote. A failed plain GET removes the
        // staged files, since only ranged pieces are resumed.
        if (::ftruncate(data.fd, 0) != 0) return failed(QStringLiteral("cannot write %1").arg(dataPath));
        std::vector<std::unique_ptr<Transfer>> transfers;
        transfers.push_back(makeTransfer(shared, url, o, data.fd, 0));
        // The expected size may be -1 when the length is unknown; runAll then checks no byte
        // count.
        transfers[0]->expected = info.length;
        const bool finished = runAll(transfers, shared);
        if (!finished || !transfers[0]->error.isEmpty()) {
            dropStaged();
            return failed(finished ? transfers[0]->error : QStringLiteral("cancelled"));
        }
        r.pieces = 1;
    } else {
        r.pieces = int(plan.size());
    }

    struct stat st {};
    ::fstat(data.fd, &st);
    const int64_t joined = st.st_size;
    // With a known length the file size must match it exactly. A plain GET of unknown length is
    // accepted at whatever size arrived.
    if (info.length >= 0 && joined != info.length) {
        dropStaged();
        return failed(QStringLiteral("the download has %1 bytes, the server announced %2")
                          .arg(joined)
                          .arg(info.length));
    }
    if (!listedHash.isEmpty()) {
        // Completes the hash over the bytes that were not hashed while they arrived.
        r.sha256 = finishSha256(shared.sha, data.fd, shared.hashed);
        if (r.sha256 != listedHash) {
            dropStaged();
            return failed(QStringLiteral("the download does not match its SHA-256"));
        }
        r.verified = true;
    }
    ::close(data.fd);
    data.fd = -1;
    // Into place whole: a rename in one file system, else a copy under a temporary name.
    if (::rename(QFile::encodeName(dataPath).constData(), QFile::encodeName(outPath).constData()) != 0) {
        // The copy goes to a temporary name first, so outPath is replaced only by a complete file.
        const QString temp = outPath + QStringLiteral(".part");
        QFile::remove(temp);
        if (!QFile::copy(dataPath, temp) ||
            ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(outPath).constData()) != 0) {
            QFile::remove(temp);
            dropStaged();
            return failed(QStringLiteral("cannot write %1").arg(outPath));
        }
    }
    // The staged files are removed only after the output is in place.
    dropStaged();
    r.bytes = joined;
    r.ok = true;
    return r;
}

}  // namespace mirra
