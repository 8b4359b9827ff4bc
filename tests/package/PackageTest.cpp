// Makes the Debian package from this build (cpack only), unpacks it into a temporary root
// (dpkg-deb -x) and starts the installed mirra from there as a user would: from a fresh home, on
// the test's display, through its menu entry's command for the item hand-over.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QHash>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Runs a program to its end; its exit code, or -1 when it did not start or end in time.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 600000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Path, size and modification time of every entry under `root`, for telling whether anything
// was written there.
QStringList snapshot(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        out << QStringLiteral("%1 %2 %3").arg(fi.filePath()).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Waits for `text` in what a running process has written; the output read so far goes to `log`.
bool waitForOutput(QProcess& p, QByteArray& log, const QByteArray& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!log.contains(text) && t.elapsed() < timeoutMs && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        log += p.readAll();
    }
    log += p.readAll();
    return log.contains(text);
}

int freePort() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

}  // namespace

TEST(Package, InstallsIntoARootAndStartsDressedFromAFreshHome) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " not found: the package cannot be made here (scripts/deps.sh installs dpkg-dev; "
                         << "ctest -LE package leaves this test out)";

    if (QStringLiteral(MIRRA_HELP2MAN).endsWith("NOTFOUND") || QStringLiteral(MIRRA_HELP2MAN).isEmpty())
        GTEST_SKIP() << "help2man was not found when the build was configured: the package would lack its man pages "
                     << "(scripts/deps.sh installs it; configure again)";

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString out = work.filePath("out"), root = work.filePath("root"), home = work.filePath("home");

    // The package, from the build as it is.
    QByteArray log;
    ASSERT_EQ(run(QStringLiteral(MIRRA_CPACK), {"-G", "DEB", "-B", out, "--config", QStringLiteral(MIRRA_BINARY_DIR "/CPackConfig.cmake")}, &log), 0)
        << log.constData();
    const QString deb = out + QStringLiteral("/mirra_" MIRRA_VERSION "_amd64.deb");
    ASSERT_TRUE(QFileInfo::exists(deb)) << log.constData();

    // Its control data: the computed shared-library dependencies beside the listed ones.
    QByteArray control;
    ASSERT_EQ(run("dpkg-deb", {"-f", deb, "Package", "Architecture", "Depends"}, &control), 0) << control.constData();
    EXPECT_TRUE(control.contains("Package: mirra\n")) << control.constData();
    EXPECT_TRUE(control.contains("Architecture: amd64\n")) << control.constData();
    for (const char* dep : {"libqt6widgets6 (", "libopenscenegraph161 (", "libc6 (", "qt6-image-formats-plugins", "fonts-wqy-microhei"})
        EXPECT_TRUE(control.contains(dep)) << dep << " missing in\n" << control.constData();

    ASSERT_EQ(run("dpkg-deb", {"-x", deb, root}, &log), 0) << log.constData();
    const QString usr = root + QStringLiteral("/usr");
    const QString shared = usr + QStringLiteral("/share/mirra");

    // The programs with their man pages, the menu entry, its icon sizes and the MIME types.
    for (const QString& program : QStringLiteral(MIRRA_INSTALLED_PROGRAMS).split(u',')) {
        EXPECT_TRUE(QFileInfo(usr + "/bin/" + program).isExecutable()) << qPrintable(program);
        EXPECT_TRUE(QFileInfo::exists(usr + "/share/man/man1/" + program + ".1.gz")) << qPrintable(program);
    }
    for (const QString& size : QStringLiteral(MIRRA_ICON_SIZES).split(u','))
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/mirra.png").arg(usr, size))) << qPrintable(size);
    EXPECT_TRUE(QFileInfo::exists(usr + "/share/mime/packages/mirra.xml"));
    QHash<QString, QString> desktop;
    {
        QFile f(usr + "/share/applications/mirra.desktop");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0) desktop.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    const QStringList exec = desktop.value("Exec").split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(desktop.value("Icon"), "mirra");
    EXPECT_TRUE(desktop.value("MimeType").contains("application/x-mirra-model"));
    ASSERT_EQ(exec, QStringList({"mirra", "%f"})) << "the menu entry takes one file";
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QByteArray report;
        EXPECT_EQ(run("desktop-file-validate", {usr + "/share/applications/mirra.desktop"}, &report), 0) << report.constData();
        EXPECT_TRUE(report.trimmed().isEmpty()) << report.constData();
    }
    // The packaged content, without the programs.
    EXPECT_TRUE(QFileInfo(shared + "/model").isDir());
    const QStringList packaged = filesUnder(shared);
    for (const QString& f : packaged) EXPECT_FALSE(!f.contains(u'/') && QFileInfo(shared + u'/' + f).isExecutable()) << qPrintable(f);
    // The companion programs the window starts stay executable in the content.
    for (const char* companion : {"res/clolli", "photo/photo"})
        if (QFileInfo::exists(QStringLiteral(MIRRA_PROGRAM_DIR "/") + companion))
            EXPECT_TRUE(QFileInfo(shared + u'/' + companion).isExecutable()) << companion;

    // The installed mirra from a fresh home: no MIRRA_HOME, no XDG_DATA_HOME.
    const QStringList before = snapshot(usr);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("MIRRA_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", home);
    env.insert("PATH", usr + "/bin:" + env.value("PATH"));
    env.insert("MIRRA_PORT", QStringLiteral("127.0.0.1:%1").arg(freePort()));
    env.insert("MIRRA_SCREENSHOT", work.filePath("shot.png"));
    ASSERT_TRUE(QDir().mkpath(home));
    QProcess mirra;
    mirra.setProcessEnvironment(env);
    mirra.setWorkingDirectory(home);
    mirra.setProcessChannelMode(QProcess::MergedChannels);
    mirra.start(usr + "/bin/mirra", {});
    ASSERT_TRUE(mirra.waitForStarted());
    QByteArray mirraLog;
    const bool shown = waitForOutput(mirra, mirraLog, "mirra: screenshot saved to", 240000);

    // Opening an item from the file manager: the menu entry's command hands it to the running
    // window and ends.
    const QString folder = home + QStringLiteral("/.local/share/mirra");
    const QStringList items = QDir(folder + "/cloths/favorite").entryList({"*.mz"}, QDir::Files, QDir::Name);
    bool handedOver = false;
    int opener = -2;
    if (shown && !items.isEmpty()) {
        const QString item = folder + "/cloths/favorite/" + items.first();
        QStringList args = exec.mid(1);
        args.replaceInStrings("%f", item);
        QProcess open;
        open.setProcessEnvironment(env);
        open.setProcessChannelMode(QProcess::MergedChannels);
        open.start(QStandardPaths::findExecutable(exec.first(), {usr + "/bin"}), args);
        opener = open.waitForStarted() && open.waitForFinished(60000) ? open.exitCode() : -1;
        // The window names the item by its path in the program folder, without the extension.
        const QByteArray line = "mirra: item handed over: cloths/favorite/" + items.first().section(u'.', 0, 0).toUtf8() + '\n';
        handedOver = waitForOutput(mirra, mirraLog, line, 30000) || mirraLog.contains(line);
    }
    mirra.terminate();
    if (!mirra.waitForFinished(10000)) {
        mirra.kill();
        mirra.waitForFinished();
    }
    mirraLog += mirra.readAll();
    ASSERT_TRUE(shown) << mirraLog.constData();
    EXPECT_EQ(opener, 0) << mirraLog.constData();
    EXPECT_TRUE(handedOver) << mirraLog.constData();

    // The user's program folder holds the packaged content; nothing was written under /usr.
    QStringList seeded = filesUnder(folder);
    for (const QString& f : packaged) EXPECT_TRUE(seeded.contains(f)) << qPrintable(f) << " not seeded";
    EXPECT_TRUE(seeded.contains(".mirra-seeded"));
    EXPECT_EQ(snapshot(usr), before) << "something was written into the installed tree";

    // The window shows the person dressed: the torso is in a garment's colour (the demo's first
    // garment, a coloured dress), the legs below it in skin.
    const QImage shot(work.filePath("shot.png"));
    ASSERT_FALSE(shot.isNull());
    auto share = [&](double x0, double x1, double y0, double y1, auto&& accept) {
        int hits = 0, all = 0;
        for (int y = int(y0 * shot.height()); y < int(y1 * shot.height()); ++y)
            for (int x = int(x0 * shot.width()); x < int(x1 * shot.width()); ++x, ++all) hits += accept(shot.pixelColor(x, y));
        return all ? double(hits) / all : 0.0;
    };
    auto skinHue = [](const QColor& c) { return c.hslHue() >= 0 && c.hslHue() <= 50; };
    const double garment = share(0.27, 0.37, 0.28, 0.50, [&](const QColor& c) { return c.hslSaturationF() > 0.3 && !skinHue(c); });
    const double skin = share(0.25, 0.39, 0.65, 0.88, [&](const QColor& c) { return c.hslSaturationF() > 0.2 && skinHue(c); });
    std::printf("garment share on the torso %.2f, skin share on the legs %.2f\n", garment, skin);
    EXPECT_GT(garment, 0.4) << "no garment on the torso";
    EXPECT_GT(skin, 0.1) << "no person standing in the view";
}
