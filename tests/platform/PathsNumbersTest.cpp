/*
 * Covers path and number helpers. The Paths tests make real files in temporary folders with touch.
 * They check that Windows-style relative paths resolve to the on-disk letter case, and that the
 * caching PathResolver agrees with ResolvePathIn and notices changed folders. They also check file
 * searches, containment checks and generated names. Several tests reset folder times with
 * utimensat to imitate listings taken within one clock tick of a change, or long after it. The
 * Numbers tests pin down rounding, text formatting and parsing of reals, independent of the C
 * locale.
 */
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <set>

using namespace mirra;

namespace {
// Creates any missing parent folders, then an empty file that closes when f goes out of scope. A
// failed ASSERT here ends only this helper, not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(Paths, ResolvesBackslashesAndLetterCase) {
    QTemporaryDir dir;
    touch(dir.filePath("Head/person/Face1.JPG"));
    touch(dir.filePath("model/ini/models.ini"));
    const QString base = dir.path();
    struct Case {
        const char* relative;
        QString expected;
    } cases[] = {
        {"head\\Person\\face1.jpg", base + "/Head/person/Face1.JPG"},
        {"HEAD/PERSON/", base + "/Head/person/"},
        {"Model\\INI\\Models.ini", base + "/model/ini/models.ini"},
        {"model\\ini\\humans.ini", base + "/model/ini/humans.ini"},  // new file keeps the named case
        {"model\\New\\x.ini", base + "/model/New/x.ini"},
        {"cloths\\favorite\\", base + "/cloths/favorite/"},
    };
    // Backslashes become slashes, and each existing part is matched to its on-disk case whatever
    // case was given. Parts that don't exist keep the given case, and a trailing separator is
    // kept.
    for (const auto& c : cases) EXPECT_EQ(ResolvePathIn(base, c.relative), c.expected) << c.relative;

    // SetProgramFolder overrides the folder ResolvePath works in. The empty value passed
    // afterwards undoes this for later tests.
    SetProgramFolder(base);
    EXPECT_EQ(ProgramFolder(), base);
    EXPECT_EQ(ResolvePath("head\\person\\FACE1.jpg"), base + "/Head/person/Face1.JPG");
    SetProgramFolder({});
}

TEST(Paths, ResolverAgreesWithResolvePathAndSeesNewFiles) {
    QTemporaryDir dir;
    touch(dir.filePath("Cloths/Favorite/Skirt.MZ"));
    touch(dir.filePath("x.ini"));
    const QString base = dir.path();
    PathResolver resolver(base);
    for (const char* rel : {"cloths\\favorite\\skirt.mz", "CLOTHS/FAVORITE/Skirt.png", "cloths\\none\\a.ini", "x.ini",
                            "cloths\\favorite\\", "cloths//favorite\\skirt.mz", ""}) {
        bool exists = false;
        // Each path must resolve exactly as the uncached ResolvePathIn does, including the empty
        // one, a missing folder and a doubled separator. The exists flag must match the disk.
        EXPECT_EQ(resolver.resolve(rel, &exists), ResolvePathIn(base, rel)) << rel;
        EXPECT_EQ(exists, QFileInfo::exists(ResolvePathIn(base, rel))) << rel;
    }
    // A file made just after its folder was listed is found in any case, within the same clock tick.
    EXPECT_EQ(ResolvePathIn(base, "cloths\\favorite\\new.ini"), base + "/Cloths/Favorite/new.ini");
    touch(dir.filePath("Cloths/Favorite/New.INI"));
    EXPECT_EQ(ResolvePathIn(base, "cloths\\favorite\\new.ini"), base + "/Cloths/Favorite/New.INI");

    // The same for a resolver made after a listing taken before the file was made. The folder's
    // time is set back to what the listing saw, as when both fall in one clock tick.
    const QByteArray favorite = QFile::encodeName(dir.filePath("Cloths/Favorite"));
    // utimensat takes tick[0] as the access time and tick[1] as the modification time; both are
    // set to now.
    timespec tick[2];
    clock_gettime(CLOCK_REALTIME, &tick[0]);
    tick[1] = tick[0];
    // The folder's time is pinned before the resolver lists it.
    ASSERT_EQ(::utimensat(AT_FDCWD, favorite.constData(), tick, 0), 0);
    PathResolver early(base);
    EXPECT_EQ(early.resolve("cloths\\favorite\\later.ini"), base + "/Cloths/Favorite/later.ini");
    touch(dir.filePath("Cloths/Favorite/LATER.ini"));
    // Setting the same time again hides the new file's change to the folder's modification time.
    // The folder then looks as it did to early, and a fresh resolver must still return LATER.ini.
    ASSERT_EQ(::utimensat(AT_FDCWD, favorite.constData(), tick, 0), 0);
    EXPECT_EQ(PathResolver(base).resolve("cloths\\favorite\\later.ini"), base + "/Cloths/Favorite/LATER.ini");
}

