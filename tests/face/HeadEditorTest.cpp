// The head editor panel driven alone, on a small program folder made from the demo one: a photo is
// placed under the outline, corrected by a drag, cut, the body skin matched, the face finished;
// the saved-photo list; the landmark markers over the face picture; the photo sources.
// MIRRA_SHOTS=<folder> saves the panel at its main moments.

#include "face/HeadEditor.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace mirra {
namespace {

const QString kDemo = QStringLiteral(MIRRA_PROGRAM_DIR_PATH);
const QString kPortrait = QStringLiteral(MIRRA_SHARED_FIXTURES "/portrait-frontal.png");

bool CopyInto(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

void Shot(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("MIRRA_SHOTS");
    if (folder.isEmpty()) return;
    QApplication::processEvents();
    QDir().mkpath(folder);
    w->grab().save(folder + QStringLiteral("/head-editor-") + QLatin1String(name) + QStringLiteral(".png"));
}

QStringList FilesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

class HeadEditorPanel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        for (const char* rel : {"model/3ds/dp-lunkuo.png", "model/3ds/woman.jpg", "head/female/0.bmp", "head/female/1.bmp",
                                "head/male/3.bmp"})
            ASSERT_TRUE(CopyInto(kDemo + u'/' + QLatin1String(rel), home.filePath(QLatin1String(rel)))) << rel;
        SetProgramFolder(home.path());
        this->dialogs = RecordingDialogService::installFresh();
        person.bodyTexture = QStringLiteral("model\\3ds\\woman.jpg");
    }
    void TearDown() override {
        editor.reset();
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    void MakeEditor() {
        HeadEditorHost host;
        host.showPanel = [this](HeadEditorPlacement p) { placements.push_back(p); };
        host.panelClosed = [this] { ++closed; };
        host.applyBodyTexture = [this](const QString& t) { textures << t; };
        host.defaultBodyTexture = [] { return QStringLiteral("model\\3ds\\woman.jpg"); };
        host.halfBodyView = [this] { ++halfBody; };
        host.continueWizard = [this] { ++wizard; };
        host.showOnlinePage = [this](const QString& url, QWidget*) { onlineUrls << url; };
        editor = std::make_unique<HeadEditor>(model, display, person, host);
        editor->PnlHEdit->resize(600, 960);
        editor->InitHeadEditor();
    }
    // A user face in "head\person\" and, when `wornBy` is given, a stored person wearing it.
    void AddUserFace(const QString& key, const QString& wornBy = {}) {
        ASSERT_TRUE(CopyInto(kDemo + QStringLiteral("/head/female/0.bmp"), home.filePath("head/person/" + key + ".bmp")));
        if (wornBy.isEmpty()) return;
        QFile f(home.filePath("model/ini/humans.ini"));
        QDir().mkpath(home.filePath("model/ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[count]\ncount=1\ndefault=%1\n[human1]\nname=%1\nsex=2\nheadinfo=%2\nhairinfo=bob\n"
                               "bodyinfo=model\\3ds\\woman.jpg\nhigh=168\nheight=55\ntype=1\nItemsCount=0\n")
                    .arg(wornBy, key)
                    .toUtf8());
    }
    int Row(const QString& key) const {
        const auto& list = editor->state().photoList;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].head.keyname == key) return int(i);
        return -1;
    }
    QStringList Texts() const {
        QStringList out;
        for (const ShownMessage& m : dialogs->shown) out << m.text;
        return out;
    }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    HeadModel model;
    HeadDisplay display{model};
    THuman person;
    std::unique_ptr<HeadEditor> editor;
    std::vector<HeadEditorPlacement> placements;
    QStringList textures, onlineUrls;
    int closed = 0, halfBody = 0, wizard = 0;
};

