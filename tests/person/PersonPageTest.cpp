/*
 * Tests PersonPage, the widget that shows the stored persons as a grid of thumbnails on its first
 * tab and the body files on its second. Each test starts from a temporary program folder that
 * holds a four-person humans.ini and solid-colour head pictures. The fixture points the program
 * folder and the dialog service at that folder, shows the page and fills it from ReadPersons. The
 * tests then drive clicks, menu actions and context-menu events. They check the signals emitted,
 * the dialogs recorded and the store after deletes or default changes. ReadThumbnailPicture is
 * checked on its own for scaling and for damaged files.
 */
#include "catalog/CatalogFiles.h"
#include "person/PersonPage.h"
#include "person/PersonStore.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Four persons, two of them named "Bea" (the default); the second's photo head has no picture.
const char* kFour =
    "[count]\ncount=4\ndefault=Bea\n"
    "[human1]\nname=Ann\nsex=2\nheadinfo=0\n"
    "[human2]\nname=Bea\nsex=2\nheadinfo=tmp77\n"
    "[human3]\nname=Carl\nsex=1\nheadinfo=3\n"
    "[human4]\nname=Bea\nsex=2\nheadinfo=1\n";

class PersonPageTest : public ::testing::Test {
protected:
    // The order matters. The program folder is set before any file is written or read, because
    // ReadPersons in fill() resolves humans.ini through it. The page is shown and exposed before
    // fill(), and the geometry test later divides the scroll area's width by three.
    void SetUp() override {
        SetProgramFolder(home.path());
        // The recording service answers questions from its `answers` list and keeps every message
        // in `shown`, and tests inspect both.
        dialogs = RecordingDialogService::installFresh();
        put("model/ini/humans.ini", kFour);
        picture("head/female/0.bmp", Qt::blue);
        picture("head/female/1.bmp", Qt::yellow);
        picture("head/male/3.bmp", Qt::cyan);
        page.resize(380, 640);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        fill();
    }
    void TearDown() override {
        // Uninstalls the dialog service and clears the program folder, so that no later test
        // reaches this test's recorder or its deleted temporary folder.
        DialogService::install(nullptr);
        SetProgramFolder({});
    }
    void put(const QString& rel, const QByteArray& bytes) {
        // Creates the parent folders first, because QFile does not create them.
        QDir().mkpath(QFileInfo(home.filePath(rel)).absolutePath());
        QFile f(home.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The default 466x565 size is taller than a 150-pixel cell, so a thumbnail only fits if the
    // picture is scaled down on reading.
    void picture(const QString& rel, QColor colour, QSize size = {466, 565}) {
        QDir().mkpath(QFileInfo(home.filePath(rel)).absolutePath());
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(home.filePath(rel)));
    }
    // Fills tab 0 from the store as it is on disk now, so tests call it again after they change
    // files.
    void fill() { page.FillPersonList(0, ReadPersons()); }
    const std::vector<PersonThumbnail*>& thumbs(int p = 0) { return page.thumbnails(p); }
    QStringList captions(int p = 0) {
        QStringList out;
        for (PersonThumbnail* t : thumbs(p)) out << t->caption->text();
        return out;
    }
    // Every test picture is one solid colour, so the centre pixel alone shows which file a
    // thumbnail loaded.
    static QColor centre(const PersonThumbnail* t) { return t->picture().pixelColor(t->picture().width() / 2, t->picture().height() / 2); }

    // Declared before `page`, so it is destroyed after the page and its files outlive every widget
    // that reads them.
    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    PersonPage page;
};

}  // namespace