TEST(Paths, ResolverTellsWhetherAFreshOneWouldAnswerAlike) {
    QTemporaryDir dir;
    const QString base = dir.path();
    touch(dir.filePath("hair/female/bob.png"));
    // Folders aged, so that listings are not taken within a clock tick of a change.
    auto ageAll = [&](int seconds) {
        // Moves the access and modification times of the base folder, hair and hair/female back by
        // the given number of seconds.
        const timespec past[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        for (const char* d : {"", "hair", "hair/female"})
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(d)).constData(), past, 0), 0);
    };
    ageAll(60);
    PathResolver resolver(base);
    EXPECT_EQ(resolver.resolve("Hair\\Female\\BOB.png"), base + "/hair/female/bob.png");
    // stillCurrent stays true while no folder the resolver consulted has changed since.
    EXPECT_TRUE(resolver.stillCurrent());
    touch(dir.filePath("hair/female/Bob_tietu.tga"));  // a new file in a folder it looked at
    // The new file changes the modification time of hair/female, a folder the resolver read.
    EXPECT_FALSE(resolver.stillCurrent());

    // Aged again, to 30 seconds back, so the new resolver's listings come well over a clock tick
    // after the last change.
    ageAll(30);
    PathResolver renamed(base);
    renamed.resolve("hair\\female\\bob.png");
    ASSERT_TRUE(renamed.stillCurrent());
    ASSERT_TRUE(QDir(base).rename("hair/female", "hair/Female"));  // the folder's letter case changed
    // A rename that changes only letter case still changes the listing of hair, so the resolver
    // must report that a fresh one could answer differently.
    EXPECT_FALSE(renamed.stillCurrent());
}

TEST(Paths, ProgramFolderFollowsEnvironment) {
    QTemporaryDir dir;
    qputenv("MIRRA_HOME", (dir.path() + "/").toLocal8Bit());
    // The trailing slash given in MIRRA_HOME is dropped.
    EXPECT_EQ(ProgramFolder(), dir.path());
    qunsetenv("MIRRA_HOME");
    // Without the variable, the result is some other folder than the temporary one.
    EXPECT_NE(ProgramFolder(), dir.path());
}

TEST(Paths, FindFilesSortsByNameAndMatchesPatterns) {
    QTemporaryDir dir;
    for (const char* n : {"b.jpg", "A.JPG", "c.png", "skirt_red.jpg", "skirt.mz", "sub/x.jpg"})
        touch(dir.filePath(n));
    struct Case {
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"*.jpg", {"A.JPG", "b.jpg", "skirt_red.jpg"}},
        {"*", {"A.JPG", "b.jpg", "c.png", "skirt.mz", "skirt_red.jpg"}},
        {"skirt_*.jpg", {"skirt_red.jpg"}},
        {"*.MZ", {"skirt.mz"}},
        {"?.png", {"c.png"}},
        {"*.bmp", {}},
    };
    // Patterns match ignoring case, and only files are returned (sub is left out). Results are
    // ordered ignoring case, so A.JPG comes before b.jpg.
    for (const auto& c : cases) EXPECT_EQ(FindFiles(dir.path(), c.pattern), c.expected) << c.pattern;
    EXPECT_EQ(FindFolders(dir.path()), QStringList({"sub"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(FindFiles(dir.filePath("none"), "*").isEmpty());

    // Names and patterns beyond ASCII, and brackets taken literally as the Windows search does.
    QTemporaryDir other;
    for (const QString& n : {QString::fromUtf8("花_red.JPG"), QString("a[1].mz"), QString("a1.mz")}) touch(other.filePath(n));
    EXPECT_EQ(FindFiles(other.path(), "*.jpg"), QStringList({QString::fromUtf8("花_red.JPG")}));
    EXPECT_EQ(FindFiles(other.path(), QString::fromUtf8("花*")), QStringList({QString::fromUtf8("花_red.JPG")}));
    // Brackets are literal, so a[1]* matches a[1].mz but not a1.mz, which a character class [1]
    // would have matched.
    EXPECT_EQ(FindFiles(other.path(), "a[1]*"), QStringList({"a[1].mz"}));
}

TEST(Paths, InsideFolderRejectsEscapes) {
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"cloths/a.ini", true}, {"cloths\\..\\a.ini", true}, {"../x", false},
        {"cloths/../../x", false}, {"/etc/passwd", false}, {".", true},
    };
    // Backslashes count as separators and .. is applied within the path. cloths\..\a.ini stays
    // inside, cloths/../../x climbs above the folder, and an absolute path elsewhere is rejected.
    for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(c.path, "/srv/mirra"), c.inside) << c.path;
    // A sibling whose name merely starts with the folder's name is not inside it.
    EXPECT_FALSE(IsInsideFolder("/srv/mirra2/x", "/srv/mirra"));
}

