// The flat try-on in the running main window, on a fresh copy of the demo folder: 2D/3D切换 with
// the side pictures drawn offscreen (the person on show untouched), garments at one scale with
// the person's picture at any panel size, side buttons, the garment menu, back to 3D with the
// tool bars as they were, and 照片试衣 starting the photo program.

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "shell/MainForm.h"
#include "stage/BackgroundStage.h"
#include "stage/StageCamera.h"
#include "tryon/BodyViewCapture.h"
#include "tryon/FlatTryOnPanel.h"
#include "../../support/DemoFolder.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

void Shot(QWidget& window, const char* name) {
    if (qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) return;
    QCoreApplication::processEvents();
    window.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

// What the person on show is: garments on, a body vertex, the turn.
struct PersonState {
    std::vector<bool> garments;
    float vertex = 0;
    double turn = 0;
    bool operator==(const PersonState&) const = default;
};
PersonState StateOf(Tmain_form& form) {
    PersonState s;
    for (int t = 1; t <= kGarmentSlots; ++t) s.garments.push_back(form.scene().pant(t).visible());
    s.vertex = form.scene().preview_mesh().data().positions.at(100).y;
    s.turn = form.stageCamera().PersonTurnTotal;
    return s;
}

void ExpectLaidOnTheFrame(FlatTryOnPanel& panel, int k) {
    FlatPicture* layer = panel.layerPicture(k);
    const QRect frame = panel.frameRect();
    EXPECT_EQ(layer->pos(), frame.topLeft()) << "layer " << k;
    EXPECT_NEAR(layer->width(), layer->picture().width() * panel.scale(), 1.0) << "layer " << k;
    EXPECT_NEAR(layer->height(), layer->picture().height() * panel.scale(), 1.0) << "layer " << k;
    EXPECT_EQ(panel.ImgBack->frame(), frame);
}

}  // namespace

TEST(FlatTryOnRun, TwoDPanelFromTheToolBarAndBack) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A person of the user's own: turned, with a background of its own.
    form.stageCamera().TurnPerson(0, 30, 0);
    ASSERT_TRUE(form.backgroundStage().V2ImageSelect(1));
    const PersonState before = StateOf(form);
    auto* bpCon = form.findChild<QWidget*>(QStringLiteral("bpCon"));
    auto* bModel = form.findChild<QWidget*>(QStringLiteral("bModel"));
    ASSERT_TRUE(bpCon->isVisible());

    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("sbEx2D")), Qt::LeftButton);
    FlatTryOnPanel& panel = form.flatPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.ThreeDMode);
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("PnlBody"))->isVisible());
    EXPECT_EQ(panel.BodyViewName, QStringLiteral("exBody"));
    for (const char* s : {"_F", "_B", "_L", "_R"}) {
        const QImage side(ResolvePath(QStringLiteral("model\\exBody") + QLatin1String(s) + QStringLiteral(".bmp")));
        EXPECT_EQ(side.size(), FlatReferenceSize()) << s;
    }
    EXPECT_TRUE(StateOf(form) == before) << "the person on show is left alone";
    EXPECT_EQ(form.viewer()->isVisible(), false);

    // "1_yy" in layer 1 lies on the person's picture at one scale.
    ASSERT_EQ(panel.ImgClothList->count(), 1);
    EXPECT_EQ(panel.ImgClothList->toolTip(), QStringLiteral("点击右键操作"));
    EXPECT_TRUE(panel.layerPicture(1)->isVisible());
    EXPECT_EQ(panel.layerPicture(1)->picture().size(), FlatReferenceSize());
    ExpectLaidOnTheFrame(panel, 1);
    EXPECT_EQ(panel.ImgClothList->height(), panel.thumbHeight() + 5);
    EXPECT_EQ(panel.bEx3D->geometry().right(), panel.width() - 1);
    EXPECT_EQ(panel.ImgClothList->y(), panel.bEx3D->height());
    for (int t = 0; t < 4; ++t) EXPECT_EQ(panel.bd[size_t(t)]->pos(), QPoint(t * panel.bd[0]->width(), 0));
    // The garment's picture covers the person where it is opaque: the panel shows the garment there.
    const QImage garment = panel.layerPicture(1)->picture();
    QPoint onGarment(-1, -1);
    for (int y = garment.height() / 3; y < garment.height() && onGarment.x() < 0; y += 4)
        if (qAlpha(garment.pixel(garment.width() / 2, y)) == 255) onGarment = QPoint(garment.width() / 2, y);
    ASSERT_GE(onGarment.x(), 0) << "the top has an opaque middle";
    const QRect frame = panel.frameRect();
    const QPoint at = frame.topLeft() + QPoint(int(onGarment.x() * panel.scale()), int(onGarment.y() * panel.scale()));
    const QColor seen = panel.grab().toImage().pixelColor(at);
    const QColor expected = garment.pixelColor(onGarment);
    EXPECT_NEAR(seen.red(), expected.red(), 60);
    EXPECT_NEAR(seen.blue(), expected.blue(), 60);
    Shot(form, "flat-tryon");

    // Another panel size: still one scale for picture and layers.
    form.resize(900, 700);
    QCoreApplication::processEvents();
    ExpectLaidOnTheFrame(panel, 1);

    // Jeans without a left side: "左" reports it once and hides them until a side they have is
    // chosen; the top turns.
    ASSERT_TRUE(panel.Load2DGarment(QStringLiteral("cloths\\favorite\\2_jeans"), 2));
    ASSERT_EQ(panel.ImgClothList->count(), 2);
    EXPECT_EQ(panel.ImgClothList->height(), 2 * panel.thumbHeight() + 5);
    const QImage jeansFront = panel.layerPicture(2)->picture();
    dialogs->shown.clear();
    QTest::mouseClick(panel.bd[2], Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8(kNoSidePicture));
    EXPECT_EQ(dialogs->shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
    EXPECT_FALSE(panel.layerPicture(2)->isVisible());
    EXPECT_EQ(panel.ImgClothList->count(), 2) << "still on";
    EXPECT_EQ(panel.layers().shownSide(1), int(FlatSide::Left));
    EXPECT_TRUE(panel.layerPicture(1)->isVisible());
    EXPECT_EQ(panel.ImgBack->picture().size(), FlatReferenceSize());
    Shot(form, "flat-tryon-left");
    QTest::mouseClick(panel.bd[0], Qt::LeftButton);
    EXPECT_TRUE(panel.layerPicture(2)->isVisible());
    EXPECT_EQ(panel.layerPicture(2)->picture(), jeansFront);

    // A garment without pictures does not take layer 1's place.
    dialogs->shown.clear();
    EXPECT_FALSE(panel.Load2DGarment(QStringLiteral("cloths\\favorite\\1_missing"), 1));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(panel.ImgClothList->count(), 2);
    EXPECT_TRUE(panel.layerPicture(1)->isVisible());
    // Quietly for a 3D garment carried over without 2D pictures.
    EXPECT_FALSE(panel.Load2DGarment(QStringLiteral("cloths\\favorite\\blouse"), 1, true));
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(panel.layerPicture(1)->isVisible());

    // The menu: the top to the front, then the jeans off.
    auto stackIndex = [&](int k) { return panel.children().indexOf(panel.layerPicture(k)); };
    EXPECT_GT(stackIndex(2), stackIndex(1));
    panel.ImgClothList->setCurrentRow(0);
    panel.M2d1->trigger();
    EXPECT_GT(stackIndex(1), stackIndex(2));
    EXPECT_GT(panel.children().indexOf(panel.ImgClothList), stackIndex(1)) << "the list stays above the layers";
    panel.ImgClothList->setCurrentRow(1);
    panel.M2d2->trigger();
    EXPECT_FALSE(panel.layerPicture(2)->isVisible());
    EXPECT_EQ(panel.ImgClothList->count(), 1);
    EXPECT_EQ(panel.ImgClothList->height(), panel.thumbHeight() + 5);
    panel.ImgClothList->setCurrentRow(0);
    panel.M2d2->trigger();
    EXPECT_EQ(panel.ImgClothList->count(), 0);
    EXPECT_EQ(panel.ImgClothList->height(), 5);

    // Back to 3D: the viewer with every tool bar it had.
    QTest::mouseClick(panel.bEx3D, Qt::LeftButton);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.ThreeDMode);
    EXPECT_TRUE(form.viewer()->isVisible());
    EXPECT_TRUE(bpCon->isVisible());
    EXPECT_TRUE(bModel->isVisible());
    EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("PnlCon"))->isVisible());
    EXPECT_TRUE(StateOf(form) == before);

    // After a background change the next 2D view shows the person before the new background.
    const QImage oldBack = panel.ImgBack->picture();
    ASSERT_FALSE(form.backgrounds().BackList3D.isEmpty());
    ASSERT_TRUE(form.backgroundStage().V3ImageSelect(0));
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("sbEx2D")), Qt::LeftButton);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_NE(panel.ImgBack->picture(), oldBack);
    EXPECT_EQ(panel.ImgBack->picture().size(), FlatReferenceSize());
    EXPECT_TRUE(StateOf(form) == before);
    Shot(form, "flat-tryon-3d-set");

    // A person chosen beside the panel brings the 3D view back in its place, tool bars and all.
    form.P1Click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.ThreeDMode);
    EXPECT_TRUE(form.viewer()->isVisible());
    EXPECT_TRUE(bpCon->isVisible());
    EXPECT_TRUE(bModel->isVisible());
    DialogService::install(nullptr);
}

