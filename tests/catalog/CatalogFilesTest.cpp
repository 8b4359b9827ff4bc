/*
 * Tests the catalog builders and readers against a fresh temporary program folder. Each test lays
 * out item files with `touch`, runs a `Build*Catalog` function that writes an INI catalog, then
 * checks both the catalog text through `IniFile` and the records the matching `Read*` function
 * returns. `ageAll` moves every timestamp into the past, so that a file touched or rewritten later
 * carries a different time from everything the last build saw. The garment tests cover listing
 * order, keys dropped or defaulted, rebuilds over earlier catalogs and changes between builds. The
 * rest cover hair, accessories, heads, home-made garments, models, body parameters, persons and
 * two text helpers.
 */
#include "catalog/CatalogFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirra;

namespace {

// Each test gets its own temporary home. `SetUp` makes it the program folder, so every catalog
// path resolves under it, and `TearDown` clears the program folder again so no later test reaches
// the deleted directory.
class Catalogs : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(home.path()); }
    void TearDown() override { SetProgramFolder({}); }

    // Parent folders are made first because `QFile::open` does not create them. The default single
    // byte gives a file that exists and is not empty. A failed `ASSERT_TRUE` here returns only
    // from this helper, not from the test.
    void touch(const QString& rel, const QByteArray& bytes = "x") {
        const QString path = home.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Builds the absolute path that records are expected to hold, joined with '/'.
    QString p(const QString& rel) { return home.path() + u'/' + rel; }
    // Sets every file and folder's time `seconds` back, past any clock tick of its making.
    void ageAll(int seconds) {
        // Access and modification times are both set to now minus `seconds`, with zero
        // nanoseconds.
        const timespec past[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        // Folders are aged as well as files, because adding an entry updates a folder's time and a
        // later `touch` must stand out against it.
        QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(it.next()).constData(), past, 0), 0);
        // The iterator never returns its own root, so the home folder is aged separately.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(home.path()).constData(), past, 0), 0);
    }

    // `QTemporaryDir` removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir home;
};

}  // namespace