// "换脸" with the shared portrait: the photo arrives placed with its eyes on the template's pupils,
// follows a drag, is cut exactly as laid, matches the body's skin and is finished.
TEST_F(HeadEditorPanel, FaceChangeFromPhotoToFinishedFace) {
    MakeEditor();
    HeadEditor& e = *editor;
    e.StartFaceChange();
    ASSERT_EQ(placements, std::vector{HeadEditorPlacement::FaceChange});
    EXPECT_EQ(halfBody, 1);
    ASSERT_FALSE(e.PnlHEdit->isHidden());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.PnlHEdit));
    EXPECT_EQ(e.pcHead->currentIndex(), 0);
    Shot(e.PnlHEdit, "0-source");

    // Source 0: the photo chosen in the open dialog. Its face is small (about 100 of 512 pixels):
    // the face-scale slider reaches beyond its usual 300 % to make it fill the outline.
    dialogs->files.push_back(kPortrait);
    QTest::mouseClick(e.bh1_N, Qt::LeftButton);
    ASSERT_EQ(e.pcHead->currentIndex(), 1);
    ASSERT_EQ(e.state().WorkView, 2);
    ASSERT_EQ(e.ImgSaved->layerCount(), 2);
    EXPECT_TRUE(e.ImgSaved->isVisible());
    EXPECT_NEAR(e.ImgSaved->layer(1)->opacity(), 220.0 / 255, 1e-9);
    EXPECT_EQ(e.PhotoWidth, 512);
    EXPECT_TRUE(e.placement().fromFace);
    EXPECT_TRUE(e.placement().inRange);
    EXPECT_GT(e.placement().faceScale, 300);
    EXPECT_EQ(e.tbface->maximum(), e.placement().faceScale);
    EXPECT_EQ(e.tbface->value(), e.placement().faceScale);
    const PhotoLayer placed = e.photoLayer();
    Shot(e.PnlHEdit, "1-align");

    // The photo follows the mouse whatever the zoom, and back.
    QWidget* port = e.ImgSaved->viewport();
    const QPoint from = port->rect().center();
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    QTest::mouseMove(port, from + QPoint(30, 10));
    QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(30, 10));
    const double perPixel = 100.0 / e.ImgSaved->zoom();
    EXPECT_NEAR(e.photoLayer().position.x() - placed.position.x(), 30 * perPixel, perPixel);
    EXPECT_NEAR(e.photoLayer().position.y() - placed.position.y(), 10 * perPixel, perPixel);
    EXPECT_EQ(e.ImgSaved->layer(0)->pos(), e.photoLayer().position);
    QTest::mousePress(port, Qt::LeftButton, {}, from + QPoint(30, 10));
    QTest::mouseMove(port, from);
    QTest::mouseRelease(port, Qt::LeftButton, {}, from);
    EXPECT_NEAR(e.photoLayer().position.x(), placed.position.x(), 1e-6);
    EXPECT_NEAR(e.photoLayer().position.y(), placed.position.y(), 1e-6);

    // Cut: exactly what the view frames, with the eyes where the template has its pupils.
    QTest::mouseClick(e.bh2_N, Qt::LeftButton);
    ASSERT_EQ(e.pcHead->currentIndex(), 2);
    const QString cutFile = e.state().CurrentFaceFile;
    EXPECT_EQ(QFileInfo(cutFile).absolutePath(), QDir(home.filePath("res")).absolutePath());
    EXPECT_TRUE(QFileInfo(cutFile).fileName().startsWith(QStringLiteral("tmp")));
    EXPECT_EQ(e.state().SelectedPhotoIndex, -1);
    EXPECT_EQ(e.state().WorkView, 1);
    const QImage cut = QImage(cutFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(cut.size(), QSize(kFacePictureWidth, kFacePictureHeight));
    EXPECT_EQ(cut, CutOutFace(e.photo(), placed, QSize(kFacePictureWidth, kFacePictureHeight)).convertToFormat(QImage::Format_RGB32));
    const FaceDetection onCut = DetectFace(cut);
    ASSERT_TRUE(onCut.found);
    const auto pupils = TemplatePupils();
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(onCut.eyes[size_t(k)].x(), pupils[size_t(k)].x(), 6) << "eye " << k;
        EXPECT_NEAR(onCut.eyes[size_t(k)].y(), pupils[size_t(k)].y(), 6) << "eye " << k;
    }
    EXPECT_TRUE(e.PnlChangeSkin->isVisible());
    EXPECT_EQ(e.ImgFace->picture().size(), cut.size());

    // Skin: no lasso says so and changes nothing.
    ASSERT_EQ(dialogs->shown.size(), 1u);  // the open dialog
    QTest::mouseClick(e.bSkinAuto, Qt::LeftButton);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("请用鼠标拖选区域"));
    EXPECT_EQ(person.bodyTexture, QStringLiteral("model\\3ds\\woman.jpg"));
    EXPECT_TRUE(FilesIn(home.filePath("model/3ds"), "body*").isEmpty());

    // A lasso drawn over the cheeks and nose: the new texture has their colour.
    QWidget* facePort = e.ImgFace->viewport();
    const QPolygonF cheeks({{170, 300}, {300, 300}, {300, 370}, {170, 370}});
    QTest::mousePress(facePort, Qt::LeftButton, {}, e.ImgFace->mapFromScene(cheeks[0]));
    for (const QPointF& p : cheeks) QTest::mouseMove(facePort, e.ImgFace->mapFromScene(p));
    QTest::mouseRelease(facePort, Qt::LeftButton, {}, e.ImgFace->mapFromScene(cheeks.back()));
    ASSERT_GE(e.ImgFace->lasso().size(), 3);
    Shot(e.PnlHEdit, "2-skin");
    QTest::mouseClick(e.bSkinAuto, Qt::LeftButton);
    ASSERT_EQ(textures.size(), 1);
    EXPECT_EQ(person.bodyTexture, textures[0]);
    EXPECT_TRUE(person.bodyTexture.startsWith(QStringLiteral("model\\3ds\\body")));
    const Rgb want = AverageColour(cut, e.ImgFace->lasso()).colour;
    const Rgb got = AverageColour(QImage(ResolvePath(person.bodyTexture))).colour;
    EXPECT_NEAR(got.r, want.r, 4);
    EXPECT_NEAR(got.g, want.g, 4);
    EXPECT_NEAR(got.b, want.b, 4);

    // "下一步" finishes the face: stored under "head\person\", the person wears it, the wizard goes on.
    QTest::mouseClick(e.bh3_N, Qt::LeftButton);
    EXPECT_EQ(e.pcHead->currentIndex(), 4);
    EXPECT_TRUE(e.PnlHEdit->isHidden());
    EXPECT_EQ(wizard, 1);
    EXPECT_EQ(closed, 1);
    const QStringList stored = FilesIn(home.filePath("head/person"), "tmp*.bmp");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(person.headKey, stored[0].section(u'.', 0, 0));
    EXPECT_EQ(e.state().CurrentHeadKey, person.headKey);
    EXPECT_FALSE(QFile::exists(cutFile));
}

