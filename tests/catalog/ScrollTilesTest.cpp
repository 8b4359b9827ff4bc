// A long garment page: what shows at each place while scrolling and after a rebuild over
// scrolled frames, and the chosen garment's colour box across scrolling.

#include "PanelFixture.h"
#include "catalog/CatalogPanel.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

constexpr int kIcons = 7;  // neighbours across and down (1 and 4 apart) differ in icon

QColor IconColour(int k) { return QColor::fromHsv(k * 360 / kIcons, 255, 220); }

class ScrollTiles : public PanelFixture {
protected:
    void SetUp() override {
        SetProgramFolder(home.path());
        for (int k = 0; k < kIcons; ++k) {
            QImage icon(40, 60, QImage::Format_RGB32);
            icon.fill(IconColour(k));
            ASSERT_TRUE(icon.save(home.filePath(QStringLiteral("icon%1.png").arg(k))));
        }
        makeAreas();
        cloth->setGeometry(0, 0, 420, 320);
        makePanel();
        window.resize(420, 320);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // `count` garments named prefix + index; every third has render colours.
    std::vector<TCloth> catalog(int count, const QString& prefix, int iconShift) const {
        std::vector<TCloth> out;
        for (int n = 0; n < count; ++n) {
            TCloth c;
            c.keyname = prefix + QString::number(n);
            c.caption = QStringLiteral("Garment ") + c.keyname;
            c.index = n;
            c.clothType = n % 9 + 1;
            c.icon = home.filePath(QStringLiteral("icon%1.png").arg((n + iconShift) % kIcons));
            c.render = (n + iconShift) % 3 == 0;
            if (c.render) c.renderColors = {"red", "blue"};
            c.images = {"cloths/favorite/g_red.jpg", "cloths/favorite/g_blue.jpg"};
            if (n % 2) c.images << "cloths/favorite/g_green.jpg";
            out.push_back(c);
        }
        return out;
    }
    void scrollTo(int value) {
        cloth->verticalScrollBar()->setValue(value);
        QTest::qWait(10);
    }
    // Checks every tile wholly in view against the store: the frame under its place, its caption,
    // colour items, menu and the icon drawn there. Returns how many tiles it checked.
    int checkTilesInView(const std::string& when) {
        QWidget* page = cloth->widget();
        const QImage shown = cloth->viewport()->grab().toImage();
        const QRect view(page->mapFrom(cloth->viewport(), QPoint(0, 0)), cloth->viewport()->size());
        int checked = 0;
        for (int n = 0; n < int(store.garments.size()); ++n) {
            const QRect place(QPoint((n % 4) * 95 + 15, (n / 4) * 140 + 15), QSize(80, 120));
            if (!view.contains(place)) continue;
            ++checked;
            const TCloth& want = store.garments[size_t(n)];
            const std::string where = when + ", tile " + std::to_string(n);
            const QPoint centre = place.topLeft() + QPoint(40, 48);
            auto* frame = qobject_cast<TFrameCloth*>(page->childAt(centre) ? page->childAt(centre)->parentWidget() : nullptr);
            if (!frame) {
                ADD_FAILURE() << where << ": no tile there";
                continue;
            }
            EXPECT_EQ(frame, panel->garmentTiles()[size_t(n)]) << where;
            EXPECT_EQ(frame->geometry(), place) << where;
            EXPECT_EQ(frame->tile().record.keyname, want.keyname) << where;
            EXPECT_EQ(frame->Lbl->text(), want.caption) << where;
            EXPECT_EQ(frame->CbColor->count(), want.images.size()) << where;
            EXPECT_EQ(frame->pop != nullptr, want.render != 0) << where;
            EXPECT_EQ(frame->Image1->toolTip(), want.caption) << where;
            const int icon = QFileInfo(want.icon).baseName().mid(4).toInt();
            EXPECT_EQ(QColor(shown.pixel(page->mapTo(cloth->viewport(), centre))).name(), IconColour(icon).name()) << where;
        }
        return checked;
    }
    size_t framesMade() const { return cloth->widget()->findChildren<TFrameCloth*>(Qt::FindDirectChildrenOnly).size(); }

};

}  // namespace

