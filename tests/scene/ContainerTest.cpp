/*
 * Exercises the container layer in the order data moves through it: the per-character substitution
 * of UnscrambleLine and ScrambleLine is checked against a reference written from its definition,
 * then the payload rules that choose which leading lines are substituted, each with a key that
 * cycles by line. Next comes the byte format, a 32-bit little-endian length followed by a zlib
 * stream. Last come the file helpers that unpack containers and load meshes and pictures. The
 * pipelined loader must match the plain one in mesh and error text at every step size. Every
 * failing load must leave its output mesh or target file as it was.
 */
#include "scene/Container.h"

#include "../support/RandomObj.h"
#include "platform/ObjReader.h"
#include "scene/ScrambleTables.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mirra {
namespace {

namespace fs = std::filesystem;

// The substitution written out from its definition, one character at a time.
char ReferenceUnscramble(unsigned char c, size_t position, int key) {
    // Alphabet positions are 1-based here; a byte that is not in the alphabet counts as position
    // 0, so it still maps onto some alphabet character.
    const size_t found = ScrambleAlphabet.find(static_cast<char>(c));
    const int64_t a = found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
    // Key rows are indexed from key 1 and the shift repeats every six positions, so position 7
    // uses column 0 just as position 1 does.
    const int64_t d = ScrambleKeys[static_cast<size_t>(key - 1)][(position - 1) % 6];
    // C++ % keeps the sign of the dividend, so a negative remainder is lifted into 0..92; for
    // example a = 3, d = 10 gives -7, then 86, which is the 86th character.
    int64_t r = (a - d) % 93;
    if (r < 0) r += 93;
    // A result of 0 stands for the 93rd character, which keeps r in 1..93 and the index r - 1 in
    // 0..92.
    if (r == 0) r = 93;
    return ScrambleAlphabet[static_cast<size_t>(r - 1)];
}

// `count` lines, each the same alphabet-only text, joined by `eol`.
std::string Lines(size_t count, const std::string& line = "v 1.5 -2 3", const char* eol = "\n") {
    std::string s;
    // Every line, the last included, ends with eol, so CountLines of the result equals count.
    for (size_t i = 0; i < count; ++i) s += line + eol;
    return s;
}

// Each byte 0..255 is repeated six times in a row, so it lands once in each of the six key
// columns; the in-place variant must give exactly what the returning one gives.
TEST(ScrambleLine, FollowsTheSubstitutionForEveryByteKeyAndPosition) {
    for (int key = 1; key <= 16; ++key) {
        std::string line;
        for (int c = 0; c < 256; ++c)
            for (int rep = 0; rep < 6; ++rep)  // every byte at every column of the key row
                line += static_cast<char>(c);
        const std::string out = UnscrambleLine(line, key);
        ASSERT_EQ(out.size(), line.size());
        for (size_t p = 1; p <= line.size(); ++p)
            ASSERT_EQ(out[p - 1], ReferenceUnscramble(static_cast<unsigned char>(line[p - 1]), p, key))
                << "key " << key << " position " << p;
        std::string inPlace = line;
        UnscrambleLineInPlace(inPlace.data(), inPlace.size(), key);
        EXPECT_EQ(inPlace, out);
    }
}

TEST(ScrambleLine, EdgeCases) {
    // Position 7 (and 13) use the shift of position 1.
    for (int key = 1; key <= 16; ++key) {
        // Thirteen identical characters, so any difference between outputs can only come from the
        // key column; positions 1, 7 and 13 share column 0.
        const std::string out = UnscrambleLine("AAAAAAAAAAAAA", key);
        EXPECT_EQ(out[6], out[0]);
        EXPECT_EQ(out[12], out[0]);
    }
    // a - d a multiple of 93 gives the 93rd character.
    for (int key = 1; key <= 16; ++key) {
        for (size_t column = 0; column < 6; ++column) {
            const int64_t d = ScrambleKeys[static_cast<size_t>(key - 1)][column];
            // Chooses the alphabet position a with a congruent to d mod 93, so a - d is a multiple
            // of 93; the double modulo copes with a negative d, and 0 becomes 93 because positions
            // start at 1.
            int64_t a = ((d % 93) + 93) % 93;
            if (a == 0) a = 93;
            // The 'x' characters only pad the line so that the chosen character sits in the column
            // under test.
            std::string line(column + 1, 'x');
            line[column] = ScrambleAlphabet[static_cast<size_t>(a - 1)];
            EXPECT_EQ(UnscrambleLine(line, key)[column], ScrambleAlphabet[92]) << key << " " << column;
        }
    }
    // Characters outside the alphabet come out as alphabet characters.
    for (const char c : {'\t', '~', '`', '\0', '\xc3', '\x7f'}) {
        const char out = UnscrambleLine(std::string(1, c), 3)[0];
        EXPECT_NE(ScrambleAlphabet.find(out), std::string_view::npos);
    }
    EXPECT_EQ(UnscrambleLine("", 1), "");
    // Keys run from 1 to 16; 0 and 17 raise std::out_of_range rather than reading outside the key
    // table.
    EXPECT_THROW(UnscrambleLine("a", 0), std::out_of_range);
    EXPECT_THROW(UnscrambleLine("a", 17), std::out_of_range);
}

TEST(ScrambleLine, ScrambleIsTheInverseAndRefusesOtherCharacters) {
    const std::string all(ScrambleAlphabet);
    for (int key = 1; key <= 16; ++key) {
        const std::string line = all + all.substr(5) + all.substr(11);  // every char at every column
        // Scrambling followed by unscrambling with the same key must give the line back byte for
        // byte.
        EXPECT_EQ(UnscrambleLine(ScrambleLine(line, key), key), line);
    }
    // Unlike unscrambling, scrambling refuses any byte outside the alphabet; carriage return is
    // among them, so CRLF ends must never be part of a scrambled body.
    for (const char c : {'\t', '~', '`', '\r', '\xc3'})
        EXPECT_THROW(ScrambleLine(std::string("f 1 2 ") + c, 1), ContainerError);
    // Returns the 0-based index of the first byte outside the alphabet: the tab in "v 1 2\t3" is
    // at index 5, and npos means every byte belongs.
    EXPECT_EQ(FindNonAlphabetChar("v 1 2\t3"), 5u);
    EXPECT_EQ(FindNonAlphabetChar(all), std::string_view::npos);
}

TEST(Payload, CountsLines) {
    const struct {
        std::string text;
        size_t lines;
    } cases[] = {{"", 0},   {"a", 1},    {"a\n", 1},        {"a\nb", 2},   {"a\r\n", 1},
                 {"\n", 1}, {"\n\n", 2}, {"a\r\nb\r\n", 2}, {"a\rb\n", 1}, {"a\n\nb\n\n", 4}};
    // A final line without a terminator still counts, a trailing newline adds no empty line, a
    // lone CR is not a break ("a\rb\n" is one line), and "\n" alone is one empty line.
    for (const auto& c : cases) EXPECT_EQ(CountLines(c.text), c.lines) << c.text;
    // With a second argument of 501 the count stops there, so a 600-line text reports 501.
    EXPECT_EQ(CountLines(Lines(600), 501), 501u);
}

// Which lines of a payload come out of UnscramblePayload changed.
TEST(Payload, RulesUnscrambleTheNamedPrefix) {
    // Head501 needs at least 501 lines and changes exactly the first 501; UpTo501 changes up to
    // 501 and also accepts fewer, even none; AllCapped stops after 10001; All changes every line.
    const struct {
        LineRule rule;
        size_t lines;
        size_t unscrambled;  // npos: the rule refuses the payload
    } cases[] = {
        {LineRule::Head501, 501, 501},
        {LineRule::Head501, 600, 501},
        {LineRule::Head501, 500, std::string::npos},
        {LineRule::Head501, 0, std::string::npos},
        {LineRule::UpTo501, 10, 10},
        {LineRule::UpTo501, 501, 501},
        {LineRule::UpTo501, 502, 501},
        {LineRule::UpTo501, 0, 0},
        {LineRule::AllCapped, 10001, 10001},
        {LineRule::AllCapped, 10005, 10001},
        {LineRule::AllCapped, 30, 30},
        {LineRule::All, 10005, 10005},
        {LineRule::All, 1, 1},
    };
    for (const char* eol : {"\n", "\r\n"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << LineRuleName(c.rule) << " " << c.lines << " lines, eol " << eol[0] + 0);
            const std::string original = Lines(c.lines, "f 1/2/3 4/5/6 7/8/9", eol);
            std::string text = original;
            // A refused payload must throw before any byte of it is changed.
            if (c.unscrambled == std::string::npos) {
                EXPECT_THROW(UnscramblePayload(text, c.rule), ContainerError);
                EXPECT_EQ(text, original);
                continue;
            }
            UnscramblePayload(text, c.rule);
            ASSERT_EQ(text.size(), original.size());
            const size_t lineSize = original.size() / std::max<size_t>(c.lines, 1);
            for (size_t i = 0; i < c.lines; ++i) {
                const std::string_view line = std::string_view(text).substr(i * lineSize, lineSize);
                const std::string_view before = std::string_view(original).substr(i * lineSize, lineSize);
                // Line ends pass through untouched; only the body before them is substituted, with
                // key LineKey of the 0-based line index.
                ASSERT_TRUE(line.ends_with(eol)) << "line ends stay as they were, line " << i;
                const std::string_view body = before.substr(0, before.size() - std::strlen(eol));
                const std::string expected =
                    i < c.unscrambled ? UnscrambleLine(body, LineKey(i)) : std::string(body);
                ASSERT_EQ(line.substr(0, body.size()), expected) << "line " << i;
            }
        }
    }
}