// Markers are the view's items referring to the model: a drag moves the marker; rebuilt lists and
// a cleared view leave no item pointing at a dead marker.
TEST_F(HeadEditorPanel, MarkersFollowTheModelAndSurviveRebuildsAndClears) {
    MakeEditor();
    HeadEditor& e = *editor;
    e.OpenHeadEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.PnlHEdit));
    e.SelectListPhoto(0);
    EXPECT_TRUE(e.Image->isVisible());
    EXPECT_FALSE(e.bhSet->isEnabled());
    e.UseListPhoto();
    ASSERT_EQ(e.pcHead->currentIndex(), 3);
    EXPECT_EQ(e.state().SelectedPhotoIndex, 0);
    EXPECT_TRUE(e.PnlCam->isHidden());
    auto& markers = e.state().markers;
    ASSERT_FALSE(markers.quick().empty());
    const auto total = [&] { return int(markers.quick().size() + markers.precise().size() + markers.groups().size()); };
    MarkerOverlay& overlay = e.markerOverlay();
    EXPECT_EQ(overlay.markerItemCount(), total());
    Shot(e.PnlHEdit, "3-landmarks");

    // The precise mode shows its panel and markers and holds the finish button back.
    QTest::mouseClick(e.rbh4Precise, Qt::LeftButton, {}, QPoint(8, e.rbh4Precise->height() / 2));
    EXPECT_FALSE(e.Pnladj->isHidden());
    EXPECT_FALSE(e.bt1->isEnabled());
    Shot(e.PnlHEdit, "3-precise");
    QTest::mouseClick(e.rbh4Quick, Qt::LeftButton, {}, QPoint(8, e.rbh4Quick->height() / 2));
    EXPECT_TRUE(e.Pnladj->isHidden());
    EXPECT_TRUE(e.bt1->isEnabled());

    // Drag the first quick landmark by 24 screen pixels to the right.
    const auto node = markers.quick()[0];
    ASSERT_GT(node->transparency, 0);
    ASSERT_TRUE(node->pickable);
    const QPoint original = node->original;
    const QPoint grab = e.Image->mapFromScene(QRectF(node->shape()).center());
    QWidget* port = e.Image->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, grab);
    QTest::mouseMove(port, grab + QPoint(12, 0));
    QTest::mouseMove(port, grab + QPoint(24, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, grab + QPoint(24, 0));
    EXPECT_TRUE(node->moved);
    EXPECT_NEAR(node->current.x() - original.x(), 24 * 100.0 / e.Image->zoom(), 2);
    EXPECT_EQ(node->current.y(), original.y());

    // New lists: the old markers die, the view holds only live ones.
    markers.BuildPreciseGraph(model.HeadVertices, e.state().pictureSize, true);
    markers.CreateQuickLandmarks(model.HeadVertices, e.state().pictureSize);
    const std::weak_ptr<TNode> old = node;
    EXPECT_EQ(overlay.markerItemCount(), total());
    for (const MarkerRef& ref : overlay.drawnMarkers()) EXPECT_FALSE(ref.expired());

    // A cleared view: the markers live on and are drawn again at the next change.
    e.Image->clearLayers();
    EXPECT_EQ(overlay.markerItemCount(), 0);
    e.ShowLandmarkMode(1);
    EXPECT_EQ(overlay.markerItemCount(), total());
    EXPECT_EQ(overlay.linkItemCount(), int(markers.links().size()));
    e.ShowLandmarkMode(-1);
}

