/*
 * Checks how CatalogPanel turns the store's records and the program folder into tiles on its three
 * pages. Garment tiles sit four to a row, 95 apart across and 140 down, starting at 15,15. Their
 * colour boxes list the record's images, and a popup menu exists only when render is set; it holds
 * five entries, one shown per render colour. Before the window is shown no tile has read its icon.
 * Tab changes reread the folders, rebuild that tab's page and hide garment slots 1 to 7; the tests
 * also check the per-type counts.
 */
#include "PanelFixture.h"
#include "catalog/CatalogPanel.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

class Tiles : public PanelFixture {
protected:
    void SetUp() override {
        makeAreas();
        // Pages get a width of 400 before the panel is built. The window is not shown here, so
        // tests that need a view show it themselves.
        for (QScrollArea* a : {cloth, peishi, hair}) a->widget()->resize(400, 10);
        makePanel();
    }
    // Creates the file and any missing folders under the program folder. The file is closed when f
    // goes out of scope.
    void touch(const QString& rel, const QByteArray& bytes = "x") {
        const QString path = home.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // clothType cycles 1..9 with n, so garment 1 has type 2 and garment 2 has type 3. Render
    // colours are named c0, c1 and so on.
    TCloth garment(int n, int render = 0, int colours = 0) {
        TCloth c;
        c.keyname = QStringLiteral("g%1").arg(n);
        c.index = n;
        c.clothType = n % 9 + 1;
        c.render = render;
        for (int i = 0; i < colours; ++i) c.renderColors << QStringLiteral("c%1").arg(i);
        c.images = {"cloths/favorite/skirt_red.jpg", "cloths/favorite/skirt_blue.jpg"};
        return c;
    }

};

}  // namespace

TEST_F(Tiles, GarmentTilesLayoutLabelsColoursAndMenus) {
    store.garments = {garment(0), garment(1, 1, 3), garment(2), garment(3), garment(4, 1, 7)};
    panel->BuildGarmentTiles();
    const auto& tiles = panel->garmentTiles();
    ASSERT_EQ(tiles.size(), 5u);
    struct Place {
        int n, left, top;
    } places[] = {{0, 15, 15}, {1, 110, 15}, {3, 300, 15}, {4, 15, 155}};
    for (const auto& p : places) {
        EXPECT_EQ(tiles[size_t(p.n)]->pos(), QPoint(p.left, p.top)) << p.n;
        EXPECT_EQ(tiles[size_t(p.n)]->size(), QSize(80, 120));
    }
    EXPECT_TRUE(tiles[0]->objectName().startsWith("Cloth_"));
    EXPECT_EQ(tiles[0]->CbColor->count(), 2);
    EXPECT_EQ(tiles[0]->CbColor->itemText(0), "red");
    EXPECT_EQ(tiles[0]->CbColor->itemText(1), "blue");
    // The box lists both images but has no current item until a colour is chosen.
    EXPECT_EQ(tiles[0]->CbColor->currentIndex(), -1);
    EXPECT_FALSE(tiles[0]->CbColor->isVisible());
    EXPECT_EQ(tiles[0]->pop, nullptr);  // render flag 0: no popup menu

    QMenu* pop = tiles[1]->pop;
    ASSERT_NE(pop, nullptr);
    const QList<QAction*> entries = pop->actions();
    // Three render colours still give five entries, N01 to N05, and only the first three are
    // visible.
    ASSERT_EQ(entries.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i]->objectName(), QStringLiteral("N0%1").arg(i + 1));
        EXPECT_EQ(entries[i]->isVisible(), i < 3) << i;
    }
    EXPECT_EQ(entries[0]->text(), QString::fromUtf8("高级渲染（c0色）"));
    EXPECT_TRUE(tiles[4]->pop->actions()[4]->isVisible());  // more than five colours: five entries

    // Wearing another catalog garment hides the colour box of the one worn before, even when
    // its container cannot be loaded.
    tiles[0]->tile().colourBoxVisible = true;
    tiles[0]->syncColourBox();
    EXPECT_TRUE(tiles[0]->CbColor->isVisibleTo(tiles[0]));
    // Tile 2's container path does not exist, yet clicking it still hides tile 0's box.
    tiles[2]->click();
    EXPECT_FALSE(tiles[0]->CbColor->isVisibleTo(tiles[0]));

    // Garment 1 has type 2, so its tile targets pant slot 2.
    EXPECT_EQ(tiles[1]->tile().target, &scene.pant(2));
    EXPECT_EQ(panel->countByType[1], 1);
    EXPECT_EQ(panel->countByType[3], 1);
    EXPECT_EQ(panel->countByTypeAndSex[3][1], 1);
}

