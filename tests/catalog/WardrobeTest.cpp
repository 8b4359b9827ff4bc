/*
 * Tests how the wardrobe dresses a character scene: garments go to the slot of their type or, when
 * home-made, fill free slots 1 to 9 in turn; hairstyles are fitted to the head; accessories go to
 * their category slot; and unreadable containers leave the scene as it was. The fixture points the
 * program folder at a temporary directory and records dialogs and progress gauge values. It builds
 * each item from files written there: a scrambled, packed OBJ container plus small solid-colour
 * pictures. Tiles are set up against the scene before the wardrobe is asked to wear them.
 */
#include "catalog/Wardrobe.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// OBJ text of at least 501 lines: `quads` quads starting at x0, padded with comments.
std::string objText(float x0, int lines = 501) {
    // The ten lines up to and including the face are the whole mesh: one named object, and a unit
    // quad from x0 to x0+1 in the z = 0 plane with one texture coordinate per corner.
    std::string t = "o item\n";
    t += "v " + std::to_string(x0) + " 0 0\nv " + std::to_string(x0 + 1) + " 0 0\nv " + std::to_string(x0 + 1) +
         " 1 0\nv " + std::to_string(x0) + " 1 0\n";
    t += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    // Padding starts counting at 10, so the text has exactly `lines` lines: 501 gives 491 comment
    // lines, and any count of 10 or less gives none.
    for (int i = 10; i < lines; ++i) t += "# padding line\n";
    return t;
}

class WardrobeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own program folder, so resolved paths and written files stay inside
        // the temporary directory; the gauge callback keeps every value so tests can check the
        // last one.
        SetProgramFolder(home.path());
        dialogs = RecordingDialogService::installFresh();
        wardrobe.gauge = [this](int v) { gauges.push_back(v); };
    }
    void TearDown() override {
        // Uninstalling the recorder and clearing the folder keeps later tests from reaching this
        // fixture's dialog service or its deleted directory.
        DialogService::install(nullptr);
        SetProgramFolder({});
    }

    QString container(const QString& name, const std::string& text, LineRule rule = LineRule::Head501) {
        std::string payload = text;
        // The payload is scrambled under the given line rule before packing, so the reader must
        // undo the same rule; garments default to Head501.
        ScramblePayload(payload, rule);
        const std::string bytes = PackContainerBytes(payload);
        const QString path = home.filePath(name);
        // Names may include subfolders, so the parent directory is created first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    QString picture(const QString& name, QColor colour) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = home.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    TCloth garment(const QString& key, int type, int origin = 0) {
        TCloth c;
        c.keyname = key;
        c.clothType = type;
        c.origin = origin;
        // The type doubles as the quad's x start, so a worn garment of type 4 has 4 as its first
        // x, which later checks use to tell items apart.
        c.model = container(key + ".mz", objText(float(type)));
        // The tile takes the colour names red and blue from these file names in this order, so
        // colour index 0 is red and 1 is blue.
        c.images = {picture(key + "_red.png", Qt::red), picture(key + "_blue.png", Qt::blue)};
        c.imageType = 1;
        return c;
    }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    CharacterScene scene;
    // Declared after scene, so the scene already exists when the wardrobe is constructed with it.
    Wardrobe wardrobe{scene};
    std::vector<int> gauges;
};

}  // namespace

