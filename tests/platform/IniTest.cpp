/*
 * Exercises IniFile and WriteGeneratedIni against real files in temporary folders. Sections and
 * keys match without regard to case, and a repeated section continues the first one. Each write
 * reaches disk at once, unless it falls between beginBatch and endBatch, where the whole batch is
 * written once. Generated text replaces a file whole. Each test lays down starting bytes with
 * writeFile, drives an IniFile, then checks through a second IniFile on the same path or through
 * the raw bytes from readFile. Several tests also check that no temporary file is left beside the
 * target, and that a path whose folder cannot be made throws std::runtime_error.
 */
#include "platform/Ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

using mirra::IniFile;

namespace {

// QFile closes when f leaves scope, so the bytes are on disk before the caller opens the returned
// path. A failed open is only recorded as a test failure, and the path is returned anyway.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = "a.ini") {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Returns the file's raw bytes, so tests can compare exact layout and line ends rather than parsed
// values.
QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace

TEST(Ini, ReadsWithProfileSemantics) {
    QTemporaryDir dir;
    // Mixes CRLF line ends, leading bytes before a comment, blanks around a key and a value,
    // values that are not whole integers, a $-prefixed number, a repeated section spelled in lower
    // case, and a last line with no line end.
    const QString path = writeFile(dir,
                                   "\xEF\xBB\xBF; comment\r\n[Angle]\r\nPitch=30\r\nroll = -12 \r\n"
                                   "Name=\xE5\xB0\x8F\xE8\x8A\xB1\r\nBad=12abc\r\nReal=0.25\r\nHex=$1F\r\n"
                                   "[angle]\r\nExtra=1\r\n[Other]\r\nLast=no newline");
    IniFile ini(path);
    // Each row reads one key as an integer with default def. Bad gives 7 because "12abc" is not
    // wholly a number, Name gives 5 for the same reason, and Hex gives 31 ($1F = 1*16 + 15). Extra
    // is found under Angle because the later [angle] continues that section.
    struct Case {
        const char* section;
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"ANGLE", "pitch", 45, 30},  {"angle", "ROLL", 180, -12}, {"Angle", "Bad", 7, 7},
        {"Angle", "Missing", 45, 45}, {"Missing", "Pitch", 3, 3},  {"Angle", "Hex", 0, 31},
        {"Angle", "Extra", 0, 1},     {"Angle", "Name", 5, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.readString("angle", "name"), QString::fromUtf8("小花"));
    // The last line is read in full even though no line end closes it.
    EXPECT_EQ(ini.readString("other", "last"), "no newline");
    EXPECT_DOUBLE_EQ(ini.readFloat("Angle", "Real", 1.0), 0.25);
    // As with readInteger, a value with trailing text falls back to the given default.
    EXPECT_DOUBLE_EQ(ini.readFloat("Angle", "Bad", 1.5), 1.5);
    // The repeated [angle] is merged into the first section, so only the first spelling is listed.
    EXPECT_EQ(ini.sections(), QStringList({"Angle", "Other"}));
    // Keys keep their file spelling and order; Extra comes from the repeated section and is
    // appended after the first section's keys.
    EXPECT_EQ(ini.keys("ANGLE"), QStringList({"Pitch", "roll", "Name", "Bad", "Real", "Hex", "Extra"}));
}

TEST(Ini, MissingFileReadsEmptyAndIsCreatedOnWrite) {
    QTemporaryDir dir;
    // The sub folder does not exist yet, so reads must give defaults without creating anything.
    IniFile ini(dir.filePath("sub/new.ini"));
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.readString("a", "b", "dflt"), "dflt");
    // The first write creates both the missing folder and the file.
    ini.writeInteger("Sec", "Key", 5);
    EXPECT_TRUE(QFile::exists(dir.filePath("sub/new.ini")));
    EXPECT_EQ(IniFile(dir.filePath("sub/new.ini")).readInteger("sec", "key", 0), 5);
}

TEST(Ini, EveryWriteReachesDiskAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    IniFile ini(path);
    ini.writeString("a", "X", "10");  // existing key, other case: replaced in place
    // 0.1f widened to double is 0.10000000149011611938..., and it is written with 15 significant
    // digits, which gives the string checked on 236.
    ini.writeFloat("B", "r", double(0.1f));
    // Lower-case names still find [C] and A.
    ini.eraseSection("c");
    ini.deleteKey("A", "y");
    // A second reader sees each change without any flush.
    IniFile other(path);
    EXPECT_EQ(other.readInteger("A", "x", 0), 10);
    EXPECT_FALSE(other.valueExists("A", "y"));
    EXPECT_EQ(other.readString("B", "r"), "0.100000001490116");
    EXPECT_EQ(other.readInteger("b", "z", 0), 3);
    EXPECT_FALSE(other.sectionExists("C"));
    // The replaced key keeps its file spelling x, not the X passed in; the new key r goes at the
    // end of section B; [C] and y leave no trace.
    EXPECT_EQ(readFile(path), "[A]\nx=10\n[B]\nz=3\nr=0.100000001490116\n");
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.ini"}));
}

