// Star mode in the running main window, on a fresh copy of the demo folder: switching to star
// mode loads the first star, a star is picked, an expression and a skin go on its head, and the
// switch back brings the personal person back dressed as before; the face-lifting panel reshapes
// the personal head and puts it back.

#include "expression/HeadModel.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/SceneObject.h"
#include "shell/MainForm.h"
#include "star/TFStarAdj.h"
#include "../support/DemoFolder.h"

#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Saves an image of the window and the viewer under the given name. The Latin-1 literal is turned
// into a QString first.
void shot(Tmain_form& form, const char* name) { SaveWindowShot(form, form.viewer(), QString::fromLatin1(name)); }

// What each garment slot, the body and the hair show: visibility, vertex count, material.
QStringList Dressing(Tmain_form& form) {
    QStringList out;
    std::vector<FreeFormMesh*> meshes;
    for (int t = 1; t <= kGarmentSlots; ++t) meshes.push_back(&form.scene().pant(t));
    meshes.push_back(&form.scene().preview_mesh());
    meshes.push_back(&form.scene().hair());
    // Each mesh gives one line of name, visibility, vertex count and material. Comparing two such
    // lists catches a slot that changed any of these, but not moved vertices, which is why the
    // body positions are compared on their own.
    for (FreeFormMesh* m : meshes)
        out << QStringLiteral("%1 %2 %3 %4").arg(m->name()).arg(m->visible()).arg(m->data().positions.size()).arg(m->materialName());
    return out;
}

void clickItem(QListWidget* list, int row) {
    // An ASSERT inside a void helper returns only from the helper. The calling test goes on, so a
    // bad row gives a failure and no click.
    ASSERT_LT(row, list->count());
    QListWidgetItem* item = list->item(row);
    const QRect r = list->visualItemRect(item);
    // The click goes to the centre of the item's rect on the viewport, so the list handles it
    // exactly as it would a user's click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace

TEST(StarRun, StarModeAndBackToTheOwnPersonDressedAsBefore) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The dressing and the body vertices are saved before star mode, to be compared after
    // switching back.
    const QStringList dressed = Dressing(form);
    const std::vector<Vec3> body = form.scene().preview_mesh().data().positions;

    QToolButton* star1 = form.findChild<QToolButton*>("Star1");
    ASSERT_TRUE(star1->isEnabled()) << "the demo holds complete stars";
    // The first switch into star mode is what loads a star at all.
    QTest::mouseClick(star1, Qt::LeftButton);
    FreeFormMesh& starbody = form.scene().star("starbody");
    EXPECT_FALSE(starbody.empty()) << "the first switch loads the first star";
    EXPECT_EQ(form.starModels().currentStar(), "Aria");
    EXPECT_TRUE(starbody.visible());
    EXPECT_FALSE(form.scene().preview_mesh().visible());
    EXPECT_FALSE(form.scene().star("stareyeStd").visible());
    EXPECT_FALSE(form.findChild<QToolButton*>("bStarAdj")->isEnabled());
    EXPECT_TRUE(form.findChild<QWidget*>("bpStar")->isVisible());
    shot(form, "star-first");
    // These extra views are taken only when MIRRA_SHOTS is set. rbodyClick brings the whole-body
    // view back before the test goes on.
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) {
        // Close-ups of the star as loaded, for review.
        form.rHeadClick();
        shot(form, "star-first-head");
        form.rbodyClick();
    }

    QTest::mouseClick(form.findChild<QToolButton*>("sbStar"), Qt::LeftButton);
    QWidget* pnlStar = form.findChild<QWidget*>("PnlStar");
    ASSERT_TRUE(pnlStar->isVisible());
    auto* imgStar = form.findChild<QListWidget*>("imgStar");
    ASSERT_EQ(imgStar->count(), 3);
    int leon = -1;
    for (int i = 0; i < imgStar->count(); ++i)
        if (imgStar->item(i)->data(Qt::UserRole).toString() == "Leon") leon = i;
    ASSERT_GE(leon, 0);
    clickItem(imgStar, leon);
    EXPECT_EQ(form.starModels().currentStar(), "Leon");
    EXPECT_TRUE(form.scene().star("starhead").visible());
    EXPECT_FALSE(form.scene().star("starteeth").empty());
    // Slot 6 carries the star's hair.
    EXPECT_FALSE(form.scene().pant(6).empty()) << "the star wears the hair";

    QTest::mouseClick(form.findChild<QToolButton*>("sbStarExp"), Qt::LeftButton);
    EXPECT_FALSE(pnlStar->isVisible());
    auto* exps = form.findChild<QListWidget*>("ImgStarExp");
    ASSERT_GE(exps->count(), 4);
    // starheadStd keeps the rest shape. An expression moves only starhead, as the next checks
    // require.
    const std::vector<Vec3> rest = form.scene().star("starheadStd").data().positions;
    clickItem(exps, 0);
    EXPECT_NE(form.scene().star("starhead").data().positions, rest) << "the expression moved the head";
    EXPECT_EQ(form.scene().star("starheadStd").data().positions, rest);
    const std::vector<Vec3> withExpression = form.scene().star("starhead").data().positions;

    QTest::mouseClick(form.findChild<QToolButton*>("bSkin"), Qt::LeftButton);
    auto* skins = form.findChild<QListWidget*>("imgFaceSkin");
    ASSERT_GE(skins->count(), 3);
    const QString headMaterial = form.scene().star("starhead").materialName();
    // The size of libstar is kept to show that a skin replaces the head material and does not add
    // one.
    const size_t materials = form.starModels().libstar.size();
    clickItem(skins, 1);
    // Two skins are picked in a row, so the second has to replace one that a skin already set.
    clickItem(skins, 2);
    EXPECT_NE(form.scene().star("starhead").materialName(), headMaterial);
    EXPECT_EQ(form.starModels().libstar.size(), materials) << "a skin replaces the head material";
    EXPECT_EQ(form.scene().star("starhead").data().positions, withExpression) << "a skin keeps the shape";
    shot(form, "star-expression-skin");
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) {
        form.rHeadClick();
        shot(form, "star-head-front");
        for (int i = 0; i < 2; ++i) QTest::mouseClick(form.findChild<QToolButton*>("bsRight"), Qt::LeftButton);
        QTest::qWait(1500);
        shot(form, "star-head-turned");
        form.rbodyClick();
    }

    // Star2 goes back to the personal person. Star mode has to be hidden, and the face-lifting
    // button enabled again.
    QTest::mouseClick(form.findChild<QToolButton*>("Star2"), Qt::LeftButton);
    EXPECT_FALSE(starbody.visible());
    EXPECT_FALSE(form.findChild<QWidget*>("PnlFaceSkin")->isVisible());
    EXPECT_TRUE(form.findChild<QToolButton*>("bStarAdj")->isEnabled());
    EXPECT_EQ(Dressing(form), dressed);
    // Dressing does not look at vertex positions, so the body shape is compared directly.
    EXPECT_EQ(form.scene().preview_mesh().data().positions, body);
    shot(form, "star-back-to-own-person");
    EXPECT_TRUE(dialogs->shown.empty());

    // Back to star mode: the star picked last, with its hair.
    QTest::mouseClick(star1, Qt::LeftButton);
    // Switching back to star mode must keep the last star picked, not load the first one again.
    EXPECT_EQ(form.starModels().currentStar(), "Leon");
    EXPECT_FALSE(form.scene().pant(6).empty());
    QTest::mouseClick(form.findChild<QToolButton*>("Star2"), Qt::LeftButton);
    EXPECT_EQ(Dressing(form), dressed);
    DialogService::install(nullptr);
}

