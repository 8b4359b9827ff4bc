// Garment looks in the running main window, on a fresh copy of the demo folder: a shader
// garment's colour set chosen from its tile's menu is drawn by the shader pass on its own slot.

#include "catalog/HomeMade.h"
#include "catalog/Recolour.h"
#include "catalog/TileWidgets.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Saves the window, together with its viewer's frame, under the given name.
void shot(Tmain_form& form, const QString& name) { SaveWindowShot(form, form.viewer(), name); }

}  // namespace

TEST(LooksRun, ShaderGarmentsOfTwoTypesTakeTheirColourSets) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    std::set<int> types;
    for (TFrameCloth* tile : form.findChildren<TFrameCloth*>()) {
        const TCloth& r = tile->tile().record;
        // Only tiles with render 1 and origin 0 are used, and only the first one of each
        // clothType, so each garment type is checked once.
        if (r.render != 1 || r.origin != 0 || types.count(r.clothType)) continue;
        types.insert(r.clothType);
        tile->click();
        FreeFormMesh& slot = form.scene().pant(r.clothType);
        ASSERT_TRUE(slot.visible()) << r.keyname.toStdString();
        // The frame before a colour set is chosen, used later to show that the shader pass changed
        // the picture.
        const QImage plain = SettledFrame(form.viewer());
        ASSERT_NE(tile->pop, nullptr);
        // Menu entry "N01" picks the first colour set. Triggering it should make the shader pass
        // draw on the slot the tile just filled.
        QAction* entry = tile->pop->findChild<QAction*>(QStringLiteral("N01"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        const QImage shaded = SettledFrame(form.viewer());
        GarmentShaderPass& pass = form.scene().RenderDirectGL();
        EXPECT_TRUE(pass.built()) << pass.errorText().toStdString();
        EXPECT_FALSE(pass.failed()) << pass.errorText().toStdString();
        // Compared by address: the pass must shade this very slot, not just another slot of the
        // same type.
        EXPECT_EQ(pass.shadedSlot(), &slot);
        EXPECT_EQ(form.wardrobe().ShaderGarmentIndex, r.index);
        EXPECT_NE(plain, shaded) << "the shader pass draws " << r.keyname.toStdString();
        shot(form, QStringLiteral("looks-shader-") + r.keyname);
        // A second colour set is applied and only photographed; no expectation follows.
        tile->pop->findChild<QAction*>(QStringLiteral("N02"))->trigger();
        SettledFrame(form.viewer());
        shot(form, QStringLiteral("looks-shader-") + r.keyname + QStringLiteral("-2"));
    }
    // The demo must offer shader garments of at least two types, one of them type 1.
    EXPECT_GE(types.size(), 2u) << "shader garments of two types in the demo";
    EXPECT_TRUE(types.count(1));
    // Removes the recording service so a later test does not answer dialogs through it.
    DialogService::install(nullptr);
}

TEST(LooksRun, RecolouringTheGarmentLastPutOn) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    auto* panel = form.findChild<RecolourPanel*>(QStringLiteral("pColor"));
    ASSERT_NE(panel, nullptr);
    QToolButton* open = form.findChild<QToolButton*>(QStringLiteral("bbColor"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    // The panel opens only when something is worn, which the demo provides from the start.
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible()) << "the demo starts dressed";
    QWidget* right = form.findChild<QWidget*>(QStringLiteral("PnlRight"));
    ASSERT_NE(right, nullptr);
    // The right panel is hidden while recolouring and comes back when the panel closes.
    EXPECT_FALSE(right->isVisible());
    EXPECT_GT(panel->Icolor->zoom(), 0);
    // A pick in the colour box: the swatch and the preview follow.
    QTest::mouseClick(panel->scolor, Qt::LeftButton, {}, QPoint(10, 40));
    const QColor picked = panel->scolor->color().toRgb();
    EXPECT_EQ(panel->swatch(), picked);
    EXPECT_EQ(panel->Icolor->red(), picked.red());
    // Applying writes a tinted picture, and lastApplied holds its path.
    QTest::mouseClick(panel->bapply, Qt::LeftButton);
    EXPECT_FALSE(panel->lastApplied.isEmpty());
    FreeFormMesh* worn = nullptr;
    // Searches slots 1 to kGarmentSlots for the first visible slot whose "Pass1" material uses the
    // tinted picture; the !worn test stops the search at the first match.
    for (int t = 1; t <= kGarmentSlots && !worn; ++t)
        if (form.scene().pant(t).visible() && form.scene().pant(t).materialLibrary() &&
            form.scene().pant(t).materialLibrary()->find("Pass1") &&
            form.scene().pant(t).materialLibrary()->find("Pass1")->imagePath == panel->lastApplied)
            worn = &form.scene().pant(t);
    EXPECT_NE(worn, nullptr) << "the garment wears the tinted picture";
    SettledFrame(form.viewer());
    shot(form, QStringLiteral("looks-recolour"));
    QTest::mouseClick(panel->pclose, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(right->isVisible());
    DialogService::install(nullptr);
}

TEST(LooksRun, TheMannequinWearsHomeMadeGarmentsInSelfMode) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));
    // bModel1 switches to self mode, in which sbody is the body shown.
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("bModel1")), Qt::LeftButton);
    // The demo mannequin, as the body chooser puts it on.
    CharacterScene& scene = form.scene();
    const QString folder = ProgramFolder() + QStringLiteral("/");
    // The mannequin must load into sbody before its texture can be attached as material
    // "Body_lib1".
    ASSERT_EQ(LoadSlotFromContainer(folder + "model/mannequin/mannequin.mz", scene.sbody(), LineRule::Head501), SlotLoad::Loaded);
    ASSERT_TRUE(AttachTexture(scene.sbody(), scene.Lib(), QStringLiteral("Body_lib1"), folder + "model/mannequin/mannequin.jpg", false));
    scene.sbody().setVisible(true);

    QToolButton* open = form.findChild<QToolButton*>(QStringLiteral("bchcloth"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    auto* panel = form.findChild<HomeMadePanel*>(QStringLiteral("PnlChCloth"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    const struct {
        const char* key;
        const char* texture;
        int mode;
    } garments[] = {{"sweater", "sweater.jpg", 0}, {"pleated", "pleated.jpg", 0}, {"tights", "tights.png", 1}};
    for (const auto& g : garments) {
        panel->N01Click();
        const QString base = folder + QStringLiteral("cloths/diy/");
        // The three queued file answers follow the order of the pickers below: model, texture,
        // then icon.
        dialogs->files = {base + g.key + QStringLiteral(".mz"), base + g.texture, base + g.key + QStringLiteral("_icon.png")};
        panel->bsFileClick();
        panel->bsImageClick();
        panel->bsIconClick();
        panel->cImageType->setCurrentIndex(g.mode);
        panel->bsconClick();
    }
    // Three confirmed garments give three list entries and fill sCloth slots 1 to 3.
    EXPECT_EQ(panel->chCloth->count(), 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(scene.sCloth(k).visible()) << k;
        EXPECT_FALSE(scene.sCloth(k).empty()) << k;
    }
    SettledFrame(form.viewer());
    shot(form, QStringLiteral("looks-home-made"));
    // A second click on bchcloth closes the panel again.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    SettledFrame(form.viewer());
    shot(form, QStringLiteral("looks-home-made-closed"));
    DialogService::install(nullptr);
}

// Every test here runs on a fresh copy of the demo folder made by RunOnDemoCopy.
int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