TEST_F(WardrobeTest, GarmentGoesToTheSlotOfItsTypeAndReplacesTheOld) {
    GarmentTile first, second;
    SetUpGarmentTile(first, garment("blouse", 2), scene);
    SetUpGarmentTile(second, garment("shirt", 2), scene);
    wardrobe.garmentTiles = {&first, &second};
    EXPECT_EQ(first.target, &scene.pant(2));
    EXPECT_EQ(first.colourNames, QStringList({"red", "blue"}));

    // Both tiles target slot 2, so the second wear replaces the first; a final gauge value of -1
    // ends the progress.
    wardrobe.WearGarment(first);
    wardrobe.WearGarment(second);
    EXPECT_TRUE(scene.pant(2).visible());
    EXPECT_EQ(scene.pant(2).hint, "shirt");
    EXPECT_EQ(scene.pant(2).data().positions.size(), 4u);
    EXPECT_EQ(scene.pant(2).materialLibrary(), &second.Lib);
    ASSERT_NE(second.Lib.find("Pass1"), nullptr);
    EXPECT_EQ(second.Lib.find("Pass1")->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(second.colourBoxVisible);
    EXPECT_FALSE(first.colourBoxVisible);  // a local garment hides every other colour box
    EXPECT_EQ(wardrobe.mainColourTile, &second);
    EXPECT_EQ(wardrobe.mainColourIndex, 0);
    EXPECT_TRUE(wardrobe.ShowVideoPath.endsWith("/shirt.wmv"));
    EXPECT_EQ(gauges.back(), -1);

    // Choosing colour 1 swaps the Pass1 image to the blue picture.
    wardrobe.ChooseGarmentColour(second, 1);
    EXPECT_EQ(second.Lib.find("Pass1")->image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(wardrobe.ShaderGarmentIndex, -1);
}

TEST_F(WardrobeTest, MappingModesAndTransparency) {
    struct Case {
        int mode;
        bool textured;
        bool transparent;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, false}, {4, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TCloth rec = garment("g", 3);
        rec.imageType = c.mode;
        GarmentTile tile;
        SetUpGarmentTile(tile, rec, scene);
        wardrobe.WearGarment(tile);
        EXPECT_TRUE(scene.pant(3).visible());
        const Material* m = tile.Lib.find("Pass1");
        EXPECT_EQ(m != nullptr, c.textured);
        if (m) {
            EXPECT_EQ(m->transparent, c.transparent);
        }
        EXPECT_EQ(scene.pant(3).geometry()->getStateSet() != nullptr, c.textured);
    }
}

TEST_F(WardrobeTest, GarmentsFollowTheBodyExceptHeadWear) {
    // Map: garment vertex n follows body vertex n + 10.
    std::string map;
    // Each line's last field is the body vertex to follow: vertex 0 follows 10, vertex 1 follows
    // 11, vertex 2 follows 12, and the cycle repeats every four lines.
    for (int n = 0; n < 501; ++n) map += "0,0,0,1,2,3,4,5,6," + std::to_string(n % 4 + 10) + "\n";
    // Only offsets 10 and 12 are non-zero. A type-1 garment at x0 = 1 therefore moves vertex 0
    // from x 1 to 1.5 and vertex 2 from y 1 to 3, while vertex 1 stays at x 2; type 6 keeps its
    // raw positions.
    wardrobe.BodyOffsets.assign(20, Vec3{0, 0, 0});
    wardrobe.BodyOffsets[10] = {0.5f, 0, 0};
    wardrobe.BodyOffsets[12] = {0, 2, 0};
    for (int type : {1, 6}) {
        SCOPED_TRACE(type);
        TCloth rec = garment(QStringLiteral("t%1").arg(type), type);
        // The fitting map sits beside the model as an .xcal container scrambled under the All
        // rule.
        container(QStringLiteral("t%1.xcal").arg(type), map, LineRule::All);
        GarmentTile tile;
        SetUpGarmentTile(tile, rec, scene);
        wardrobe.WearGarment(tile);
        const auto& p = scene.pant(type).data().positions;
        if (type == 6) {
            EXPECT_FLOAT_EQ(p[0].x, 6);  // no body fit
            EXPECT_FLOAT_EQ(p[2].y, 1);
        } else {
            EXPECT_FLOAT_EQ(p[0].x, 1.5f);
            EXPECT_FLOAT_EQ(p[2].y, 3);
            EXPECT_FLOAT_EQ(p[1].x, 2);
        }
    }
}

TEST_F(WardrobeTest, HomeMadeGarmentsFillFreeSlotsUpToNine) {
    std::vector<std::unique_ptr<GarmentTile>> tiles;
    for (int i = 0; i < 10; ++i) {
        tiles.push_back(std::make_unique<GarmentTile>());
        SetUpGarmentTile(*tiles.back(), garment(QStringLiteral("diy%1").arg(i), 1, 1), scene);
        // Origin 1 gives a garment no fixed target slot.
        EXPECT_EQ(tiles.back()->target, nullptr);
    }
    for (int i = 0; i < 9; ++i) wardrobe.WearGarment(*tiles[size_t(i)]);
    for (int t = 1; t <= 9; ++t) EXPECT_EQ(scene.pant(t).hint, QStringLiteral("diy%1").arg(t - 1));
    EXPECT_TRUE(dialogs->shown.empty());
    // The tenth garment finds no free slot and brings up a single information dialog with an empty
    // caption.
    wardrobe.WearGarment(*tiles[9]);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8("最多允许同时穿着九件服装，谢谢！"));
    EXPECT_EQ(dialogs->shown[0].caption, "");
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
}

TEST_F(WardrobeTest, DamagedContainersKeepTheScene) {
    GarmentTile good;
    SetUpGarmentTile(good, garment("good", 4), scene);
    wardrobe.WearGarment(good);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"foreign file", "not a container at all"}, {"short payload", ""}};
    // The empty placeholder is replaced here by a well-formed container whose payload has 500
    // lines, one short of the Head501 rule.
    cases[1].bytes = PackContainerBytes(objText(0, 500));  // Head 501 needs 501 lines
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCloth bad = garment("bad", 4);
        QFile f(bad.model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes.data(), qint64(c.bytes.size()));
        f.close();
        GarmentTile tile;
        SetUpGarmentTile(tile, bad, scene);
        gauges.clear();
        wardrobe.WearGarment(tile);
        EXPECT_EQ(scene.pant(4).hint, "good");
        EXPECT_FLOAT_EQ(scene.pant(4).data().positions[0].x, 4);
        // Even a failed load ends the gauge at -1 and shows no dialog for a garment, while slot 4
        // keeps the good garment's x start of 4.
        EXPECT_EQ(gauges.back(), -1);
        EXPECT_TRUE(dialogs->shown.empty());
    }

    // A hairstyle or accessory that cannot be read names its file and the reason.
    HairTile hair;
    hair.record.model = home.filePath("missing.mz");
    wardrobe.WearHairstyle(hair);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("missing.mz"))) << qPrintable(dialogs->shown[0].text);
    // The text after the first newline must carry the reason.
    EXPECT_GT(dialogs->shown[0].text.section(u'\n', 1).size(), 0) << "no reason given";
    EXPECT_FALSE(scene.hair().visible() && !scene.hair().empty());

    AccessoryTile hat;
    TPeishi record;
    record.model = home.filePath("short.mz");
    record.item = 11;
    {
        QFile f(record.model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ten lines is the bare quad with no padding, too short to unpack.
        const std::string bytes = PackContainerBytes(objText(0, 10));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    SetUpAccessoryTile(hat, record, scene);
    wardrobe.WearAccessory(hat);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[1].text.contains(QStringLiteral("short.mz"))) << qPrintable(dialogs->shown[1].text);
}

