// Starts of an installed copy: the Debian package of this build is made (cpack) and unpacked into
// a temporary root, then mirra is started from there until its start-up screenshot, alternating
// a first start (fresh home: the user's program folder is seeded) with a later start (seeded
// already). Beside it, the two ways of seeding the folder: a copy of the packaged content (what
// the program does) and a layered folder of symbolic links into the packaged content, by time,
// disk use and the start on each. Needs a display (scripts/with-display.sh).
//   ratio installed_first_vs_later_start   first start / later start (wall time of the process)
//   ratio seed_links_vs_copy_time          making the linked folder / copying
//   ratio seed_links_vs_copy_disk          disk used by the linked folder / by the copy
//   ratio start_links_vs_copy              a later start on the linked folder / on the copy
//   ratio package_vs_content_size          the .deb / the installed content

#include "BenchSupport.h"
#include "platform/InstalledCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

// Bytes of disk that the entries under `root` take (blocks, links not followed).
double diskBytes(const QString& root) {
    double total = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st{};
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0) total += double(st.st_blocks) * 512;
    }
    return total;
}

// The layered alternative: the folders made, each file a symbolic link to the packaged one.
void linkFolder(const QString& shared, const QString& target) {
    namespace fs = std::filesystem;
    const fs::path from = fs::absolute(shared.toStdString()), to = target.toStdString();
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path dst = to / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(dst);
        else
            fs::create_symlink(e.path(), dst);
    }
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForStarted() && p.waitForFinished(600000) && p.exitCode() == 0;
}

// Wall milliseconds of one start of `mirra` with `home` as HOME, up to its start-up screenshot.
double startMs(const QString& mirra, const QString& home, const QString& shot) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("MIRRA_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", home);
    env.insert("MIRRA_PORT", "127.0.0.1:1");  // not bound: the port is not what is measured
    env.insert("MIRRA_SCREENSHOT", shot);
    env.insert("MIRRA_EXIT_AFTER_SCREENSHOT", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(mirra, {});
    if (!p.waitForStarted() || !p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "mirra did not start and end cleanly:\n%s\n", p.readAll().constData());
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main() {
    QTemporaryDir work;
    const QString out = work.filePath("out"), root = work.filePath("root");
    if (!run(QStringLiteral(MIRRA_CPACK), {"-G", "DEB", "-B", out, "--config", QStringLiteral(MIRRA_BINARY_DIR "/CPackConfig.cmake")}) ||
        !run("dpkg-deb", {"-x", out + QStringLiteral("/mirra_" MIRRA_VERSION "_amd64.deb"), root})) {
        std::fprintf(stderr, "cannot make or unpack the package\n");
        return 1;
    }
    const QString deb = out + QStringLiteral("/mirra_" MIRRA_VERSION "_amd64.deb");
    const QString mirra = root + "/usr/bin/mirra", shared = root + "/usr/share/mirra", shot = work.filePath("shot.png");
    std::printf("package %.1f MB, content %.1f MB\n", QFileInfo(deb).size() / 1e6, diskBytes(shared) / 1e6);

    // Seeding alone, copy against links, into fresh folders.
    std::vector<double> copyMs, linkMs;
    double copyDisk = 0, linkDisk = 0;
    for (int i = 0; i < 5; ++i) {
        const QString c = work.filePath(QStringLiteral("copy%1/mirra").arg(i)), l = work.filePath(QStringLiteral("links%1/mirra").arg(i));
        copyMs.push_back(TimedMs([&] { SeedProgramFolder(shared, c); }));
        QDir().mkpath(QFileInfo(l).absolutePath());
        linkMs.push_back(TimedMs([&] { linkFolder(shared, l); }));
        copyDisk = diskBytes(c);
        linkDisk = diskBytes(l);
    }
    std::printf("seeding: copy %.1f ms, %.1f MB; links %.1f ms, %.2f MB\n", Median(copyMs), copyDisk / 1e6, Median(linkMs), linkDisk / 1e6);

    // Starts: first (seeding included) and later, alternating; a later start on a linked folder.
    std::vector<double> first, later, onLinks;
    for (int i = 0; i < 3; ++i) {
        const QString home = work.filePath(QStringLiteral("home%1").arg(i));
        QDir().mkpath(home);
        first.push_back(startMs(mirra, home, shot));
        later.push_back(startMs(mirra, home, shot));
        // The same folder as links, marked as seeded, so the program takes it as it is.
        const QString linked = work.filePath(QStringLiteral("linkhome%1").arg(i));
        QDir().mkpath(linked + "/.local/share");
        linkFolder(shared, linked + "/.local/share/mirra");
        QFile::copy(home + "/.local/share/mirra/.mirra-seeded", linked + "/.local/share/mirra/.mirra-seeded");
        onLinks.push_back(startMs(mirra, linked, shot));
    }
    std::printf("starts: first %.0f ms, later %.0f ms, later on links %.0f ms\n", Median(first), Median(later), Median(onLinks));

    std::printf("ratio installed_first_vs_later_start %.3f\n", Median(first) / Median(later));
    std::printf("ratio seed_links_vs_copy_time %.3f\n", Median(linkMs) / Median(copyMs));
    std::printf("ratio seed_links_vs_copy_disk %.3f\n", linkDisk / copyDisk);
    std::printf("ratio start_links_vs_copy %.3f\n", Median(onLinks) / Median(later));
    std::printf("ratio package_vs_content_size %.3f\n", double(QFileInfo(deb).size()) / diskBytes(shared));
    return 0;
}