TEST(Payload, LineKeysCycleEverySixteenLines) {
    EXPECT_EQ(LineKey(0), 1);
    EXPECT_EQ(LineKey(15), 16);
    EXPECT_EQ(LineKey(16), 1);
    std::string text = Lines(40, "ABCDEFG");
    UnscramblePayload(text, LineRule::All);
    // Each line is "ABCDEFG\n", 8 bytes, so the body of line i is the 7 bytes at i * 8.
    auto line = [&](size_t i) { return text.substr(i * 8, 7); };
    EXPECT_EQ(line(15), UnscrambleLine("ABCDEFG", 16));
    EXPECT_EQ(line(16), UnscrambleLine("ABCDEFG", 1));
    EXPECT_EQ(line(16), line(0));
    EXPECT_NE(line(15), line(14));
}

TEST(Payload, ScramblePayloadRoundTripsAndNamesTheBadCharacter) {
    const std::string original = test::RandomObj(11, 700, true, false);
    for (LineRule rule : {LineRule::Head501, LineRule::UpTo501, LineRule::AllCapped, LineRule::All}) {
        std::string text = original;
        ScramblePayload(text, rule);
        // The leading lines must really change, or the round trip below would prove nothing.
        EXPECT_NE(text, original);
        UnscramblePayload(text, rule);
        EXPECT_EQ(text, original) << LineRuleName(rule);
    }
    // The tab is on the fourth line at 1-based column 4 ("v 1" takes columns 1-3); the error names
    // both and shows the byte in hex.
    std::string text = Lines(3) + "v 1\t2 3\n" + Lines(600);
    const std::string before = text;
    try {
        ScramblePayload(text, LineRule::Head501);
        FAIL() << "a tab in a scrambled line must be refused";
    } catch (const ContainerError& e) {
        EXPECT_NE(std::string(e.what()).find("line 4, column 4"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("0x09"), std::string::npos) << e.what();
    }
    // The refusal comes before anything is written, so the text stays as it was.
    EXPECT_EQ(text, before);
    // Beyond the rule's prefix any byte may stand.
    text = Lines(501) + "# caf\xc3\xa9\t\n";
    EXPECT_NO_THROW(ScramblePayload(text, LineRule::Head501));
}

// --- container bytes ---

std::string Le32(int32_t v) {
    // Writes v as four bytes, lowest first; a negative value goes through uint32_t, so -5 becomes
    // fb ff ff ff.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
}

// `count` bytes from `at` flipped.
std::string Patched(std::string bytes, size_t at, size_t count) {
    // Overwrites bytes with 0xff, stopping at the end of the string, so a patch that runs past the
    // end affects only the bytes that exist.
    for (size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xff);
    return bytes;
}

TEST(ContainerBytes, InflatesTheLengthFieldsBytes) {
    const std::string payload = Lines(2000, "v 0.125 -7 42 # some text to compress");
    const std::string good = PackContainerBytes(payload);
    // The first four bytes hold the uncompressed payload size, little-endian.
    ASSERT_EQ(good.substr(0, 4), Le32(static_cast<int32_t>(payload.size())));
    EXPECT_EQ(InflateContainerBytes(good), payload);

    const struct {
        const char* name;
        std::function<std::string()> bytes;
        std::string expected;  // empty with fails = true: must throw
        bool fails;
    } cases[] = {
        {"length one more than the data", [&] { return Le32(int32_t(payload.size() + 1)) + good.substr(4); },
         "", true},
        {"length far beyond the data", [&] { return Le32(int32_t(payload.size() * 2)) + good.substr(4); }, "",
         true},
        {"absurd length", [&] { return Le32(0x7fffffff) + good.substr(4); }, "", true},
        {"negative length", [&] { return Le32(-5) + good.substr(4); }, "", true},
        {"length smaller than the data: its prefix", [&] { return Le32(100) + good.substr(4); },
         payload.substr(0, 100), false},
        {"zero length", [&] { return Le32(0) + good.substr(4); }, "", false},
        {"bytes after the stream are ignored", [&] { return good + "trailing junk"; }, payload, false},
        {"empty payload", [&] { return PackContainerBytes(""); }, "", false},
        {"empty file", [&] { return std::string(); }, "", true},
        {"length field only", [&] { return good.substr(0, 4); }, "", true},
        {"header only", [&] { return good.substr(0, 6); }, "", true},
        {"truncated to half", [&] { return good.substr(0, good.size() / 2); }, "", true},
        {"checksum cut off", [&] { return good.substr(0, good.size() - 4); }, "", true},
        {"damaged checksum", [&] { return Patched(good, good.size() - 1, 4); }, "", true},
        {"damaged zlib header", [&] { return Patched(good, 4, 1); }, "", true},
        {"damaged deflate data", [&] { return Patched(good, 20, 20); }, "", true},
        {"raw deflate without zlib header", [&] { return good.substr(0, 4) + good.substr(6); }, "", true},
        {"foreign file: text", [&] { return std::string("Wavefront OBJ\nv 1 2 3\n"); }, "", true},
        {"foreign file: PNG", [&] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); }, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        if (c.fails) {
            EXPECT_THROW(InflateContainerBytes(bytes), ContainerError);
        } else {
            EXPECT_EQ(InflateContainerBytes(bytes), c.expected);
        }
    }
}

