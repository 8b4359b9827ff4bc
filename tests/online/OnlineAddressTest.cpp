// Item addresses and paths, the range planner, accessory categories and the one-item descriptors.

#include "online/Descriptors.h"
#include "online/ItemAddress.h"
#include "online/OnlineSettings.h"
#include "online/RangePlan.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirra;

namespace {

// Addresses count as items only under this exact scheme, host, port and path.
const QString kPrefix = QStringLiteral("http://127.0.0.1:8008/data/files/mirra/");

// One expected parse: whether the address is an item and, if so, its kind, backslash folder and
// bare name.
struct AddressCase {
    const char* address;  // after the prefix unless it starts with "http"
    bool item;
    ItemKind kind;
    const char* folder;
    const char* name;
};

TEST(ItemAddress, ParsesItemsAndRefusesEverythingElse) {
    // Accepted cases show top folders matched regardless of case and written in canonical case,
    // query and fragment dropped, everything from the first dot of the last segment removed, and
    // percent-encoded UTF-8 decoded in folder names.
    const AddressCase cases[] = {
        {"cloths/abc/x1.html", true, ItemKind::Garment, "cloths\\abc\\", "x1"},
        {"cloths/abc/3aline-rose.html?from=page#top", true, ItemKind::Garment, "cloths\\abc\\",
         "3aline-rose"},
        {"CLOTHS/abc/x1.tar.html", true, ItemKind::Garment, "cloths\\abc\\", "x1"},
        {"Peishi/rings/female/ring2.html", true, ItemKind::Accessory, "Peishi\\rings\\female\\", "ring2"},
        {"Peishi/bag/female/canvas_bag.html", true, ItemKind::Accessory, "Peishi\\bag\\female\\",
         "canvas_bag"},
        {"Peishi/hat/female/banana.html", true, ItemKind::Accessory, "Peishi\\hat\\female\\", "banana"},
        {"hair/female/bob-copper.html", true, ItemKind::Hairstyle, "hair\\female\\", "bob-copper"},
        {"hair/female/nvnan.html", true, ItemKind::Hairstyle, "hair\\female\\", "nvnan"},
        {"head/female/online1.html", true, ItemKind::HeadPicture, "head\\female\\", "online1"},
        {"Scene/2D/06-dusk.html", true, ItemKind::Background2D, "Scene\\2D\\", "06-dusk"},
        {"scene/3d/hall_.html", true, ItemKind::Background3D, "Scene\\3D\\", "hall_"},
        {"cloths/caf%C3%A9/2tee.html", true, ItemKind::Garment, "cloths\\caf\u00e9\\", "2tee"},
        // Catalog pages, by exact name.
        {"nv-cloth.html", false, {}, "", ""},
        {"cloths/nan-cloth.html", false, {}, "", ""},
        {"Scene/2D/Scene.html", false, {}, "", ""},
        {"head/female/nv-head.html", false, {}, "", ""},
        // Outside the prefix or the known top folders.
        {"http://127.0.0.1:8008/data/files/other/cloths/a/x.html", false, {}, "", ""},
        {"http://evil.example/data/files/mirra/cloths/a/x.html", false, {}, "", ""},
        {"http://evil.example/?u=http://127.0.0.1:8008/data/files/mirra/cloths/a/x.html", false, {}, "", ""},
        {"model/ini/humans.html", false, {}, "", ""},
        {"Scene/Export/x.html", false, {}, "", ""},
        {"Peishi/x.html", false, {}, "", ""},
        {"Peishi/sofa/female/x.html", false, {}, "", ""},
        // Traversal and odd segments, plain or percent-encoded.
        {"cloths/../../etc/x.html", false, {}, "", ""},
        {"cloths/%2e%2e/%2E%2E/x.html", false, {}, "", ""},
        {"cloths/./x.html", false, {}, "", ""},
        {"cloths//x.html", false, {}, "", ""},
        {"cloths/a%5Cb/x.html", false, {}, "", ""},
        {"cloths/a%2Fb/x.html", false, {}, "", ""},
        {"cloths/a/x%0A.html", false, {}, "", ""},
        {"cloths/a/%00x.html", false, {}, "", ""},
        {"cloths/a/.html", false, {}, "", ""},
        {"cloths/a/noext", false, {}, "", ""},
        {"cloths/a/", false, {}, "", ""},
    };
    for (const AddressCase& c : cases) {
        const QString a = QString::fromUtf8(c.address);
        // Full http addresses are used as written, which lets cases change the host or path ahead
        // of the prefix.
        const QString address = a.startsWith(u"http") ? a : kPrefix + a;
        QString why;
        // why must receive a reason whenever the address is refused.
        const auto r = ParseItemAddress(address, kPrefix, &why);
        ASSERT_EQ(r.has_value(), c.item) << c.address << " " << why.toStdString();
        if (!r) {
            EXPECT_FALSE(why.isEmpty()) << c.address;
            continue;
        }
        EXPECT_EQ(r->kind, c.kind) << c.address;
        EXPECT_EQ(r->Folder, QString::fromUtf8(c.folder)) << c.address;
        // WebFolder is Folder with forward slashes, so "cloths\\abc\\" becomes "cloths/abc/".
        EXPECT_EQ(r->WebFolder, QString::fromUtf8(c.folder).replace(u'\\', u'/')) << c.address;
        EXPECT_EQ(r->Name, QString::fromUtf8(c.name)) << c.address;
    }
}

TEST(ItemAddress, MarkersAndPackageAddresses) {
    const auto g = ParseItemAddress(kPrefix + QStringLiteral("cloths/abc/x1.html"), kPrefix);
    ASSERT_TRUE(g);
    // The marker's extension follows the kind: .mz for garments, .png for hair, .jpg for 2D scenes
    // and .bmp for heads.
    EXPECT_EQ(g->markerFile(), QStringLiteral("cloths\\abc\\x1.mz"));
    // The package address is the web folder plus the name with .exe, under the same prefix.
    EXPECT_EQ(PackageUrlOf(*g, kPrefix), kPrefix + QStringLiteral("cloths/abc/x1.exe"));
    const auto h = ParseItemAddress(kPrefix + QStringLiteral("hair/female/bob.html"), kPrefix);
    EXPECT_EQ(h->markerFile(), QStringLiteral("hair\\female\\bob.png"));
    const auto s = ParseItemAddress(kPrefix + QStringLiteral("Scene/2D/dusk.html"), kPrefix);
    EXPECT_EQ(s->markerFile(), QStringLiteral("Scene\\2D\\dusk.jpg"));
    const auto d = ParseItemAddress(kPrefix + QStringLiteral("head/female/a.html"), kPrefix);
    EXPECT_EQ(d->markerFile(), QStringLiteral("head\\female\\a.bmp"));
    // ParseItemPath takes a path relative to or inside the program folder; its package address
    // uses the hand-over base instead of the item prefix.
    const auto p = ParseItemPath(QStringLiteral("cloths/favorite/abc"), QStringLiteral("/prog"));
    ASSERT_TRUE(p);
    EXPECT_EQ(HandOverPackageUrlOf(*p, QStringLiteral("http://h/sucai/")),
              QStringLiteral("http://h/sucai/cloths/favorite/abc.exe"));
}

TEST(ItemAddress, HandedOverPaths) {
    const QString prog = QStringLiteral("/opt/mirra");
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
        const char* name;
    } cases[] = {
        {"cloths/favorite/abc", true, "cloths\\favorite\\", "abc"},
        {"cloths\\favorite\\abc.mz", true, "cloths\\favorite\\", "abc"},
        {"/opt/mirra/cloths/favorite/3tee.mz", true, "cloths\\favorite\\", "3tee"},
        {"/opt/mirra/../mirra/cloths/favorite/3tee", true, "cloths\\favorite\\", "3tee"},
        {"Peishi/rings/female/r1", true, "Peishi\\rings\\female\\", "r1"},
        {"/opt/mirra2/cloths/favorite/abc", false, "", ""},
        {"/etc/passwd", false, "", ""},
        {"cloths/../../etc/passwd", false, "", ""},
        {"cloths//abc", false, "", ""},
        {"abc", false, "", ""},
        {"tools/abc", false, "", ""},
        {"cloths/favorite/a\nb", false, "", ""},
        // Dropping the extension must not leave "." or ".." as the name.
        {"Scene/3D/..x", false, "", ""},
        {"/opt/mirra/Scene/3D/...png", false, "", ""},
    };
    // Accepted paths may use either slash, lose a trailing extension, and be absolute if they
    // resolve inside prog; "/opt/mirra2" starts with prog's text yet is refused, so the
    // containment check must work on whole folders.
    for (const Case& c : cases) {
        QString why;
        const auto r = ParseItemPath(QString::fromUtf8(c.path), prog, &why);
        ASSERT_EQ(r.has_value(), c.ok) << c.path << " " << why.toStdString();
        if (!r) continue;
        EXPECT_EQ(r->Folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(r->Name, QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(ItemAddress, AccessoryCategoriesAndGarmentTypes) {
    const char* names[] = {"glasses", "hat",     "shoes",    "necklace", "bag",   "yaodai",
                           "crown",   "earings", "jiaolian", "rings",    "scarf", "bracelet"};
    // An accessory's category is the index of its second folder in this list, 0 to 11; "rings" is
    // 9, the Item value the accessory descriptor test expects.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(AccessoryCategoryOf(QStringLiteral("Peishi\\%1\\female\\").arg(QLatin1String(names[i]))), i)
            << names[i];
    // Only the exact folder name counts: "ring" misses "rings", and a path with no category folder
    // also gives -1.
    EXPECT_EQ(AccessoryCategoryOf(QStringLiteral("Peishi\\ring\\")), -1);
    EXPECT_EQ(AccessoryCategoryOf(QStringLiteral("Peishi\\")), -1);
    // The garment type is the name's leading digit, and 0 when there is none or the name is empty.
    EXPECT_EQ(GarmentTypeOfName(QStringLiteral("3aline")), 3);
    EXPECT_EQ(GarmentTypeOfName(QStringLiteral("0x")), 0);
    EXPECT_EQ(GarmentTypeOfName(QStringLiteral("aline")), 0);
    EXPECT_EQ(GarmentTypeOfName(QString()), 0);
}

TEST(RangePlan, CoversTheFileExactly) {
    struct Case {
        int64_t total;
        std::vector<ByteRange> want;
    } cases[] = {
        {1000, {{0, 199}, {200, 399}, {400, 599}, {600, 799}, {800, 999}}},
        {1003, {{0, 199}, {200, 399}, {400, 599}, {600, 799}, {800, 1002}}},
        {5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {4, {}},
        {0, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        // Five pieces of total/5 bytes each, the last taking the remainder: for 1003 that is four
        // of 200 and one of 203. Totals below five give no plan, which the downloader meets with
        // one plain GET.
        const auto plan = PlanRanges(c.total);
        ASSERT_EQ(plan.size(), c.want.size()) << c.total;
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].first, c.want[i].first) << c.total << " piece " << i;
            EXPECT_EQ(plan[i].last, c.want[i].last) << c.total << " piece " << i;
        }
    }
    // Large lengths: contiguous, no gap, nothing past the end.
    const int64_t big = (int64_t(3) << 32) + 7;
    const auto plan = PlanRanges(big);
    int64_t next = 0;
    for (const ByteRange& r : plan) {
        EXPECT_EQ(r.first, next);
        next = r.last + 1;
    }
    EXPECT_EQ(next, big);
}

class Descriptors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Descriptors are read from and written to the program folder, here a temporary one.
        SetProgramFolder(dir_.path());
        // The content server address ends up in descriptor Url fields; nothing needs to listen
        // there.
        qputenv("MIRRA_CONTENT_SERVER", "http://127.0.0.1:9");
    }
    void TearDown() override {
        SetProgramFolder({});
        qunsetenv("MIRRA_CONTENT_SERVER");
    }
    // Writes a file relative to the program folder, creating its folders first.
    void writeItem(const QString& rel, const QByteArray& text) {
        const QString path = dir_.path() + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(Descriptors, GarmentCopiesTheDescriptionWithBoundedCounts) {
    writeItem(QStringLiteral("cloths/online/3rose.ini"),
              "[cloth]\nCaption=Rose\nUrl=u\nHint=h\nimagecount=2\nimage1=3rose_a.jpg\nimage2=3rose_b.jpg\n"
              "sourcecount=2000000000\nsource1=3rose.mz\nSex=2\nClothType=7\nSizeCount=1\nSize1=M\nSize1_"
              "ConsCount=1\n"
              "Size1_Cons1_Type=1\nSize1_Cons1_Name=W\nSize1_Cons1_Max=2\nSize1_Cons1_Min=1\nStype=3\n"
              "[depart]\ncount=1\ndept0=D\n[items]\ncount=900000000\n[item1]\ndepts=0,1\nvalues=5,6\n");
    // The garment descriptor is written as Clothtmp.ini in the program folder, with the item in
    // section cloth-1.
    const QString path = WriteGarmentDescriptor(QStringLiteral("cloths\\online\\"), QStringLiteral("3rose"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path, dir_.path() + QStringLiteral("/Clothtmp.ini"));
    IniFile d(path);
    const QString s = QStringLiteral("cloth-1");
    EXPECT_EQ(d.readString(s, "Caption"), "Rose");
    EXPECT_EQ(d.readString(s, "keyname"), "3rose");
    // Icon and model paths are built from folder and name rather than copied; image entries get
    // the folder prefixed.
    EXPECT_EQ(d.readString(s, "Icon"), "cloths\\online\\3rose.mmz");
    EXPECT_EQ(d.readString(s, "modle"), "cloths\\online\\3rose.mz");
    EXPECT_EQ(d.readString(s, "image2"), "cloths\\online\\3rose_b.jpg");
    EXPECT_EQ(d.readInteger(s, "ClothType"), 3);  // the name's digit wins
    EXPECT_EQ(d.readInteger(s, "status"), 2);
    EXPECT_EQ(d.readString(s, "Size1_Cons1_Name"), "W");
    EXPECT_EQ(d.readString(s, "Dept0"), "D");
    EXPECT_EQ(d.readString(s, "Itemvalues1"), "5,6");
    // A damaged count is bounded by what the description holds.
    EXPECT_LE(d.readInteger(s, "sourcecount"), 64);
    EXPECT_LE(d.readInteger(s, "ItemsCount"), 64);
}

TEST_F(Descriptors, GarmentTypeFallsBackToTheDescriptionOrRefuses) {
    // A name without a leading digit leaves ClothType to the description, here 5.
    writeItem(QStringLiteral("cloths/online/rose.ini"), "[cloth]\nClothType=5\n");
    ASSERT_FALSE(
        WriteGarmentDescriptor(QStringLiteral("cloths\\online\\"), QStringLiteral("rose")).isEmpty());
    EXPECT_EQ(IniFile(dir_.path() + QStringLiteral("/Clothtmp.ini")).readInteger("cloth-1", "ClothType"), 5);
    // ClothType 12 in the description is refused: an empty path and a non-empty reason.
    writeItem(QStringLiteral("cloths/online/tulip.ini"), "[cloth]\nClothType=12\n");
    QString why;
    EXPECT_TRUE(
        WriteGarmentDescriptor(QStringLiteral("cloths\\online\\"), QStringLiteral("tulip"), &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    // No description at all: defaults, with the name's type.
    ASSERT_FALSE(
        WriteGarmentDescriptor(QStringLiteral("cloths\\online\\"), QStringLiteral("2none")).isEmpty());
    IniFile d(dir_.path() + QStringLiteral("/Clothtmp.ini"));
    // Defaults give one image and eight items, each with values "0,0".
    EXPECT_EQ(d.readInteger("cloth-1", "imagecount"), 1);
    EXPECT_EQ(d.readInteger("cloth-1", "ItemsCount"), 8);
    EXPECT_EQ(d.readString("cloth-1", "Itemvalues8"), "0,0");
}

TEST_F(Descriptors, HairAndAccessory) {
    // The expected Url joins the content server and "/a/faxing/" with an extra slash between them;
    // the image is the name plus _tietu.tga in the item folder.
    const QString hair = WriteHairDescriptor(QStringLiteral("hair\\female\\"), QStringLiteral("bob"));
    IniFile h(hair);
    EXPECT_EQ(h.readString("hair-1", "Url"), "http://127.0.0.1:9//a/faxing/");
    EXPECT_EQ(h.readString("hair-1", "image"), "hair\\female\\bob_tietu.tga");
    EXPECT_EQ(h.readString("hair-1", "Stype"), "4");
    const QString acc =
        WriteAccessoryDescriptor(QStringLiteral("Peishi\\rings\\female\\"), QStringLiteral("r1"));
    IniFile a(acc);
    // -5 is returned only if Item is missing, so 9 shows it was written; 9 is the index of
    // "rings".
    EXPECT_EQ(a.readInteger("Peishi-1", "Item", -5), 9);
    EXPECT_EQ(a.readString("Peishi-1", "Url"), "http://127.0.0.1:9//a/peishi/");
    EXPECT_EQ(a.readString("Peishi-1", "image"), "Peishi\\rings\\female\\r1_tietu.jpg");
    // "Peishi\\sofa\\" has no known category, so no descriptor is written.
    QString why;
    EXPECT_TRUE(
        WriteAccessoryDescriptor(QStringLiteral("Peishi\\sofa\\"), QStringLiteral("x"), &why).isEmpty());
    // By kind: each of the three catalogs gets its own file; the others need none.
    EXPECT_TRUE(
        WriteDescriptorFor(ItemKind::Hairstyle, QStringLiteral("hair\\male\\"), QStringLiteral("crop"))
            .endsWith("/Hairtmp.ini"));
    EXPECT_TRUE(WriteDescriptorFor(ItemKind::Accessory, QStringLiteral("Peishi\\bag\\"), QStringLiteral("b"))
                    .endsWith("/Peishitmp.ini"));
    EXPECT_TRUE(WriteDescriptorFor(ItemKind::Garment, QStringLiteral("cloths\\x\\"), QStringLiteral("1t"))
                    .endsWith("/Clothtmp.ini"));
    why.clear();
    // Background kinds need no descriptor: the path is empty and why stays empty, unlike a
    // refusal.
    EXPECT_TRUE(
        WriteDescriptorFor(ItemKind::Background2D, QStringLiteral("Scene\\2D\\"), QStringLiteral("d"), &why)
            .isEmpty());
    EXPECT_TRUE(why.isEmpty());
}

TEST(OnlineSettings, ServerFromTheSettingsFileOrTheEnvironment) {
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    qunsetenv("MIRRA_CONTENT_SERVER");
    // With neither the environment variable nor a setting, the built-in default is used.
    EXPECT_EQ(ContentServer(), QString::fromLatin1(kDefaultContentServer));
    {
        IniFile ini(dir.path() + QStringLiteral("/mirra.ini"));
        ini.writeString("Online", "ContentServer", "http://content.example:81/");
        ini.writeString("Online", "SupportUrl", "http://help.example/");
    }
    // The configured server's trailing slash is removed.
    EXPECT_EQ(ContentServer(), "http://content.example:81");
    // Garment and hairstyle page addresses keep a doubled slash after the server, while
    // background, head and home pages do not.
    EXPECT_EQ(GarmentPageUrl(true), "http://content.example:81//data/files/mirra/nan-cloth.html");
    EXPECT_EQ(HairstylePageUrl(false), "http://content.example:81//data/files/mirra/nv-faxing.html");
    EXPECT_EQ(BackgroundPageUrl(true), "http://content.example:81/data/files/mirra/Scene/3D/Scene.html");
    EXPECT_EQ(HeadPageUrl(), "http://content.example:81/data/files/mirra/head/female/nv-head.html");
    EXPECT_EQ(HomePageUrl(), "http://content.example:81/index.html");
    EXPECT_EQ(SupportPageUrl(), "http://help.example/");
    // The environment variable takes precedence over mirra.ini, which still names the
    // content.example server.
    qputenv("MIRRA_CONTENT_SERVER", "http://127.0.0.1:1234");
    EXPECT_EQ(ContentFolderUrl(), "http://127.0.0.1:1234/data/files/mirra/");
    EXPECT_EQ(HandOverPackagesUrl(), "http://127.0.0.1:1234/sucai/");
    qunsetenv("MIRRA_CONTENT_SERVER");
    // Clears the program folder so later tests do not read this temporary one.
    SetProgramFolder({});
}

}  // namespace