TEST_F(Catalogs, GarmentCatalogListsEveryItemWithItsDescriptor) {
    touch("cloths/favorite/skirt.mz");
    touch("cloths/favorite/dress.mz");
    // A full descriptor: shader keys, images, sizes with constraints, departments and one
    // `[item1]` of the two items it counts.
    touch("cloths/favorite/dress.ini",
          "[cloth]\nCaption=Silk dress\nspec=30\nnor=120\nrender=1\nrender_color_count=3\nrender_color_1=red\n"
          "render_color_2=blue\nrender_color_3=gold\nHint=Evening\nimagecount=2\nimage1=dress_red.jpg\n"
          "image2=dress_blue.jpg\nimagetype=2\nSex=2\nClothType=5\nSizeCount=1\nSize1=M\nSize1_ConsCount=1\n"
          "Size1_Cons1_Type=2\nSize1_Cons1_Name=waist\nSize1_Cons1_Max=80\nSize1_Cons1_Min=60\nStype=3\n"
          "[depart]\ncount=2\ndept0=women\ndept1=evening\n[items]\ncount=2\n[item1]\ndepts=0,1\nvalues=3, 4\n");
    // `render=0` together with colour keys, which the builder must not carry into the catalog.
    touch("cloths/favorite/skirt.ini", "[cloth]\nCaption=Skirt\nrender=0\nrender_color_count=2\nrender_color_1=x\n");
    touch("cloths/standard/basic.mz");
    // A standard item with a non-numeric `Sex`.
    touch("cloths/standard/basic.ini", "[cloth]\nCaption=Basic\nSex=abc\nClothType=2\n");
    BuildGarmentCatalog();

    IniFile ini(p("cloths/cloths.ini"));
    // Two favourites plus one standard item give 3.
    EXPECT_EQ(ini.readInteger("count", "count", 0), 3);
    EXPECT_EQ(ini.readString("cloth2", "keyname"), "skirt");  // favourites in name order, then standard items
    // With `render=0` the colour count and colour keys are left out of the section entirely.
    EXPECT_FALSE(ini.valueExists("cloth2", "render_color_count"));
    EXPECT_FALSE(ini.valueExists("cloth2", "render_color_1"));
    EXPECT_EQ(ini.readString("cloth1", "render_color_3"), "gold");
    // The standard item is written with status 1, while the favourite dress reads back with status
    // 2 below.
    EXPECT_EQ(ini.readString("cloth3", "status"), "1");
    EXPECT_FALSE(ini.valueExists("cloth3", "avi"));

    const std::vector<TCloth> records = ReadGarmentCatalog();
    ASSERT_EQ(records.size(), 3u);
    const TCloth& dress = records[0];
    EXPECT_EQ(dress.keyname, "dress");
    // Record indices count from 0, while catalog sections count from 1.
    EXPECT_EQ(dress.index, 0);
    EXPECT_EQ(dress.caption, "Silk dress");
    EXPECT_EQ(dress.model, p("cloths/favorite/dress.mz"));
    // The icon path is the model name with `.png`, formed without any picture file having been
    // touched.
    EXPECT_EQ(dress.icon, p("cloths/favorite/dress.png"));
    // `image1..imagecount` are resolved against the item's own folder.
    EXPECT_EQ(dress.images, QStringList({p("cloths/favorite/dress_red.jpg"), p("cloths/favorite/dress_blue.jpg")}));
    EXPECT_EQ(dress.defaultImage, dress.images[0]);
    EXPECT_EQ(dress.renderColors, QStringList({"red", "blue", "gold"}));
    EXPECT_EQ(dress.spec, 30);
    EXPECT_EQ(dress.imageType, 2);
    EXPECT_EQ(dress.status, 2);
    EXPECT_EQ(dress.sex, 2);
    EXPECT_EQ(dress.clothType, 5);
    ASSERT_EQ(dress.sizes.size(), 1u);
    EXPECT_EQ(dress.sizes[0].name, "M");
    ASSERT_EQ(dress.sizes[0].cons.size(), 1u);
    EXPECT_EQ(dress.sizes[0].cons[0].name, "waist");
    EXPECT_EQ(dress.sizes[0].cons[0].upper, 80);
    EXPECT_EQ(dress.stype, 3);
    // Departments come from `dept0` up to `count-1`.
    EXPECT_EQ(dress.depts, QStringList({"women", "evening"}));
    ASSERT_EQ(dress.items.size(), 2u);
    // `"0,1"` splits on the comma, and `"3, 4"` loses the space after it.
    EXPECT_EQ(dress.items[0], QStringList({"0", "1"}));
    EXPECT_EQ(dress.itemValues[0], QStringList({"3", "4"}));
    // `[item2]` is counted but missing, so its values read as zeros, here two of them.
    EXPECT_EQ(dress.itemValues[1], QStringList({"0", "0"}));

    const TCloth& skirt = records[1];
    EXPECT_EQ(skirt.render, 0);
    EXPECT_TRUE(skirt.renderColors.isEmpty());
    // `nor` falls back to 150 in the same way.
    EXPECT_EQ(skirt.spec, 20);    // empty text gives the reader's default
    EXPECT_EQ(skirt.nor, 150);
    EXPECT_EQ(skirt.items.size(), 8u);  // no items section: eight empty measure items
    EXPECT_TRUE(skirt.items[7].isEmpty());

    EXPECT_EQ(records[2].sex, 1);  // a standard item's non-numeric Sex is written as the default
    EXPECT_EQ(records[2].clothType, 2);
}

TEST_F(Catalogs, AContainerWithoutItsDescriptorIsNoGarment) {
    // The stars' hair lies among the favourites without a descriptor.
    touch("cloths/favorite/hair.mz");
    // Only `a` has both a container and a descriptor.
    touch("cloths/favorite/a.mz");
    touch("cloths/favorite/a.ini", "[cloth]\nCaption=A\n");
    BuildGarmentCatalog();
    const auto records = ReadGarmentCatalog();
    // `hair.mz` has no `hair.ini` beside it, so only `a` is listed.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].keyname, "a");
}