TEST(Paths, TimeStampAndUniqueNames) {
    // Year, month, day, hour, minute and second, each zero-padded, so 09:05:02 becomes 090502.
    EXPECT_EQ(TimeStampName(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2))), "20260307090502");
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        // Each name is the prefix followed by one to five digits. Fifty draws must give more than
        // 40 distinct names, so repeats are allowed but must be rare.
        const QString n = UniqueName("Cloth_", 100000);
        EXPECT_TRUE(QRegularExpression("^Cloth_\\d{1,5}$").match(n).hasMatch()) << n.toStdString();
        seen.insert(n);
    }
    EXPECT_GT(seen.size(), 40u);
}

TEST(Numbers, RoundHalvesToEvenOnTheSingleValue) {
    struct Case {
        float x;
        int64_t expected;
    } cases[] = {
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {2.4999f, 2}, {2.5001f, 3},
        {-3.7f, -4}, {1e6f + 0.5f, 1000000},
        // 0.49999997 as a double rounds to 0; the single value is the same here and stays 0.
        {0.49999997f, 0},
        // The double 2.5000000001 would round to 3, but as a single it is exactly 2.5.
        {float(2.5000000001), 2},
    };
    // Rounding works on the float itself, with ties going to the even integer: 2.5 gives 2 and
    // -1.5 gives -2. 1e6f + 0.5f is exactly 1000000.5 in single precision, so it gives 1000000.
    for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.expected) << c.x;
}

TEST(Numbers, GeneralRealFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {double(0.1f), "0.100000001490116"},
        {168.5, "168.5"},
        {0, "0"},
        {-0.0, "0"},
        {-12.25, "-12.25"},
        {100, "100"},
        {1.0 / 3, "0.333333333333333"},
        {1e-7, "1E-7"},
        {1.5e20, "1.5E20"},
    };
    // Output uses fifteen significant digits with trailing zeros dropped, and negative zero prints
    // as 0. Exponents use a capital E with no plus sign or padding, so 1.5e20 becomes 1.5E20.
    for (const auto& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.value;

    struct ParseCase {
        const char* text;
        bool ok;
        double value;
    } parses[] = {
        {"0.25", true, 0.25}, {" -3.5 ", true, -3.5}, {"0,5", true, 0.5}, {"+2", true, 2},
        {"1E-7", true, 1e-7}, {"abc", false, 0},      {"", false, 0},     {"1.2.3", false, 0},
        {"nan", false, 0},    {"1,000.5", false, 0},
    };
    // The value is compared only when parsing succeeds. A lone comma acts as the decimal point,
    // and surrounding spaces and a leading plus are allowed; nan, grouping commas and a second
    // point are rejected.
    for (const auto& p : parses) {
        bool ok = false;
        const double v = ParseReal(p.text, &ok);
        EXPECT_EQ(ok, p.ok) << p.text;
        if (p.ok) {
            EXPECT_DOUBLE_EQ(v, p.value) << p.text;
        }
    }
}

TEST(Numbers, FormatIgnoresTheLocale) {
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Later setlocale calls can overwrite the string it returns, so it is copied before the locale
    // changes.
    const std::string saved = old ? old : "C";
    // GTEST_SKIP returns from the test at once; the locale is still unchanged then, because the
    // switch failed.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
    // The German locale uses a comma as its decimal separator, yet formatting and parsing must
    // still use a point.
    EXPECT_EQ(FormatReal(168.5), "168.5");
    bool ok = false;
    EXPECT_DOUBLE_EQ(ParseReal("1.25", &ok), 1.25);
    EXPECT_TRUE(ok);
    setlocale(LC_NUMERIC, saved.c_str());
}