// Inflating and parsing at once must give what the plain sequence gives, meshes and errors alike,
// whatever the step size.
TEST(ContainerBytes, PipelinedLoadMatchesThePlainOne) {
    // Scrambles under the given rule, then packs, just as a writer of containers would.
    auto scrambled = [](std::string text, LineRule rule) {
        ScramblePayload(text, rule);
        return PackContainerBytes(text);
    };
    const std::string big = test::RandomObj(21, 12000, true, false);
    const std::string longLine = Lines(600) + "# " + std::string(5000, 'x') + "\n" + Lines(50);
    std::string lateError = test::RandomObj(22, 3000);
    // A malformed vertex placed 200 bytes before the end makes the OBJ error appear late in the
    // stream.
    lateError.insert(lateError.size() - 200, "\nv 1 2 oops\n");
    std::string earlyError = Lines(700);
    earlyError.replace(0, 1, "q");
    const std::string good = scrambled(big, LineRule::Head501);
    const struct {
        const char* name;
        std::string bytes;
        LineRule rule;
    } cases[] = {
        {"head501", good, LineRule::Head501},
        {"upto501", scrambled(big, LineRule::UpTo501), LineRule::UpTo501},
        {"capped", scrambled(big, LineRule::AllCapped), LineRule::AllCapped},
        {"short text under upto501", scrambled(test::RandomObj(23, 300), LineRule::UpTo501),
         LineRule::UpTo501},
        {"a line longer than a step", scrambled(longLine, LineRule::Head501), LineRule::Head501},
        {"late OBJ error", scrambled(lateError, LineRule::AllCapped), LineRule::AllCapped},
        {"early OBJ error", scrambled(earlyError, LineRule::Head501), LineRule::Head501},
        {"index out of range", scrambled(Lines(600) + "f 1 2 601\n", LineRule::Head501), LineRule::Head501},
        {"500 lines and an OBJ error", scrambled("x\n" + Lines(499), LineRule::UpTo501), LineRule::Head501},
        {"OBJ error in a truncated stream", scrambled(earlyError, LineRule::Head501).substr(0, 300),
         LineRule::Head501},
        {"damaged checksum", Patched(good, good.size() - 2, 1), LineRule::Head501},
        {"stream shorter than its length", Le32(int32_t(big.size() + 10)) + good.substr(4),
         LineRule::Head501},
        {"stream longer than its length", Le32(int32_t(big.size() - 10)) + good.substr(4), LineRule::Head501},
    };
    ContainerLoadOptions plain;
    // A threshold of the largest size_t keeps this load on the plain path; the value 0 below
    // forces pipelining for every case.
    plain.pipelineThreshold = static_cast<size_t>(-1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData expected;
        std::string expectedError;
        const bool ok = LoadMeshFromContainerBytes(c.bytes, expected, c.rule, &expectedError, plain);
        // A 7-byte, a 4096-byte and a 1 MiB step, from far smaller than a line to larger than the
        // whole payload.
        for (const size_t step : {size_t(7), size_t(4096), size_t(1) << 20}) {
            SCOPED_TRACE(step);
            ContainerLoadOptions piped;
            piped.pipelineThreshold = 0;
            piped.stepBytes = step;
            MeshData mesh;
            // The sentinel vertex shows that a failed load leaves the mesh untouched and that a
            // successful one replaces it rather than appending, since the expected mesh started
            // empty.
            mesh.positions.push_back({9, 9, 9});
            std::string error;
            ASSERT_EQ(LoadMeshFromContainerBytes(c.bytes, mesh, c.rule, &error, piped), ok) << error;
            EXPECT_EQ(error, expectedError);
            if (!ok) {
                EXPECT_EQ(mesh.positions, (std::vector<Vec3>{Vec3{9, 9, 9}}));
                continue;
            }
            EXPECT_EQ(mesh.positions, expected.positions);
            EXPECT_EQ(mesh.texcoords, expected.texcoords);
            EXPECT_EQ(mesh.normals, expected.normals);
            EXPECT_EQ(mesh.corners, expected.corners);
            EXPECT_EQ(mesh.faceStart, expected.faceStart);
            ASSERT_EQ(mesh.objects.size(), expected.objects.size());
            for (size_t i = 0; i < mesh.objects.size(); ++i) {
                EXPECT_EQ(mesh.objects[i].name, expected.objects[i].name);
                EXPECT_EQ(mesh.objects[i].firstVertex, expected.objects[i].firstVertex);
                EXPECT_EQ(mesh.objects[i].faceCount, expected.objects[i].faceCount);
            }
        }
    }
}

