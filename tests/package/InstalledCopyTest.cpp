// The installed copy: how it is told from a portable one, where each user's program folder lies
// and how that folder is seeded from the packaged content.

#include "platform/InstalledCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace mirra;

namespace {

// Creates any missing parent folders first, so callers can name deep paths directly. A failed open
// ends only this helper, not the calling test. The later checks then report the missing file
// themselves.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(text);
}

// Gives the marker text "<missing>" instead of an empty array when the file cannot be opened, so
// an absent file never equals an expected empty content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A packaged content folder with a few files in nested folders.
struct Packaged {
    // Owns the whole fake tree, which is deleted with its contents when the Packaged object goes
    // out of scope.
    QTemporaryDir root;
    // Works because root is declared first and so is built before this initialiser calls
    // root.filePath. Mirrors an installed layout: the content lies under usr/share/mirra beside a
    // usr/bin folder.
    QString shared = root.filePath("usr/share/mirra");
    Packaged() {
        writeFile(shared + "/model/ini/humans.ini", "[humans]\ncount=0\n");
        // A 70000-byte file beside the short texts, so the copy is checked on more than a few
        // bytes.
        writeFile(shared + "/model/3ds/woman.mz", QByteArray(70000, 'w'));
        writeFile(shared + "/cloths/favorite/sapphire.ini", "[cloth]\nCaption=sapphire\n");
        // The empty usr/bin stands where the executable would sit; InstalledContentFolder is asked
        // about this folder.
        QDir().mkpath(root.filePath("usr/bin"));
    }
};

}  // namespace

TEST(InstalledCopy, ToldFromAPortableCopyByTheFolders) {
    Packaged p;
    const QString bin = p.root.filePath("usr/bin");
    // The content folder comes back cleaned, and the next line shows that a trailing slash on the
    // executable folder gives the same answer.
    EXPECT_EQ(InstalledContentFolder(bin), QDir::cleanPath(p.shared));
    EXPECT_EQ(InstalledContentFolder(bin + "/"), QDir::cleanPath(p.shared));

    struct Case {
        const char* what;
        QString exeFolder;
    };
    // Each subfolder built below is one layout that must not count as installed.
    QTemporaryDir other;
    // A Model folder beside the executable is spelled differently in case from model, and per the
    // case text it still marks a portable copy.
    QDir().mkpath(other.filePath("portable/bin/Model"));
    QDir().mkpath(other.filePath("portable/share/mirra/model"));
    QDir().mkpath(other.filePath("opt/mirra/share/mirra/model"));
    QDir().mkpath(other.filePath("bare/bin"));
    // share/mirra exists here but holds nothing, so the folder alone does not make a copy
    // installed.
    QDir().mkpath(other.filePath("empty/bin"));
    QDir().mkpath(other.filePath("empty/share/mirra"));
    const Case notInstalled[] = {
        {"content beside the executable (any case)", other.filePath("portable/bin")},
        {"a folder not named bin", other.filePath("opt/mirra")},
        {"no share/mirra", other.filePath("bare/bin")},
        {"share/mirra without content", other.filePath("empty/bin")},
        {"a missing folder", other.filePath("gone/bin")},
    };
    // An empty result is how "not installed" is reported for each layout.
    for (const Case& c : notInstalled) EXPECT_TRUE(InstalledContentFolder(c.exeFolder).isEmpty()) << c.what;
    // Not installed: the executable's folder stays the program folder.
    EXPECT_EQ(InstalledProgramFolder(other.filePath("portable/bin")), other.filePath("portable/bin"));
}

TEST(InstalledCopy, UserFolderFollowsXdgDataHome) {
    // Keeps the caller's value, which is null when the variable was unset, so it can be put back
    // at the end.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    struct Case {
        const char* value;
        QString expected;
    };
    // A trailing slash is dropped before mirra is appended. A relative path and an empty value
    // both fall back to ~/.local/share/mirra.
    const Case cases[] = {
        {"/srv/data/", "/srv/data/mirra"},
        {"relative/data", QDir::homePath() + "/.local/share/mirra"},  // ignored, as the base directory rules say
        {"", QDir::homePath() + "/.local/share/mirra"},
    };
    for (const Case& c : cases) {
        qputenv("XDG_DATA_HOME", c.value);
        EXPECT_EQ(UserProgramFolder(), c.expected) << c.value;
    }
    // An unset variable is checked apart from an empty one, since qgetenv tells them apart.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserProgramFolder(), QDir::homePath() + "/.local/share/mirra");
    // Restores only a value that existed; otherwise qunsetenv above has already left the variable
    // unset.
    if (!saved.isNull()) qputenv("XDG_DATA_HOME", saved);
}

