// Online content in the running main window, on a fresh copy of the demo folder and the content
// site served by nginx on a free port: the garment page opens in `web1`, following an item link
// installs the item, adds its tile and puts it on; the link buttons open the site's pages; the
// window closes in the middle of a download.

#include "catalog/CatalogPanel.h"
#include "catalog/TileWidgets.h"
#include "online/OnlineInstaller.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "platform/WebPage.h"
#include "scene/CharacterScene.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QDir>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// The content site made from the demo folder and served by nginx for the whole run.
class Site {
public:
    Site() {
        const QString programs = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
        QProcess make;
        make.start(programs + QStringLiteral("/mirra-content"), {QStringLiteral("site"), programs, folder.path()});
        if (!make.waitForFinished(120000) || make.exitCode() != 0) {
            error = QStringLiteral("mirra-content site: ") + QString::fromLocal8Bit(make.readAllStandardError());
            return;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        nginx.start(QStringLiteral(MIRRA_SOURCE_DIR "/scripts/serve-content.sh"), {folder.path(), QString::number(port)});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(100)) {
                qputenv("MIRRA_CONTENT_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
                return;
            }
            QTest::qWait(50);
        }
        error = QStringLiteral("nginx did not start");
    }
    ~Site() {
        nginx.terminate();
        nginx.waitForFinished(5000);
    }
    QString page(const QString& relative) const { return folder.path() + u'/' + relative; }

    QTemporaryDir folder;  // named after the application: spaces and Chinese in the path
    QProcess nginx;
    quint16 port = 0;
    QString error;
};

Site* site = nullptr;

// The first item link of a catalog page that names a garment of the "online" folder.
QString FirstGarmentLink(const QString& pageFile) {
    QFile f(pageFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QRegularExpression link(QStringLiteral("href=\"(/data/files/mirra/cloths/[^\"]+\\.html)\""));
    const auto m = link.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

TEST(OnlineRun, FollowingAnItemLinkInstallsItsTileAndPutsItOn) {
    ASSERT_TRUE(site && site->error.isEmpty()) << (site ? site->error.toStdString() : "");
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));

    auto* bar = form.findChild<QTabBar*>(QStringLiteral("sbClothBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentIndex(), 1) << "the catalogs on disk come first";
    bar->setCurrentIndex(0);
    QWidget* web1 = nullptr;
    for (int i = 0; i < 200 && !web1; ++i) {
        web1 = form.findChild<QWidget*>(QStringLiteral("web1"));
        QTest::qWait(50);
    }
    ASSERT_NE(web1, nullptr) << "the garment page's browser";
    auto* page = dynamic_cast<WebPage*>(web1);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 400 && !page->url().toString().endsWith(QStringLiteral("nv-cloth.html")); ++i) QTest::qWait(50);
    EXPECT_TRUE(page->url().toString().endsWith(QStringLiteral("nv-cloth.html"))) << page->url().toString().toStdString();

    const QString link = FirstGarmentLink(site->page(QStringLiteral("data/files/mirra/nv-cloth.html")));
    ASSERT_FALSE(link.isEmpty());
    const size_t tiles = form.catalogs().garmentTiles().size();
    page->load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(site->port).arg(link)));
    for (int i = 0; i < 600 && form.catalogs().garmentTiles().size() == tiles; ++i) QTest::qWait(50);
    for (int i = 0; i < 100 && form.onlineInstaller().busy(); ++i) QTest::qWait(50);
    ASSERT_EQ(form.catalogs().garmentTiles().size(), tiles + 1) << (dialogs->shown.empty() ? "" : dialogs->shown.back().text.toStdString());
    const TCloth& record = form.catalogs().garmentTiles().back()->tile().record;
    const QString name = link.section(u'/', -1).section(u'.', 0, 0);
    EXPECT_EQ(record.keyname, name);
    EXPECT_TRUE(QFile::exists(record.model)) << record.model.toStdString();
    FreeFormMesh& slot = form.scene().pant(record.clothType);
    EXPECT_TRUE(slot.visible());
    EXPECT_EQ(slot.hint, name);
    EXPECT_FALSE(form.fittingGauge()->isVisible());
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.front().text.toStdString();
    SettledFrame(form.viewer());
    SaveWindowShot(form, form.viewer(), QStringLiteral("online-installed"));
    bar->setCurrentIndex(1);
    form.catalogs().garmentTiles().back()->Image1->grab();
    EXPECT_TRUE(form.catalogs().garmentTiles().back()->Image1->hasIcon()) << "the icon from its picture container";
    SaveWindowShot(form, form.viewer(), QStringLiteral("online-installed-tile"));

    // The link buttons open the site's home and support pages.
    QList<QUrl> opened;
    form.openUrl = [&](const QUrl& u) { opened << u; };
    for (const char* b : {"blumo", "bsSkinSpeedButton40"}) form.findChild<QToolButton*>(QString::fromLatin1(b))->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://127.0.0.1:%1/index.html").arg(site->port));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("http://127.0.0.1:%1/support.html").arg(site->port));
    DialogService::install(nullptr);
}

TEST(OnlineRun, AHandedOverItemInstallsOnceAndTheWindowClosesMidDownload) {
    ASSERT_TRUE(site && site->error.isEmpty());
    RecordingDialogService::installFresh();
    {
        Tmain_form form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Two hand-overs of one item and one more: the first two are taken once.
        const QDir sucai(site->page(QStringLiteral("sucai/cloths/favorite")));
        const QStringList packages = sucai.entryList({QStringLiteral("*.exe")}, QDir::Files);
        ASSERT_FALSE(packages.isEmpty());
        const QString item = QStringLiteral("cloths/favorite/") + packages.front().section(u'.', 0, 0);
        form.PendingItemPath = item;
        EXPECT_TRUE(form.InstallPendingItem());
        form.InstallPendingItem();
        EXPECT_LE(form.onlineInstaller().queued() + (form.onlineInstaller().busy() ? 1 : 0), 1);
        // The window goes while the download may still run: nothing hangs, nothing is left half done.
    }
    const QString downloads = ResolvePath(QStringLiteral("res\\download"));
    for (const QString& f : QDir(downloads).entryList(QDir::Files)) EXPECT_FALSE(f.endsWith(QStringLiteral(".zip"))) << f.toStdString();
    DialogService::install(nullptr);
}

int main(int argc, char** argv) {
    UseTestSurfaceFormat();
    Application app(argc, argv);
    QTemporaryDir home;
    const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
    if (demo.isEmpty() || !CopyDemoFolder(demo, home.path())) {
        std::fprintf(stderr, "no demo program folder at %s\n", qPrintable(demo));
        return 1;
    }
    Site served;
    site = &served;
    SetProgramFolder(home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