// With none of the catalog folders or files present, building writes nothing that reads back as a
// record, and the accessory and head readers, which have no catalog at all, also return empty
// lists.
TEST_F(Catalogs, RebuildKeepsNoStaleCountAndMissingFoldersGiveNothing) {
    BuildGarmentCatalog();
    EXPECT_TRUE(ReadGarmentCatalog().empty());
    BuildHairCatalog();
    EXPECT_TRUE(ReadHairCatalog().empty());
    EXPECT_TRUE(ReadAccessoryCatalog().empty());
    EXPECT_TRUE(ReadHeadCatalog().empty());
}

TEST_F(Catalogs, RebuildOverAnEarlierCatalogLeavesNoKeyOfAnotherItem) {
    // First build: two favourites with shader keys; then the first one is removed and a standard
    // item takes section cloth2's place after the remaining favourite.
    touch("cloths/favorite/a.mz");
    touch("cloths/favorite/a.ini", "[cloth]\nrender=1\nrender_color_count=1\nrender_color_1=red\nspec=5\n");
    touch("cloths/favorite/b.mz");
    touch("cloths/favorite/b.ini", "[cloth]\nrender=1\nrender_color_count=1\nrender_color_1=blue\n");
    touch("cloths/standard/c.mz");
    touch("cloths/standard/c.ini", "[cloth]\nCaption=Plain\n");
    BuildGarmentCatalog();
    // A section the builder never makes, used to check that a rebuild keeps it.
    IniFile(p("cloths/cloths.ini")).writeString("notes", "by", "hand");  // not the builder's
    ASSERT_EQ(ReadGarmentCatalog().size(), 3u);

    // Only the container goes; `a.ini` stays, yet without its container `a` drops out of the
    // catalog.
    QFile::remove(p("cloths/favorite/a.mz"));
    BuildGarmentCatalog();
    const auto records = ReadGarmentCatalog();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].renderColors, QStringList({"blue"}));
    // 20 is the reader's default, so cloth1 was written anew rather than merged with the earlier
    // section for a.
    EXPECT_EQ(records[0].spec, 20);  // a's spec did not stay behind in cloth1
    EXPECT_EQ(records[1].keyname, "c");
    EXPECT_EQ(records[1].render, 0);  // nor b's shader keys in cloth2
    EXPECT_TRUE(records[1].avi.isEmpty());
    // Section cloth3 from the first build lies beyond the new count of 2.
    const IniFile ini(p("cloths/cloths.ini"));
    EXPECT_EQ(ini.readString("cloth3", "keyname"), "c");  // beyond the count: kept, never read
    EXPECT_EQ(ini.readString("notes", "by"), "hand");
    // The count section comes first even though a hand-made section was in the file before the
    // rebuild.
    EXPECT_EQ(ini.sections().first(), "count");
}

