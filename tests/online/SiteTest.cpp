// The content site the content kit writes, served by nginx, and mirra-online installing from it:
// every item link of the catalog pages is an item address of the kind its page offers, every
// package passes the checks and matches its sidecar, and each item installs into its folder.

#include "OnlineServers.h"
#include "online/ItemAddress.h"
#include "online/PackageInstaller.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace mirra;
using namespace mirra::testing;

namespace {

// Empty when unset, and SetUp then skips every test.
QString programDir() { return qEnvironmentVariable("MIRRA_PROGRAM_DIR"); }

struct ToolRun {
    // Stays -1 when the program times out or does not exit normally.
    int code = -1;
    QString out, err;
};

// Waits up to 120 s. On timeout, the result keeps code -1 and empty output; a crash also yields
// -1. Both streams are read in full once the process has ended.
ToolRun run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A file that cannot be opened reads as empty, which the tests' checks then reject.
QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ContentSite : public ::testing::Test {
protected:
    // Builds the site once for the whole suite by running mirra-content site with the program
    // folder and the output folder. Each test asserts the stored result in SetUp, and the error
    // text is printed once here.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        site_ = dir_->path() + QStringLiteral("/site");
        const ToolRun r = run(programDir() + QStringLiteral("/mirra-content"),
                              {QStringLiteral("site"), programDir(), site_});
        made_ = r.code == 0;
        if (!made_) std::fprintf(stderr, "mirra-content site: %s\n", qPrintable(r.err));
    }
    // Deleting the temporary folder removes the built site.
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (programDir().isEmpty()) GTEST_SKIP() << "MIRRA_PROGRAM_DIR is not set";
        ASSERT_TRUE(made_);
    }
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString site_;
    static inline bool made_ = false;
};

TEST_F(ContentSite, CatalogPagesLinkItemsOfTheirKind) {
    // The address form the program opens pages by, with the port from the site's nginx.conf, which
    // is checked at the end. No server runs in this test; pages are read from disk.
    const QString prefix = QStringLiteral("http://127.0.0.1:8008/data/files/mirra/");
    struct Page {
        const char* path;
        std::vector<ItemKind> kinds;
    } pages[] = {
        {"data/files/mirra/nv-cloth.html", {ItemKind::Garment, ItemKind::Accessory}},
        {"data/files/mirra/nan-cloth.html", {ItemKind::Garment, ItemKind::Accessory}},
        {"data/files/mirra/nv-faxing.html", {ItemKind::Hairstyle}},
        {"data/files/mirra/nan-faxing.html", {ItemKind::Hairstyle}},
        {"data/files/mirra/Scene/2D/Scene.html", {ItemKind::Background2D}},
        {"data/files/mirra/Scene/3D/Scene.html", {ItemKind::Background3D}},
        {"data/files/mirra/head/female/nv-head.html", {ItemKind::HeadPicture}},
    };
    // Captures site-absolute hrefs below /data/files/mirra/.
    const QRegularExpression link(QStringLiteral("href=\"(/data/files/mirra/[^\"]+)\""));
    int items = 0;
    for (const Page& page : pages) {
        const QString text = QString::fromUtf8(readFile(site_ + u'/' + QLatin1String(page.path)));
        ASSERT_FALSE(text.isEmpty()) << page.path;
        // The page itself, opened as the program opens it, is not an item.
        EXPECT_FALSE(ParseItemAddress(prefix + QString::fromLatin1(page.path).mid(17), prefix)) << page.path;
        int onPage = 0;
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString href = it.next().captured(1);
            const auto item = ParseItemAddress(QStringLiteral("http://127.0.0.1:8008") + href, prefix);
            ASSERT_TRUE(item) << qPrintable(href);
            EXPECT_NE(std::find(page.kinds.begin(), page.kinds.end(), item->kind), page.kinds.end())
                << qPrintable(href);
            EXPECT_TRUE(QFileInfo::exists(site_ + href)) << qPrintable(href);
            // The package is the item's web folder and name plus .exe; its sidecar is the same
            // path plus .sha256.
            const QString package = site_ + QStringLiteral("/data/files/mirra/") + item->WebFolder +
                                    item->Name + QStringLiteral(".exe");
            const PackageVerdict v =
                CheckPackage(package, item->Name, {item->Name + ItemRequest::MarkerExtension(item->kind)});
            EXPECT_TRUE(v.ok) << qPrintable(href) << ": " << qPrintable(v.error);
            const QByteArray hash =
                QCryptographicHash::hash(readFile(package), QCryptographicHash::Sha256).toHex();
            // The sidecar must start with the lower-case hex SHA-256 of the package; anything may
            // follow it.
            EXPECT_TRUE(readFile(package + QStringLiteral(".sha256")).startsWith(hash)) << qPrintable(href);
            ++onPage;
        }
        EXPECT_GE(onPage, 1) << page.path;
        items += onPage;
    }
    // At least 14 item links across the seven pages.
    EXPECT_GE(items, 14);
    EXPECT_TRUE(QFileInfo::exists(site_ + QStringLiteral("/index.html")));
    EXPECT_TRUE(QFileInfo::exists(site_ + QStringLiteral("/support.html")));
    // The site's own config names port 8008, while the Nginx server used below writes its own
    // config with a free port.
    EXPECT_TRUE(readFile(site_ + QStringLiteral("/nginx.conf")).contains("listen 127.0.0.1:8008;"));
}

