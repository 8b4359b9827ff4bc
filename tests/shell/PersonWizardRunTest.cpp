// The person wizard in the running main window, on a fresh copy of the demo folder: "新建人物",
// a name, the body sliders, the face step skipped, a hairstyle, "完成"; the person is stored, listed
// and loads again with its measures.

#include "body/BodyEditor.h"
#include "face/HeadEditor.h"
#include "person/PersonPage.h"
#include "person/PersonWizard.h"
#include "platform/DialogService.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

TEST(PersonWizardRun, NewPersonStoredListedAndLoaded) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const size_t before = form.store().persons.size();
    form.findChild<QTabWidget*>("PnlCh")->setCurrentIndex(1);

    PersonWizard& w = form.personWizard();
    QTest::mouseClick(form.findChild<QPushButton*>("bCreatePerson"), Qt::LeftButton);
    ASSERT_TRUE(w.Pnlnew->isVisible());
    w.EdtName->setText(QStringLiteral("小雨"));
    QTest::mouseClick(w.b1_2, Qt::LeftButton);
    ASSERT_TRUE(dialogs->shown.empty());
    // The body step: the sliders are out; move the waist.
    BodyEditor& body = form.bodyEditor();
    ASSERT_TRUE(body.PnlConBody->isVisible());
    TFraTrk* waist = body.sliders().at(2);
    waist->Trk->setValue(waist->value() + 30);
    const int waistValue = waist->value();
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) {
        QTest::qWait(50);
        form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/wizard-body.png"));
    }
    // The face step opens the head editor; skip it.
    QTest::mouseClick(w.b3_2, Qt::LeftButton);
    ASSERT_FALSE(form.headEditor().PnlHEdit->isHidden());
    form.headEditor().SkipHeadEditor();
    // The hairstyle step offers the hairstyles of her sex.
    ASSERT_GT(w.VHair->count(), 0);
    if (!qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) form.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + QStringLiteral("/wizard-hair.png"));
    w.VHairImageSelect(0);
    QTest::mouseClick(w.bOver, Qt::LeftButton);

    ASSERT_EQ(form.store().persons.size(), before + 1);
    const THuman made = form.store().persons.back();
    EXPECT_EQ(made.name, QStringLiteral("小雨"));
    EXPECT_EQ(made.sex, 2);
    ASSERT_GE(made.measures.size(), 3u);
    EXPECT_EQ(int(made.measures[2].second), waistValue);
    EXPECT_FALSE(made.hairKey.isEmpty());
    EXPECT_EQ(form.personPage().thumbnails(0).size(), before + 1);

    // It loads again as stored.
    form.LoadStandardModel(2);
    EXPECT_NE(body.sliders().at(2)->value(), waistValue);
    form.VHumanImageSelect(int(before));
    EXPECT_EQ(form.CurrentPerson.name, QStringLiteral("小雨"));
    EXPECT_EQ(body.sliders().at(2)->value(), waistValue);
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