TEST_F(Catalogs, RebuildAndReadFollowEveryChangeSinceTheLastOne) {
    touch("cloths/favorite/a.mz");
    touch("cloths/favorite/a.ini", "[cloth]\nCaption=One\nimagecount=1\nimage1=a_red.jpg\n");
    touch("cloths/favorite/b.mz");
    touch("cloths/favorite/b.ini", "[cloth]\nCaption=Two\n");
    touch("hair/female/bob.png");
    // Everything is put 120 s back, so the first build sees settled files and later changes get
    // distinct times.
    ageAll(120);
    auto captions = [] {
        QStringList out;
        for (const TCloth& r : ReadGarmentCatalog()) out << r.caption;
        return out;
    };
    BuildGarmentCatalog();
    EXPECT_EQ(captions(), QStringList({"One", "Two"}));
    // The image named in the descriptor is resolved into the item folder even though no such
    // picture exists yet.
    EXPECT_EQ(ReadGarmentCatalog()[0].images, QStringList({p("cloths/favorite/a_red.jpg")}));
    BuildGarmentCatalog();  // nothing changed
    EXPECT_EQ(captions(), QStringList({"One", "Two"}));

    // A descriptor changed to text of the same size: its section is made anew.
    touch("cloths/favorite/b.ini", "[cloth]\nCaption=Owt\n");
    ageAll(60);
    BuildGarmentCatalog();
    EXPECT_EQ(captions(), QStringList({"One", "Owt"}));

    // An item before the others moves them to new sections.
    touch("cloths/favorite/0.mz");
    touch("cloths/favorite/0.ini", "[cloth]\nCaption=Zero\n");
    BuildGarmentCatalog();
    const std::vector<TCloth> moved = ReadGarmentCatalog();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[1].caption, "One");
    EXPECT_EQ(moved[1].index, 1);
    EXPECT_EQ(IniFile(p("cloths/cloths.ini")).readString("cloth2", "keyname"), "a");

    // A picture the catalog names arrives in another letter case: the next read finds it.
    ageAll(30);
    ASSERT_EQ(ReadGarmentCatalog()[1].images, QStringList({p("cloths/favorite/a_red.jpg")}));
    // Until now no file matched and the name was returned as written. Once a file that differs
    // only in letter case exists, the read returns that file's actual name.
    touch("cloths/favorite/A_Red.JPG");
    EXPECT_EQ(ReadGarmentCatalog()[1].images, QStringList({p("cloths/favorite/A_Red.JPG")}));

    // The catalog changed by hand is read as it now is.
    IniFile(p("cloths/cloths.ini")).writeString("cloth2", "Caption", "Uno");
    EXPECT_EQ(captions(), QStringList({"Zero", "Uno", "Owt"}));

    BuildHairCatalog();
    ASSERT_EQ(ReadHairCatalog().size(), 1u);
    // A new hair picture appears after the first hair build. The rebuild lists it first, since
    // `"ali"` sorts before `"bob"`.
    touch("hair/female/ali.png");
    BuildHairCatalog();
    ASSERT_EQ(ReadHairCatalog().size(), 2u);
    EXPECT_EQ(ReadHairCatalog()[0].keyname, "ali");
}

// Item folders a rebuild has seen are not listed again while unchanged; what appears in them later
// (a descriptor beside a container, an accessory's JPEG texture) is in the next rebuild.
TEST_F(Catalogs, RebuildFollowsFilesAppearingBesideItemsItListedBefore) {
    // A container without a descriptor, which is not listed on the first build.
    touch("cloths/favorite/a.mz");
    // One accessory category, whose pictures live in `Peishi/ring`.
    touch("Peishi/Peishitype.ini", "[item]\ncount=1\nitem0=Rings\nloc0=ring\n");
    touch("Peishi/ring/female/r.png");
    ageAll(120);
    const auto cats = ReadAccessoryCategories();
    BuildGarmentCatalog();
    BuildAccessoryCatalog(cats);
    EXPECT_TRUE(ReadGarmentCatalog().empty());
    // No `_tietu.jpg` exists yet, so the image is the `_tietu.tga` name.
    EXPECT_EQ(ReadAccessoryCatalog().at(0).image, p("Peishi/ring/female/r_tietu.tga"));

    touch("cloths/favorite/a.ini", "[cloth]\nCaption=A\n");
    // Once the JPEG texture exists it is preferred over the TGA name.
    touch("Peishi/ring/female/r_tietu.jpg");
    ageAll(60);
    BuildGarmentCatalog();
    BuildAccessoryCatalog(cats);
    ASSERT_EQ(ReadGarmentCatalog().size(), 1u);
    EXPECT_EQ(ReadGarmentCatalog()[0].caption, "A");
    EXPECT_EQ(ReadAccessoryCatalog().at(0).image, p("Peishi/ring/female/r_tietu.jpg"));

    // A descriptor removed and made again with other text of the same size.
    QFile::remove(p("cloths/favorite/a.ini"));
    touch("cloths/favorite/a.ini", "[cloth]\nCaption=B\n");
    // Gives the recreated descriptor a time different from the 60 s one the previous build saw.
    ageAll(30);
    BuildGarmentCatalog();
    EXPECT_EQ(ReadGarmentCatalog().at(0).caption, "B");
}

