// mirra-content: the content kit. Generates and inspects the program's built-in and shipped
// content; one sub-command per task.

#include "Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

using namespace mirra::content;

namespace {

const Command kCommands[] = {
    {"head-export", "HEAD.obj UNITS.txt",
     "write the built-in head as OBJ (raw rows 0..2925, stored triangles) and its units as 'unit vertex dx dy dz' lines",
     HeadExport},
    {"head-preview", "OUTDIR [--photo PICTURE --eyes X1,Y1,X2,Y2]",
     "render the neutral head (front, side), a sheet of all 97 units and the face-box projection into PNG files",
     HeadPreview},
    {"bodies", "PROGRAMDIR",
     "write the six standard bodies, their textures and tiles, the body parameter files and the slider calibration",
     Bodies},
    {"body-preview", "PROGRAMDIR OUTDIR",
     "render the bodies of a program folder (front, side, back, half body), the personal head on the body and every "
     "female slider at its ends (needs a display)",
     BodyPreview},
};

void printHelp(FILE* out) {
    std::fprintf(out, "usage: mirra-content COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // The kit opens no windows: pictures and text are drawn offscreen, display or not.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        QStringList args;
        for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        if (args.contains(QStringLiteral("--help"))) {
            std::printf("usage: mirra-content %s %s\n  %s\n", c.name, c.usage, c.summary);
            return 0;
        }
        return c.run(args);
    }
    std::fprintf(stderr, "mirra-content: unknown command '%s'\n\n", argv[1]);
    printHelp(stderr);
    return 2;
}