// Values whose reading strips something (quotes around blanks at the ends, a second pair of
// quotes) read the same after a write of another key rewrote the file; so do such values written.
TEST(Ini, ARewriteKeepsEveryValueAsItWasRead) {
    QTemporaryDir dir;
    // The values are: q is quoted with a trailing blank inside, s is single-quoted with blanks, d
    // has a doubled pair of quotes, m has quotes that do not match, and plain has an inner blank.
    const QString path = writeFile(dir, "[A]\nq=\"quoted \"\ns=' x '\nd=\"\"a\"\"\nm=\"a'\nplain=b c\n");
    // One matching pair of outer quotes is stripped on reading. The mismatched "a' is kept whole.
    const std::pair<const char*, const char*> cases[] = {{"q", "quoted "}, {"s", " x "}, {"d", "\"a\""}, {"m", "\"a'"}, {"plain", "b c"}};
    IniFile ini(path);
    for (const auto& [key, value] : cases) EXPECT_EQ(ini.readString("A", key), value) << key;
    // Writing to another section forces the whole file to be rewritten, so the A values must be
    // written back so that they read the same.
    ini.writeString("B", "other", "1");
    ini.writeString("B", "padded", "  p ");
    ini.writeString("B", "inner", "'y'");
    IniFile again(path);
    for (const auto& [key, value] : cases) EXPECT_EQ(again.readString("A", key), value) << key;
    EXPECT_EQ(again.readString("B", "padded"), "  p ");
    EXPECT_EQ(again.readString("B", "inner"), "'y'");
}

TEST(Ini, ReadsChangesMadeByAnotherWriter) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[S]\nk=1\n");
    IniFile reader(path);
    EXPECT_EQ(reader.readInteger("S", "k", 0), 1);
    // A temporary IniFile changes the file behind reader's back.
    IniFile(path).writeString("S", "k", "22");
    // The reader sees 22 without being reopened, so a later read is not answered from what was
    // read first.
    EXPECT_EQ(reader.readInteger("S", "k", 0), 22);
}

TEST(Ini, BatchWritesOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b.ini");
    IniFile ini(path);
    ini.beginBatch();
    for (int i = 1; i <= 100; ++i) ini.writeInteger(QString::number(i), "n", i);
    // While a batch is open nothing reaches disk, not even the new file.
    EXPECT_FALSE(QFile::exists(path));
    ini.endBatch();
    IniFile back(path);
    EXPECT_EQ(back.sections().size(), 100);
    // 100 separate sections were written in one go; lookup is case-insensitive, so N finds n.
    EXPECT_EQ(back.readInteger("57", "N", 0), 57);
}

TEST(Ini, UnwritableFileThrows) {
    QTemporaryDir dir;
    // A plain file named blocker makes the folder blocker impossible to create, so any write below
    // it must fail.
    writeFile(dir, "x", "blocker");
    IniFile ini(dir.filePath("blocker/inside.ini"));
    EXPECT_THROW(ini.writeString("a", "b", "c"), std::runtime_error);
}

TEST(Ini, FilesOfOnePathShareWhatIsReadButNotWhatIsChanged) {
    QTemporaryDir dir;
    QByteArray big;
    // 400 small sections give a file of some size for two readers of one path.
    for (int i = 0; i < 400; ++i) big += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    const QString path = writeFile(dir, big);
    IniFile a(path);
    IniFile b(path);
    EXPECT_EQ(a.readInteger("s7", "k", 0), 7);
    EXPECT_EQ(b.readInteger("S7", "K", 0), 7);
    a.beginBatch();
    a.writeString("s7", "k", "70");
    EXPECT_EQ(a.readInteger("s7", "k", 0), 70);
    // a's batched change stays private to a until endBatch.
    EXPECT_EQ(b.readInteger("s7", "k", 0), 7);  // not written yet: the other file still reads the disk's text
    a.endBatch();
    EXPECT_EQ(b.readInteger("s7", "k", 0), 70);
    EXPECT_EQ(IniFile(path).readInteger("s7", "k", 0), 70);
    // readUtf8 returns an optional, which is empty only when the key is missing (307).
    EXPECT_EQ(b.readUtf8("s399", "k").value_or("none"), "399");
    EXPECT_FALSE(b.readUtf8("s399", "missing").has_value());
}