TEST_F(ScrollTiles, EachPlaceShowsItsGarmentWhileScrollingAndAfterARebuild) {
    store.garments = catalog(999, "g", 0);  // the last row is not full
    panel->BuildGarmentTiles();
    QTest::qWait(10);
    ASSERT_EQ(panel->garmentTiles().size(), 999u);
    EXPECT_LT(framesMade(), 40u) << "frames only for the rows in and near the view";

    const int rows = 250;
    QScrollBar* bar = cloth->verticalScrollBar();
    ASSERT_EQ(bar->maximum() + cloth->viewport()->height(), (rows - 1) * 140 + 120 + 30) << "the page holds every row";
    struct Stop {
        const char* name;
        int value;
    } stops[] = {{"top", 0}, {"a row down", 140}, {"between rows", 70 * 140 + 60}, {"bottom", bar->maximum()},
                 {"back up", 30 * 140}, {"top again", 0}};
    for (const Stop& s : stops) {
        scrollTo(s.value);
        EXPECT_GT(checkTilesInView(s.name), 0) << s.name;
    }
    scrollTo(bar->maximum());
    EXPECT_GE(checkTilesInView("bottom"), 3);

    // A rebuild in the middle of the page (a tab change) shows the new garments in the frames
    // it has: each takes its new caption, icon, colour items and menu.
    scrollTo(100 * 140);
    const size_t firstInView = 100 * 4;
    std::vector<TFrameCloth*> before;
    for (size_t i = firstInView; i < firstInView + 8; ++i) before.push_back(panel->garmentTiles()[i]);
    store.garments = catalog(999, "h", 1);
    panel->BuildGarmentTiles();
    QTest::qWait(10);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(panel->garmentTiles()[firstInView + i], before[i]) << "frame reused";
    EXPECT_GT(checkTilesInView("rebuilt"), 0);
    EXPECT_LT(framesMade(), 40u);
    scrollTo(0);
    EXPECT_GT(checkTilesInView("rebuilt, top"), 0);

    // A shorter catalog: the page shrinks and the rows left show their garments.
    store.garments = catalog(10, "s", 2);
    panel->BuildGarmentTiles();
    QTest::qWait(10);
    EXPECT_EQ(checkTilesInView("short"), 8);
    EXPECT_EQ(framesMade(), 10u);
}

TEST_F(ScrollTiles, TheChosenColourSurvivesScrollingAway) {
    store.garments = catalog(400, "g", 0);
    panel->BuildGarmentTiles();
    const auto& tiles = panel->garmentTiles();
    TFrameCloth* chosen = tiles[5];
    chosen->tile().colourBoxVisible = true;  // as wearing it leaves it
    chosen->syncColourBox();
    chosen->CbColor->setCurrentIndex(1);  // as a choice in the box does
    emit chosen->CbColor->activated(1);
    EXPECT_EQ(chosen->tile().colourIndex, 1);

    QScrollBar* bar = cloth->verticalScrollBar();
    for (int value : {bar->maximum() / 2, bar->maximum(), 0}) {
        scrollTo(value);
        int visibleBoxes = 0;
        for (TFrameCloth* f : cloth->widget()->findChildren<TFrameCloth*>(Qt::FindDirectChildrenOnly))
            if (f->widgetsMade() && f->CbColor->isVisibleTo(f)) ++visibleBoxes;
        EXPECT_EQ(visibleBoxes, 1) << value;
    }
    EXPECT_EQ(tiles[5], chosen);
    EXPECT_TRUE(chosen->CbColor->isVisible());
    EXPECT_EQ(chosen->CbColor->currentIndex(), 1);
    EXPECT_EQ(chosen->CbColor->currentText(), "blue");

    // Wearing a garment far down hides the box of the one chosen before.
    scrollTo(bar->maximum());
    tiles[399]->click();
    scrollTo(0);
    EXPECT_FALSE(chosen->CbColor->isVisibleTo(chosen));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