TEST_F(Tiles, IconsAreReadOnlyWhenATileIsShown) {
    QImage icon(40, 60, QImage::Format_RGB32);
    icon.fill(Qt::darkCyan);
    ASSERT_TRUE(icon.save(home.filePath("icon.png")));
    // 60 tiles make 15 rows. The last row starts at 14 * 140 + 15 = 1975, far below the 300-high
    // view.
    for (int n = 0; n < 60; ++n) {
        TCloth c = garment(n);
        c.icon = home.filePath("icon.png");
        store.garments.push_back(c);
    }
    panel->BuildGarmentTiles();
    for (auto* t : panel->garmentTiles()) EXPECT_FALSE(t->Image1->iconLoaded());
    window.resize(420, 300);
    cloth->setGeometry(0, 0, 420, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const auto& tiles = panel->garmentTiles();
    EXPECT_TRUE(tiles.front()->Image1->iconLoaded());
    EXPECT_TRUE(tiles.front()->Image1->hasIcon());
    EXPECT_FALSE(tiles.back()->Image1->iconLoaded());  // far below the visible rows
}

TEST_F(Tiles, TabChangesRebuildFromTheFoldersAndTakeGarmentsOff) {
    touch("cloths/favorite/a.mz");
    touch("cloths/favorite/a.ini", "[cloth]\nCaption=A\n");
    touch("hair/female/bob.png");
    touch("Peishi/Peishitype.ini", "[item]\ncount=1\nitem0=glasses\nloc0=glasses\n");
    touch("Peishi/glasses/female/round.png");
    store.ReadStore();
    peishi->resize(100, 30);  // a page not laid out yet: its viewport is narrower than four tiles
    // All nine slots are shown first so the tab change's hiding can be seen; afterwards only slots
    // 8 and 9 stay visible.
    for (int t = 1; t <= 9; ++t) scene.pant(t).setVisible(true);
    panel->PnlChChange(0, 0);
    EXPECT_EQ(panel->garmentTiles().size(), 1u);
    for (int t = 1; t <= 9; ++t) EXPECT_EQ(scene.pant(t).visible(), t > 7) << t;

    touch("cloths/favorite/b.mz");  // an item copied into the folder shows up on the next change
    touch("cloths/favorite/b.ini", "[cloth]\nCaption=B\n");
    panel->sSelfChange(0);
    EXPECT_EQ(panel->garmentTiles().size(), 2u);
    panel->sSelfChange(1);
    ASSERT_EQ(panel->accessoryTiles().size(), 1u);
    EXPECT_EQ(panel->accessoryTiles()[0]->tile().target, &scene.hat(0));
    EXPECT_TRUE(panel->accessoryTiles()[0]->objectName().startsWith("Peishi_0"));
    EXPECT_EQ(panel->accessoryTiles()[0]->size(), QSize(75, 100));
    for (const char* name : {"b", "c", "d", "e"}) touch(QStringLiteral("Peishi/glasses/female/%1.png").arg(name));
    panel->sSelfChange(1);
    ASSERT_EQ(panel->accessoryTiles().size(), 5u);
    // Accessory tiles step 90 across, so the fourth sits at 3 * 90 + 15 = 285. The fifth starts a
    // new row at 135.
    EXPECT_EQ(panel->accessoryTiles()[3]->pos(), QPoint(285, 15));  // four in a row, the fifth below
    EXPECT_EQ(panel->accessoryTiles()[4]->pos(), QPoint(15, 135));
    // The page must be sized to contain every accessory tile, including the one on the second row.
    for (const TFramePeishi* t : panel->accessoryTiles())
        EXPECT_TRUE(peishi->widget()->rect().contains(t->geometry())) << t->pos().x() << "," << t->pos().y();
    panel->sSelfChange(2);
    ASSERT_EQ(panel->hairTiles().size(), 1u);
    EXPECT_TRUE(panel->hairTiles()[0]->objectName().startsWith("Hair_"));
    EXPECT_EQ(panel->hairTiles()[0]->pos(), QPoint(15, 15));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The dialog service is installed once, before any test runs, and stays for the whole run.
    DialogService::install(std::make_unique<RecordingDialogService>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