TEST_F(WardrobeTest, HairstyleIsFittedToTheHead) {
    std::string text = "v 0 0 0\nv 10 -5 2.5\nv 1 1 1\nf 1 2 3\n";
    for (int i = 4; i < 501; ++i) text += "# pad\n";
    HairTile tile;
    tile.record.keyname = "bob";
    tile.record.model = container("bob.mz", text);
    tile.record.image = picture("bob_tietu.png", Qt::black);
    wardrobe.WearHairstyle(tile);
    const auto& p = scene.hair().data().positions;
    // The points fit a uniform scale of 0.4 plus an offset of (0, 4.8, -33.5): x 10 gives 4, y -5
    // gives 2.8, and z 2.5 gives -32.5.
    EXPECT_EQ(p[0], (Vec3{0, 4.8f, -33.5f}));
    EXPECT_FLOAT_EQ(p[1].x, 4);
    EXPECT_FLOAT_EQ(p[1].y, 2.8f);
    EXPECT_FLOAT_EQ(p[1].z, -32.5f);
    EXPECT_EQ(wardrobe.CurrentHairKey, "bob");
    ASSERT_EQ(tile.Lib1.size(), 1u);
    EXPECT_TRUE(scene.hair().materialName().startsWith("Hair_lib"));
    EXPECT_TRUE(tile.Lib1.find(scene.hair().materialName())->transparent);
}

TEST_F(WardrobeTest, AccessoriesGoToTheirCategorySlot) {
    auto accessory = [&](const QString& key, int category) {
        TPeishi p;
        p.keyname = key;
        p.item = category;
        p.model = container(key + ".mz", objText(float(category)));
        p.image = picture(key + "_tietu.png", Qt::green);
        return p;
    };
    AccessoryTile bracelet, cap, beret;
    SetUpAccessoryTile(bracelet, accessory("bracelet", 11), scene);
    SetUpAccessoryTile(cap, accessory("cap", 1), scene);
    SetUpAccessoryTile(beret, accessory("beret", 1), scene);
    wardrobe.WearAccessory(bracelet);
    wardrobe.WearAccessory(cap);
    // The beret shares category 1 with the cap, so it replaces it there, while the bracelet in
    // slot 11 is untouched.
    wardrobe.WearAccessory(beret);
    EXPECT_EQ(scene.hat(11).hint, "bracelet");
    EXPECT_TRUE(scene.hat(11).visible());
    EXPECT_EQ(scene.hat(1).hint, "beret");
    // The tile keeps a spare copy of the same positions it put into the slot.
    EXPECT_EQ(beret.spare.positions, scene.hat(1).data().positions);
    EXPECT_TRUE(beret.lib.find(scene.hat(1).materialName())->transparent);
}
