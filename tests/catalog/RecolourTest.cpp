// Recolouring the garment last put on: the tint, the panel's handlers and what "应用" writes and
// puts on the garment.

#include "catalog/Recolour.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/Container.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Builds a one-quad OBJ text of ten geometry lines plus 491 comment lines (i runs from 10 to 500),
// 501 lines in all. SetUp scrambles this text and packs it into the garment's container.
std::string ObjText() {
    std::string t = "o item\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    for (int i = 10; i < 501; ++i) t += "# padding line\n";
    return t;
}

// 64 x 32, left half opaque grey-blue, right half half-transparent red.
QImage Picture() {
    // With two halves, one test can check an opaque pixel (x 5) and a half-transparent one (x 50)
    // after tinting.
    QImage image(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, x < 32 ? qRgba(40, 60, 200, 255) : qRgba(200, 10, 10, 128));
    return image;
}

// Writes one garment of type 3 and index 3 under a temporary program folder, with its container
// and its picture. It also holds a RecolourPanel whose callbacks are replaced by test doubles.
class Recolour : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(home.path());
        dialogs = RecordingDialogService::installFresh();
        QDir(home.path()).mkpath("cloths");
        QDir(home.path()).mkpath("wear");
        std::string payload = ObjText();
        ScramblePayload(payload, LineRule::Head501);
        const std::string bytes = PackContainerBytes(payload);
        QFile f(home.filePath("wear/skirt.mz"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        f.close();
        ASSERT_TRUE(Picture().save(home.filePath("wear/skirt_red.png")));
        TCloth c;
        c.keyname = "skirt";
        c.index = 3;
        c.clothType = 3;
        c.model = f.fileName();
        c.images = {home.filePath("wear/skirt_red.png")};
        c.imageType = 2;
        SetUpGarmentTile(tile, c, scene);
        // The panel finds its garment only while the wardrobe's focus index equals the garment's
        // index 3, so before WearGarment it sees nothing worn.
        panel.focusedTile = [this]() -> GarmentTile* { return wardrobe.FocusGarmentIndex == 3 ? &tile : nullptr; };
        // Each layOut call is stored as (shown, width), so tests can count how often the panel
        // opened or closed and in which direction.
        panel.layOut = [this](bool shown, int width) { layouts.emplace_back(shown, width); };
        // A fixed clock makes the applied file name predictable: its digits form the prefix
        // checked under cloths, and every apply in a test gets that same prefix.
        panel.clock = [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5)); };
        panel.resize(500, 300);
    }
    // Removes the recording dialog service and clears the program folder, so the next test starts
    // with neither.
    void TearDown() override {
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    FreeFormMesh& slot() { return scene.pant(3); }
    // Looks up the material named by the slot in the slot's own library. It returns a null image
    // when the slot has no library or the name is not found.
    QImage shownPicture() {
        const Material* m = slot().materialLibrary() ? slot().materialLibrary()->find(slot().materialName()) : nullptr;
        return m ? m->image() : QImage();
    }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    CharacterScene scene;
    Wardrobe wardrobe{scene};
    GarmentTile tile;
    RecolourPanel panel{wardrobe, nullptr};
    std::vector<std::pair<bool, int>> layouts;
};

}  // namespace

// Tinting adds r, g, b to each channel, caps at 255 and leaves alpha alone. For red 10, green 200,
// blue 0, the pixel (250,100,0,128) becomes (255,255,0,128), because 260 and 300 both saturate.
TEST(TintImage, AddsTheColourKeepsAlphaAndSaturates) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 0));
    image.setPixel(1, 0, qRgba(250, 100, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 255));
    const struct {
        int r, g, b;
        QRgb expected[3];
    } cases[] = {{0, 0, 0, {qRgba(10, 20, 30, 0), qRgba(250, 100, 0, 128), qRgba(0, 0, 0, 255)}},
                 {10, 200, 0, {qRgba(20, 220, 30, 0), qRgba(255, 255, 0, 128), qRgba(10, 200, 0, 255)}},
                 {255, 255, 255, {qRgba(255, 255, 255, 0), qRgba(255, 255, 255, 128), qRgba(255, 255, 255, 255)}}};
    for (const auto& c : cases) {
        const QImage out = TintImage(image, c.r, c.g, c.b);
        ASSERT_TRUE(out.hasAlphaChannel());
        for (int x = 0; x < 3; ++x) EXPECT_EQ(out.pixel(x, 0), c.expected[x]) << c.r << "," << c.g << "," << c.b << " x " << x;
    }
    // A picture without alpha stays opaque; a premultiplied one is tinted on its real colours.
    QImage opaque(2, 2, QImage::Format_RGB888);
    opaque.fill(QColor(100, 100, 100));
    EXPECT_FALSE(TintImage(opaque, 5, 5, 5).hasAlphaChannel());
    // 100 plus 5, 6, 7 gives 105, 106, 107, with no channel reaching the cap.
    EXPECT_EQ(TintImage(opaque, 5, 6, 7).pixel(1, 1), qRgb(105, 106, 107));
    const QImage pre = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_NEAR(qRed(TintImage(pre, 0, 0, 0).pixel(1, 0)), 250, 1);
}

// Nothing is worn, so focusedTile returns null: one warning, no layout call, and the panel stays
// hidden.
TEST_F(Recolour, NothingWornYetWarns) {
    panel.bbColorClick();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, "警告");
    EXPECT_EQ(dialogs->shown[0].text, "请先选择服装后，再更改颜色.");
    EXPECT_TRUE(layouts.empty());
    EXPECT_FALSE(panel.isVisibleTo(nullptr) && panel.isVisible());
}