// An earlier catalog's own sections, however spelt, are replaced; any other section stays.
TEST_F(Catalogs, RebuildKeepsOnlyTheSectionsItDoesNotMake) {
    touch("hair/female/bob.png");
    // The builder's own sections written in several forms: a leading byte-order mark, `COUNT` in
    // capitals, CRLF line ends, a section name padded with spaces, and `hair01` with a leading
    // zero. All of them must be replaced, leaving only `count` and `hair1`.
    const QByteArray own = "\xEF\xBB\xBF[COUNT]\r\ncount=9\r\n  [ Hair1 ]  \r\nold=1\r\n[hair01]\r\nold=2\r\n";
    struct Case {
        QByteArray extra;  // appended to the catalog's own sections
        const char* kept;  // the section that stays, if any
    } cases[] = {
        {"", nullptr},           {"[hair2]\nk=v\n", "hair2"}, {"[hair0]\nk=v\n", "hair0"},
        {"[hairX]\nk=v\n", "hairX"}, {"[notes\nk=v\n", "notes"}, {"[Ha\xC3\xAFr1]\nk=v\n", "Ha\xC3\xAFr1"},
    };
    // Each case starts from a freshly written catalog file.
    for (const Case& c : cases) {
        touch("hair/Hair.ini", own + c.extra);
        BuildHairCatalog();
        const IniFile ini(p("hair/Hair.ini"));
        // The kept section is expected after the builder's own: hair2 is not made because only one
        // hair exists, hair0 because numbering starts at 1, and the rest because they are not
        // `hair` plus a number.
        QStringList expected = {"count", "hair1"};
        if (c.kept) expected << QString::fromUtf8(c.kept);
        EXPECT_EQ(ini.sections(), expected) << c.extra.constData();
        EXPECT_FALSE(ini.valueExists("hair1", "old")) << c.extra.constData();
        EXPECT_EQ(ini.readString("hair1", "keyname"), "bob");
        if (c.kept) EXPECT_EQ(ini.readString(QString::fromUtf8(c.kept), "k"), "v");
    }
}

// A damaged count and a far section number do not make a reader fill the gap with empty items.
TEST_F(Catalogs, AFarSectionNumberBuildsNoGapItems) {
    // The count claims two thousand million records, and the second section's number is close to
    // that.
    touch("hair/Hair.ini", "[count]\ncount=2000000000\n[hair1]\nkeyname=a\n[hair1999999999]\nkeyname=far\n");
    // At most the two sections present plus one more are accepted, so the reader does not build a
    // record for each number up to the count.
    EXPECT_LE(ReadHairCatalog().size(), 3u);
}

