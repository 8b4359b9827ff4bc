// Colour sets of shader garments (popup entries N01…N05): what the wardrobe loads into MatLib
// and which slot the shader pass takes.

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

// The same quad OBJ as in the recolour tests: ten geometry lines plus 491 comment lines, 501 in
// all.
std::string ObjText() {
    std::string t = "o item\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    for (int i = 10; i < 501; ++i) t += "# padding line\n";
    return t;
}

// Each test gets a temporary program folder and a fresh recording dialog service. garment() writes
// every file a garment needs into that folder.
class ShaderGarment : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(home.path());
        dialogs = RecordingDialogService::installFresh();
    }
    void TearDown() override {
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    // Saved as JPG at quality 100 so the filled colours stay close enough for the pixel checks.
    void save(const QString& name, const QImage& image) { ASSERT_TRUE(image.save(home.filePath(name), "JPG", 100)); }
    static QImage Filled(QColor c) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(c);
        return image;
    }
    // A type-5 garment with colour sets "red" (all four maps) and "blue" (diffuse only).
    TCloth garment(const QString& key, int type, int render) {
        TCloth c;
        c.keyname = key;
        c.index = 7;
        c.clothType = type;
        c.render = render;
        c.spec = 33;
        c.nor = 150;
        c.renderColors = {"red", "blue"};
        std::string payload = ObjText();
        ScramblePayload(payload, LineRule::Head501);
        const std::string bytes = PackContainerBytes(payload);
        QFile f(home.filePath(key + ".mz"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        c.model = f.fileName();
        save(key + "_plain.jpg", Filled(Qt::green));
        c.images = {home.filePath(key + "_plain.jpg")};
        // Set "red" gets diffuse, bump, specular and tr maps, while set "blue" gets only a diffuse
        // map. Choosing each set shows how many maps MatLib loads.
        save(key + "_tietu_dif_red.jpg", Filled(Qt::red));
        save(key + "_tietu_bmp_red.jpg", Filled(QColor(90, 90, 90)));
        save(key + "_tietu_spec_red.jpg", Filled(Qt::white));
        save(key + "_tietu_tr_red.jpg", Filled(Qt::white));
        save(key + "_tietu_dif_blue.jpg", Filled(Qt::blue));
        return c;
    }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    CharacterScene scene;
    Wardrobe wardrobe{scene};
};

}  // namespace

TEST_F(ShaderGarment, AColourSetShadesTheGarmentsOwnSlot) {
    GarmentTile tile;
    SetUpGarmentTile(tile, garment("dress", 5, 1), scene);
    // Two render colours give two popup captions.
    EXPECT_EQ(tile.popupCaptions.size(), 2);
    wardrobe.WearGarment(tile);
    ASSERT_TRUE(scene.pant(5).visible());

    // Entry 1 picks the first colour set, red. The pass then shades slot 5, which matches the
    // garment's type, and a state set appears only on that slot's placement.
    ASSERT_TRUE(wardrobe.ChooseRenderColour(tile, 1));
    GarmentShaderPass& pass = scene.RenderDirectGL();
    EXPECT_EQ(pass.shadedSlot(), &scene.pant(5));
    EXPECT_TRUE(pass.visible());
    EXPECT_NE(scene.pant(5).placement()->getStateSet(), nullptr);
    EXPECT_EQ(scene.pant(1).placement()->getStateSet(), nullptr);
    EXPECT_EQ(wardrobe.ShaderGarmentIndex, 7);
    EXPECT_TRUE(wardrobe.RenderDirectGL);
    EXPECT_EQ(tile.MatLib.size(), 4u);
    EXPECT_EQ(tile.look.specularPower, 33.0f);
    EXPECT_EQ(tile.look.ambient, osg::Vec4(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(tile.look.specular, osg::Vec4(0.3f, 0.3f, 0.3f, 1));
    EXPECT_EQ(tile.look.diffuse, osg::Vec4(0.9f, 0.9f, 0.9f, 1));
    // A flat grey height map becomes a flat normal map.
    const QColor flat = tile.MatLib.find("bump")->image().pixelColor(3, 3);
    EXPECT_NEAR(flat.red(), 128, 1);
    EXPECT_NEAR(flat.green(), 128, 1);
    EXPECT_EQ(flat.blue(), 255);
    // The normal pass (and the fallback) show the colour set's diffuse map.
    EXPECT_EQ(scene.pant(5).materialLibrary(), &tile.MatLib);
    EXPECT_EQ(scene.pant(5).materialName(), "diffuse");

    // The second set has only its diffuse map: the others are left out, not kept from the first.
    ASSERT_TRUE(wardrobe.ChooseRenderColour(tile, 2));
    EXPECT_EQ(tile.MatLib.size(), 1u);
    EXPECT_GT(tile.MatLib.find("diffuse")->image().pixelColor(3, 3).blue(), 200);

    // A plain colour from the colour box hands the garment back to the normal pass.
    wardrobe.ChooseGarmentColour(tile, 0);
    EXPECT_EQ(pass.shadedSlot(), nullptr);
    EXPECT_FALSE(pass.visible());
    EXPECT_EQ(scene.pant(5).placement()->getStateSet(), nullptr);
    EXPECT_EQ(wardrobe.ShaderGarmentIndex, -1);
    EXPECT_FALSE(wardrobe.RenderDirectGL);
    EXPECT_EQ(scene.pant(5).materialLibrary(), &tile.Lib);
}

// In every case ChooseRenderColour must return false and leave no shader index, no visible pass
// and an empty MatLib.
TEST_F(ShaderGarment, EntriesThatDoNothing) {
    const struct {
        const char* what;
        int render;
        bool worn;
        int entry;
    } cases[] = {{"render flag 2", 2, true, 1},
                 {"garment not shown", 1, false, 1},
                 {"entry beyond the colour sets", 1, true, 3},
                 {"entry 0", 1, true, 0}};
    for (const auto& c : cases) {
        // A fresh scene and wardrobe per case keep one case's state from leaking into the next.
        CharacterScene freshScene;
        Wardrobe w{freshScene};
        GarmentTile tile;
        SetUpGarmentTile(tile, garment("coat", 4, c.render), freshScene);
        if (c.worn) w.WearGarment(tile);
        EXPECT_FALSE(w.ChooseRenderColour(tile, c.entry)) << c.what;
        EXPECT_EQ(w.ShaderGarmentIndex, -1) << c.what;
        EXPECT_FALSE(freshScene.RenderDirectGL().visible()) << c.what;
        EXPECT_EQ(tile.MatLib.size(), 0u) << c.what;
    }
}

// Wearing a second garment, of type 3, ends the shading of the first garment's slot 5.
TEST_F(ShaderGarment, PuttingAGarmentOnStopsTheShaderPass) {
    GarmentTile dress, other;
    SetUpGarmentTile(dress, garment("dress", 5, 1), scene);
    SetUpGarmentTile(other, garment("skirt", 3, 0), scene);
    wardrobe.WearGarment(dress);
    ASSERT_TRUE(wardrobe.ChooseRenderColour(dress, 1));
    wardrobe.WearGarment(other);
    EXPECT_EQ(scene.RenderDirectGL().shadedSlot(), nullptr);
    EXPECT_EQ(scene.pant(5).placement()->getStateSet(), nullptr);
    EXPECT_EQ(wardrobe.ShaderGarmentIndex, -1);
}
