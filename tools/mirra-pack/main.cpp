// mirra-pack: makes and reads ".mz" model containers and ".mmz" picture containers.

#include "platform/ObjReader.h"
#include "scene/Container.h"
#include "scene/ScrambleTables.h"

#include "../common/ToolMain.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Shown for --help and passed to tool::Run; UsageError means status 2 and Failure status 1 as
// listed.
constexpr const char* kUsage = R"(usage:
  mirra-pack pack [--rule RULE] IN OUT     text file -> ".mz" container; a ".png" IN -> ".mmz" (no rule)
  mirra-pack unpack [--rule RULE] IN OUT   container -> plain text (or the PNG of a picture container)
  mirra-pack info [--rule RULE] IN         unpack and read the OBJ text; prints
                                           objects=N vertices=N faces=N texcoords=N
  mirra-pack tables                        the scramble alphabet (line 1) and key rows 1..16
  mirra-pack --help

RULE names the scrambled leading lines:
  head501  exactly lines 1..501; the text must have at least 501 lines (default)
  upto501  lines 1..501, or all of a shorter text
  capped   lines 1..10001, or all of a shorter text
  all      every line
Lines to be scrambled may hold only alphabet characters (see `tables`): no tabs, no bytes
above 127. Exit status: 0 done, 1 failed, 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

struct Args {
    std::string command;
    // Empty when --rule is not given, so pack and unpack can default to head501 while picture
    // packing and tables can still reject an explicit rule.
    std::optional<mirra::LineRule> rule;
    std::vector<std::string> files;
};

Args ParseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Accepts both "--rule X" and "--rule=X"; a later --rule replaces an earlier one, and
        // options may stand anywhere among the command and files.
        if (arg == "--rule" || arg.starts_with("--rule=")) {
            std::string_view value;
            if (arg == "--rule") {
                if (i + 1 >= argc) throw UsageError{"--rule needs a value (head501, upto501, capped or all)"};
                value = argv[++i];
            } else {
                // Seven characters is the length of "--rule=", so "--rule=all" leaves "all".
                value = arg.substr(7);
            }
            a.rule = mirra::LineRuleFromName(value);
            if (!a.rule)
                throw UsageError{"unknown rule '" + std::string(value) +
                                 "' (head501, upto501, capped or all)"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        } else if (a.command.empty()) {
            // The first non-option is the command; every later one is a file.
            a.command = arg;
        } else {
            a.files.emplace_back(arg);
        }
    }
    return a;
}

void ExpectFiles(const Args& a, size_t n) {
    // Exact count; n of 0 reads as "0 files".
    if (a.files.size() != n)
        throw UsageError{"'" + a.command + "' takes " +
                         (n == 1 ? std::string("one file") : std::to_string(n) + " files") + ", got " +
                         std::to_string(a.files.size())};
}

// Compares the last four characters without regard to ASCII case, so "face.PNG" matches; only A to
// Z are lowered (adding 32), and paths shorter than four characters never match.
bool HasPngExtension(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".png";
}

int Pack(const Args& a) {
    ExpectFiles(a, 2);
    const std::string& in = a.files[0];
    const std::string& out = a.files[1];
    std::string data = mirra::ReadFileBytes(in);
    // The kind is chosen by IN's name, and a .png name must also hold PNG bytes, which are packed
    // as they are.
    if (HasPngExtension(in)) {
        if (a.rule) throw UsageError{"a picture takes no --rule"};
        if (!mirra::IsPng(data)) throw Failure{"'" + in + "' is not a PNG file"};
    } else {
        try {
            // Scrambles the text in place by the rule, head501 when none is given.
            mirra::ScramblePayload(data, a.rule.value_or(mirra::LineRule::Head501));
        } catch (const mirra::ContainerError& e) {
            // Rethrown as Failure with the file name so a bad payload ends with status 1, not as
            // an uncaught ContainerError.
            throw Failure{"'" + in + "': " + e.what()};
        }
    }
    // Both kinds go through the same container wrapper.
    mirra::WriteFileBytes(out, mirra::PackContainerBytes(data));
    return 0;
}

// Decides picture or text by content, not by name: PNG bytes are returned as they are and reported
// through picture; anything else is unscrambled with the rule, head501 by default.
std::string Unpacked(const Args& a, const std::string& in, bool& picture) {
    std::string data = mirra::UnpackContainerToMemory(in);
    picture = mirra::IsPng(data);
    if (!picture) {
        try {
            mirra::UnscramblePayload(data, a.rule.value_or(mirra::LineRule::Head501));
        } catch (const mirra::ContainerError& e) {
            throw Failure{"'" + in + "': " + e.what()};
        }
    }
    return data;
}

int Unpack(const Args& a) {
    ExpectFiles(a, 2);
    bool picture = false;
    // Writes either the PNG bytes or the unscrambled text.
    mirra::WriteFileBytes(a.files[1], Unpacked(a, a.files[0], picture));
    return 0;
}

int Info(const Args& a) {
    ExpectFiles(a, 1);
    bool picture = false;
    const std::string text = Unpacked(a, a.files[0], picture);
    // Only text can be parsed as OBJ, so a picture container is a Failure.
    if (picture) throw Failure{"'" + a.files[0] + "' holds a PNG picture, not a mesh"};
    mirra::MeshData mesh;
    std::string error;
    // The parser's own error text follows the file name.
    if (!mirra::ParseObj(text, mesh, &error)) throw Failure{"'" + a.files[0] + "': " + error};
    std::printf("objects=%zu vertices=%zu faces=%zu texcoords=%zu\n", mesh.objects.size(),
                mesh.positions.size(), mesh.faceCount(), mesh.texcoords.size());
    return 0;
}

int Tables(const Args& a) {
    ExpectFiles(a, 0);
    if (a.rule) throw UsageError{"'tables' takes no --rule"};
    std::string s(mirra::ScrambleAlphabet);
    s += '\n';
    for (const auto& row : mirra::ScrambleKeys) {
        for (size_t j = 0; j < row.size(); ++j) {
            if (j) s += ' ';
            s += std::to_string(row[j]);
        }
        s += '\n';
    }
    std::fputs(s.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // No QCoreApplication is created; the handlers run directly under tool::Run.
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    return mirra::tool::Run("mirra-pack", kUsage, [&] {
        const Args a = ParseArgs(argc, argv);
        int rc = 0;
        if (a.command == "pack")
            rc = Pack(a);
        else if (a.command == "unpack")
            rc = Unpack(a);
        else if (a.command == "info")
            rc = Info(a);
        else if (a.command == "tables")
            rc = Tables(a);
        else if (a.command.empty())
            throw UsageError{"no command given"};
        else
            throw UsageError{"unknown command '" + a.command + "'"};
        return rc;
    });
}