TEST(FlatTryOnRun, PhotoButtonStartsThePhotoProgram) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QToolButton* bPhoto = form.findChild<QToolButton*>(QStringLiteral("bPhoto"));
    ASSERT_TRUE(bPhoto->isEnabled());

    // A stand-in photo program that notes the folder it was started in.
    const QString home = ProgramFolder();
    QDir().mkpath(home + QStringLiteral("/photo"));
    const QString program = home + QStringLiteral("/photo/photo");
    QFile::remove(program);
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > started.tmp && mv started.tmp started.txt\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(ResolvePath(QStringLiteral("model\\exBody_F.bmp")));
    auto* gauge = form.findChild<QProgressBar*>(QStringLiteral("pro"));
    QStringList steps;
    QObject::connect(gauge, &QProgressBar::valueChanged, [&](int v) { steps << QStringLiteral("%1 %2").arg(v).arg(gauge->format()); });
    QTest::mouseClick(bPhoto, Qt::LeftButton);
    EXPECT_EQ(steps, QStringList({QStringLiteral("0 恢复默认位置..."), QStringLiteral("10 导出正面..."), QStringLiteral("20 导出左侧..."),
                                  QStringLiteral("40 导出背面..."), QStringLiteral("60 导出右侧..."), QStringLiteral("80 即将完成.")}));
    EXPECT_FALSE(gauge->isVisible());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(QFileInfo::exists(ResolvePath(QStringLiteral("model\\exBody_F.bmp")))) << "the views are drawn first";
    EXPECT_TRUE(form.flatPanel().BodyViewName.isEmpty()) << "the photo button leaves the panel's name alone";
    const QString marker = home + QStringLiteral("/started.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 20000));
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(m.readAll()).trimmed()).canonicalFilePath(), QFileInfo(home).canonicalFilePath());

    // Without the program: a warning.
    QFile::remove(program);
    QTest::mouseClick(bPhoto, Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Warning);
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