// Only user faces that no stored person wears are deleted, after the question.
TEST_F(HeadEditorPanel, DeletingSavedPhotos) {
    AddUserFace(QStringLiteral("tmp20260101000000123"), QStringLiteral("Ann"));
    AddUserFace(QStringLiteral("tmp20260101000000456"));
    MakeEditor();
    HeadEditor& e = *editor;
    const int worn = Row(QStringLiteral("tmp20260101000000123"));
    const int unused = Row(QStringLiteral("tmp20260101000000456"));
    ASSERT_GE(worn, 0);
    ASSERT_GE(unused, 0);
    const int count = e.PnlHead->count();
    ASSERT_EQ(size_t(count), e.state().photoList.size());

    // A shipped face: nothing at all.
    e.PnlHead->setCurrentRow(0);
    e.DeleteListPhoto();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(e.PnlHead->count(), count);

    // Worn by Ann: refused, naming her, without asking.
    e.PnlHead->setCurrentRow(worn);
    e.N20->trigger();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_FALSE(dialogs->shown[0].question);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("Ann"))) << qPrintable(dialogs->shown[0].text);
    EXPECT_TRUE(QFile::exists(home.filePath("head/person/tmp20260101000000123.bmp")));

    // Unused, answered no, then yes.
    e.PnlHead->setCurrentRow(unused);
    dialogs->answers = {false};
    e.DeleteListPhoto();
    EXPECT_TRUE(QFile::exists(home.filePath("head/person/tmp20260101000000456.bmp")));
    dialogs->answers = {true};
    e.DeleteListPhoto();
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("确实要删除此照片么？"));
    EXPECT_FALSE(QFile::exists(home.filePath("head/person/tmp20260101000000456.bmp")));
    EXPECT_EQ(e.PnlHead->count(), count - 1);
    EXPECT_EQ(e.state().SelectedPhotoIndex, 0);
    EXPECT_EQ(e.PnlHead->currentRow(), 0);
    EXPECT_EQ(e.state().CurrentHeadKey, e.state().photoList[0].head.keyname);
}