TEST_F(Catalogs, HairAccessoryAndHeadCatalogs) {
    // bob has a picture, a container and a TGA texture; long has only a picture; crew is male.
    for (const char* f : {"hair/female/bob.png", "hair/female/bob.mz", "hair/female/bob_tietu.tga", "hair/female/long.png",
                          "hair/male/crew.png"})
        touch(f);
    BuildHairCatalog();
    const auto hair = ReadHairCatalog();
    ASSERT_EQ(hair.size(), 3u);
    EXPECT_EQ(hair[0].keyname, "bob");
    // A `female` folder gives sex 2 and a `male` folder gives sex 1.
    EXPECT_EQ(hair[0].sex, 2);
    EXPECT_EQ(hair[0].status, 1);
    EXPECT_EQ(hair[0].image, p("hair/female/bob_tietu.tga"));
    EXPECT_EQ(hair[0].model, p("hair/female/bob.mz"));
    EXPECT_TRUE(hair[0].url.endsWith("/a/faxing/"));
    EXPECT_EQ(hair[2].keyname, "crew");
    EXPECT_EQ(hair[2].sex, 1);
    EXPECT_EQ(hair[2].hairType, 1);

    // The category captions are checked as written. Only the second category sets `high`.
    touch("Peishi/Peishitype.ini", "[item]\ncount=3\nitem0=眼镜\nloc0=glasses\nitem1=帽子\nloc1=hat\nhigh1=4\nitem2=鞋\nloc2=shoes\n");
    for (const char* f : {"Peishi/glasses/female/round.png", "Peishi/glasses/female/round_tietu.jpg",
                          "Peishi/hat/female/cap.png", "Peishi/hat/male/fedora.png", "Peishi/hat/male/fedora_tietu.tga"})
        touch(f);
    const auto cats = ReadAccessoryCategories();
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[1].caption, QString::fromUtf8("帽子"));
    EXPECT_EQ(cats[1].high, 4);
    // A category without a `high` key gets 1.
    EXPECT_EQ(cats[2].high, 1);
    BuildAccessoryCatalog(cats);
    const auto acc = ReadAccessoryCatalog();
    ASSERT_EQ(acc.size(), 3u);
    // `item` is the category's index: glasses are 0, and both hat entries are 1.
    EXPECT_EQ(acc[0].item, 0);
    EXPECT_EQ(acc[0].image, p("Peishi/glasses/female/round_tietu.jpg"));
    EXPECT_EQ(acc[1].keyname, "cap");
    EXPECT_EQ(acc[1].image, p("Peishi/hat/female/cap_tietu.tga"));  // no jpg: the tga name
    EXPECT_EQ(acc[2].item, 1);
    EXPECT_EQ(acc[2].sex, 1);

    // Heads come from the female, male and person folders; `x.jpg` is not a `.bmp`, so three heads
    // are listed.
    for (const char* f : {"head/female/0.bmp", "head/male/m1.bmp", "head/person/tmp20260101.bmp", "head/person/x.jpg"})
        touch(f);
    touch("head/head.ini", "[head2_Points]\ncount=1\n0_0=12\n");  // landmarks belong to another part
    BuildHeadCatalog();
    EXPECT_EQ(IniFile(p("head/head.ini")).readInteger("head2_Points", "0_0", 0), 12);
    const auto heads = ReadHeadCatalog();
    ASSERT_EQ(heads.size(), 3u);
    // The keyname is the picture's base name.
    EXPECT_EQ(heads[0].keyname, "0");
    EXPECT_EQ(heads[0].sex, 2);
    EXPECT_EQ(heads[1].sex, 1);
    // A head from the person folder has status -1, sex 2 and head type 3.
    EXPECT_EQ(heads[2].status, -1);
    EXPECT_EQ(heads[2].sex, 2);
    EXPECT_EQ(heads[2].headType, 3);
    EXPECT_EQ(heads[2].image, p("head/person/tmp20260101.bmp"));
}

TEST_F(Catalogs, HomeMadeCatalogPrefersTgaPictures) {
    // top has only JPEG pictures, while veil has one JPEG and one TGA.
    for (const char* f : {"cloths/diy/female/top.mz", "cloths/diy/female/top_a.jpg", "cloths/diy/female/top_b.jpg",
                          "cloths/diy/female/veil.mz", "cloths/diy/female/veil_1.jpg", "cloths/diy/female/veil_2.tga"})
        touch(f);
    // 2, the sex code used for female elsewhere in these tests, reads `cloths/diy/female` here;
    // `ReadHomeMadeCatalog(1)` finds nothing because no male folder exists.
    BuildHomeMadeCatalog(2);
    const auto diy = ReadHomeMadeCatalog(2);
    ASSERT_EQ(diy.size(), 2u);
    EXPECT_EQ(diy[0].keyname, "top");
    EXPECT_EQ(diy[0].origin, 1);
    // JPEG-only garments get image type 1 and list every `<name>_*.jpg`.
    EXPECT_EQ(diy[0].imageType, 1);
    EXPECT_EQ(diy[0].images, QStringList({p("cloths/diy/female/top_a.jpg"), p("cloths/diy/female/top_b.jpg")}));
    EXPECT_EQ(diy[0].model, p("cloths/diy/female/top.mz"));
    // The icon path is the model name with `.mmz`, though no such file was made.
    EXPECT_EQ(diy[0].icon, p("cloths/diy/female/top.mmz"));
    EXPECT_EQ(diy[1].imageType, 2);
    // Once a TGA exists, the image type is 2 and only the TGA is listed.
    EXPECT_EQ(diy[1].images, QStringList({p("cloths/diy/female/veil_2.tga")}));
    EXPECT_TRUE(ReadHomeMadeCatalog(1).empty());
}