TEST_F(PersonPageTest, ThumbnailsInRecordOrderWithRedDefaultAndDeleteButtons) {
    EXPECT_EQ(page.objectName(), "Vperson");
    EXPECT_EQ(page.tabText(0), "已建人物");
    EXPECT_EQ(page.tabText(1), "扫描人物");
    EXPECT_EQ(page.VHuman->objectName(), "VHuman");
    EXPECT_EQ(page.VScan->objectName(), "VScan");
    EXPECT_EQ(captions(), QStringList({"Ann", "Bea", "Carl", "Bea"}));

    // The cell width is the grid's width less 20, split in three. For example, a grid 360 wide
    // gives w = 113, so thumbnail 4 sits at (113, 150).
    const int w = (page.VHuman->width() - 20) / 3;
    ASSERT_GT(w, 60);
    for (size_t i = 0; i < thumbs().size(); ++i) {
        SCOPED_TRACE(i);
        const PersonThumbnail* t = thumbs()[i];
        EXPECT_EQ(t->geometry(), QRect(int(i % 3) * w, int(i / 3) * 150, w, 150));
        EXPECT_EQ(t->captionRed(), i == 1 || i == 3);  // every person with the default's name
        // Each delete button is named "ld" followed by its thumbnail's index.
        auto* button = page.VHuman->widget()->findChild<QPushButton*>(QStringLiteral("ld%1").arg(i));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), "删");
        // Maps the button's origin into the grid widget's coordinates, so that its right and
        // bottom edges can be compared with the cell's edges.
        const QRect r(button->mapTo(page.VHuman->widget(), QPoint(0, 0)), button->size());
        EXPECT_EQ(r.right() + 1, int(i % 3 + 1) * w);
        EXPECT_EQ(r.bottom() + 1, int(i / 3 + 1) * 150);
    }
    EXPECT_EQ(centre(thumbs()[0]), QColor(Qt::blue));
    EXPECT_EQ(centre(thumbs()[2]), QColor(Qt::cyan));  // "head\male\" found for "Head\male\"
    EXPECT_EQ(centre(thumbs()[3]), QColor(Qt::yellow));
    EXPECT_LE(thumbs()[0]->picture().height(), 150);  // read at thumbnail size
}

