// Backgrounds: the files of a 3D set, registering and adding pictures, the mode boxes, and loading
// sets and pictures that fail, on a small program folder of its own.

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/Container.h"
#include "stage/BackgroundStage.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {

// Each test gets its own temporary program folder with empty Scene/2D and Scene/3D. The destructor
// body resets the program folder before the QTemporaryDir member is destroyed, so the setting is
// cleared before the directory is removed.
struct Folder {
    QTemporaryDir dir;
    Folder() {
        SetProgramFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("Scene/2D"));
        QDir(dir.path()).mkpath(QStringLiteral("Scene/3D"));
    }
    ~Folder() { SetProgramFolder({}); }
    // Relative paths are joined with '/', so callers pass forward slashes.
    QString path(const QString& rel) const { return dir.path() + u'/' + rel; }
    // A name ending in .tga goes to targa. Any other name is saved by QImage as an 8 x 8
    // single-colour image, in the format that the suffix selects. An ASSERT_TRUE inside this void
    // helper returns only from the helper, not from the test.
    void picture(const QString& rel, QColor colour = Qt::blue) const {
        if (rel.endsWith(QLatin1String(".tga"))) return targa(rel);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path(rel)));
    }
    // An uncompressed 8 x 8 TGA with alpha (Qt reads TGA but does not write it).
    void targa(const QString& rel) const {
        QByteArray bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = 8;
        bytes[14] = 8;
        bytes[16] = 32;
        bytes[17] = 8;
        // There are 64 pixels for 8 x 8, at four bytes each.
        for (int i = 0; i < 64; ++i) bytes.append(QByteArray("\x80\x80\x80\x60", 4));
        bytes.append(QByteArray(8, '\0')).append(QByteArray("TRUEVISION-XFILE.\0", 18));
        // The header, the pixels and the trailer are written in one piece, and the file is closed
        // when the QFile goes out of scope.
        QFile file(path(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A one-triangle set container.
    void set(const QString& rel) const {
        std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        ScramblePayload(obj, LineRule::UpTo501);
        // The set's text is passed through ScramblePayload and then PackContainerBytes, and the
        // resulting bytes are what the .mz files of the Stage fixture hold.
        WriteFileBytes(path(rel).toStdString(), PackContainerBytes(obj));
    }
};

}  // namespace

TEST(Backgrounds, SetFilesFollowThePreviewName) {
    struct Case {
        const char* preview;
        bool twoLayer;
        const char *set, *texture, *layer, *layerTexture;
    } cases[] = {
        {"rain_.png", true, "rain_1.mz", "rain_1.jpg", "rain_2.mz", "rain_2.tga"},
        {"city.png", false, "city.mz", "city.jpg", "", ""},
        {"a.b_c.png", true, "a1.mz", "a1.jpg", "a2.mz", "a2.tga"},  // base up to the first dot; "_" anywhere
    };
    for (const Case& c : cases) {
        // Only file names are compared, so the made-up directory "/x/" does not need to exist.
        const SetFiles f = Backgrounds::setFiles(QStringLiteral("/x/") + QString::fromLatin1(c.preview));
        EXPECT_EQ(f.twoLayer, c.twoLayer) << c.preview;
        EXPECT_EQ(QFileInfo(f.set).fileName(), QString::fromLatin1(c.set)) << c.preview;
        EXPECT_EQ(QFileInfo(f.texture).fileName(), QString::fromLatin1(c.texture)) << c.preview;
        EXPECT_EQ(QFileInfo(f.layer).fileName(), QString::fromLatin1(c.layer)) << c.preview;
        EXPECT_EQ(QFileInfo(f.layerTexture).fileName(), QString::fromLatin1(c.layerTexture)) << c.preview;
    }
}

// In these rows, kind 5 registers in the 2D list and kind 6 in the 3D list. An unknown name is
// appended and returns its index, the same name again returns that index, and a name already
// listed returns its existing index. Kind 4, a name or folder containing "..", and an empty set
// name each return -1.
TEST(Backgrounds, RegisteringAddsOnceAndStaysInsideTheProgramFolder) {
    Folder f;
    f.picture(QStringLiteral("Scene/2D/a.jpg"));
    Backgrounds b;
    // Listing finds the single picture written above, so "online" will be appended at index 1.
    b.ListBackgrounds();
    ASSERT_EQ(b.BackList2D.size(), 1);
    const int first = b.RegisterBackground(5, QStringLiteral("Scene\\2D\\"), QStringLiteral("online"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(b.RegisterBackground(5, QStringLiteral("Scene\\2D\\"), QStringLiteral("online")), first);
    EXPECT_EQ(b.RegisterBackground(5, QStringLiteral("Scene\\2D\\"), QStringLiteral("a")), 0) << "a listed picture";
    EXPECT_EQ(b.BackList2D.size(), 2);
    // The 3D list is empty, so "beach_" takes index 0, and the "_" in the name adds an entry to
    // BackLib3D_T for the transparent layer.
    EXPECT_EQ(b.RegisterBackground(6, QStringLiteral("Scene\\3D\\"), QStringLiteral("beach_")), 0);
    EXPECT_TRUE(b.BackLib3D_T.size() == 1) << "a two-layer set gets its transparent layer";
    for (auto [kind, folder, name] : {std::tuple{4, "Scene\\2D\\", "x"}, std::tuple{5, "Scene\\2D\\", "../../etc/x"},
                                      std::tuple{5, "..\\..\\", "x"}, std::tuple{6, "Scene\\3D\\", ""}})
        EXPECT_EQ(b.RegisterBackground(kind, QString::fromLatin1(folder), QString::fromLatin1(name)), -1) << folder << name;
    // None of the rejected calls changed either list.
    EXPECT_EQ(b.BackList2D.size(), 2);
    EXPECT_EQ(b.BackList3D.size(), 1);
}

TEST(Backgrounds, AddingAPictureCopiesItWithoutLosingAnyFile) {
    Folder f;
    f.picture(QStringLiteral("Scene/2D/sky.jpg"), Qt::blue);
    QTemporaryDir elsewhere;
    const QString other = elsewhere.path() + QStringLiteral("/sky.jpg");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(other));
    Backgrounds b;
    b.ListBackgrounds();
    // Taking the size first lets the check after AddPicture detect any rewrite of the file that is
    // already in the folder.
    const qint64 before = QFileInfo(f.path(QStringLiteral("Scene/2D/sky.jpg"))).size();

    // A file already in the folder is listed as it is, not copied onto itself.
    EXPECT_EQ(b.AddPicture(f.path(QStringLiteral("Scene/2D/sky.jpg"))), 0);
    EXPECT_EQ(QFileInfo(f.path(QStringLiteral("Scene/2D/sky.jpg"))).size(), before);

    // Another file of the same name gets a free name; the list holds the copy.
    const int added = b.AddPicture(other);
    ASSERT_EQ(added, 1);
    EXPECT_EQ(QFileInfo(b.BackList2D[added]).fileName(), QStringLiteral("sky_2.jpg"));
    EXPECT_TRUE(b.BackList2D[added].startsWith(f.dir.path()));
    // Reading the stored picture back shows whether it is still blue, which means the red copy did
    // not overwrite it.
    EXPECT_EQ(QImage(f.path(QStringLiteral("Scene/2D/sky.jpg"))).pixelColor(1, 1).blue() > 200, true) << "the first sky is kept";
    // The added index has a material under materialName, so it can be shown like any listed
    // picture.
    ASSERT_NE(b.BackLib.find(Backgrounds::materialName(added)), nullptr);

    // Content that cannot be read as an image returns -1 and fills the error text. A file that
    // does not exist also returns -1, and the list keeps its two entries.
    QString error;
    QFile text(elsewhere.path() + QStringLiteral("/notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_EQ(b.AddPicture(text.fileName(), &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(b.AddPicture(elsewhere.path() + QStringLiteral("/missing.jpg"), &error), -1);
    EXPECT_EQ(b.BackList2D.size(), 2);
}

namespace {

// Members are built in declaration order, so the folder sets the program folder before the scene
// and the backgrounds exist. The dialog service is installed by its member initializer before the
// constructor body runs. The folder gets two pictures, a one-layer set "city", a two-layer set
// "rain_", and a "broken.png" preview that has no mesh. The host callbacks record the last viewer
// colour and count the captures.
struct Stage {
    Folder folder;
    CharacterScene scene;
    Backgrounds backgrounds;
    // The starting colour shows whether viewerColour was called, because each case compares
    // against it.
    QColor viewer{40, 40, 50};
    int captures = 0;
    std::unique_ptr<BackgroundStage> stage;
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();

    Stage() {
        folder.picture(QStringLiteral("Scene/2D/01.jpg"));
        folder.picture(QStringLiteral("Scene/2D/02.jpg"));
        folder.picture(QStringLiteral("Scene/3D/city.png"));
        folder.picture(QStringLiteral("Scene/3D/city.jpg"));
        folder.set(QStringLiteral("Scene/3D/city.mz"));
        folder.picture(QStringLiteral("Scene/3D/rain_.png"));
        folder.picture(QStringLiteral("Scene/3D/rain_1.jpg"));
        folder.set(QStringLiteral("Scene/3D/rain_1.mz"));
        folder.picture(QStringLiteral("Scene/3D/rain_2.tga"));
        folder.set(QStringLiteral("Scene/3D/rain_2.mz"));
        folder.picture(QStringLiteral("Scene/3D/broken.png"));
        backgrounds.ListBackgrounds();
        BackgroundStage::Host host;
        host.viewerColour = [this](const QColor& c) { viewer = c; };
        host.captureBodyViews = [this] { ++captures; };
        stage = std::make_unique<BackgroundStage>(scene, backgrounds, std::move(host));
        // Picture 0 is shown on Back, so every test starts with the 2D picture visible.
        scene.Back().setMaterial(&backgrounds.BackLib, Backgrounds::materialName(0));
        scene.Back().setVisible(true);
    }
    // Uninstalling with nullptr keeps the recording service from outliving this fixture.
    ~Stage() { DialogService::install(nullptr); }
    // This looks up the preview's full path in the 3D list; it returns -1 when the path is not
    // listed.
    int set(const char* preview) const { return int(backgrounds.BackList3D.indexOf(folder.path(QStringLiteral("Scene/3D/")) + QString::fromLatin1(preview))); }
};

}  // namespace

TEST(BackgroundStage, SetsShowWithTheirLayerAndFailuresChangeNothing) {
    Stage s;
    // One layer: the picture stays behind the set.
    ASSERT_TRUE(s.stage->V3ImageSelect(s.set("city.png")));
    EXPECT_TRUE(s.scene.Back3D().visible());
    EXPECT_FALSE(s.scene.Back3D_T().visible());
    EXPECT_TRUE(s.scene.Back().visible());
    EXPECT_TRUE(s.stage->b3);
    // The host's captureBodyViews runs once for this successful selection.
    EXPECT_EQ(s.captures, 1);
    // Two layers: the picture goes.
    ASSERT_TRUE(s.stage->V3ImageSelect(s.set("rain_.png")));
    EXPECT_TRUE(s.scene.Back3D_T().visible());
    EXPECT_FALSE(s.scene.Back().visible());
    // The transparent layer takes its material from the separate library BackLib3D_T.
    EXPECT_EQ(s.scene.Back3D_T().materialLibrary(), &s.backgrounds.BackLib3D_T);
    // A set without its mesh: a message, and the loaded set stays as it was.
    const size_t vertices = s.scene.Back3D().data().positions.size();
    // Box 3 switches the set off, as the mode-box table below also shows for a single click.
    s.stage->b1MouseUp(3);  // hide it first: the failure must not show it again
    EXPECT_FALSE(s.stage->b3);
    EXPECT_FALSE(s.stage->V3ImageSelect(s.set("broken.png")));
    EXPECT_FALSE(s.stage->b3) << "b3 is set only after the set has loaded";
    EXPECT_FALSE(s.scene.Back3D().visible());
    // The vertex count taken before the failed load is unchanged, so the failure did not replace
    // the mesh data.
    EXPECT_EQ(s.scene.Back3D().data().positions.size(), vertices);
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    // The message starts with kSetUnreadable and also names the failing preview, which is checked
    // on the next line.
    EXPECT_TRUE(s.dialogs->shown[0].text.startsWith(QString::fromUtf8(kSetUnreadable)));
    EXPECT_TRUE(s.dialogs->shown[0].text.contains(QStringLiteral("broken"))) << s.dialogs->shown[0].text.toStdString();
}

TEST(BackgroundStage, AMissingPictureIsReportedAndNotShownAsABlank) {
    Stage s;
    // Removing picture 1 after listing leaves a list entry whose file no longer exists.
    ASSERT_TRUE(QFile::remove(s.backgrounds.BackList2D[1]));
    EXPECT_FALSE(s.stage->V2ImageSelect(1));
    EXPECT_EQ(s.scene.Back().materialName(), Backgrounds::materialName(0)) << "the shown picture stays";
    EXPECT_TRUE(s.scene.Back().visible());
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    // The expected message is the prefix, then the path with native separators, then a line
    // reading "no such file".
    EXPECT_EQ(s.dialogs->shown[0].text, QString::fromUtf8(kPictureUnreadable) +
                                            QDir::toNativeSeparators(s.backgrounds.BackList2D[1]) +
                                            QStringLiteral("\nno such file"));
    // A failed selection triggers no capture; the successful selection of picture 0 after it
    // triggers exactly one.
    EXPECT_EQ(s.captures, 0);
    EXPECT_TRUE(s.stage->V2ImageSelect(0));
    EXPECT_EQ(s.captures, 1);
}

// A new Stage is built for each row, so no row depends on another. Box 1 is colour, box 2 the
// picture and box 3 the set. For the row {1, 2}, the first click turns the colour on and the
// viewer green. The second click shows the picture again, the viewer becomes black, b2 is set, and
// colourEnabled stays true.
TEST(BackgroundStage, ModeBoxesActOnTheStateBeforeTheClick) {
    // Each row: the clicks from the start-up state (2D picture on, a two-layer set loaded and
    // shown), and what is shown after them.
    struct Case {
        std::vector<int> clicks;
        bool back, set, layer, colourEnabled;
        QColor viewer;
        bool b1, b2;
    } cases[] = {
        {{1}, false, false, false, true, QColor(Qt::green), true, false},            // colour on
        {{1, 1}, false, false, false, false, QColor(Qt::black), true, false},        // colour off, radio stays
        {{2}, false, true, true, false, QColor(40, 40, 50), false, true},            // picture off
        {{2, 2}, false, true, true, false, QColor(40, 40, 50), false, true},         // a checked radio stays: off again
        {{3}, false, false, false, false, QColor(40, 40, 50), false, true},          // set off takes its layer too
        {{3, 3}, false, true, true, false, QColor(Qt::black), false, true},          // set on with its layer
        {{1, 2}, true, false, false, true, QColor(Qt::black), false, true},          // back to the picture
    };
    for (const Case& c : cases) {
        Stage s;
        ASSERT_TRUE(s.stage->V3ImageSelect(s.set("rain_.png")));
        // With the colour set to green, a click that turns the colour on is visible in viewer.
        // Resetting viewer after the set is loaded means that any change seen afterwards comes
        // from the clicks alone.
        s.stage->colour = Qt::green;
        s.viewer = QColor(40, 40, 50);
        for (int box : c.clicks) s.stage->b1MouseUp(box);
        // The label shows the first one or two clicks, which is all that any row holds.
        const QString what = QStringLiteral("clicks %1").arg(c.clicks.size() > 1 ? QStringLiteral("%1,%2").arg(c.clicks[0]).arg(c.clicks[1]) : QString::number(c.clicks[0]));
        EXPECT_EQ(s.scene.Back().visible(), c.back) << qPrintable(what);
        EXPECT_EQ(s.scene.Back3D().visible(), c.set) << qPrintable(what);
        EXPECT_EQ(s.scene.Back3D_T().visible(), c.layer) << qPrintable(what);
        EXPECT_EQ(s.stage->colourEnabled, c.colourEnabled) << qPrintable(what);
        EXPECT_EQ(s.viewer, c.viewer) << qPrintable(what);
        EXPECT_EQ(s.stage->b1, c.b1) << qPrintable(what);
        EXPECT_EQ(s.stage->b2, c.b2) << qPrintable(what);
    }
}

int main(int argc, char** argv) {
    // A QCoreApplication is enough here because this file creates no widgets.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
