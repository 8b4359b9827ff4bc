// Garment tiles for 1000 garments: making the page (BuildGarmentTiles and the first paint of what
// shows) and a tab change (rebuild and read the catalog, then the page), beside making every
// tile's widgets the way a page of all tiles would. Ends with "ratio NAME VALUE" lines.

#include "BenchSupport.h"
#include "catalog/CatalogPanel.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::WriteFile;
using mirra::bench::TimedMs;

namespace {

QByteArray descriptor(int n) {
    QByteArray d = "[cloth]\nCaption=Garment " + QByteArray::number(n) + "\nrender=" + QByteArray::number(n % 3 == 0) +
                   "\nrender_color_count=2\nrender_color_1=red\nrender_color_2=blue\nHint=A garment\nimagecount=2\n"
                   "image1=g_red.jpg\nimage2=g_blue.jpg\nimagetype=1\nSex=2\nClothType=" + QByteArray::number(n % 9 + 1) +
                   "\nSizeCount=2\nSize1=M\nSize2=L\n";
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    SetProgramFolder(home.path());
    QImage icon(80, 120, QImage::Format_RGB32);
    icon.fill(Qt::darkCyan);
    icon.save(home.filePath("icon.png"));
    QFile iconFile(home.filePath("icon.png"));
    iconFile.open(QIODevice::ReadOnly);
    const QByteArray png = iconFile.readAll();
    for (int n = 0; n < 1000; ++n) {
        const QString base = home.filePath(QStringLiteral("cloths/favorite/g%1").arg(n, 4, 10, QLatin1Char('0')));
        WriteFile(base + ".mz", "x");
        WriteFile(base + ".png", png);
        WriteFile(base + ".ini", descriptor(n));
    }

    QWidget window;
    window.resize(440, 700);
    auto makeArea = [&window] {
        auto* a = new QScrollArea(&window);
        a->setWidget(new QWidget);
        a->widget()->resize(400, 10);
        return a;
    };
    QScrollArea* cloth = makeArea();
    QScrollArea* peishi = makeArea();
    QScrollArea* hair = makeArea();
    cloth->setGeometry(0, 0, 440, 700);
    peishi->hide();
    hair->hide();
    TBody store;
    CharacterScene scene;
    Wardrobe wardrobe{scene};
    CatalogPanel panel(store, scene, wardrobe, cloth, peishi, hair);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "tiles_bench: the window is not shown\n");

    BuildGarmentCatalog();
    store.garments = ReadGarmentCatalog();
    // Waits for what the page asked to draw.
    auto settle = [&] {
        QCoreApplication::sendPostedEvents();
        cloth->viewport()->repaint();
        QCoreApplication::processEvents();
    };
    // Every tile with its widgets, as a page that made them all would have them.
    auto allTiles = [&] {
        panel.BuildGarmentTiles();
        for (TFrameCloth* t : panel.garmentTiles()) {
            QWidget* image = t->Image1;
            image->size();
        }
        settle();
    };
    auto page = [&] {
        panel.BuildGarmentTiles();
        settle();
    };
    auto tab = [&] {
        panel.sSelfChange(0);
        settle();
    };
    auto scroll = [&] {
        QScrollBar* bar = cloth->verticalScrollBar();
        bar->setValue(bar->value() + 2 * 140);
        settle();
    };
    allTiles();  // warm-up: fonts, styles, caches
    page();
    // Each turn: all tiles made over a page of all tiles, then a page and a tab change over pages
    // made as the program makes them (after a little scrolling).
    std::vector<double> all, pages, tabs, scrolls, pageRatios, tabRatios;
    for (int i = 0; i < 7; ++i) {
        allTiles();
        all.push_back(TimedMs(allTiles));
        page();
        for (int s = 0; s < 3; ++s) scrolls.push_back(TimedMs(scroll));
        pages.push_back(TimedMs(page));
        for (int s = 0; s < 3; ++s) scroll();
        tabs.push_back(TimedMs(tab));
        pageRatios.push_back(pages.back() / all.back());
        tabRatios.push_back(tabs.back() / all.back());
    }
    // Where a tab change's time goes: the catalog file rebuilt, then read, then the page.
    std::vector<double> rebuilds, reads;
    for (int i = 0; i < 5; ++i) {
        rebuilds.push_back(TimedMs([] { BuildGarmentCatalog(); }));
        reads.push_back(TimedMs([&] { store.garments = ReadGarmentCatalog(); }));
    }
    // A caller that walks every tile (a lookup by record) makes every frame, without widgets.
    std::vector<double> walks;
    for (int i = 0; i < 5; ++i) {
        page();
        walks.push_back(TimedMs([&] {
            for (TFrameCloth* t : panel.garmentTiles()) t->tile();
        }));
    }
    // Where a page's time goes: taking the old tiles away, making the new ones.
    std::vector<double> clears, fresh;
    const std::vector<TCloth> records = store.garments;
    for (int i = 0; i < 5; ++i) {
        store.garments.clear();
        clears.push_back(TimedMs(page));
        store.garments = records;
        fresh.push_back(TimedMs(page));
    }
    std::printf("page of 1000 tiles over an empty page %.1f ms; emptying a page of 1000 tiles %.1f ms\n", Median(fresh),
                Median(clears));
    std::printf("tab change parts: catalog rebuilt %.1f ms, catalog read %.1f ms\n", Median(rebuilds), Median(reads));
    std::printf("walking every tile of a fresh page (makes every frame) %.1f ms\n", Median(walks));
    std::printf("tiles %zu: all tiles made %.1f ms, page %.1f ms, tab change %.1f ms, two rows scrolled %.1f ms\n",
                panel.garmentTiles().size(), Median(all), Median(pages), Median(tabs), Median(scrolls));
    std::printf("ratio garment_page_vs_all_tiles %.2f\n", Median(pageRatios));
    std::printf("ratio garment_tab_vs_all_tiles %.2f\n", Median(tabRatios));
    SetProgramFolder({});
    return panel.garmentTiles().size() == 1000 ? 0 : 1;
}
