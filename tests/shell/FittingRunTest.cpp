// Advanced fitting and the catwalk video in the running main window, on a fresh copy of the demo
// folder: the garment in focus is draped by the solver child and shown, its result kept under a
// time name; the catwalk video plays in its panel.

#include "catalog/TileWidgets.h"
#include "catalog/Wardrobe.h"
#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/Paths.h"
#include "shell/MainForm.h"
#include "tryon/cloth/FittingJob.h"
#include "../support/DemoFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Keeps the file name's text before its first dot after converting separators, so
// "cloths\\a\\coat.x.obj" gives "coat". Without a dot, indexOf is -1 and left(-1) returns the
// whole name.
QString BaseName(const QString& model) {
    const QString name = QFileInfo(QDir::fromNativeSeparators(model)).fileName();
    return name.left(name.indexOf(u'.'));
}

// The first garment tile whose model has a file `suffix` beside it ("cloths\favorite\" for packages).
TFrameCloth* TileWith(Tmain_form& form, bool package) {
    // Only tiles with origin 0 are considered. A package is looked for as
    // cloths\favorite\<base>.zpac. A video is the model path with everything from its first dot
    // replaced by ".wmv".
    for (TFrameCloth* tile : form.findChildren<TFrameCloth*>()) {
        const QString model = tile->tile().record.model;
        const QString want = package ? ResolvePath(QStringLiteral("cloths\\favorite\\") + BaseName(model) + QStringLiteral(".zpac"))
                                     : ResolvePath(model.left(model.indexOf(u'.')) + QStringLiteral(".wmv"));
        if (tile->tile().record.origin == 0 && QFile::exists(want)) return tile;
    }
    return nullptr;
}

// A fitting is expected to add exactly one file matching <base>_*.obj in cloths\favorite. Counting
// these before and after is how the test finds its result.
QStringList Results(const QString& base) {
    return QDir(ResolvePath(QStringLiteral("cloths\\favorite"))).entryList({base + QStringLiteral("_*.obj")}, QDir::Files);
}

}  // namespace

TEST(FittingRun, TheGarmentInFocusIsDrapedShownAndKept) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));

    // No garment chosen yet.
    form.wardrobe().ShowVideoPath.clear();
    // With ShowVideoPath cleared, the fitting command treats no garment as chosen. It returns
    // false and shows exactly one "警告" message.
    EXPECT_FALSE(form.bhighlevelClick());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown.back().caption, QStringLiteral("警告"));
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("请先选择服装后，再进行高级试穿."));

    // A garment without a package.
    for (TFrameCloth* tile : form.findChildren<TFrameCloth*>()) {
        const QString base = BaseName(tile->tile().record.model);
        if (tile->tile().record.origin != 0 || QFile::exists(ResolvePath(QStringLiteral("cloths\\favorite\\") + base + QStringLiteral(".zpac"))))
            continue;
        tile->click();
        EXPECT_FALSE(form.bhighlevelClick());
        EXPECT_TRUE(dialogs->shown.back().text.startsWith(QStringLiteral("未找到支持文件。")));
        break;
    }

    TFrameCloth* tile = TileWith(form, true);
    ASSERT_NE(tile, nullptr) << "a demo garment with a solver package";
    const QString base = BaseName(tile->tile().record.model);
    tile->click();
    FreeFormMesh* slot = tile->tile().target;
    ASSERT_NE(slot, nullptr);
    const size_t vertices = slot->data().positions.size();
    const std::vector<Vec3> before = slot->data().positions;
    const QStringList kept = Results(base);
    // A stale result of an earlier run is never taken for this one.
    QDir().mkpath(ResolvePath(QStringLiteral("A")));
    QFile stale(ResolvePath(QStringLiteral("A\\t.obj")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("v 0 0 0\n");
    stale.close();

    // Baseline for messages: the refused second click adds one, and the finished run must add
    // none.
    const size_t messages = dialogs->shown.size();
    ASSERT_TRUE(form.bhighlevelClick());
    EXPECT_TRUE(form.fittingGauge()->isVisible());
    EXPECT_FALSE(form.bhighlevelClick()) << "a second fitting waits for the first";
    EXPECT_EQ(dialogs->shown.size(), messages + 1);
    // The waiting text cycles through the dots.
    QString dots;
    // Timer1Timer is called directly four times. The gauge's dot counts must read 4, 5, 1, 2 in
    // turn.
    for (int i = 0; i < 4; ++i) {
        form.Timer1Timer();
        dots += QString::number(form.fittingGauge()->format().count(u'.'));
    }
    EXPECT_EQ(dots, QStringLiteral("4512"));
    // Waits at most 1200 × 100 ms, two minutes, for the solver child to finish.
    for (int i = 0; i < 1200 && form.fittingJob().isRunning(); ++i) QTest::qWait(100);
    ASSERT_FALSE(form.fittingJob().isRunning());
    EXPECT_FALSE(form.fittingGauge()->isVisible());
    ASSERT_EQ(dialogs->shown.size(), messages + 1) << dialogs->shown.back().text.toStdString();

    const QStringList after = Results(base);
    ASSERT_EQ(after.size(), kept.size() + 1);
    EXPECT_FALSE(QFile::exists(ResolvePath(QStringLiteral("A\\t.obj"))));
    EXPECT_TRUE(slot->visible());
    // An unchanged vertex count with changed positions shows the result was laid onto the same
    // mesh rather than replacing it.
    ASSERT_EQ(slot->data().positions.size(), vertices) << "the fitted garment keeps the model's vertices";
    EXPECT_NE(slot->data().positions, before);
    SettledFrame(form.viewer());
    SaveWindowShot(form, form.viewer(), QStringLiteral("fitting-draped"));
    DialogService::install(nullptr);
}

TEST(FittingRun, TheCatwalkVideoPlaysInItsPanel) {
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(WaitForIdleView(form.viewer()));

    // A video path that does not exist must give the "未找到支持文件。" message and leave the panel
    // hidden.
    form.wardrobe().ShowVideoPath = QStringLiteral("cloths\\favorite\\nothing.wmv");
    form.bbshowClick();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown.back().text.startsWith(QStringLiteral("未找到支持文件。")));
    EXPECT_FALSE(form.videoPanel()->isVisible());

    TFrameCloth* tile = TileWith(form, false);
    ASSERT_NE(tile, nullptr) << "a demo garment with a catwalk video";
    tile->click();
    form.bbshowClick();
    ASSERT_TRUE(form.videoPanel()->isVisible());
    // The video panel is expected at a fixed 750 × 670 size.
    EXPECT_EQ(form.videoPanel()->size(), QSize(750, 670));
    QMediaPlayer* mp = form.videoPlayer();
    // Waits at most 100 × 50 ms, five seconds, until the media is buffered or the player reports
    // an error.
    for (int i = 0; i < 100 && mp->mediaStatus() != QMediaPlayer::BufferedMedia && mp->error() == QMediaPlayer::NoError; ++i)
        QTest::qWait(50);
    EXPECT_EQ(mp->error(), QMediaPlayer::NoError) << mp->errorString().toStdString();
    EXPECT_EQ(mp->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_GT(mp->duration(), 1000);
    QTest::qWait(300);
    SaveWindowShot(form, form.viewer(), QStringLiteral("catwalk-video"));
    // A second bbshowClick hides the panel and stops the player. The whole test must show no
    // message beyond the first one.
    form.bbshowClick();
    EXPECT_FALSE(form.videoPanel()->isVisible());
    EXPECT_EQ(mp->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(dialogs->shown.size(), 1u) << dialogs->shown.back().text.toStdString();
    DialogService::install(nullptr);
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