TEST_F(ContentSite, MirraOnlineInstallsFromTheServedSite) {
    // Serves the built site on a free port. MIRRA_CONTENT_SERVER points mirra-online at it, and
    // MIRRA_HOME is an empty folder that acts as the program folder.
    Nginx server(site_);
    ASSERT_TRUE(server.ok());
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRRA_HOME"), home.path());
    env.insert(QStringLiteral("MIRRA_CONTENT_SERVER"), server.url());
    const QString tool = programDir() + QStringLiteral("/mirra-online");
    struct Case {
        const char* address;
        const char* marker;  // relative to the program folder
    } cases[] = {
        {"cloths/online/3aline-rose.html", "cloths/online/3aline-rose.mz"},
        {"Peishi/bag/female/canvas_bag.html", "Peishi/bag/female/canvas_bag.mz"},
        {"hair/female/bob-copper.html", "hair/female/bob-copper.png"},
        {"Scene/2D/06-dusk.html", "Scene/2D/06-dusk.jpg"},
        {"Scene/3D/hall_.html", "Scene/3D/hall_.png"},
        {"head/female/online1.html", "head/female/online1.bmp"},
        {"cloths/favorite/1tshirt-sky", "cloths/favorite/1tshirt-sky.mz"},
        {"cloths/favorite/3flatskirt", "cloths/favorite/3flatskirt_F.mmz"},
    };
    // For each address, the tool must exit 0, create the marker under MIRRA_HOME, and print only
    // the folder it installed into.
    for (const Case& c : cases) {
        const ToolRun r = run(tool, {QStringLiteral("install"), QString::fromLatin1(c.address)}, env);
        EXPECT_EQ(r.code, 0) << c.address << ": " << qPrintable(r.err);
        EXPECT_TRUE(QFileInfo::exists(home.path() + u'/' + QLatin1String(c.marker))) << c.address;
        EXPECT_EQ(r.out.trimmed(), QFileInfo(home.path() + u'/' + QLatin1String(c.marker)).absolutePath())
            << c.address;
    }
    // A second file of the hall_ item must be present besides its marker.
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/Scene/3D/hall_2.tga")));
    // The full address works as well; an item on disk is not fetched again.
    const ToolRun again =
        run(tool,
            {QStringLiteral("install"),
             server.url() + QStringLiteral("/data/files/mirra/cloths/online/3aline-rose.html")},
            env);
    // Reinstalling an item already on disk, by its full address, must still exit 0.
    EXPECT_EQ(again.code, 0) << qPrintable(again.err);

    const ToolRun got =
        run(tool,
            {QStringLiteral("get"),
             server.url() + QStringLiteral("/data/files/mirra/cloths/online/5slipdress-teal.exe"),
             home.path() + QStringLiteral("/p.exe")},
            env);
    EXPECT_EQ(got.code, 0) << qPrintable(got.err);
    // get saves one package to the given path; its output must report 5 pieces and a byte count
    // equal to the saved file's size.
    EXPECT_EQ(
        got.out.trimmed(),
        QStringLiteral("pieces=5 bytes=%1").arg(QFileInfo(home.path() + QStringLiteral("/p.exe")).size()));

    // Exit code 1 means a refused or failed request, 2 means wrong usage, and 0 is for --help.
    struct Bad {
        QStringList args;
        int code;
    } bad[] = {
        {{QStringLiteral("install"), QStringLiteral("cloths/../../x.html")}, 1},
        {{QStringLiteral("install"), QStringLiteral("nv-cloth.html")}, 1},
        {{QStringLiteral("install"), QStringLiteral("cloths/online/9none.html")}, 1},
        {{QStringLiteral("get"), server.url() + QStringLiteral("/none"), home.path() + QStringLiteral("/n")},
         1},
        {{QStringLiteral("install")}, 2},
        {{QStringLiteral("fetch"), QStringLiteral("x")}, 2},
        {{}, 2},
        {{QStringLiteral("--help")}, 0},
    };
    for (const Bad& b : bad) {
        const ToolRun r = run(tool, b.args, env);
        EXPECT_EQ(r.code, b.code) << qPrintable(b.args.join(u' ')) << ": " << qPrintable(r.err);
        if (b.code == 1) {
            EXPECT_EQ(r.err.count(u'\n'), 1) << qPrintable(r.err);  // one line with the reason
        }
    }
    // The refused unknown item must leave no marker behind.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/cloths/online/9none.mz")));
}

}  // namespace
