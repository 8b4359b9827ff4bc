// Sub-commands for hairstyles, accessories and the shipped persons: `hairstyles`, `accessories`
// and `persons` write them into a program folder, `accessory-preview` renders them on the
// standard figures.

#include "Commands.h"
#include "WardrobeContent.h"
#include "WardrobePreview.h"

#include <cstdio>
#include <exception>
#include <functional>

namespace mirra::content {

namespace {

// Shared body of the three writer commands: anything but exactly one argument (the program folder)
// prints usage and returns 2, an exception from the writer is printed with the command name and
// returns 1, and success returns 0.
int RunWriter(const char* name, const QStringList& args, const std::function<void(const QString&)>& write) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content %s PROGRAMDIR\n", name);
        return 2;
    }
    try {
        write(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content %s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int Hairstyles(const QStringList& args) {
    // The writer function is passed straight in and wrapped in the std::function parameter.
    return RunWriter("hairstyles", args, accessorygen::WriteHairstyles);
}

int Accessories(const QStringList& args) {
    return RunWriter("accessories", args, accessorygen::WriteAccessories);
}

int Persons(const QStringList& args) { return RunWriter("persons", args, accessorygen::WritePersons); }

// Takes the program folder and an output folder, and prints to stdout the text the renderer
// returns.
int AccessoryPreview(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mirra-content accessory-preview PROGRAMDIR OUTDIR\n");
        return 2;
    }
    try {
        // qPrintable turns the returned QString into a C string for printf, valid only within this
        // statement.
        std::printf("%s\n", qPrintable(accessorygen::RenderWardrobePreviews(args[0], args[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content accessory-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
