// mirra-render run as a process on a fresh copy of the demo program folder: its failures and a
// picture of the standard person.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the process crashed or was not finished within the wait.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// home is one copy shared by the whole suite, so files a test writes there stay for the tests
// after it. outDir is new for each test.
class RenderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new QTemporaryDir;
        const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
        ASSERT_FALSE(demo.isEmpty()) << "MIRRA_PROGRAM_DIR is not set";
        // The data only: the programs stay where they are.
        QDirIterator it(demo, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString rel = QDir(demo).relativeFilePath(src);
            // A relative path without a slash is a file at the top of the folder, so those files
            // are skipped. Hidden files are not listed, because QDir::Hidden is not passed.
            if (!rel.contains(u'/')) continue;
            const QString dst = home->filePath(rel);
            QDir().mkpath(QFileInfo(dst).absolutePath());
            ASSERT_TRUE(QFile::copy(src, dst)) << rel.toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    // MIRRA_HOME points the tool at the suite's copy. The wait uses EXPECT rather than ASSERT, so
    // a timeout still returns whatever output was read, with exit code -1.
    ToolRun run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRRA_HOME", home->path());
        p.setProcessEnvironment(env);
        p.start(MIRRA_RENDER, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Paths inside the per-test folder, which starts out empty.
    QString out(const QString& name) { return outDir.filePath(name); }

    static QTemporaryDir* home;
    QTemporaryDir outDir;
};

QTemporaryDir* RenderTool::home = nullptr;

// blocker is an ordinary file, so any path under "blocker/" cannot be created. The table expects
// exit code 2 for malformed arguments and 1 for well-formed requests that fail.
TEST_F(RenderTool, BadRequestsFailWithAReasonAndWriteNothing) {
    QFile blocker(out("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QStringList args;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {{"--wear", "nosuch", "--obj", out("a.obj")}, 1, "nosuch"},
        {{"--wear", "blouse,nosuch", "--png", out("a.png")}, 1, "nosuch"},
        {{"--size", "0x10", "--png", out("a.png")}, 2, "--size"},
        {{"--size", "wide", "--png", out("a.png")}, 2, "--size"},
        {{"--size", "8193x100", "--png", out("a.png")}, 2, "8192"},
        {{"--view", "up", "--png", out("a.png")}, 2, "--view"},
        {{"--sex", "3", "--png", out("a.png")}, 2, "--sex"},
        {{"--person", "1", "--sex", "1", "--png", out("a.png")}, 2, "exclude"},
        {{"--png"}, 2, "needs a value"},
        {{"--sex", "1"}, 2, "nothing to write"},
        {{"--frobnicate"}, 2, "unknown argument"},
        {{"--person", "999", "--obj", out("a.obj")}, 1, "no person 999"},
        {{"--outfit", "999", "--obj", out("a.obj")}, 1, "no saved outfit 999"},
        {{"--background", "moon", "--png", out("a.png")}, 1, "moon"},
        {{"--png", out("blocker/a.png")}, 1, "blocker"},
        {{"--obj", out("blocker/a.obj")}, 1, "blocker"},
        {{"--glb", out("blocker/a.glb")}, 1, "blocker"},
    };
    // Each case must exit with its code, print a message naming the tool and the reason on stderr,
    // and print nothing on stdout.
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("mirra-render:")) << what;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
    // After all cases, blocker is still the only entry. No case left a file or folder behind, not
    // even the "shot" style subfolders an output path could need.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"blocker"});
}

TEST_F(RenderTool, DrawsThePersonInFrontOfTheBackground) {
    // The folder shot/ does not exist beforehand, so this also checks that the tool creates
    // missing folders.
    const ToolRun r = run({"--size", "200x300", "--png", out("shot/person.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("png\t")) << r.out.toStdString();
    const QImage image(out("shot/person.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(200, 300));
    // The person stands in the middle: the centre differs from every corner.
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    // (100, 150) is the middle of the 200x300 picture. The corners are taken 2 pixels inside the
    // edges.
    const QRgb centre = image.pixel(100, 150);
    for (const QPoint& corner : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 297), QPoint(197, 297)})
        EXPECT_GT(distance(centre, image.pixel(corner)), 40) << corner.x() << "," << corner.y();
}

TEST_F(RenderTool, ExportsTheDressedPerson) {
    // One run writes both files and passes a comma-separated list of garment names.
    const ToolRun r = run({"--sex", "1", "--wear", "mtee,chinos,crop", "--view", "back", "--obj", out("m/man.obj"), "--glb",
                       out("m/man.glb")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("obj\t") && r.out.contains("glb\t")) << r.out.toStdString();
    QFile obj(out("m/man.obj"));
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    const QByteArray text = obj.readAll();
    // The leading and trailing "\n" make each match a whole `o` line, not part of a longer name.
    for (const char* object : {"\no preview_mesh\n", "\no hair_crop\n"}) EXPECT_TRUE(text.contains(object)) << object;
    EXPECT_TRUE(text.contains("_mtee\n") && text.contains("_chinos\n"));
    EXPECT_TRUE(QFileInfo::exists(out("m/man.mtl")));
    // More than 1000 bytes, so the glTF binary holds more than an empty scene.
    EXPECT_GT(QFileInfo(out("m/man.glb")).size(), 1000);
}

TEST_F(RenderTool, DressesASavedOutfit) {
    // An outfit saved for the male model: a hairstyle and a T-shirt.
    QDir().mkpath(home->filePath("Scene/Export"));
    QFile ini(home->filePath("Scene/Export/Export.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The file uses "\r\n" line ends. It stays in the suite-wide copy, so tests that run after
    // this one see the saved outfit too.
    ini.write("[count]\r\ncount=1\r\n[ex1]\r\ntime=20261213080000\r\nCaption=20261213080000\r\n"
              "ImageFile=20261213080000.bmp\r\nSex=1\r\nhead=\r\nheadindex=0\r\nhair=crop\r\npCount=0\r\n"
              "cCount=1\r\ncs1=1\r\nck1=mtee\r\n");
    ini.close();
    // "--outfit 1" selects the section [ex1] written above.
    const ToolRun r = run({"--outfit", "1", "--obj", out("outfit.obj")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile obj(out("outfit.obj"));
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    const QByteArray text = obj.readAll();
    for (const char* object : {"\no preview_mesh\n", "\no pant1_mtee\n", "\no hair_crop\n"})
        EXPECT_TRUE(text.contains(object)) << object;
    EXPECT_FALSE(text.contains("blouse")) << "the start-up garment is not worn with an outfit";
}

}  // namespace

// Only a QGuiApplication is made here, without the program-folder copy that RunOnDemoCopy does.
// The suite makes its own copy in SetUpTestSuite.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
