#pragma once
// Segmented downloads over HTTP: a HEAD request for the length, then five ranged GETs run side by
// side on the calling thread (libcurl's multi interface), joined in order into the output file.
// Each piece must answer 206 with exactly the range asked for; a server that ignores ranges, an
// unknown length or a file shorter than five bytes gets one plain GET instead. The pieces are
// written at their offsets into one file staged in a folder of their own (nothing is copied to
// join them) and kept when a download fails, so the next attempt asks only for what is missing
// when the length and the ETag are unchanged (If-Range). The joined file must have the length the
// server announced and, when the server lists a SHA-256 sidecar (url + ".sha256"), that hash.

#include "online/RangePlan.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace mirra {

struct DownloadOptions {
    int parts = 5;
    int connectTimeoutMs = 10000;
    int stallSeconds = 20;                  // a transfer moving no byte this long fails
    int64_t maxBytes = int64_t(512) << 20;  // larger downloads are refused
    bool sidecar = true;                    // look for url + ".sha256"
    QString stagingFolder;                  // pieces; created when needed
};

struct DownloadResult {
    bool ok = false;
    QString error;          // one line, when !ok
    int pieces = 0;         // 5 for a segmented download, 1 for a plain GET
    int64_t bytes = 0;      // length of the output file
    bool resumed = false;   // some bytes came from pieces kept from an earlier attempt
    bool verified = false;  // a SHA-256 sidecar was listed and matched
    QByteArray sha256;      // of the output file, lower-case hex, when a sidecar was listed
};

class SegmentedDownload {
public:
    // `done` is the sum of the bytes of all pieces; `total` the length (0 while unknown).
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // Fetches `url` into `outPath` (replaced only when the download arrived whole). Blocks the
    // calling thread; `cancel`, when set from elsewhere, ends it soon with "cancelled".
    static DownloadResult Run(const QString& url, const QString& outPath, const DownloadOptions& options,
                              const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

    // The names staged for `url` in the staging folder: 0 the state file (length, ETag, bytes of
    // each piece so far), 1 the file the pieces are written into at their offsets.
    static QString PieceName(const QString& url, int which);
};

}  // namespace mirra