TEST(Ini, GeneratedFilesAreReplacedWholeAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/gen.ini");
    std::string text = "[count]\ncount=300\n";
    // 300 item sections with UTF-8 names follow a count section.
    for (int i = 1; i <= 300; ++i) text += "[item" + std::to_string(i) + "]\nname=\xE5\xB0\x8F" + std::to_string(i) + "\n";
    mirra::WriteGeneratedIni(path, text);
    // The generated text lands on disk byte for byte, with no reformatting.
    EXPECT_EQ(readFile(path).toStdString(), text);
    EXPECT_EQ(IniFile(path).readString("ITEM300", "Name"), QString::fromUtf8("小300"));
    // Shorter text replaces the file whole: item1 from the earlier text must be gone.
    mirra::WriteGeneratedIni(path, "[count]\ncount=0\n");
    EXPECT_EQ(IniFile(path).readInteger("count", "count", -1), 0);
    EXPECT_FALSE(IniFile(path).sectionExists("item1"));
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files), QStringList({"gen.ini"}));  // no temporary left
    // The replacing file must stay readable by other users.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther);
    writeFile(dir, "x", "blocker");
    EXPECT_THROW(mirra::WriteGeneratedIni(dir.filePath("blocker/inside.ini"), "[a]\n"), std::runtime_error);
}

TEST(Ini, GeneratedTextMadeAgainKeepsItsParseAndChangedTextIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gen.ini");
    const std::string text = "[count]\ncount=1\n[item1]\nname=a\n";
    mirra::WriteGeneratedIni(path, text);
    const auto first = IniFile(path).contents();
    // Gives the file's inode, or 0 when stat fails, to tell an untouched file from a replaced one.
    auto inodeOf = [&path] {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t inode = inodeOf();
    // The same text a second time leaves the file as it is, so the inode does not change.
    mirra::WriteGeneratedIni(path, text);
    EXPECT_EQ(IniFile(path).contents(), first);
    EXPECT_EQ(inodeOf(), inode);  // left as it was on disk
    // A change by hand in between is replaced by the generated text, not kept.
    IniFile hand(path);
    hand.writeString("item1", "name", "b");
    EXPECT_EQ(IniFile(path).readString("item1", "name"), "b");
    // The edit by hand is undone, so the "unchanged" check compares with what is on disk, not with
    // the last generated text.
    mirra::WriteGeneratedIni(path, text);
    EXPECT_EQ(IniFile(path).readString("item1", "name"), "a");
    mirra::WriteGeneratedIni(path, "[count]\ncount=1\n[item1]\nname=c\n");
    EXPECT_NE(IniFile(path).contents(), first);
    EXPECT_EQ(IniFile(path).readString("item1", "name"), "c");
    EXPECT_EQ(readFile(path), "[count]\ncount=1\n[item1]\nname=c\n");
}

TEST(Ini, LargeAndSmallSectionsFindEveryKeyInAnyOrder) {
    QTemporaryDir dir;
    // [small] holds a and A, [big] gets k0..k299 plus a clashing K7, and [SMALL] repeats the first
    // section.
    QByteArray text = "[small]\na=1\nA=2\nb=3\n[big]\n";
    for (int i = 0; i < 300; ++i) text += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    text += "K7=dup\n[SMALL]\nc=4\n";
    IniFile ini(writeFile(dir, text));
    // Reads run from k299 downward in steps of 7, against file order.
    for (int i = 299; i >= 0; i -= 7) EXPECT_EQ(ini.readInteger("BIG", "K" + QString::number(i), -1), i) << i;
    EXPECT_EQ(ini.readString("big", "k7"), "7");  // the first occurrence wins
    EXPECT_FALSE(ini.valueExists("big", "k300"));
    // 301 lines but 300 keys: the clashing K7 is not listed again.
    EXPECT_EQ(ini.keys("big").size(), 300);
    // a and A are one key, and the first, 1, wins.
    EXPECT_EQ(ini.readInteger("small", "a", 0), 1);
    EXPECT_EQ(ini.readInteger("small", "c", 0), 4);  // a repeated section continues the first
    EXPECT_FALSE(ini.valueExists("small", "d"));
    ini.deleteKey("big", "k150");
    EXPECT_FALSE(ini.valueExists("big", "k150"));
    // Deleting k150 leaves its neighbour intact.
    EXPECT_EQ(ini.readInteger("big", "k151", 0), 151);
}

// Keys are found whatever their case and script, whether they are asked for in the order they
// stand (the entry after the last one found is tried first) or in any other.
TEST(Ini, KeysMatchWithoutRegardToCaseInFileOrderAndOutOfIt) {
    QTemporaryDir dir;
    // Keys include accented letters in both cases and keys that are prefixes of others.
    const QString path = writeFile(dir, QString::fromUtf8("[s]\nCaption=1\nÉté=2\nab=3\nabc=4\nÄrmel=5\nx=6\n").toUtf8());
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"caption", 1}, {"ÉTÉ", 2}, {"été", 2},   {"AB", 3},   {"ABC", 4}, {"ärmel", 5},
        {"X", 6},       {"a", -1},  {"abcd", -1}, {"Ete", -1}, {"É", -1},  {"Ärmel2", -1},
    };
    // A fresh IniFile for each pass, so lookups of the first pass cannot help the reversed one.
    for (bool reversed : {false, true}) {
        IniFile ini(path);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[reversed ? std::size(cases) - 1 - i : i];
            EXPECT_EQ(ini.readInteger("S", QString::fromUtf8(c.key), -1), c.expected) << c.key << (reversed ? " reversed" : "");
        }
    }
}
