/*
 * Checks how an item path passed to a second start of the program reaches the instance already
 * running, and how such paths become item keys. SetUp points MIRRA_HOME at a fresh temporary
 * folder before each test, and the expectations treat that folder as the program folder. An
 * ItemHandOver that listens gets paths through handOver or from another process. It reduces each
 * path with ItemPathOf to a folder-relative key without extension, passes the key to its installer
 * callback and keeps it in PendingItemPath.
 */
#include "platform/Paths.h"
#include "shell/ItemHandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;

namespace {
class HandOver : public ::testing::Test {
protected:
    void SetUp() override { qputenv("MIRRA_HOME", home.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("MIRRA_HOME"); }
    QTemporaryDir home;
};
}  // namespace

TEST_F(HandOver, ASecondStartHandsItsItemToTheRunningInstanceOnce) {
    ItemHandOver running;
    ASSERT_TRUE(running.listen());
    QStringList installed;
    // Each key given to the installer is appended here, so one entry afterwards shows that the
    // item was handed over exactly once.
    running.installer = [&](const QString& p) { installed << p; };
    QSignalSpy spy(&running, &ItemHandOver::received);

    // The real executable, started with an item, passes it on and ends at once.
    const QString item = home.filePath("cloths/favorite/skirt.zip");
    QProcess second;
    second.start(QStringLiteral(MIRRA_EXECUTABLE), {item});
    ASSERT_TRUE(second.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (spy.isEmpty() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // waitForFinished() is false for a process that has already ended.
    if (second.state() != QProcess::NotRunning) {
        ASSERT_TRUE(second.waitForFinished(20000));
    }
    EXPECT_EQ(second.exitCode(), 0);
    // Both the folder prefix and the ".zip" extension are gone from the key.
    ASSERT_EQ(installed, QStringList({"cloths/favorite/skirt"}));
    EXPECT_EQ(running.PendingItemPath, "cloths/favorite/skirt");

    // Another instance cannot take the same name.
    ItemHandOver other;
    // A second listener fails while the first still holds the name.
    EXPECT_FALSE(other.listen());
}

TEST_F(HandOver, PathsOutsideTheProgramFolderAreRefused) {
    ItemHandOver h;
    QStringList installed;
    h.installer = [&](const QString& p) { installed << p; };
    // Both refused cases: an absolute path outside the folder, and one that climbs out of it with
    // "..".
    h.handOver("/etc/passwd");
    h.handOver(home.filePath("../elsewhere/item.zip"));
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_TRUE(h.PendingItemPath.isEmpty());
    h.handOver(home.filePath("Peishi/new.zip"));
    EXPECT_EQ(installed, QStringList({"Peishi/new"}));
}

TEST_F(HandOver, ItemPathsAreRelativeToTheProgramFolder) {
    const struct {
        QString given, item;
    } cases[] = {
        {"cloths/favorite/abc", "cloths/favorite/abc"},          // from another working folder
        {"cloths\\favorite\\abc.mz", "cloths/favorite/abc"},   // separators and extension
        {home.filePath("hair/female/7_bob.tar.gz"), "hair/female/7_bob"},
        {"./cloths/./x/../favorite/abc", "cloths/favorite/abc"},
        {"../cloths/abc", ""},
        {"", ""},
        {".", ""},
        {home.path() + "/../" + QFileInfo(home.path()).fileName() + "x/abc", ""},  // a sibling folder sharing the prefix
    };
    // The given path is streamed with each failure, so a failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(ItemHandOver::ItemPathOf(c.given), c.item) << c.given.toStdString();
}

TEST_F(HandOver, NoRunningInstanceMeansNoHandOver) {
    // With no listener in this process, sending reports false.
    EXPECT_FALSE(ItemHandOver::sendToRunningInstance(home.filePath("x.zip"), 300));
}

int main(int argc, char** argv) {
    // QSignalSpy and processEvents need the application object, so it exists before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
