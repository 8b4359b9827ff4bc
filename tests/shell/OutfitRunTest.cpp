// Saved outfits in the running main window, on a fresh copy of the demo folder: saving gives a
// picture of the view's size and a record of what is worn; another start dresses the person again
// from the 3D browser; the flat browser runs its slide show; deleting asks first.

#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "shell/MainForm.h"
#include "stage/OutfitBrowser.h"
#include "stage/Outfits.h"
#include "../support/DemoFolder.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// What is on the person: slot name and item key of every visible, loaded slot.
std::vector<std::pair<QString, QString>> Worn(Tmain_form& form) {
    std::vector<std::pair<QString, QString>> out;
    for (int t = 1; t <= kGarmentSlots; ++t)
        if (form.scene().pant(t).visible() && !form.scene().pant(t).empty())
            out.emplace_back(form.scene().pant(t).name(), form.scene().pant(t).hint);
    for (int i = 0; i < kAccessorySlots; ++i)
        if (form.scene().hat(i).visible() && !form.scene().hat(i).empty())
            out.emplace_back(form.scene().hat(i).name(), form.scene().hat(i).hint);
    return out;
}

}  // namespace

TEST(OutfitRun, SavedOutfitComesBackOnAnotherStart) {
    auto* dialogs = RecordingDialogService::installFresh();
    std::vector<std::pair<QString, QString>> saved;
    {
        Tmain_form form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(WaitForIdleView(form.viewer()));
        saved = Worn(form);
        ASSERT_FALSE(saved.empty());
        const size_t before = form.outfitStore().ReadOutfits().size();
        ASSERT_TRUE(form.SaveOutfit(2.0));
        const std::vector<TExport> outfits = form.outfitStore().ReadOutfits();
        ASSERT_EQ(outfits.size(), before + 1);
        const QImage picture(form.outfitStore().picturePath(outfits.back()));
        EXPECT_EQ(picture.width(), std::max(64, (form.viewer()->width() - 350) * 2));
        EXPECT_EQ(picture.height(), form.viewer()->height() * 2);
        EXPECT_NE(picture.pixelColor(picture.width() / 2, picture.height() / 2), picture.pixelColor(2, 2)) << "the person is in the picture";
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("导出完毕，您可通过“浏览”查看."));
        if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) picture.save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/outfit-snapshot.png"));
    }
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Something else on first, then the saved outfit from the 3D browser.
    for (int t = 1; t <= kGarmentSlots; ++t) form.scene().pant(t).setVisible(false);
    form.bBrowseClick();
    OutfitBrowser& browser = form.outfitBrowser();
    ASSERT_TRUE(browser.isVisible());
    ASSERT_GE(browser.Browse->count(), 1);
    browser.select(browser.Browse->count() - 1);
    EXPECT_EQ(Worn(form), saved);

    // Once the pointer has been in the grid, the bar follows the pointer: away from the bottom
    // strip it hides and the arrows show; back in the strip it shows again.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(browser.Browse->viewport(), &enter);
    QTest::mouseMove(form.viewer(), QPoint(100, 100));
    EXPECT_FALSE(browser.isVisible());
    auto* bl1 = form.findChild<QToolButton*>("bl1");
    ASSERT_NE(bl1, nullptr);
    EXPECT_TRUE(bl1->isVisible());
    const int last = browser.selected();
    QTest::mouseClick(bl1, Qt::LeftButton);
    EXPECT_EQ(browser.selected(), last == 0 ? browser.Browse->count() - 1 : last - 1);
    QTest::mouseMove(form.viewer(), QPoint(100, form.viewer()->height() - 5));
    EXPECT_TRUE(browser.isVisible());
    EXPECT_FALSE(bl1->isVisible());

    // The flat view shows the pictures and runs the slide show; "返回" stops it.
    browser.setMode(1);
    EXPECT_TRUE(browser.ExView->isVisible());
    browser.bAutoClick();
    EXPECT_TRUE(browser.slideShowRunning());
    browser.bNextClick();
    browser.bBack->click();
    EXPECT_FALSE(browser.slideShowRunning());
    EXPECT_FALSE(browser.isVisible());

    // Deleting asks; No keeps the outfit, Yes removes it.
    const int count = browser.Browse->count();
    form.bBrowseClick();
    browser.select(0);
    dialogs->answers = {false};
    browser.MenuItem1Click();
    EXPECT_EQ(browser.Browse->count(), count);
    dialogs->answers = {true};
    browser.MenuItem1Click();
    EXPECT_EQ(browser.Browse->count(), count - 1);
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
