// The photo try-on board: garments laid where they lie on the person, stacked, scaled and taken
// off by hand, and the composite showing the top one where garments overlap.

#include "PhotoBoard.h"
#include "platform/Paths.h"
#include "tryon/BodyViewCapture.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <gtest/gtest.h>

using namespace mirra;
using mirra::photo::PhotoBoard;

namespace {

// The garment items of the board from the bottom up.
std::vector<QGraphicsPixmapItem*> Stack(PhotoBoard& board) {
    std::vector<QGraphicsPixmapItem*> items;
    for (QGraphicsItem* i : board.items(Qt::AscendingOrder))
        if (i->flags() & QGraphicsItem::ItemIsMovable) items.push_back(static_cast<QGraphicsPixmapItem*>(i));
    return items;
}

QGraphicsPixmapItem* Named(PhotoBoard& board, const char* item) {
    for (QGraphicsPixmapItem* i : Stack(board))
        if (i->toolTip().endsWith(QLatin1String(item))) return i;
    return nullptr;
}

void Select(PhotoBoard& board, const char* item) {
    board.clearSelection();
    Named(board, item)->setSelected(true);
}

std::string Order(PhotoBoard& board) {
    QStringList names;
    for (QGraphicsPixmapItem* i : Stack(board)) names << i->toolTip().section(u'\\', -1);
    return names.join(u',').toStdString();
}

}  // namespace

TEST(PhotoBoard, StackScaleAndTakeOff) {
    SetProgramFolder(qEnvironmentVariable("MIRRA_PROGRAM_DIR"));
    PhotoBoard board;
    ASSERT_TRUE(board.showSide(0));
    EXPECT_TRUE(PhotoBoard::AvailableGarments().contains(QStringLiteral("cloths\\favorite\\1_yy")));
    for (const char* g : {"1_sweater", "1_yy", "2_jeans"}) ASSERT_TRUE(board.wear(QStringLiteral("cloths\\favorite\\") + g)) << g;
    EXPECT_FALSE(board.wear(QStringLiteral("cloths\\favorite\\1_missing")));
    EXPECT_EQ(Order(board), "1_sweater,1_yy,2_jeans");

    // Where the tee and the sweater overlap, the one on top shows.
    const QImage tee = Named(board, "1_yy")->pixmap().toImage();
    const QImage sweater = Named(board, "1_sweater")->pixmap().toImage();
    QPoint both(-1, -1);
    for (int y = 0; y < tee.height() && both.x() < 0; y += 7)
        for (int x = 0; x < tee.width() && both.x() < 0; x += 7)
            if (qAlpha(tee.pixel(x, y)) == 255 && qAlpha(sweater.pixel(x, y)) == 255 && tee.pixel(x, y) != sweater.pixel(x, y))
                both = QPoint(x, y);
    ASSERT_GE(both.x(), 0);
    EXPECT_EQ(board.composite().pixel(both), tee.pixel(both));
    Select(board, "1_sweater");
    board.raiseSelected();
    EXPECT_EQ(Order(board), "1_yy,2_jeans,1_sweater");
    EXPECT_EQ(board.composite().pixel(both), sweater.pixel(both));
    // To the back again, twice: still above the person's picture.
    board.lowerSelected();
    board.lowerSelected();
    EXPECT_EQ(Order(board), "1_sweater,1_yy,2_jeans");
    for (QGraphicsPixmapItem* i : Stack(board)) EXPECT_GT(i->zValue(), 0) << i->toolTip().toStdString();
    EXPECT_EQ(board.composite().pixel(both), tee.pixel(both));

    // Scaling stays within bounds; the other garments are not touched.
    for (int n = 0; n < 100; ++n) board.scaleSelected(1.5);
    EXPECT_DOUBLE_EQ(Named(board, "1_sweater")->scale(), 5.0);
    for (int n = 0; n < 100; ++n) board.scaleSelected(0.5);
    EXPECT_DOUBLE_EQ(Named(board, "1_sweater")->scale(), 0.2);
    EXPECT_DOUBLE_EQ(Named(board, "1_yy")->scale(), 1.0);

    // Turning to the left: the jeans have no left side and keep their picture; the others turn.
    const QImage jeansFront = Named(board, "2_jeans")->pixmap().toImage();
    const QImage teeFront = tee;
    ASSERT_TRUE(board.showSide(2));
    EXPECT_EQ(Named(board, "2_jeans")->pixmap().toImage(), jeansFront);
    EXPECT_NE(Named(board, "1_yy")->pixmap().toImage(), teeFront);

    board.removeSelected();
    EXPECT_EQ(board.garmentCount(), 2);
    EXPECT_EQ(Named(board, "1_sweater"), nullptr);
    board.clearSelection();
    board.removeSelected();  // nothing selected: nothing happens
    EXPECT_EQ(board.garmentCount(), 2);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
