// Face mapping and the head editor's data side on a fresh program folder: the face-shape file,
// storing a finished face, the photo list, deleting user faces, the texture under the chin.

#include "expression/HeadTables.h"
#include "face/FaceMapping.h"
#include "platform/DialogService.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace mirra;

namespace {

// Fixture: each test gets an empty temporary program folder, a fresh recording dialog service and
// a head model built from the standard tables. TearDown resets both process-wide settings so one
// test's folder and recorded dialogs never reach the next.
class ProgramFolder : public testing::Test {
protected:
    void SetUp() override {
        // Stops setup if the temporary folder could not be made, so no test writes under an
        // invalid path.
        ASSERT_TRUE(dir_.isValid());
        SetProgramFolder(dir_.path());
        dialogs_ = RecordingDialogService::installFresh();
        model_.BuildStandardHeadTables();
    }
    void TearDown() override {
        DialogService::install(nullptr);
        SetProgramFolder(QString());
    }
    // Turns a folder-relative name into an absolute one, e.g. "head/person/f.mz" under the
    // temporary folder.
    QString p(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
    // Creates the parent folders first, because QFile does not create them.
    void put(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(p(rel)).absolutePath());
        QFile f(p(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const QString& rel) const {
        QFile f(p(rel));
        // A file that cannot be opened reads as empty bytes, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes a one-colour BMP at the face-picture size, so mapping and storing code gets a picture
    // of the expected dimensions.
    void putFace(const QString& rel, QColor colour) {
        QImage img(kFacePictureSize, QImage::Format_RGB32);
        img.fill(colour);
        QDir().mkpath(QFileInfo(p(rel)).absolutePath());
        ASSERT_TRUE(img.save(p(rel), "BMP"));
    }

    QTemporaryDir dir_;
    RecordingDialogService* dialogs_ = nullptr;
    HeadModel model_;
    // Members are built in declaration order, so model_ already exists when display_ is built from
    // it.
    HeadDisplay display_{model_};
};

// ---- Shape file ------------------------------------------------------------------------------

TEST_F(ProgramFolder, ShapeFileRoundTripsEveryPosition) {
    // Two positions differ from the standard tables, one with a fraction, so the round trip must
    // carry real changes.
    model_.HeadVertices[7].x = 0.1f;
    model_.HeadVertices[8].y = -13.4336f;
    ASSERT_TRUE(SaveFaceShape(model_, QStringLiteral("tmp1")));
    const QList<QByteArray> lines = get(QStringLiteral("head/person/tmp1.mz")).split('\n');
    // Splitting text that ends in a newline leaves one empty piece after the last line, hence one
    // more than the line count.
    ASSERT_EQ(lines.size(), 2927);  // 2926 lines and the end
    // The float 0.1f is not exactly 0.1; it is written with 15 significant digits, enough to read
    // back the same float.
    EXPECT_TRUE(lines[7].startsWith("0.100000001490116,"));
    // Each line holds x, y and z, each written by FormatReal, joined by commas with no spaces.
    EXPECT_EQ(lines[0], FormatReal(model_.HeadVertices[0].x).toLatin1() + ',' + FormatReal(model_.HeadVertices[0].y).toLatin1() +
                            ',' + FormatReal(model_.HeadVertices[0].z).toLatin1());

    const std::vector<HeadVertex> saved = model_.HeadVertices;
    HeadModel other;
    other.BuildStandardHeadTables();
    // Shifts every x by 1 first, so a load that silently did nothing would fail the comparisons
    // below.
    for (HeadVertex& v : other.HeadVertices) v.x += 1;
    // Saved as "tmp1" and loaded as "TMP1".
    EXPECT_EQ(LoadFaceShape(other, QStringLiteral("TMP1")), ShapeLoad::Loaded);  // any letter case
    for (size_t k = 0; k < saved.size(); ++k) {
        EXPECT_EQ(other.HeadVertices[k].x, saved[k].x) << k;
        EXPECT_EQ(other.HeadVertices[k].y, saved[k].y) << k;
        EXPECT_EQ(other.HeadVertices[k].z, saved[k].z) << k;
    }
}

// One row of the table: a label for the trace, the file text and the load result expected.
struct BadShape {
    const char* what;
    QByteArray text;  // empty: no file
    ShapeLoad result;
};

TEST_F(ProgramFolder, ABadShapeFileLeavesTheBuiltInHeadNotTheLastFace) {
    // Valid text for the still standard head, so each case differs from a good file by a single
    // defect.
    const QByteArray good = FaceShapeText(model_.HeadVertices);
    // Searching back from size-2 skips the final newline and finds the one before the last line;
    // cutting after it drops exactly that line.
    QByteArray shortText = good.left(good.lastIndexOf('\n', good.size() - 2) + 1);
    QByteArray longText = good + "1,2,3\n";
    QByteArray word = good;
    // Replaces the first number on the first line, everything before its first comma, with a word.
    word.replace(0, good.indexOf(','), "abc");
    QByteArray twoNumbers = good;
    // Removing the first comma merges two numbers, leaving only two fields on that line.
    twoNumbers.replace(good.indexOf(','), 1, "");
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    const BadShape cases[] = {
        {"missing", {}, ShapeLoad::Missing},
        {"one line short", shortText, ShapeLoad::Invalid},
        {"one line too many", longText, ShapeLoad::Invalid},
        {"not a number", word, ShapeLoad::Invalid},
        {"two numbers on a line", twoNumbers, ShapeLoad::Invalid},
        {"empty", QByteArray("\n"), ShapeLoad::Invalid},
        {"CRLF with BOM is fine", "\xEF\xBB\xBF" + crlf, ShapeLoad::Loaded},
    };
    HeadModel standard;
    standard.BuildStandardHeadTables();
    for (const BadShape& c : cases) {
        // Labels any failure with the case name.
        SCOPED_TRACE(c.what);
        // Removed every round so a case without text really has no file, whatever an earlier round
        // wrote.
        QFile::remove(p(QStringLiteral("head/person/f.mz")));
        if (!c.text.isEmpty()) put(QStringLiteral("head/person/f.mz"), c.text);
        // The previous person's shape is on the head.
        for (HeadVertex& v : model_.HeadVertices) v.y += 2;
        QString why;
        EXPECT_EQ(LoadFaceShape(model_, QStringLiteral("f"), &why), c.result);
        if (c.result != ShapeLoad::Loaded) {
            // Every result except Loaded, Missing included, must come with a reason.
            EXPECT_FALSE(why.isEmpty());
        }
        // Whatever the result, each y must equal the standard head. A failed load therefore resets
        // to the built-in positions instead of keeping the shifted ones, and the CRLF case loads
        // text taken from those same positions.
        for (size_t k = 0; k < standard.HeadVertices.size(); ++k)
            ASSERT_EQ(model_.HeadVertices[k].y, standard.HeadVertices[k].y) << k;
    }
}

// ---- Storing a finished face -----------------------------------------------------------------

TEST(StoreUniqueCopy, NamesAreCreatedExclusivelyAndNeverReplaced) {
    // Needs no program folder: StoreUniqueCopy takes its target folder as an argument.
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.bmp"));
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString folder = dir.filePath(QStringLiteral("person"));
    QDir().mkpath(folder);
    // Because this upper-case file holds the name, the first copy must get a suffix and this file
    // must keep its content.
    write(folder + QStringLiteral("/TMP5.BMP"), "older");  // another case of the same name
    write(src, "first");
    // The first copy becomes tmp5_1.bmp. The second becomes tmp5_2.bmp because _1 is now taken.
    // The extension keeps the case it was given.
    const QString first = StoreUniqueCopy(src, folder, QStringLiteral("tmp5"), QStringLiteral(".bmp"));
    write(src, "second");
    const QString second = StoreUniqueCopy(src, folder, QStringLiteral("tmp5"), QStringLiteral(".bmp"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/tmp5_1.bmp"))) << first.toStdString();
    EXPECT_TRUE(second.endsWith(QStringLiteral("/tmp5_2.bmp"))) << second.toStdString();
    QFile a(first), b(second), c(folder + QStringLiteral("/TMP5.BMP"));
    // All three are read back to show that no copy overwrote another.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "first");
    EXPECT_EQ(b.readAll(), "second");
    EXPECT_EQ(c.readAll(), "older");
    // A source that cannot be read leaves nothing behind.
    EXPECT_TRUE(StoreUniqueCopy(dir.filePath(QStringLiteral("none.bmp")), folder, QStringLiteral("x"), QStringLiteral(".bmp")).isEmpty());
    // Still three files: the failed copy left no empty or partial file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST_F(ProgramFolder, TwoNewFacesInOneSecondAreBothKept) {
    // A shipped face, so the photo list has one entry before any face is finished.
    putFace(QStringLiteral("head/female/0.bmp"), QColor(200, 160, 140));
    HeadEditorState editor(model_, display_);
    editor.InitHeadEditor();
    ASSERT_EQ(editor.photoList.size(), 1u);
    EXPECT_TRUE(editor.photoList[0].tileName.startsWith(QStringLiteral("Head_")));
    EXPECT_EQ(editor.markers.quick().size(), 5u);

    QStringList keys;
    for (QColor colour : {QColor(10, 20, 30), QColor(40, 50, 60)}) {
        // The same temporary name gets a new colour each round.
        putFace(QStringLiteral("tmp/tmp20261213060000.bmp"), colour);  // the same temporary name twice
        // -1 selects no list entry, so FinishFace stores the picture as a new user face.
        editor.SelectedPhotoIndex = -1;
        ASSERT_TRUE(editor.ApplyFaceImage(p(QStringLiteral("tmp/tmp20261213060000.bmp"))));
        editor.CurrentFaceFile = p(QStringLiteral("tmp/tmp20261213060000.bmp"));
        // The key comes from the temporary file's base name; on the second round that name is
        // taken, so "_1" is added.
        const FinishResult r = editor.FinishFace();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.headKey, editor.CurrentHeadKey);
        keys << r.headKey;
        EXPECT_FALSE(QFile::exists(p(QStringLiteral("tmp/tmp20261213060000.bmp"))));  // the temporary file is gone
        EXPECT_TRUE(QFile::exists(p(QStringLiteral("head/person/") + r.headKey + QStringLiteral(".mz"))));
        // The stored face is appended to the photo list and selected.
        EXPECT_EQ(editor.SelectedPhotoIndex, int(editor.photoList.size()) - 1);
        EXPECT_EQ(editor.photoList.back().head.keyname, r.headKey);
        EXPECT_EQ(editor.photoList.back().head.status, -1);
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("tmp20261213060000"), QStringLiteral("tmp20261213060000_1")}));
    // The pixel colours show the second store did not overwrite the first picture.
    EXPECT_EQ(QImage(p(QStringLiteral("head/person/tmp20261213060000.bmp"))).pixelColor(5, 5), QColor(10, 20, 30));
    EXPECT_EQ(QImage(p(QStringLiteral("head/person/tmp20261213060000_1.bmp"))).pixelColor(5, 5), QColor(40, 50, 60));
    EXPECT_EQ(editor.photoList.size(), 3u);
    // A successful finish shows no dialog.
    EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(ProgramFolder, AFaceThatCannotBeStoredSavesNothing) {
    HeadEditorState editor(model_, display_);
    editor.InitHeadEditor();
    editor.SelectedPhotoIndex = -1;
    // This file is never written, so there is nothing to copy.
    editor.CurrentFaceFile = p(QStringLiteral("tmp/gone.bmp"));
    const FinishResult r = editor.FinishFace();
    EXPECT_FALSE(r.finished);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    // The message names the file and what is wrong with it.
    EXPECT_TRUE(dialogs_->shown[0].text.startsWith(QStringLiteral("保存文件出错.\n"))) << qPrintable(dialogs_->shown[0].text);
    EXPECT_TRUE(dialogs_->shown[0].text.contains(QStringLiteral("gone.bmp"))) << qPrintable(dialogs_->shown[0].text);
    // Empty caption and an information icon.
    EXPECT_EQ(dialogs_->shown[0].caption, QString());
    EXPECT_EQ(dialogs_->shown[0].icon, MessageIcon::Information);
    // Neither the picture nor a shape file was written.
    EXPECT_TRUE(QDir(p(QStringLiteral("head/person"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ProgramFolder, AListFaceOnlyWritesItsShapeAndAMissingTableLeavesTheHead) {
    putFace(QStringLiteral("head/male/3.bmp"), QColor(200, 160, 140));
    HeadEditorState editor(model_, display_);
    editor.InitHeadEditor();
    editor.SelectedPhotoIndex = 0;
    // Matches the shipped face file "3.bmp"; index 0 marks a list face.
    editor.CurrentHeadKey = QStringLiteral("3");
    ASSERT_TRUE(editor.ApplyFaceImage(editor.CurrentFaceFile));
    // The right mouth corner was dragged, but no deformation table is in this program folder.
    TNode& corner = *editor.markers.quick()[1];
    // Moves the marker 10 units left, so FinishFace has a change to turn into a deformation.
    corner.objectMovedTo(corner.objectTopLeft + QPoint(-10, 0));
    const std::vector<HeadVertex> before = model_.HeadVertices;
    const FinishResult r = editor.FinishFace();
    EXPECT_TRUE(r.finished);
    // The deformation fails for lack of a table, yet the face still counts as finished and a
    // warning is set.
    EXPECT_EQ(r.deformation, DeformResult::TableError);
    EXPECT_FALSE(r.warning.isEmpty());
    EXPECT_EQ(r.headKey, QStringLiteral("3"));
    // Compares the raw bytes of every vertex, so no field of any vertex changed, not only the
    // positions.
    EXPECT_EQ(std::memcmp(before.data(), model_.HeadVertices.data(), before.size() * sizeof(HeadVertex)), 0);
    EXPECT_TRUE(QFile::exists(p(QStringLiteral("head/person/3.mz"))));
    // A list face is already stored, so no picture is copied, only the shape file.
    EXPECT_EQ(QDir(p(QStringLiteral("head/person"))).entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 0);
}

// ---- Photo list and deleting -----------------------------------------------------------------

TEST_F(ProgramFolder, AFaceWornByStoredPersonsIsNotDeleted) {
    putFace(QStringLiteral("head/female/0.bmp"), QColor(200, 160, 140));
    putFace(QStringLiteral("head/person/tmpA.bmp"), QColor(100, 100, 100));
    putFace(QStringLiteral("head/person/tmpB.bmp"), QColor(100, 100, 100));
    // The content does not matter; the file only has to exist.
    put(QStringLiteral("head/person/tmpB.mz"), "x");
    // Anna wears tmpA, Lena the shipped 0 and Marie "TMPA". The usedBy check below expects Marie
    // too, so a stored key matches whatever its letter case.
    put(QStringLiteral("model/ini/humans.ini"),
        "[count]\ncount=3\n[human1]\nname=Anna\nheadinfo=tmpA\n[human2]\nname=Lena\nheadinfo=0\n[human3]\nname=Marie\nheadinfo=TMPA\n");
    // Two points per the expectation below: the first two values of each point are read as x and
    // y, giving (10,20) and (30,40).
    put(QStringLiteral("head/head.ini"), "[head2_Points]\ncount=2\n0_0=10\n0_1=20\n0_2=5\n1_0=30\n1_1=40\n1_2=5\n");
    HeadEditorState editor(model_, display_);
    editor.InitHeadEditor();
    // One shipped face and the two user faces.
    ASSERT_EQ(editor.photoList.size(), 3u);

    // Index 0 is the shipped face: refused.
    const DeleteResult shipped = editor.DeleteUserFace(0);
    EXPECT_FALSE(shipped.deleted);
    const DeleteResult worn = editor.DeleteUserFace(1);
    EXPECT_FALSE(worn.deleted);
    // Lena is not listed because she wears the shipped face.
    EXPECT_EQ(worn.usedBy, (QStringList{QStringLiteral("Anna"), QStringLiteral("Marie")}));
    EXPECT_TRUE(worn.message.contains(QStringLiteral("Anna")) && worn.message.contains(QStringLiteral("Marie")));
    EXPECT_TRUE(QFile::exists(p(QStringLiteral("head/person/tmpA.bmp"))));

    // Stored landmark points are read into the entry when its face is applied.
    editor.SelectedPhotoIndex = 2;
    ASSERT_TRUE(editor.ApplyFaceImage(editor.photoList[2].head.image));
    EXPECT_EQ(editor.photoList[2].points, (std::vector<QPoint>{{10, 20}, {30, 40}}));

    const DeleteResult gone = editor.DeleteUserFace(2);
    EXPECT_TRUE(gone.deleted);
    EXPECT_FALSE(QFile::exists(p(QStringLiteral("head/person/tmpB.bmp"))));
    // Deleting removes only the picture.
    EXPECT_TRUE(QFile::exists(p(QStringLiteral("head/person/tmpB.mz"))));  // the shape file stays
    EXPECT_EQ(editor.photoList.size(), 2u);
}

// ---- Mapping ---------------------------------------------------------------------------------

TEST_F(ProgramFolder, MappingSharesCoordinatesAndFadesTheNeckIntoTheSkin) {
    putFace(QStringLiteral("face.bmp"), QColor(250, 250, 250));
    // A process-wide setting read during mapping; it is reset to an invalid QColor afterwards so
    // later tests do not inherit it.
    SetNeckSkinColour(QColor(100, 50, 20));
    ASSERT_TRUE(ApplyFaceImage(model_, display_, p(QStringLiteral("face.bmp"))));
    SetNeckSkinColour(QColor());
    EXPECT_TRUE(display_.ShowHeadMeshDone);
    const LandmarkTables& t = LandmarkTables::BuiltIn();
    // For each pair (k, s), vertex k gets the texture coordinates of s's position, so both sample
    // the same spot of the picture.
    for (const auto& [k, s] : t.share[0].pairs) {
        const auto uv = PictureTexCoord(model_.HeadVertices[size_t(s)].x, model_.HeadVertices[size_t(s)].y, kFacePictureSize);
        ASSERT_EQ(model_.HeadVertices[size_t(k)].u, uv[0]) << k;
        ASSERT_EQ(model_.HeadVertices[size_t(k)].v, uv[1]) << k;
    }
    // Checked on the first, the second, a middle and the last vertex.
    for (int k : {0, 1, 100, 2925}) {
        EXPECT_EQ(model_.HeadVertices[size_t(k)].r, 0.0f);
        EXPECT_EQ(model_.HeadVertices[size_t(k)].g, float(k));
    }
    // The texture: the picture above the chin, the skin colour from the neck opening down,
    // and no step in between.
    const QImage picture(p(QStringLiteral("face.bmp")));
    const QImage tex = FaceTexture(picture, model_.HeadVertices, QColor(100, 50, 20));
    // Starts far above any vertex, so the loop leaves the lowest y.
    float neckY = 1e9f;
    for (const HeadVertex& v : model_.HeadVertices) neckY = std::min(neckY, v.y);
    const int neckRow = ProjectToPicture(0, neckY, kFacePictureSize).y();
    EXPECT_EQ(tex.pixelColor(233, 283), QColor(250, 250, 250));  // the middle of the face
    EXPECT_EQ(tex.pixelColor(233, neckRow), QColor(100, 50, 20));
    // A point near the bottom-left corner, far below the chin, is plain skin colour.
    EXPECT_EQ(tex.pixelColor(5, 564), QColor(100, 50, 20));
    // Neighbouring rows in column 233 differ by at most 12 in red. The drop from 250 to 100
    // therefore spans at least 13 rows (150 / 12).
    for (int y = 1; y < tex.height(); ++y)
        EXPECT_LE(std::abs(tex.pixelColor(233, y).red() - tex.pixelColor(233, y - 1).red()), 12) << "row " << y;
}

}  // namespace