TEST(StarRun, FaceLiftingSlidersReshapeThePersonalHead) {
    RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QToolButton*>("bStarAdj"), Qt::LeftButton);
    QWidget* panel = form.findChild<QWidget*>("PnlStarAdj");
    ASSERT_TRUE(panel->isVisible());
    // Opening the face-lifting panel must switch to the half-body view.
    EXPECT_TRUE(form.halfBodyView());
    const auto frames = panel->findChildren<TFStarAdj*>();
    ASSERT_GE(frames.size(), 6);
    // The rest vertices are copied so both the change and the return can be measured.
    const std::vector<HeadVertex> rest = form.head().HeadVertices;
    QSlider* first = panel->findChild<TFStarAdj*>("adj0")->bmi;
    first->setValue(300);
    float moved = 0;
    // moved ends up as the largest z shift over all head vertices.
    for (size_t k = 0; k < rest.size(); ++k) moved = std::max(moved, std::abs(form.head().HeadVertices[k].z - rest[k].z));
    EXPECT_GT(moved, 0.05f);
    shot(form, "face-lifting");
    first->setValue(0);
    // Going back to 0 must put every vertex back within 1e-4. The slider sets an offset from the
    // rest shape; it does not add to the last position.
    for (size_t k = 0; k < rest.size(); ++k) ASSERT_NEAR(form.head().HeadVertices[k].z, rest[k].z, 1e-4) << k;
    // Closing and opening again: every slider reads 0.
    first->setValue(120);
    // The first click closes the panel while the slider still reads 120, and the second click
    // opens it again.
    QTest::mouseClick(form.findChild<QToolButton*>("bStarAdj"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(form.findChild<QToolButton*>("bStarAdj"), Qt::LeftButton);
    // Every frame found when the panel first opened is checked, not just adj0.
    for (TFStarAdj* f : frames) EXPECT_EQ(f->bmi->value(), 0) << f->objectName().toStdString();
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