TEST(InstalledCopy, FirstSeedCopiesEverythingWritableAndOnce) {
    Packaged p;
    // Takes the owner's write bit off one packaged file; its seeded copy must still come out
    // writable, as checked below.
    QFile(p.shared + "/cloths/favorite/sapphire.ini").setPermissions(QFile::ReadOwner | QFile::ReadOther);
    QTemporaryDir home;
    // The data parent folder does not exist yet, so seeding must create it.
    const QString target = home.filePath("data/mirra");
    QString error;
    ASSERT_TRUE(SeedProgramFolder(p.shared, target, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(target + "/model/ini/humans.ini"), "[humans]\ncount=0\n");
    EXPECT_EQ(readFile(target + "/model/3ds/woman.mz"), QByteArray(70000, 'w'));
    EXPECT_TRUE(QFileInfo(target + "/cloths/favorite/sapphire.ini").permissions() & QFile::WriteOwner);
    EXPECT_TRUE(QFileInfo::exists(target + "/.mirra-seeded"));
    // Nothing is left beside the folder from the staging copy.
    EXPECT_EQ(QDir(home.filePath("data")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"mirra"}));

    // The user's changes and deletions stand at a later start with the same content.
    writeFile(target + "/model/ini/humans.ini", "[humans]\ncount=1\n");
    // Deleting a seeded file checks that a later seed with unchanged content does not bring it
    // back.
    QFile::remove(target + "/model/3ds/woman.mz");
    ASSERT_TRUE(SeedProgramFolder(p.shared, target, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(target + "/model/ini/humans.ini"), "[humans]\ncount=1\n");
    EXPECT_FALSE(QFileInfo::exists(target + "/model/3ds/woman.mz"));
}

TEST(InstalledCopy, NewerContentAddsWhatIsMissingAndKeepsTheUsersFiles) {
    Packaged p;
    QTemporaryDir home;
    const QString target = home.filePath("mirra");
    ASSERT_TRUE(SeedProgramFolder(p.shared, target));
    writeFile(target + "/model/ini/humans.ini", "[humans]\ncount=1\n");

    // An upgrade brings a new garment and changes a packaged file the user has changed too.
    writeFile(p.shared + "/cloths/favorite/ruby.ini", "[cloth]\nCaption=ruby\n");
    // The packaged humans.ini changes as well, and the user's edited copy must win over it.
    writeFile(p.shared + "/model/ini/humans.ini", "[humans]\ncount=0\nnew=1\n");
    QString error;
    ASSERT_TRUE(SeedProgramFolder(p.shared, target, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(target + "/cloths/favorite/ruby.ini"), "[cloth]\nCaption=ruby\n");
    EXPECT_EQ(readFile(target + "/model/ini/humans.ini"), "[humans]\ncount=1\n");
    // No staging file named like name.mirra-seed-* may remain beside the newly added garment.
    EXPECT_TRUE(QDir(target + "/cloths/favorite").entryList({"*.mirra-seed-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(InstalledCopy, AFolderTheUserMadeIsCompleted) {
    Packaged p;
    QTemporaryDir home;
    const QString target = home.filePath("mirra");
    // A folder the user created before any seed, holding only a settings file, must keep that file
    // and gain the packaged content.
    writeFile(target + "/mirra.ini", "[Port]\nPort=7000\n");
    ASSERT_TRUE(SeedProgramFolder(p.shared, target));
    EXPECT_EQ(readFile(target + "/mirra.ini"), "[Port]\nPort=7000\n");
    EXPECT_EQ(readFile(target + "/cloths/favorite/sapphire.ini"), "[cloth]\nCaption=sapphire\n");
}

TEST(InstalledCopy, AFailedSeedSaysWhyAndLeavesNoHalfFolder) {
    Packaged p;
    QTemporaryDir home;
    // A plain file where the parent folder should be makes the target impossible to create, so
    // seeding must fail with a reason.
    writeFile(home.filePath("data"), "a file where the folder should be");
    QString error;
    EXPECT_FALSE(SeedProgramFolder(p.shared, home.filePath("data/mirra"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A packaged file that cannot be read stops the copy; the staging folder goes away.
    if (::geteuid() != 0) {
        // Empty permissions make the 70000-byte file unreadable even to its owner.
        QFile(p.shared + "/model/3ds/woman.mz").setPermissions({});
        error.clear();
        EXPECT_FALSE(SeedProgramFolder(p.shared, home.filePath("mirra"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(home.filePath("mirra")));
        // No staging folder named .mirra-seed-* may be left in the parent after the failure.
        EXPECT_EQ(QDir(home.path()).entryList({".mirra-seed-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
    }
}

TEST(InstalledCopy, StartsAtTheSameMomentShareOneWholeCopy) {
    Packaged p;
    // Forty 20000-byte files give the four calls a copy long enough to overlap. Each file is
    // filled with one letter cycling through a to z; file 27, for example, holds 'b', since 27 %
    // 26 = 1.
    for (int i = 0; i < 40; ++i) writeFile(p.shared + QStringLiteral("/Scene/2D/%1.jpg").arg(i), QByteArray(20000, char('a' + i % 26)));
    QTemporaryDir home;
    const QString target = home.filePath("mirra");
    std::vector<std::thread> starts;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // Each start finds the whole content as soon as its seeding returns.
            if (!SeedProgramFolder(p.shared, target)) return;
            bool whole = true;
            for (int j = 0; j < 40; ++j)
                whole = whole && QFileInfo(target + QStringLiteral("/Scene/2D/%1.jpg").arg(j)).size() == 20000;
            // ok is atomic because all four threads add to it.
            ok += whole ? 1 : 0;
        });
    for (std::thread& t : starts) t.join();
    EXPECT_EQ(ok.load(), 4);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(readFile(target + QStringLiteral("/Scene/2D/%1.jpg").arg(i)), QByteArray(20000, char('a' + i % 26))) << i;
    // Only the target folder may remain; no staging copy from any thread.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"mirra"}));
}
