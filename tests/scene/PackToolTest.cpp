// Drives the real mirra-pack binary.

#include "../support/RandomObj.h"
#include "platform/ObjReader.h"
#include "scene/Container.h"
#include "scene/ScrambleTables.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace mirra {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when the process times out or does not exit normally, so a check for 0 then fails.
    int exitCode = -1;
    std::string out, err;
};

ToolRun Pack(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    QProcess p;
    p.start(QStringLiteral(MIRRA_PACK_EXE), list);
    ToolRun r;
    // Waits up to 60 seconds; a crash or timeout returns the run with empty output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

class PackTool : public testing::Test {
protected:
    std::string Path(const std::string& name) const {
        return (fs::path(dir_.path().toStdString()) / name).string();
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(Path(name), bytes);
        return Path(name);
    }
    QTemporaryDir dir_;
};

TEST_F(PackTool, EveryRuleRoundTripsThroughTheReader) {
    const struct {
        const char* rule;
        LineRule lineRule;
        size_t lines;
    } cases[] = {
        {"head501", LineRule::Head501, 501},   {"head501", LineRule::Head501, 1500},
        {"upto501", LineRule::UpTo501, 120},   {"upto501", LineRule::UpTo501, 1500},
        {"capped", LineRule::AllCapped, 3000}, {"capped", LineRule::AllCapped, 10200},
        {"all", LineRule::All, 12000},
    };
    // The seed rises for every case, so each case packs different text.
    uint32_t seed = 100;
    for (const auto& c : cases) {
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.rule << " " << c.lines << " lines, crlf " << crlf);
            ++seed;
            const std::string text = test::RandomObj(seed, c.lines, crlf, seed % 2 == 0);
            // Guards the line count that the rule boundaries depend on: 120 falls below 501, 1500
            // lies past it, and 10200 passes the AllCapped limit of 10001.
            ASSERT_EQ(CountLines(text), c.lines);
            const std::string obj = Write("in.obj", text);
            const std::string mz = Path("out.mz");

            const ToolRun pack = Pack({"pack", "--rule", c.rule, obj, mz});
            ASSERT_EQ(pack.exitCode, 0) << pack.err;
            std::string raw = UnpackContainerToMemory(mz);
            // The raw payload must differ from the input, showing that the tool really scrambled
            // the leading lines.
            ASSERT_NE(raw, text) << "the leading lines are scrambled";

            MeshData expected, loaded;
            std::string error;
            ASSERT_TRUE(ParseObj(text, expected, &error)) << error;
            ASSERT_TRUE(LoadMeshFromContainer(mz, loaded, c.lineRule, &error)) << error;
            EXPECT_EQ(loaded.positions, expected.positions);
            EXPECT_EQ(loaded.texcoords, expected.texcoords);
            EXPECT_EQ(loaded.normals, expected.normals);
            EXPECT_EQ(loaded.corners, expected.corners);
            EXPECT_EQ(loaded.faceStart, expected.faceStart);
            EXPECT_EQ(loaded.objects.size(), expected.objects.size());

            const ToolRun unpack = Pack({"unpack", "--rule", c.rule, mz, Path("back.obj")});
            ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
            // Unpacking with the same rule must return the input byte for byte, CRLF ends
            // included.
            EXPECT_EQ(ReadFileBytes(Path("back.obj")), text);

            const ToolRun info = Pack({"info", "--rule", c.rule, mz});
            ASSERT_EQ(info.exitCode, 0) << info.err;
            std::ostringstream want;
            // info writes a single line of counts to standard output.
            want << "objects=" << expected.objects.size() << " vertices=" << expected.positions.size()
                 << " faces=" << expected.faceCount() << " texcoords=" << expected.texcoords.size() << "\n";
            EXPECT_EQ(info.out, want.str());
        }
    }
}

