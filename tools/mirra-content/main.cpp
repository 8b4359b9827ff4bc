// mirra-content: the content kit. Generates and inspects the program's built-in and shipped
// content; one sub-command per task.

#include "Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

using namespace mirra::content;

namespace {

// The table is the whole dispatch: main compares argv[1] with each name in this order and runs the
// first match, and printHelp lists the rows in the same order. A new command needs one row with
// its name, usage line, summary and the function that receives the arguments after the name.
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
    {"garments", "PROGRAMDIR [--only KEY,KEY...]",
     "write the demo garments (cloths\\clothtype.ini; per garment its model, map, icon, colour pictures and descriptor)",
     Garments},
    {"garment-preview", "PROGRAMDIR OUTDIR",
     "render the standard female and male wearing each garment, and outfits, into contact sheets (needs a display)",
     GarmentPreview},
    {"hairstyles", "PROGRAMDIR", "write the hairstyles of \"hair\\female\\\" and \"hair\\male\\\" (model, icon, texture)",
     Hairstyles},
    {"accessories", "PROGRAMDIR",
     "write the accessories of the twelve categories under \"Peishi\\\" (model, icon, texture)", Accessories},
    {"persons", "PROGRAMDIR", "write the shipped persons (model\\ini\\humans.ini) and the picture of a person without a face picture (model\\pic\\noface.png)", Persons},
    {"accessory-preview", "PROGRAMDIR OUTDIR",
     "render the standard female and male wearing each hairstyle and accessory into contact sheets (needs a display)",
     AccessoryPreview},
    {"scenery", "PROGRAMDIR", "write the background pictures of \"Scene\\2D\" and the 3D sets of \"Scene\\3D\"", Scenery},
    {"faces", "PROGRAMDIR [--portrait PICTURE]",
     "write the ready-made face pictures, the face outline template, the system expressions (facename.ini) and the face deformation tables (fcal-*.ini)",
     Faces},
    {"accessory-types", "PROGRAMDIR", "write the twelve accessory categories (Peishi\\Peishitype.ini)", AccessoryTypes},
    {"scenery-preview", "PROGRAMDIR OUTDIR",
     "render the backgrounds, the 3D sets with the standard female in them, the faces on the head, the face "
     "outline and a sheet of the system expressions into PNG files",
     SceneryPreview},
    {"stars", "PROGRAMDIR [--preview OUTDIR]",
     "write the star models of \"model\\diy\\\" (body, head, eyes, teeth, textures, pictures), their hair, body shape "
     "data, expressions and skins, and the face-lifting adjusters; with --preview, front and side review pictures",
     Stars},
    {"site", "PROGRAMDIR SITEDIR",
     "write the content site: catalog and item pages, packages with SHA-256 sidecars for items new to the demo "
     "(derived from PROGRAMDIR), home, support and shop pages, and nginx.conf for scripts/serve-content.sh",
     Site},
};

// Writes every row as name, usage and an indented summary. main sends it to stderr for a missing
// or unknown command and to stdout when help is asked for.
void printHelp(FILE* out) {
    std::fprintf(out, "usage: mirra-content COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace

// With no arguments it prints help to stderr and exits 2, while "--help" or "-h" as the first
// argument prints to stdout and exits 0. Otherwise the command's own return value becomes the exit
// status.
int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // The kit opens no windows: pictures and text are drawn offscreen, display or not.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after the qputenv above because Qt chooses its platform plugin when the application
    // object is constructed. Set afterwards, the variable would have no effect.
    QGuiApplication app(argc, argv);
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        QStringList args;
        // The arguments after the command name are decoded from the local 8-bit encoding, so
        // non-ASCII folder names reach the command as the shell gave them.
        for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        // "--help" anywhere among the arguments beats running the command. For example,
        // "mirra-content bodies DIR --help" prints the usage and writes nothing.
        if (args.contains(QStringLiteral("--help"))) {
            std::printf("usage: mirra-content %s %s\n  %s\n", c.name, c.usage, c.summary);
            return 0;
        }
        return c.run(args);
    }
    // Reached only when no name matched. It exits 2, the same status as calling with no command at
    // all.
    std::fprintf(stderr, "mirra-content: unknown command '%s'\n\n", argv[1]);
    printHelp(stderr);
    return 2;
}