TEST_F(Catalogs, ModelsBodyParametersAndPersons) {
    EXPECT_EQ(ReadModels({}).size(), 2u);  // no "type" section: two models
    // Paths in `models.ini` use backslashes, and `value2` is not a number.
    touch("model/ini/models.ini",
          "[Angle]\nPitch=40\n[type]\ncount=3\ntype1=男\ntype2=女\ntype3=胖\n[type2]\nimage=model\\3ds\\f.png\n"
          "image3ds=model\\3ds\\f.jpg\nsex=2\nfile3ds=model\\3ds\\f.mz\nvalue1=1685\nvalue2=abc\n");
    touch("model/ini/female.ini",
          "[models]\ncount=1\n[depart]\ncount=1\ndept0=all\n[Items]\ncount=2\n[item1_1]\nname=height\nmin=1400\n"
          "max=1900\ndefault=1685\nXvalue=1,2\nothers=2, 3\n[item1_2]\nname=waist\ndiscount=2\ndis1=5\ndis2=6\n");
    const auto classes = ReadBodyModels();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].sex, 2);
    ASSERT_EQ(classes[0].items.size(), 2u);
    EXPECT_EQ(classes[0].items[0].name, "height");
    EXPECT_FLOAT_EQ(classes[0].items[0].defaultValue, 1685);
    // The item with `Xvalue` has `xTwo` 0, while the item with `discount` has `xTwo` 1.
    EXPECT_EQ(classes[0].items[0].xTwo, 0);
    EXPECT_EQ(classes[0].items[0].others, (std::vector<int>{2, 3}));
    EXPECT_EQ(classes[0].items[1].xTwo, 1);
    EXPECT_EQ(classes[0].items[1].disList, (std::vector<int>{5, 6}));

    // The callback receives each type number; here it returns 2 for type 2 and 0 for every other
    // type.
    const auto models = ReadModels([](int n) { return n == 2 ? 2 : 0; });
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[1].sex, 2);
    // `file3ds` has its backslashes turned into slashes and is resolved under the home folder,
    // while `image3ds` stays as written.
    EXPECT_EQ(models[1].file3ds, p("model/3ds/f.mz"));
    EXPECT_EQ(models[1].image3ds, "model\\3ds\\f.jpg");
    ASSERT_EQ(models[1].values.size(), 2u);
    EXPECT_DOUBLE_EQ(models[1].values[0].second, 1685);
    // The non-numeric `value2` reads as 0.
    EXPECT_DOUBLE_EQ(models[1].values[1].second, 0);
    EXPECT_EQ(models[2].caption, QString::fromUtf8("胖"));
    // One body kind for each of the three entries of the `type` section.
    EXPECT_EQ(ReadBodyKinds().size(), 3u);

    EXPECT_EQ(ReadPersons().size(), 1u);  // missing file: one default person
    EXPECT_EQ(ReadPersons()[0].name, "standard");
    // The count is 2 but only `[human2]` exists, and there is no weight key.
    touch("model/ini/humans.ini", "[count]\ncount=2\n[human2]\nname=Anna\nsex=2\nhigh=170\nItemsCount=2\nitem1=1700\nitem2=66.5\n");
    const auto persons = ReadPersons();
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_EQ(persons[1].name, "Anna");
    EXPECT_EQ(persons[1].height, 170);
    // Without a weight key, the weight is 60.
    EXPECT_EQ(persons[1].weight, 60);
    ASSERT_EQ(persons[1].measures.size(), 2u);
    EXPECT_DOUBLE_EQ(persons[1].measures[1].second, 66.5);
}

TEST(CatalogText, ColourNamesAndCommaLists) {
    struct Case {
        const char* file;
        const char* colour;
    } cases[] = {{"skirt_red.jpg", "red"}, {"C:\\x\\skirt_dark_blue.jpg", "dark_blue"}, {"skirt.jpg", ""},
                 {"a_b.c.jpg", "b"}, {"a_noext", "noext"}};
    for (const auto& c : cases) EXPECT_EQ(ColourNameOf(c.file), c.colour) << c.file;
    // Commas and spaces both separate entries, and empty pieces are dropped.
    EXPECT_EQ(SplitCommaList(" 1, 2 3,,4 "), QStringList({"1", "2", "3", "4"}));
}