// Each test writes its files into a temporary directory owned by the fixture and removed with it.
class ContainerFiles : public testing::Test {
protected:
    fs::path Path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(Path(name), bytes);
        return Path(name);
    }
    // A Head501-ready container of OBJ text.
    fs::path Mesh(const std::string& name, std::string text, LineRule rule = LineRule::Head501) const {
        ScramblePayload(text, rule);
        return Write(name, PackContainerBytes(text));
    }
    QTemporaryDir dir_;
};

TEST_F(ContainerFiles, UnpackContainerWritesThePayloadOrThrows) {
    const fs::path mz = Write("a.mz", PackContainerBytes("payload bytes"));
    // The old content is longer than the payload, so the check shows the whole file is replaced
    // and no old bytes remain at its tail.
    const fs::path target = Write("out.obj", "old content that is longer than the payload");
    UnpackContainer(mz, target);
    EXPECT_EQ(ReadFileBytes(target), "payload bytes");

    const std::string good = PackContainerBytes("xyz");
    // Cutting off the last three bytes damages the checksum at the end of the stream.
    const fs::path damaged = Write("bad.mz", good.substr(0, good.size() - 3));
    EXPECT_THROW(UnpackContainer(damaged, target), ContainerError);
    EXPECT_THROW(UnpackContainer(Path("missing.mz"), target), ContainerError);
    EXPECT_EQ(ReadFileBytes(target), "payload bytes") << "a failed unpack leaves the target alone";
    // The error message names the container file.
    try {
        UnpackContainer(damaged, target);
    } catch (const ContainerError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.mz"), std::string::npos) << e.what();
    }
}

