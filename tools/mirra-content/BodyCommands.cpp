// Sub-commands for the standard bodies: `bodies` writes them into a program folder, `body-preview`
// renders what a program folder holds.

#include "BodyContent.h"
#include "BodyPreview.h"
#include "Commands.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

int Bodies(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content bodies PROGRAMDIR\n");
        return 2;
    }
    try {
        bodygen::WriteBodyContent(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content bodies: %s\n", e.what());
        return 1;
    }
    return 0;
}

int BodyPreview(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mirra-content body-preview PROGRAMDIR OUTDIR\n");
        return 2;
    }
    try {
        std::printf("%s\n", qPrintable(bodygen::RenderBodyPreviews(args[0], args[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content body-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
