// Motion-JPEG files as a media player reads them back.

#include "platform/MotionJpeg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace mirra;

namespace {

// Solid frames whose green rises by 20 each, so the first frame is (200, 40, 30), the colour
// checked on 444–445.
std::vector<QImage> Frames(int n, QSize size) {
    std::vector<QImage> out;
    for (int i = 0; i < n; ++i) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(200, 40 + 20 * i, 30));
        out.push_back(img);
    }
    return out;
}

TEST(MotionJpeg, APlayerReadsTheFramesBack) {
    // A folder name with spaces and Chinese, as a program folder may have.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/试衣 间-XXXXXX"));
    const QString path = dir.filePath("turn.wmv");  // the extension does not matter to the player
    QString why;
    // Six frames at 12 per second make about 500 ms, the duration checked on 446; why receives the
    // reason for any failure.
    ASSERT_TRUE(WriteMotionJpeg(path, Frames(6, {64, 48}), 12, 85, &why)) << why.toStdString();

    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    QImage first;
    // Keeps only the first valid frame the sink delivers.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
        if (first.isNull() && f.isValid()) first = f.toImage();
    });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    player.setSourceDevice(&file, QUrl::fromLocalFile(path));
    player.play();
    // Polls in 25 ms waits up to 200 times, about 5 s, stopping at the first frame or on any
    // player error.
    for (int i = 0; i < 200 && first.isNull() && player.error() == QMediaPlayer::NoError; ++i) QTest::qWait(25);
    ASSERT_EQ(player.error(), QMediaPlayer::NoError) << player.errorString().toStdString();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(64, 48));
    const QColor c = first.pixelColor(32, 24);
    // A tolerance of 12 allows for JPEG loss on a flat colour.
    EXPECT_NEAR(c.red(), 200, 12);
    EXPECT_NEAR(c.green(), 40, 12);
    EXPECT_NEAR(player.duration(), 500, 100);
}

TEST(MotionJpeg, BadInputWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.avi");
    std::vector<QImage> mixed = Frames(2, {64, 48});
    mixed.push_back(Frames(1, {32, 32}).front());
    QString why;
    // An empty frame list is refused.
    EXPECT_FALSE(WriteMotionJpeg(path, {}, 12, 85, &why));
    // The third frame is 32x32 against two 64x48 frames, so the reason must mention size.
    EXPECT_FALSE(WriteMotionJpeg(path, mixed, 12, 85, &why));
    EXPECT_TRUE(why.contains("size")) << why.toStdString();
    // Neither refusal leaves a file behind.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