TEST_F(PackTool, DefaultRuleIsHead501AndPicturesPassUnscrambled) {
    const std::string text = test::RandomObj(7, 600);
    // No --rule given: the container still loads under Head501, so that is the default.
    ASSERT_EQ(Pack({"pack", Write("a.obj", text), Path("a.mz")}).exitCode, 0);
    MeshData mesh;
    std::string error;
    EXPECT_TRUE(LoadMeshFromContainer(Path("a.mz"), mesh, LineRule::Head501, &error)) << error;

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    ASSERT_TRUE(image.save(QString::fromStdString(Path("view.PNG")), "PNG"));
    // The upper-case .PNG extension is accepted, and the picture is stored unscrambled.
    const ToolRun pack = Pack({"pack", Path("view.PNG"), Path("view_F.mmz")});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_EQ(UnpackContainerToMemory(Path("view_F.mmz")), ReadFileBytes(Path("view.PNG")));
    ASSERT_EQ(Pack({"unpack", Path("view_F.mmz"), Path("back.png")}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(Path("back.png")), ReadFileBytes(Path("view.PNG")));
    EXPECT_TRUE(UnpackPicture(Path("view_F.mmz"), Path("x.png")));
}

TEST_F(PackTool, TablesPublishTheAlphabetAndKeys) {
    const ToolRun r = Pack({"tables"});
    // The output holds the alphabet on the first line, then one line per key row with values in
    // decimal separated by single spaces.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, ScrambleAlphabet);
    for (const auto& row : ScrambleKeys) {
        ASSERT_TRUE(std::getline(in, line));
        std::string want;
        for (size_t j = 0; j < row.size(); ++j) {
            if (j) want += ' ';
            want += std::to_string(row[j]);
        }
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(std::getline(in, line)) << "17 lines only";
}

TEST_F(PackTool, RefusesBadInputWithAClearMessage) {
    const std::string good = Write("good.obj", test::RandomObj(3, 600));
    std::string tabbed = test::RandomObj(3, 600);
    tabbed.insert(tabbed.find('\n', tabbed.find('\n') + 1) + 4, 1, '\t');  // line 3, column 4
    const std::string tab = Write("tab.obj", tabbed);
    const std::string shortText = Write("short.obj", test::RandomObj(3, 500));
    const std::string notPng = Write("fake.png", "not a picture");
    const std::string damaged = Write("damaged.mz", PackContainerBytes("v 1 2 3\n").substr(0, 9));
    // Packed under upto501 so that info, reading with the default head501, meets a payload that is
    // too short.
    ASSERT_EQ(Pack({"pack", shortText, Path("short.mz"), "--rule", "upto501"}).exitCode, 0);

    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"bake", good, Path("x.mz")}, 2, "unknown command 'bake'"},
        {{"pack", "--rule", "head500", good, Path("x.mz")}, 2, "unknown rule 'head500'"},
        {{"pack", good, Path("x.mz"), "--rule"}, 2, "--rule needs a value"},
        {{"pack", "--level", "9", good, Path("x.mz")}, 2, "unknown option '--level'"},
        {{"pack", good}, 2, "'pack' takes 2 files, got 1"},
        {{"info", good, good}, 2, "'info' takes one file"},
        {{"tables", "--rule", "all"}, 2, "takes no --rule"},
        {{"pack", "--rule", "all", notPng, Path("x.mmz")}, 2, "a picture takes no --rule"},
        {{"pack", tab, Path("x.mz")}, 1, "line 3, column 4: character 0x09 is not in the scramble alphabet"},
        {{"pack", shortText, Path("x.mz")}, 1, "the head501 rule needs at least 501"},
        {{"pack", Path("missing.obj"), Path("x.mz")}, 1, "cannot open"},
        {{"pack", notPng, Path("x.mmz")}, 1, "is not a PNG file"},
        {{"pack", good, Path("no/such/folder/x.mz")}, 1, "cannot write"},
        {{"unpack", Path("missing.mz"), Path("x.obj")}, 1, "cannot open"},
        {{"unpack", damaged, Path("x.obj")}, 1, "damaged"},
        {{"info", Path("short.mz")}, 1, "the head501 rule needs at least 501"},
        {{"info", damaged}, 1, "damaged"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ToolRun r = Pack(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // None of the refused pack commands may leave x.mz behind.
    EXPECT_FALSE(fs::exists(Path("x.mz"))) << "a refused pack writes nothing";

    // --help succeeds and prints usage to standard output.
    const ToolRun help = Pack({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("mirra-pack pack [--rule RULE] IN OUT"), std::string::npos);
}

}  // namespace
}  // namespace mirra
