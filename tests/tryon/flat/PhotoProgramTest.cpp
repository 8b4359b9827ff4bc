// The photo try-on program on a copy of the demo folder, without a window: garments laid on the
// person's picture where they belong, each picture saved as a new file under "photo\out\", and
// its failures.

#include "scene/Container.h"
#include "tryon/BodyViewCapture.h"
#include "../../support/DemoFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PhotoRun {
    int code = -1;
    QString out, err;
};

PhotoRun Photo(const QString& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRRA_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MIRRA_PHOTO_PROGRAM), args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
            QString::fromLocal8Bit(p.readAllStandardError()).trimmed()};
}

class PhotoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyDemoFolder(qEnvironmentVariable("MIRRA_PROGRAM_DIR"), home.path()));
        QDir(home.filePath(QStringLiteral("photo/out"))).removeRecursively();
    }
    QTemporaryDir home;
};

}  // namespace

TEST_F(PhotoProgram, SavesTheGarmentsOnThePersonAsNewFiles) {
    const PhotoRun first = Photo(home.path(), {QStringLiteral("--wear"), QStringLiteral("1_yy,2_jeans"), QStringLiteral("--save")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QImage saved(first.out);
    ASSERT_EQ(saved.size(), mirra::FlatReferenceSize());
    EXPECT_TRUE(first.out.startsWith(QDir(home.filePath(QStringLiteral("photo/out"))).absolutePath()));
    // Where the jeans' front picture is opaque the saved picture shows it, at the same place.
    const QImage jeans = mirra::LoadPictureFromContainer(home.filePath(QStringLiteral("cloths/favorite/2_jeans_F.mmz")).toStdString());
    ASSERT_FALSE(jeans.isNull());
    int checked = 0;
    for (int y = 0; y < jeans.height(); y += 37)
        for (int x = 0; x < jeans.width(); x += 29)
            if (qAlpha(jeans.pixel(x, y)) == 255) {
                EXPECT_EQ(saved.pixel(x, y), jeans.pixel(x, y)) << x << "," << y;
                ++checked;
            }
    EXPECT_GT(checked, 20);
    // Saved again at once: another file, the first untouched.
    const PhotoRun second = Photo(home.path(), {QStringLiteral("--wear"), QStringLiteral("1_yy"), QStringLiteral("--save")});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_NE(second.out, first.out);
    EXPECT_EQ(QImage(first.out), saved);
}

TEST_F(PhotoProgram, Failures) {
    const struct {
        QStringList args;
        int code;
    } table[] = {
        {{QStringLiteral("--wear"), QStringLiteral("1_nothing"), QStringLiteral("--save")}, 1},
        {{QStringLiteral("--photo"), QStringLiteral("/no/such/photo.jpg"), QStringLiteral("--save")}, 1},
        {{QStringLiteral("--side"), QStringLiteral("X")}, 2},
        {{QStringLiteral("--frobnicate")}, 2},
    };
    for (const auto& c : table) {
        const PhotoRun r = Photo(home.path(), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // Without the person's pictures and without a photo there is nothing to save.
    for (const char* s : {"F", "B", "L", "R"}) QFile::remove(home.filePath(QStringLiteral("model/exBody_") + QLatin1String(s) + ".bmp"));
    EXPECT_EQ(Photo(home.path(), {QStringLiteral("--save")}).code, 1);
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("photo/out"))).exists() &&
                 !QDir(home.filePath(QStringLiteral("photo/out"))).isEmpty());
    // With the user's own photo it can.
    QImage photo(300, 400, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(home.filePath(QStringLiteral("me.png"))));
    const PhotoRun own = Photo(home.path(), {QStringLiteral("--photo"), home.filePath(QStringLiteral("me.png")), QStringLiteral("--save")});
    ASSERT_EQ(own.code, 0) << own.err.toStdString();
    EXPECT_EQ(QImage(own.out).pixelColor(300, 400), QColor(Qt::darkGreen));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