// The two ways in, the "换脸" toggle, the online source, and a missing photo.
TEST_F(HeadEditorPanel, SourcesAndTheFaceChangeToggle) {
    MakeEditor();
    HeadEditor& e = *editor;
    const QStringList captions = {QStringLiteral("第一步：照片来源选择"),
                                  QStringLiteral("第二步：调整和缩放图片，使其恰好罩在脸部，将鼻头对准红点"),
                                  QStringLiteral("第三步：自动调整肤色"), QStringLiteral("第四步：定位：左右眼中心、鼻头、嘴唇两侧。"),
                                  QStringLiteral("第五步：发型及其他配饰")};
    ASSERT_EQ(e.pcHead->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e.pcHead->tabText(i), captions[i]);

    e.OpenHeadEditor();
    ASSERT_EQ(e.bh1->count(), 1);
    EXPECT_EQ(e.bh1->item(0)->text(), QStringLiteral("方法1,选择本机照片（最好是证件照，正面、光照明亮且均匀）"));
    EXPECT_EQ(placements.back(), HeadEditorPlacement::Wizard);

    // Shown: "换脸" hides it and gives the window back.
    e.StartFaceChange();
    EXPECT_TRUE(e.PnlHEdit->isHidden());
    EXPECT_EQ(closed, 1);
    e.StartFaceChange();
    EXPECT_FALSE(e.PnlHEdit->isHidden());
    EXPECT_EQ(placements.back(), HeadEditorPlacement::FaceChange);
    ASSERT_EQ(e.bh1->count(), 2);
    EXPECT_EQ(e.bh1->item(0)->text(), QStringLiteral("选择本机上的照片（最好是证件照，正面、光照明亮且均匀）"));
    EXPECT_EQ(e.bh1->item(1)->text(), QStringLiteral("选择在线素材"));

    // The window never outgrows the screen.
    const QRect screen(0, 0, 1920, 1050);
    const QRect frame = HeadEditor::FaceChangeGeometry(1244, 900, 1000, screen);
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_EQ(frame.width(), 1920);
    EXPECT_EQ(HeadEditor::WizardGeometry({1280, 800}), QRect(1280 - 576 - 5, 0, 576, 760));

    // Online material, twice.
    e.bh1->setCurrentRow(1);
    QTest::mouseClick(e.bh1_N, Qt::LeftButton);
    ASSERT_EQ(onlineUrls.size(), 1);
    EXPECT_TRUE(onlineUrls[0].endsWith(QStringLiteral("/data/files/mirra/head/female/nv-head.html")));
    EXPECT_FALSE(e.PnlHeadOnline->isHidden());
    EXPECT_TRUE(dialogs->shown.empty());
    QTest::mouseClick(e.bh1_N, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("请选择在线素材！")});
    EXPECT_EQ(onlineUrls.size(), 1);

    // The page hook's call: a missing picture changes nothing; a downloaded one is placed.
    EXPECT_FALSE(e.LoadPhotoFile(home.filePath("nothing.jpg")));
    EXPECT_EQ(e.pcHead->currentIndex(), 0);
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(e.LoadPhotoFile(kPortrait));
    EXPECT_EQ(e.pcHead->currentIndex(), 1);
    EXPECT_TRUE(e.PnlHeadOnline->isHidden());

    // Manual face colour: brightness moves the three channel sliders; undo restores.
    QTest::mouseClick(e.BtnFaceAdj, Qt::LeftButton);
    EXPECT_FALSE(e.PnlFaceAdj->isHidden());
    e.tbb->setValue(40);
    EXPECT_EQ(e.tbRed->value(), 40);
    EXPECT_EQ(e.tbGreen->value(), 40);
    EXPECT_EQ(e.tbBlue->value(), 40);
    EXPECT_EQ(e.faceAdjust(), (FaceColourAdjust{40, 40, 40, 0}));
    Shot(e.PnlHEdit, "1-colour");
    QTest::mouseClick(e.BtnFaceUndo, Qt::LeftButton);
    EXPECT_TRUE(e.faceAdjust().neutral());
    EXPECT_EQ(e.tbb->value(), 0);
}

}  // namespace
}  // namespace mirra

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
