// Package verdicts: what a downloaded zip may hold, and that a refused one leaves nothing behind.

#include "online/PackageInstaller.h"
#include "online/PackageWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace mirra;

namespace {

// A raw zip writer (stored entries) that writes whatever it is told: names, unix modes, CRCs.
struct RawEntry {
    std::string name;
    std::string data;
    unsigned mode = 0100644;  // unix mode in the external attributes
    // Set to store a checksum that differs from the data's real CRC-32, so a reader that verifies
    // checksums rejects the entry.
    bool badCrc = false;
};

// Zip fields are little-endian, so the low byte is written first.
void put16(std::string& s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
// Written as two 16-bit halves, the low half first.
void put32(std::string& s, unsigned long v) {
    put16(s, unsigned(v & 0xffff));
    put16(s, unsigned((v >> 16) & 0xffff));
}

// `stub` goes in front, with the offsets counted from the file's start (as zip -A leaves them).
std::string RawZip(const std::vector<RawEntry>& entries, const std::string& stub = {}) {
    // Builds the archive in one pass. Each entry's local header, name and data go to out, while
    // its central-directory record accumulates in central. central is appended after the last
    // entry, followed by the end record. Entries are stored uncompressed, so the compressed and
    // uncompressed sizes both equal the data size.
    std::string out = stub, central;
    for (const RawEntry& e : entries) {
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
        // Flipping bits guarantees a mismatch with the data while every other field stays valid.
        if (e.badCrc) crc ^= 0x5a5a5a5a;
        // Taken before the local header is written, so the central record points at the header's
        // start. With a 4096-byte stub, the first entry sits at offset 4096.
        const unsigned long offset = out.size();
        // This field block is written identically into the local header and the central record:
        // version needed, flags, method, time, date, CRC, both sizes, name length and extra
        // length. No extra field follows the name.
        auto common = [&](std::string& s) {
            put16(s, 20);
            put16(s, 0);
            put16(s, 0);  // stored
            put16(s, 0);
            put16(s, 0x21);
            put32(s, crc);
            put32(s, e.data.size());
            put32(s, e.data.size());
            put16(s, unsigned(e.name.size()));
            put16(s, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += e.data;
        put32(central, 0x02014b50);
        // Version made by: the high byte 3 tells readers that the external attributes hold a unix
        // mode, which is how RawEntry.mode takes effect.
        put16(central, (3 << 8) | 20);
        common(central);
        // Comment length, starting disk and internal attributes are all zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The mode goes into the upper 16 bits. For example, 0120777 marks a symbolic link, whose
        // stored data is then its target.
        put32(central, (unsigned long)(e.mode) << 16);
        put32(central, offset);
        central += e.name;
    }
    // The central directory starts right after the last entry's data. The end record gives its
    // entry count twice (this disk and total), its size and this offset.
    const unsigned long cdOffset = out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(entries.size()));
    put16(out, unsigned(entries.size()));
    put32(out, central.size());
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

class Packages : public ::testing::Test {
protected:
    // Writes into the test's temporary folder. A second call with the same name overwrites the
    // earlier file.
    QString write(const std::string& bytes, const QString& name = QStringLiteral("p.exe")) {
        const QString path = dir_.path() + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    // Lists every entry below folder, including hidden and system entries and folders themselves,
    // as sorted relative paths. A test can then compare a folder's whole content with one list,
    // and any leftover shows up.
    QStringList filesUnder(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    QTemporaryDir dir_;
};

// Three entries valid for item x1: the marker x1.mz, an ini file, and a picture named after the
// item with a suffix.
const RawEntry kModel{"x1.mz", "model bytes"};
const RawEntry kIni{"x1.ini", "[cloth]\nCaption=x\n"};
const RawEntry kPic{"x1_red.jpg", std::string(3000, 'j')};

// Each case builds a fresh archive and checks it as item x1, with x1.mz as the only marker. The
// verdict's ok must match the case. A refusal's reason must contain the case's fragment, and an
// acceptance must carry no error.
TEST_F(Packages, Verdicts) {
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        bool ok;
        const char* error;  // a part of the reason
    } cases[] = {
        {"item files", {kModel, kIni, kPic}, true, ""},
        {"traversal", {kModel, {"../x1.ini", "a"}}, false, ".."},
        {"deep traversal", {kModel, {"cloths/../../x1.ini", "a"}}, false, ".."},
        {"traversal with backslashes", {kModel, {"..\\..\\x1.ini", "a"}}, false, ".."},
        {"absolute path", {kModel, {"/tmp/x1.ini", "a"}}, false, "absolute"},
        {"drive path", {kModel, {"C:\\x1.ini", "a"}}, false, "absolute"},
        {"sub-folder", {kModel, {"sub/x1.ini", "a"}}, false, "folder"},
        {"sub-folder with a backslash", {kModel, {"sub\\x1.ini", "a"}}, false, "folder"},
        {"foreign name", {kModel, {"blouse.mz", "a"}}, false, "not a file of item"},
        {"name of a longer item", {kModel, {"x10.mz", "a"}}, false, "not a file of item"},
        {"bare item name", {kModel, {"x1", "a"}}, false, "not a file of item"},
        {"control character", {kModel, {"x1_\n.jpg", "a"}}, false, "'x1_?.jpg': control"},
        {"symbolic link", {kModel, {"x1_link.jpg", "/etc/passwd", 0120777}}, false, "regular"},
        {"character device", {kModel, {"x1_dev.jpg", "", 0020666}}, false, "regular"},
        {"block device", {kModel, {"x1_blk.jpg", "", 0060666}}, false, "regular"},
        // FIFO bits come out of libarchive as a plain file, and are written as one.
        {"fifo", {kModel, {"x1_fifo.jpg", "", 0010644}}, true, ""},
        {"socket", {kModel, {"x1_s.jpg", "", 0140644}}, false, "regular"},
        {"directory", {{"x1_dir/", "", 040755}, kModel}, false, ""},
        {"bad CRC", {kIni, {"x1.mz", "model bytes", 0100644, true}}, false, ""},
        {"no marker file", {kIni, kPic}, false, "lacks x1.mz"},
        {"entry twice", {kModel, kIni, {"X1.ini", "b"}}, false, "twice"},
    };
    for (const Case& c : cases) {
        const QString path = write(RawZip(c.entries));
        const PackageVerdict v = CheckPackage(path, QStringLiteral("x1"), {QStringLiteral("x1.mz")});
        // On a wrong verdict, the log shows the reason and the accepted file list.
        EXPECT_EQ(v.ok, c.ok) << c.what << ": " << v.error.toStdString() << " files "
                              << v.files.join(u',').toStdString();
        if (!c.ok) {
            // Reasons quote the entry. For example, the name "x1_\n.jpg" must appear as
            // 'x1_?.jpg', so a control character in a name is replaced in the message.
            EXPECT_TRUE(v.error.contains(QString::fromUtf8(c.error)))
                << c.what << ": " << v.error.toStdString();
        } else {
            EXPECT_TRUE(v.error.isEmpty()) << c.what;
        }
    }
}

// Every truncation of a valid archive, as well as files that are no zip at all, must be refused.
TEST_F(Packages, DamagedAndForeignArchives) {
    const std::string good = RawZip({kModel, kIni, kPic});
    // Truncated anywhere: the central directory or the data is missing.
    for (size_t cut : {good.size() - 1, good.size() - 30, good.size() / 2, size_t(40), size_t(0)}) {
        const PackageVerdict v =
            CheckPackage(write(good.substr(0, cut)), QStringLiteral("x1"), {QStringLiteral("x1.mz")});
        EXPECT_FALSE(v.ok) << "cut at " << cut;
    }
    // Not a zip at all: random bytes, an ELF program, a tar archive.
    EXPECT_FALSE(CheckPackage(write(std::string(5000, '\x7f')), "x1", {"x1.mz"}).ok);
    EXPECT_FALSE(CheckPackage(write(std::string("\x7f"
                                                "ELF\x02\x01\x01") +
                                    std::string(4000, '\0')),
                              "x1", {"x1.mz"})
                     .ok);
    // A tar header with the name x1.mz at offset 0 and the ustar magic at offset 257. A reader
    // that also accepts tar would see an entry named like the marker, and the verdict must still
    // be a refusal.
    std::string tar(1024, '\0');
    tar.replace(0, 5, "x1.mz");
    tar.replace(257, 5, "ustar");
    EXPECT_FALSE(CheckPackage(write(tar), "x1", {"x1.mz"}).ok);
    // A stored entry longer than its recorded size: libarchive's message spans two lines, the
    // verdict's error stays on one.
    const std::string wrongSize(
        "\x50\x4b\x03\x04\x14\x00\x00\x08\x00\x00\x57\x63\x8d\x5d\x43\xbe\xb7\xe8\x03\x00\x00\x00\x01\x00"
        "\x00\x00\x06\x00\x00\x00\x78\x31\x2e\x6a\x70\x67\x4b\x04\x00\x50\x4b\x01\x02\x14\x03\x14\x00\x00"
        "\x00\x08\x00\x57\x63\x8d\x5d\x43\xbe\xb7\xe8\x03\x00\x00\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00\x78\x31\x2e\x6a\x70\x67\x50\x4b\x05\x06\x00"
        "\x00\x00\x00\x01\x00\x01\x00\x34\x00\x00\x00\x27\x00\x00\x00\x00\x00",
        113);
    const PackageVerdict v = CheckPackage(write(wrongSize), "x1", {"x1.mz"});
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.error.contains("x1.jpg") && !v.error.contains(u'\n')) << v.error.toStdString();
}

TEST_F(Packages, SelfExtractingStubIsReadNotRun) {
    // The explicit length 4 keeps the embedded zero byte, where the char* constructor would stop.
    const std::string stub = std::string("MZ\x90\0", 4) + std::string(4092, 'S');
    const PackageVerdict v =
        CheckPackage(write(RawZip({kModel, kIni}, stub)), QStringLiteral("x1"), {QStringLiteral("x1.mz")});
    EXPECT_TRUE(v.ok) << v.error.toStdString();
    // The entries are still found because RawZip counts offsets from the file's start. The verdict
    // must list exactly the two entries, in archive order.
    EXPECT_EQ(v.files, (QStringList{"x1.mz", "x1.ini"}));
}

TEST_F(Packages, CapsCountedWhileStreaming) {
    // Many entries.
    std::vector<RawEntry> many{kModel};
    // 41 entries against a cap of 20.
    for (int i = 0; i < 40; ++i) many.push_back({"x1_" + std::to_string(i) + ".txt", "t"});
    PackageLimits few;
    few.maxEntries = 20;
    PackageVerdict v = CheckPackage(write(RawZip(many)), "x1", {"x1.mz"}, few);
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.error.contains("entries")) << v.error.toStdString();
    // A deflate bomb: 8 MB of zeros in a small archive.
    const QString bomb = dir_.path() + QStringLiteral("/bomb.exe");
    // The size check below confirms the data is compressed: 16 MB of zeros in two entries must fit
    // in fewer than 100000 bytes.
    ASSERT_TRUE(WriteZipPackage(
        bomb, {{"x1.mz", QByteArray(8 << 20, '\0')}, {"x1_b.jpg", QByteArray(8 << 20, '\0')}}));
    EXPECT_LT(QFileInfo(bomb).size(), 100000);
    PackageLimits small;
    // 10 MB lies between one entry's 8 MB and both entries' 16 MB, so the cap is crossed while the
    // second entry is read.
    small.maxBytes = 10 << 20;
    v = CheckPackage(bomb, "x1", {"x1.mz"}, small);
    EXPECT_FALSE(v.ok);
    EXPECT_TRUE(v.error.contains("more than")) << v.error.toStdString();
    // The count may overshoot the cap by at most 64 KiB, so bytes must be counted as they are
    // decompressed rather than after each entry is read in full.
    EXPECT_LE(v.bytes, small.maxBytes + (64 << 10));
    // Back to the default limits, then each single entry is capped at 1 MB, below either entry's 8
    // MB.
    small = {};
    small.maxEntryBytes = 1 << 20;
    EXPECT_FALSE(CheckPackage(bomb, "x1", {"x1.mz"}, small).ok);
    // With default limits the same archive passes, so the refusals above come only from the
    // tightened caps.
    EXPECT_TRUE(CheckPackage(bomb, "x1", {"x1.mz"}).ok);
}

TEST_F(Packages, InstallMovesCheckedFilesAndLeavesNothingOnRefusal) {
    // Staging sits outside the target, and it must be gone after every install, whether accepted
    // or refused.
    const QString target = dir_.path() + QStringLiteral("/prog/cloths/online");
    const QString staging = dir_.path() + QStringLiteral("/prog/res/download/x1.staging");
    QDir().mkpath(target);
    // A file of another item already in the target; each step checks that it survives unchanged.
    QFile other(target + QStringLiteral("/blouse.mz"));
    other.open(QIODevice::WriteOnly);
    other.write("theirs");
    other.close();

    // Refused after some good entries: none of them reaches the item's folder.
    const QString bad = write(RawZip({kModel, kIni, {"../../blouse.mz", "evil"}}), QStringLiteral("bad.exe"));
    PackageVerdict v = InstallPackage(bad, "x1", {"x1.mz"}, staging, target);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(filesUnder(target), QStringList{"blouse.mz"});
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The damaged entry is the marker and comes last, after two good entries, and the target must
    // still hold only blouse.mz.
    const QString crc = write(RawZip({kIni, kPic, {"x1.mz", "m", 0100644, true}}), QStringLiteral("crc.exe"));
    EXPECT_FALSE(InstallPackage(crc, "x1", {"x1.mz"}, staging, target).ok);
    EXPECT_EQ(filesUnder(target), QStringList{"blouse.mz"});

    const QString good = write(RawZip({kModel, kIni, kPic}), QStringLiteral("good.exe"));
    v = InstallPackage(good, "x1", {"x1.mz"}, staging, target);
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.marker, "x1.mz");
    // The item's three files join the target next to blouse.mz, with no leftovers or extra
    // folders.
    EXPECT_EQ(filesUnder(target), (QStringList{"blouse.mz", "x1.ini", "x1.mz", "x1_red.jpg"}));
    QFile pic(target + QStringLiteral("/x1_red.jpg"));
    pic.open(QIODevice::ReadOnly);
    EXPECT_EQ(pic.readAll().toStdString(), kPic.data);
    EXPECT_FALSE(QFileInfo::exists(staging));
    QFile theirs(target + QStringLiteral("/blouse.mz"));
    theirs.open(QIODevice::ReadOnly);
    EXPECT_EQ(theirs.readAll(), "theirs");
}

TEST_F(Packages, TwoLayerSetsAndAlternativeMarkers) {
    // An item name ending in '_' accepts names that continue right after it, such as hall_1.mz.
    // For hall, a character other than '.' right after the name is refused, so hall1.mz fails
    // while hall.png passes.
    EXPECT_TRUE(IsItemFileName("hall_1.mz", "hall_"));
    EXPECT_TRUE(IsItemFileName("hall_.png", "hall_"));
    EXPECT_FALSE(IsItemFileName("hall1.mz", "hall"));
    EXPECT_TRUE(IsItemFileName("hall.png", "hall"));
    // A garment for the 2D try-on only is marked by its front picture.
    const QString flat = write(RawZip({{"3flat_F.mmz", "f"}, {"3flat_B.mmz", "b"}}));
    // The archive holds only front and back pictures and no 3flat.mz, so the second listed marker
    // must be the one found and reported.
    const PackageVerdict v = CheckPackage(flat, "3flat", {"3flat.mz", "3flat_F.mmz"});
    EXPECT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.marker, "3flat_F.mmz");
}

}  // namespace