// The second person's head key starts with "tmp". Its picture therefore resolves under the person
// folder, where no file was written.
TEST_F(PersonPageTest, AMissingPictureKeepsItsPlaceWithAPlaceholder) {
    ASSERT_EQ(thumbs().size(), 4u);
    EXPECT_TRUE(thumbs()[1]->placeholder());
    EXPECT_FALSE(thumbs()[1]->picture().isNull());
    EXPECT_FALSE(thumbs()[2]->placeholder());

    // Once model/pic/noface.png exists, a refill shows that picture in place of the generated
    // placeholder.
    picture("model/pic/noface.png", Qt::green, {64, 64});
    fill();
    EXPECT_EQ(centre(thumbs()[1]), QColor(Qt::green));

    // Clicking the thumbnail after the missing one chooses that person.
    QSignalSpy chosen(&page, &PersonPage::personChosen);
    // The click lands inside thumbnail 2. The chosen index must stay 2, so the person whose
    // picture is missing has not shifted the numbering.
    QTest::mouseClick(thumbs()[2], Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    EXPECT_EQ(page.selectedPerson(), 2);
    EXPECT_EQ(ReadPersons()[2].name, "Carl");
}

TEST_F(PersonPageTest, DeleteAsksAndOnlyYesDeletes) {
    QSignalSpy starting(&page, &PersonPage::deleteStarting);
    QSignalSpy changed(&page, &PersonPage::personsChanged);
    // The confirmation text quotes the name of the person being deleted.
    const QString question = QStringLiteral("确实要删除“Bea\"的信息么？");

    // The first answer is "no": nothing may change and neither signal may fire.
    dialogs->answers = {false};
    QTest::mouseClick(page.VHuman->widget()->findChild<QPushButton*>("ld1"), Qt::LeftButton);
    // Lets any work queued by the click run before the checks.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].question);
    EXPECT_EQ(dialogs->shown[0].caption, "确认删除");
    EXPECT_EQ(dialogs->shown[0].text, question);
    EXPECT_EQ(ReadPersons().size(), 4u);
    EXPECT_EQ(starting.size(), 0);
    EXPECT_EQ(changed.size(), 0);

    dialogs->answers = {true};
    QTest::mouseClick(page.VHuman->widget()->findChild<QPushButton*>("ld1"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].text, question);
    EXPECT_EQ(starting.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    // The page rebuilds itself after a confirmed delete, although no listener is connected yet.
    EXPECT_EQ(captions(), QStringList({"Ann", "Carl", "Bea"}));
    EXPECT_FALSE(page.VHuman->widget()->findChild<QPushButton*>("ld3"));
    EXPECT_FALSE(thumbs()[1]->placeholder());
    // The default is still named "Bea", so the remaining Bea, now at index 2, keeps its red
    // caption.
    EXPECT_TRUE(thumbs()[2]->captionRed());

    // The menu deletes the selected person; a listener that refills the page is left to do so.
    int refills = 0;
    // This listener refills on every personsChanged. A single refill shows that the page emits the
    // signal once and does not refill on its own as well.
    QObject::connect(&page, &PersonPage::personsChanged, [&] {
        ++refills;
        fill();
    });
    // Selects Ann without a click. The N2 action then deletes that selection and clears it to -1.
    page.VHumanImageSelect(0);
    dialogs->answers = {true};
    page.N2->trigger();
    EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("确实要删除“Ann\"的信息么？"));
    EXPECT_EQ(captions(), QStringList({"Carl", "Bea"}));
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(page.selectedPerson(), -1);
}

TEST_F(PersonPageTest, MenuEntriesWithoutASelectionSayWhatIsMissing) {
    struct Case {
        QAction* action;
        QString text;
    };
    // Each action, triggered with nothing selected, must show one information message with an
    // empty caption and not a question. The store must still hold all four persons afterwards.
    for (const Case& c : {Case{page.N2, "您尚未选择要删除的人物，请点击选择."}, Case{page.MenuItem3, "您尚未选择要修改的人物，请点击选择."},
                          Case{page.N4, "您尚未选择人物，请点击选择."}}) {
        dialogs->shown.clear();
        c.action->trigger();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.action->objectName().toStdString();
        EXPECT_EQ(dialogs->shown[0].caption, "");
        EXPECT_EQ(dialogs->shown[0].text, c.text);
        EXPECT_FALSE(dialogs->shown[0].question);
    }
    EXPECT_EQ(ReadPersons().size(), 4u);

    // A right click on a thumbnail selects it and opens the menu, which then acts on it.
    QTest::mousePress(thumbs()[2], Qt::RightButton, {}, QPoint(20, 20));
    // QTest cannot send a context-menu event, so one is built by hand, with its global position
    // taken from the thumbnail.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), thumbs()[2]->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(thumbs()[2], &menu);
    EXPECT_EQ(page.selectedPerson(), 2);
    EXPECT_TRUE(page.PopHuman->isVisible());
    // Hidden so the popup does not stay open while the remaining checks run.
    page.PopHuman->hide();
    EXPECT_EQ(page.PopHuman->objectName(), "PopHuman");
    EXPECT_EQ(page.MenuItem3->text(), "修改");
    EXPECT_EQ(page.N2->text(), "删除");
    EXPECT_EQ(page.N4->text(), "设置为默认人物");
}

TEST_F(PersonPageTest, SetDefaultAndModifyActOnTheSelection) {
    QSignalSpy modify(&page, &PersonPage::modifyRequested);
    QSignalSpy changed(&page, &PersonPage::personsChanged);
    // Selects Carl, makes him the default, then asks to modify him. Neither action needs a dialog
    // when a person is selected.
    page.VHumanImageSelect(2);
    page.N4->trigger();
    EXPECT_EQ(DefaultPersonName(), "Carl");
    // After the change, Carl is the only red caption, because the two Beas no longer match the
    // default name.
    for (size_t i = 0; i < thumbs().size(); ++i) EXPECT_EQ(thumbs()[i]->captionRed(), i == 2) << i;
    EXPECT_EQ(changed.size(), 1);
    page.MenuItem3->trigger();
    ASSERT_EQ(modify.size(), 1);
    EXPECT_EQ(modify[0][0].toInt(), 2);
    EXPECT_TRUE(dialogs->shown.empty());
}

// Only .obj files are listed, and each caption is the part of the file name before its first dot,
// so "anna.v2.obj" shows as "anna". A picture is matched by the same base name with .jpg, so anna
// gets the placeholder.
TEST_F(PersonPageTest, ScanPageListsBodyFilesWithTheirPictures) {
    put("body/zed.obj", "v 0 0 0\n");
    put("body/anna.v2.obj", "v 0 0 0\n");
    put("body/notes.txt", "x");
    picture("body/zed.jpg", Qt::magenta);
    // The spy is created before either tab switch. Opening tab 1 fills it without a signal, while
    // returning to tab 0 asks a listener to refill via pageFillRequested(0).
    QSignalSpy fillRequested(&page, &PersonPage::pageFillRequested);
    page.setCurrentIndex(1);
    EXPECT_EQ(captions(1), QStringList({"anna", "zed"}));
    ASSERT_EQ(thumbs(1).size(), 2u);
    EXPECT_TRUE(thumbs(1)[0]->placeholder());
    const QColor jpeg = centre(thumbs(1)[1]);  // lossy: near magenta
    EXPECT_GT(jpeg.red(), 240);
    EXPECT_LT(jpeg.green(), 15);
    EXPECT_GT(jpeg.blue(), 240);
    // The scan tab has no delete buttons.
    EXPECT_FALSE(page.VScan->widget()->findChild<QPushButton*>("ld0"));

    QSignalSpy scan(&page, &PersonPage::scanChosen);
    QTest::mouseClick(thumbs(1)[1], Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(scan.size(), 1);
    // A scan click reports the full path of the .obj file.
    EXPECT_EQ(scan[0][0].toString(), home.filePath("body/zed.obj"));

    page.setCurrentIndex(0);
    ASSERT_EQ(fillRequested.size(), 1);
    EXPECT_EQ(fillRequested[0][0].toInt(), 0);
}

namespace {

// A 32-bit BMP stored top row first, top half `top`, bottom half `bottom`.
QByteArray topDownBmp32(int w, int h, QColor top, QColor bottom) {
    // Writes a 14-byte file header and a 40-byte info header, then 32-bit pixels. At 32 bits a row
    // needs no padding, so each row is 4*w bytes. For 300x400 the file is 54 + 480000 = 480054
    // bytes.
    QByteArray b;
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&b](quint16 v) { b += char(v & 0xff); b += char(v >> 8); };
    b += "BM";
    // The whole file size: headers plus pixel bytes.
    u32(54 + quint32(w * h * 4));
    // The two reserved 16-bit fields, both zero.
    u32(0);
    // The offset of the pixel data, straight after the two headers.
    u32(54);
    // The size of the info header.
    u32(40);
    u32(quint32(w));
    // A negative height marks rows stored top row first, so the reader must not flip them.
    u32(quint32(-h));
    // One plane and 32 bits per pixel.
    u16(1);
    u16(32);
    // Compression (none), image size, the two resolutions, colours used and important colours, all
    // zero.
    for (int i = 0; i < 6; ++i) u32(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows go out top first, so the first h/2 rows are the top colour.
            const QColor c = y < h / 2 ? top : bottom;
            // Each pixel is stored as blue, green, red, then an unused byte.
            b += char(c.blue());
            b += char(c.green());
            b += char(c.red());
            b += char(0);
        }
    return b;
}

}  // namespace

// The same picture, red on top and blue below, is stored three ways and read into a 90x120 box.
// 300x400 scales by exactly 0.3 to 90x120. Red at y=5 and blue at y=115 show that the picture was
// not turned upside down.
TEST_F(PersonPageTest, ThumbnailPicturesAreReadAtTheirShownSize) {
    QImage halves(300, 400, QImage::Format_RGB32);
    halves.fill(Qt::red);
    // Paints the bottom half, rows 200 to 399, blue one scan line at a time.
    for (int y = 200; y < 400; ++y) std::fill_n(reinterpret_cast<QRgb*>(halves.scanLine(y)), 300, qRgb(0, 0, 255));
    // This BMP is written by QImage's own BMP writer, while the top-down one is built byte by byte
    // below.
    ASSERT_TRUE(halves.save(home.filePath("bottom-up.bmp")));
    ASSERT_TRUE(halves.save(home.filePath("picture.png")));
    put("top-down.bmp", topDownBmp32(300, 400, Qt::red, Qt::blue));
    struct Case {
        const char* file;
        QSize size;
    };
    const QSize box(90, 120);
    for (const Case& c : {Case{"bottom-up.bmp", {90, 120}}, Case{"top-down.bmp", {90, 120}}, Case{"picture.png", {90, 120}}}) {
        SCOPED_TRACE(c.file);
        const QImage img = ReadThumbnailPicture(home.filePath(c.file), box);
        ASSERT_EQ(img.size(), c.size);
        EXPECT_EQ(img.pixelColor(45, 5), QColor(Qt::red));
        EXPECT_EQ(img.pixelColor(45, 115), QColor(Qt::blue));
    }
    // Smaller than the box: read as it is. Damaged: no picture, and no crash.
    EXPECT_EQ(ReadThumbnailPicture(home.filePath("top-down.bmp"), {400, 500}).size(), QSize(300, 400));
    // The 5000-byte cut keeps both headers but only about 1236 of the 120000 pixels. The other two
    // inputs lack a header or any bytes at all.
    for (const QByteArray& damaged : {topDownBmp32(300, 400, Qt::red, Qt::blue).left(5000), QByteArray("BM"), QByteArray()}) {
        put("damaged.bmp", damaged);
        const QImage img = ReadThumbnailPicture(home.filePath("damaged.bmp"), box);
        // A damaged file may give no picture or a partial one, but never anything larger than the
        // declared size.
        EXPECT_TRUE(img.isNull() || (img.width() <= 300 && img.height() <= 400));
    }
}

int main(int argc, char** argv) {
    // The QApplication must exist before any widget. Creating it first also lets it take its own
    // arguments out of argv before Google Test parses the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
