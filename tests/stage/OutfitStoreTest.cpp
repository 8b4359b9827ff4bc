// Saved outfits in "Export.ini": reading with defaults and damaged counts, saving (pictures never
// overwritten, one rewrite), deleting with renumbering, names that would leave the folder, and a
// write that fails.

#include "platform/Ini.h"
#include "stage/Outfits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Only the fill colour matters: tests read pixel (1, 1) of a saved picture to tell which save's
// file survived.
QImage Picture(QColor c = Qt::blue) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// The time stamp serves as both time and caption, and the three accessories sit in slots 0, 2 and
// 5; passing different garments per save lets records be told apart after renumbering.
TExport Outfit(const QString& time, std::vector<OutfitItem> garments = {{2, QStringLiteral("shirt")}}) {
    TExport e;
    e.time = e.caption = time;
    e.sex = 1;
    e.head = QStringLiteral("tmp7");
    e.hair = QStringLiteral("bob");
    e.accessories = {{0, QStringLiteral("glasses1")}, {2, QStringLiteral("shoes3")}, {5, QStringLiteral("belt")}};
    e.garments = std::move(garments);
    return e;
}

}  // namespace

TEST(OutfitStore, ReadsDefaultsAndCutsDamagedCounts) {
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/Export.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file claims five outfits but holds two sections: ex1 claims 99 accessories while listing
    // one, and ex2 points its picture two folders up with backslash separators.
    f.write("[count]\ncount=5\n"
            "[ex1]\ntime=20260101120000\nImageFile=a.bmp\npCount=99\nps1=3\npk1=hat\n"
            "[ex2]\nImageFile=..\\..\\secret.bmp\ncCount=1\ncs1=4\nck1=skirt\n");
    f.close();
    const OutfitStore store(dir.path());
    const std::vector<TExport> outfits = store.ReadOutfits();
    ASSERT_EQ(outfits.size(), 2u) << "count 5 with two sections";
    // ex1 names no sex or head, so 2 and 0 here are the reader's defaults.
    EXPECT_EQ(outfits[0].sex, 2);
    EXPECT_EQ(outfits[0].headIndex, 0);
    // The claimed 99 is cut to 12, one entry per slot; the single listed accessory fills the first
    // entry and the rest keep slot -1.
    EXPECT_EQ(outfits[0].accessories.size(), 12u) << "at most one entry per slot";
    EXPECT_EQ(outfits[0].accessories[0], (OutfitItem{3, QStringLiteral("hat")}));
    EXPECT_EQ(outfits[0].accessories[1].slot, -1);
    EXPECT_EQ(outfits[1].number, 1);
    EXPECT_EQ(outfits[1].garments, (std::vector<OutfitItem>{{4, QStringLiteral("skirt")}}));
    // A picture path that leaves the folder comes back empty rather than resolved, while a plain
    // name is joined to the folder.
    EXPECT_TRUE(store.picturePath(outfits[1]).isEmpty()) << "a picture outside the folder is refused";
    EXPECT_EQ(store.picturePath(outfits[0]), dir.path() + QStringLiteral("/a.bmp"));
    // A folder with no Export.ini reads as an empty list, not an error.
    EXPECT_TRUE(OutfitStore(dir.path() + QStringLiteral("/none")).ReadOutfits().empty());
    // A far section number does not fill the gap up to it with empty records.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A huge count and a far section number; at most three records back shows the reader does not
    // build records up to the section number.
    f.write("[count]\ncount=2000000000\n[ex1]\ntime=1\n[ex1999999999]\ntime=2\n");
    f.close();
    EXPECT_LE(store.ReadOutfits().size(), 3u);
}

TEST(OutfitStore, SavesWithoutOverwritingAndDeletesWithRenumbering) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Scene/Export");  // made on the first save
    OutfitStore store(folder);
    const QString t = QStringLiteral("20261213100000");
    ASSERT_TRUE(store.Save(Outfit(t, {{1, QStringLiteral("a")}}), Picture(Qt::red)));
    // Same second as the first save, so the picture name would clash; the expectations below show
    // it gets a "_2" suffix instead.
    ASSERT_TRUE(store.Save(Outfit(t, {{1, QStringLiteral("b")}}), Picture(Qt::green)));  // same second
    ASSERT_TRUE(store.Save(Outfit(QStringLiteral("20261213100001"), {{1, QStringLiteral("c")}}), Picture()));
    ASSERT_TRUE(store.Save(Outfit(QStringLiteral("20261213100002"), {{1, QStringLiteral("d")}, {9, QStringLiteral("coat")}}), Picture()));
    std::vector<TExport> outfits = store.ReadOutfits();
    ASSERT_EQ(outfits.size(), 4u);
    EXPECT_EQ(outfits[0].imageFile, t + QStringLiteral(".bmp"));
    EXPECT_EQ(outfits[1].imageFile, t + QStringLiteral("_2.bmp"));
    // Red proves the second save did not write over the first picture.
    EXPECT_EQ(QImage(store.picturePath(outfits[0])).pixelColor(1, 1), QColor(Qt::red)) << "the first picture is kept";
    EXPECT_EQ(outfits[0].accessories.size(), 3u);
    EXPECT_EQ(outfits[0].accessories[2], (OutfitItem{5, QStringLiteral("belt")}));
    EXPECT_EQ(outfits[3].garments[1], (OutfitItem{9, QStringLiteral("coat")})) << "garment slots up to pant9";
    EXPECT_EQ(outfits[0].head, QStringLiteral("tmp7"));

    const QString secondPicture = store.picturePath(outfits[1]);
    // Deleting the second record moves "c" and "d" down one place, removes its picture, drops
    // section ex4 and rewrites the count as 3.
    ASSERT_TRUE(store.Delete(1));
    outfits = store.ReadOutfits();
    ASSERT_EQ(outfits.size(), 3u);
    EXPECT_EQ(outfits[1].garments[0].key, QStringLiteral("c"));
    EXPECT_EQ(outfits[2].garments[0].key, QStringLiteral("d"));
    EXPECT_FALSE(QFileInfo::exists(secondPicture));
    const IniFile ini(store.iniPath());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("ex4")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("count"), QStringLiteral("count")), 3);
    // An index past the last record is refused and leaves the file as it was.
    EXPECT_FALSE(store.Delete(7));
    EXPECT_EQ(store.ReadOutfits().size(), 3u);
}

TEST(OutfitStore, AFailedWriteRecordsNothing) {
    QTemporaryDir dir;
    OutfitStore store(dir.path());
    QString error;
    // An empty picture fails the save and fills the error text.
    EXPECT_FALSE(store.Save(Outfit(QStringLiteral("20261213100001")), QImage(), &error)) << "an empty picture";
    EXPECT_FALSE(error.isEmpty());
    // A folder in the place of the file: the record cannot be written (whoever runs the test).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Export.ini")));
    error.clear();
    EXPECT_FALSE(store.Save(Outfit(QStringLiteral("20261213100002")), Picture(), &error));
    EXPECT_FALSE(error.isEmpty());
    // The picture written before the failed record must not be left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.bmp")}).isEmpty()) << "the picture of an unrecorded outfit is removed";
    // A folder that cannot be made.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where a parent folder would have to be made, so creating the folder
    // fails.
    OutfitStore nowhere(dir.path() + QStringLiteral("/file/Export"));
    EXPECT_FALSE(nowhere.Save(Outfit(QStringLiteral("20261213100003")), Picture(), &error));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