TEST_F(ContainerFiles, LoadMeshReplacesGeometryOnlyOnSuccess) {
    const std::string text = test::RandomObj(5, 900, true);
    MeshData expected;
    // The plain text parsed directly is the reference that the container load must reproduce.
    ASSERT_TRUE(ParseObj(text, expected));

    MeshData mesh;
    std::string error;
    ASSERT_TRUE(LoadMeshFromContainer(Mesh("good.mz", text), mesh, LineRule::Head501, &error)) << error;
    EXPECT_EQ(mesh.positions, expected.positions);
    EXPECT_EQ(mesh.corners, expected.corners);
    EXPECT_EQ(mesh.objects.size(), expected.objects.size());

    // Every failure below must leave the mesh equal to this snapshot.
    const MeshData before = mesh;
    const std::string good = PackContainerBytes(text);
    const struct {
        const char* name;
        fs::path container;
        LineRule rule;
    } failures[] = {
        {"500-line payload under head501", Mesh("short.mz", Lines(500), LineRule::UpTo501),
         LineRule::Head501},
        {"damaged container", Write("damaged.mz", good.substr(0, good.size() / 3)), LineRule::Head501},
        {"missing file", Path("missing.mz"), LineRule::Head501},
        {"foreign file", Write("foreign.mz", "just some text, not a container"), LineRule::Head501},
        {"bad OBJ text", Mesh("badobj.mz", Lines(501) + "f 1 2 999\n"), LineRule::Head501},
        {"wrong rule: plain lines read as scrambled", Mesh("rule.mz", text, LineRule::UpTo501),
         LineRule::All},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        error.clear();
        EXPECT_FALSE(LoadMeshFromContainer(f.container, mesh, f.rule, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(mesh.positions, before.positions);
        EXPECT_EQ(mesh.corners, before.corners);
        EXPECT_EQ(mesh.faceStart, before.faceStart);
    }

    MeshData exact;
    // Exactly 501 lines is the smallest payload that Head501 accepts.
    EXPECT_TRUE(LoadMeshFromContainer(Mesh("exact.mz", Lines(501)), exact, LineRule::Head501, &error))
        << error;
    EXPECT_EQ(exact.positions.size(), 501u);
    // The last of the 501 vertices comes from "v 1.5 -2 3".
    EXPECT_EQ(exact.positions[500], (Vec3{1.5f, -2, 3}));
}

TEST_F(ContainerFiles, PictureContainers) {
    // Half alpha and one red corner pixel make the comparison sensitive to any lossy step.
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    image.setPixelColor(4, 2, QColor(255, 0, 0));
    const fs::path png = Path("in.png");
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    const std::string pngBytes = ReadFileBytes(png);
    // A picture container holds the PNG bytes as they are, with no scrambling.
    const fs::path mmz = Write("skirt_F.mmz", PackContainerBytes(pngBytes));

    // The output name differs from the container's, so unpacking writes to whatever path it is
    // given.
    const fs::path out = Path("skirt20240101120000_F.png");
    ASSERT_TRUE(UnpackPicture(mmz, out));
    EXPECT_EQ(ReadFileBytes(out), pngBytes);
    const QImage loaded = LoadPictureFromContainer(mmz);
    ASSERT_FALSE(loaded.isNull());
    // The loaded image may come back in another format, so it is converted before comparison.
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_ARGB32), image);

    const struct {
        const char* name;
        fs::path mmz;
    } failures[] = {
        {"missing view", Path("skirt_B.mmz")},
        {"damaged", Write("skirt_L.mmz", ReadFileBytes(mmz).substr(0, 30))},
        {"not a picture", Write("skirt_R.mmz", PackContainerBytes("v 1 2 3\n"))},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const fs::path target = Path(std::string(f.name) + ".png");
        EXPECT_FALSE(UnpackPicture(f.mmz, target));
        // A failed unpack creates no file at all.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(LoadPictureFromContainer(f.mmz).isNull());
    }
}

}  // namespace
}  // namespace mirra