// Follows one session through open, pick, apply, apply again, restore and close.
TEST_F(Recolour, OpenPickApplyKeepsTheFullPictureAndItsTransparency) {
    wardrobe.WearGarment(tile);
    ASSERT_TRUE(slot().visible());
    panel.bbColorClick();
    EXPECT_EQ(panel.hint, home.filePath("wear/skirt_red.png"));
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_TRUE(layouts[0].first);
    EXPECT_EQ(panel.Icolor->picture().size(), QSize(64, 32));
    EXPECT_EQ(panel.Icolor->red(), 0);

    // Black shows the picture unchanged.
    panel.scolorClick(Qt::black);
    EXPECT_EQ(panel.Icolor->tintedPicture().pixel(5, 5), qRgba(40, 60, 200, 255));
    panel.scolorClick(QColor(30, 100, 0));
    EXPECT_EQ(panel.swatch(), QColor(30, 100, 0));
    EXPECT_EQ(panel.Icolor->green(), 100);

    // However the preview is zoomed or cut, the whole picture at its own size is applied.
    panel.Icolor->setZoom(37);
    panel.Icolor->resize(10, 10);
    panel.bapplyClick();
    ASSERT_FALSE(panel.lastApplied.isEmpty());
    EXPECT_TRUE(panel.lastApplied.startsWith(home.filePath("cloths/20261213093005")));
    const QImage written = QImageReader(panel.lastApplied).read();
    ASSERT_EQ(written.size(), QSize(64, 32));
    // The tint (30,100,0) added to the opaque half (40,60,200) gives (70,160,200). Added to the
    // red half (200,10,10,128) it gives (230,110,10), with alpha 128 kept.
    EXPECT_EQ(written.pixel(5, 5), qRgba(70, 160, 200, 255));
    EXPECT_EQ(written.pixel(50, 5), qRgba(230, 110, 10, 128));
    const Material* pass1 = tile.Lib.find("Pass1");
    ASSERT_NE(pass1, nullptr);
    EXPECT_EQ(pass1->imagePath, panel.lastApplied);
    // The written picture keeps its half-transparent pixels, so the Pass1 material is marked
    // transparent.
    EXPECT_TRUE(pass1->transparent);
    EXPECT_EQ(slot().materialLibrary(), &tile.Lib);
    EXPECT_EQ(shownPicture().pixel(50, 5), qRgba(230, 110, 10, 128));

    // A second apply in the same second writes a new file; the first stays.
    const QString first = panel.lastApplied;
    panel.bapplyClick();
    EXPECT_NE(panel.lastApplied, first);
    EXPECT_TRUE(QFile::exists(first));

    // "恢复" puts the garment's own picture back.
    panel.bbbClick();
    // After restore the slot shows the untinted left-half colour again, and the chosen colour
    // resets to red 0.
    EXPECT_EQ(shownPicture().pixel(5, 5), qRgba(40, 60, 200, 255));
    EXPECT_EQ(panel.Icolor->red(), 0);

    panel.pcloseClick();
    EXPECT_FALSE(panel.isVisible());
    // Closing calls layOut a second time, this time with shown false.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_FALSE(layouts[1].first);
}

// The garment is shaded through its first colour set before recolouring, and the tinted picture
// must replace that shading.
TEST_F(Recolour, ApplyingTakesTheGarmentOffTheShaderPass) {
    tile.record.render = 1;
    tile.record.renderColors = {"red"};
    // The diffuse map of colour set red, saved as RGB32 so it has no alpha.
    ASSERT_TRUE(QImage(Picture()).convertToFormat(QImage::Format_RGB32).save(home.filePath("wear/skirt_tietu_dif_red.jpg")));
    wardrobe.WearGarment(tile);
    ASSERT_TRUE(wardrobe.ChooseRenderColour(tile, 1));
    panel.bbColorClick();
    EXPECT_EQ(panel.hint, home.filePath("wear/skirt_tietu_dif_red.jpg")) << "the colour set the shader draws";
    panel.scolorClick(QColor(0, 0, 50));
    panel.bapplyClick();
    // After apply the shader pass shades no slot and the shader index is -1. Slot 3 then draws
    // Pass1 from the garment's own library.
    EXPECT_EQ(scene.RenderDirectGL().shadedSlot(), nullptr);
    EXPECT_EQ(wardrobe.ShaderGarmentIndex, -1);
    EXPECT_EQ(slot().materialLibrary(), &tile.Lib);
    EXPECT_EQ(slot().materialName(), "Pass1");
}

// A write that fails must leave the shown picture, Pass1's path and lastApplied untouched, and
// must show at least one dialog.
TEST_F(Recolour, AFailedWriteChangesNothing) {
    wardrobe.WearGarment(tile);
    panel.bbColorClick();
    panel.scolorClick(QColor(90, 0, 0));
    const QImage before = shownPicture();
    // "cloths" is a file here, so no picture can be written into it.
    ASSERT_TRUE(QDir(home.filePath("cloths")).removeRecursively());
    QFile blocker(home.filePath("cloths"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    panel.bapplyClick();
    EXPECT_TRUE(panel.lastApplied.isEmpty());
    EXPECT_EQ(shownPicture(), before);
    EXPECT_EQ(tile.Lib.find("Pass1")->imagePath, home.filePath("wear/skirt_red.png"));
    ASSERT_FALSE(dialogs->shown.empty());
}

// Widgets and images need a QApplication to exist before any test runs.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
