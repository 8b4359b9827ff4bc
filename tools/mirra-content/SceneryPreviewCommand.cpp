// scenery-preview: review pictures of the scenery and faces of a program folder.

#include "Commands.h"
#include "SceneryPreview.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

int SceneryPreview(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mirra-content scenery-preview PROGRAMDIR OUTDIR\n");
        return 2;
    }
    try {
        for (const QString& file : scenery::RenderSceneryPreviews(args[0], args[1]))
            std::printf("%s\n", qPrintable(file));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content scenery-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
