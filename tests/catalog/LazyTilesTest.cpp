// Garment tiles get their widgets as they come into view, or when a caller asks for one of them.

#include "PanelFixture.h"
#include "catalog/CatalogPanel.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

class LazyTiles : public PanelFixture {
protected:
    void SetUp() override {
        makeAreas();
        cloth->setGeometry(0, 0, 420, 300);
        makePanel();
        for (int n = 0; n < 200; ++n) {
            TCloth c;
            c.keyname = QStringLiteral("g%1").arg(n);
            c.index = n;
            c.clothType = n % 9 + 1;
            c.images = {"cloths/favorite/skirt_red.jpg", "cloths/favorite/skirt_blue.jpg"};
            store.garments.push_back(c);
        }
        window.resize(420, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Tiles with widgets, by index.
    std::vector<size_t> made() const {
        std::vector<size_t> out;
        const auto& tiles = panel->garmentTiles();
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->widgetsMade()) out.push_back(i);
        return out;
    }

};

}  // namespace

TEST_F(LazyTiles, OnlyTilesInViewHaveWidgetsUntilScrolledTo) {
    panel->BuildGarmentTiles();
    QTest::qWait(20);
    const auto& tiles = panel->garmentTiles();
    ASSERT_EQ(tiles.size(), 200u);
    std::vector<size_t> first = made();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 0u);
    EXPECT_LT(first.back(), 40u);  // the first rows and one beyond, not the page
    EXPECT_TRUE(tiles[0]->isVisible());
    EXPECT_FALSE(tiles[199]->isVisibleTo(cloth->widget()));
    EXPECT_EQ(tiles[199]->pos(), QPoint(300, 49 * 140 + 15));  // placed while it has no widgets

    cloth->verticalScrollBar()->setValue(cloth->verticalScrollBar()->maximum());
    QTest::qWait(20);
    EXPECT_TRUE(tiles[199]->widgetsMade());
    EXPECT_TRUE(tiles[199]->isVisible());
    EXPECT_FALSE(tiles[100]->widgetsMade());  // the rows scrolled past
}

TEST_F(LazyTiles, AskingForAWidgetMakesThatTileWithItsState) {
    panel->BuildGarmentTiles();
    const auto& tiles = panel->garmentTiles();
    TFrameCloth* far = tiles[150];
    ASSERT_FALSE(far->widgetsMade());
    far->tile().colourBoxVisible = true;
    far->syncColourBox();  // no widgets yet: the state waits for them
    EXPECT_FALSE(far->widgetsMade());
    EXPECT_EQ(far->CbColor->count(), 2);  // made on demand
    EXPECT_TRUE(far->widgetsMade());
    EXPECT_TRUE(far->CbColor->isVisibleTo(far));
    EXPECT_EQ(far->pop, nullptr);
    EXPECT_EQ(far->Image1->objectName(), "Image1");

    // A click on one tile syncs the colour boxes of the others without making their widgets.
    tiles[0]->click();
    EXPECT_FALSE(far->CbColor->isVisibleTo(far));
    EXPECT_FALSE(tiles[120]->widgetsMade());
}

TEST_F(LazyTiles, AddedTileHasItsWidgetsAtOnce) {
    panel->BuildGarmentTiles();
    TCloth extra = store.garments.front();
    extra.keyname = "extra";
    TFrameCloth* tile = panel->AddGarmentTile(extra);
    EXPECT_TRUE(tile->widgetsMade());
    EXPECT_EQ(tile->pos(), QPoint(15, 50 * 140 + 15));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
