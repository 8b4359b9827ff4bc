// mirra-online: the fitting room's downloads and item installs without a window.

#include "online/Downloader.h"
#include "online/OnlineInstaller.h"
#include "online/OnlineSettings.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "../common/ToolMain.h"

#include <cstdio>

namespace {

// Shown for --help and passed to tool::Run; the handlers below throw UsageError for statuses 2 and
// Failure for 1 as listed.
constexpr const char* kUsage = R"(usage:
  mirra-online get URL OUT
  mirra-online install ADDRESS
  mirra-online --help

get      fetches URL into the file OUT in five ranged pieces (one plain GET when the server
         gives no length or ignores ranges) and prints  pieces=N bytes=B
install  installs the item at ADDRESS on the configured content server: an item page address
         (server + "/data/files/mirra/cloths/x/3abc.html"), the same relative to the content
         folder ("cloths/x/3abc.html"), or an item path as another program hands it over
         ("cloths/favorite/abc", relative to the program folder; fetched from server + "/sucai/"). An item already on disk is
         not downloaded. Prints the item's folder.
The server is [Online] ContentServer of mirra.ini in the program folder (default
http://127.0.0.1:8008), or MIRRA_CONTENT_SERVER; the program folder is MIRRA_HOME or the
folder of this program. Packages are checked and unpacked, never run.
Exit status: 0 done, 1 failed (with the reason on stderr), 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

int get(const QString& url, const QString& out) {
    mirra::DownloadOptions options;
    // OUT's absolute folder; for a bare file name this is the current directory.
    options.stagingFolder = QFileInfo(out).absolutePath();
    const mirra::DownloadResult r = mirra::SegmentedDownload::Run(url, out, options);
    if (!r.ok) throw Failure{r.error.toStdString()};
    // bytes is cast to long long so it matches %lld on every platform.
    std::printf("pieces=%d bytes=%lld\n", r.pieces, static_cast<long long>(r.bytes));
    return 0;
}

// The address kind is chosen by its shape: a scheme prefix means a full page address, an .html or
// .htm suffix (any case) means a page relative to the content folder, and anything else is an item
// path. E.g. "cloths/x/3abc.html" becomes ContentFolderUrl() + "cloths/x/3abc.html".
int install(const QString& address) {
    QString why;
    std::optional<mirra::InstallJob> job;
    if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://")))
        job = mirra::JobForAddress(address, &why);
    else if (address.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
             address.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        job = mirra::JobForAddress(mirra::ContentFolderUrl() + address, &why);
    else
        job = mirra::JobForItemPath(address, &why);
    // why carries the job builder's reason for rejecting the address.
    if (!job) throw Failure{QStringLiteral("%1 is not an item address: %2").arg(address, why).toStdString()};
    const mirra::InstallOutcome o = mirra::InstallItem(*job);
    if (!o.ok) throw Failure{o.error.toStdString()};
    // The item's folder is the only line on stdout on success.
    std::printf("%s\n", qPrintable(o.folder));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    return mirra::tool::Run("mirra-online", kUsage, [&] {
        // mid(1) drops the program name; value(0) gives an empty string when no arguments are
        // left, so the comparisons need no size check.
        const QStringList args = app.arguments().mid(1);
        if (args.value(0) == u"get") {
            // Each command requires its exact argument count, counting the command itself.
            if (args.size() != 3) throw UsageError{"get takes URL and OUT"};
            return get(args[1], args[2]);
        }
        if (args.value(0) == u"install") {
            if (args.size() != 2) throw UsageError{"install takes one ADDRESS"};
            return install(args[1]);
        }
        throw UsageError{args.isEmpty() ? "no command" : "unknown command " + args[0].toStdString()};
    });
}
