// Sub-commands for the demo garments: `garments` writes them into a program folder,
// `garment-preview` renders what a program folder holds.

#include "Commands.h"
#include "GarmentContent.h"
#include "GarmentPreview.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

int Garments(const QStringList& args) {
    QStringList only;
    QString folder;
    // The first argument that is not --only KEYS becomes the folder; a second such argument clears
    // it and ends the loop, so extra arguments fall into the usage error below. KEYS are split on
    // commas, and a later --only replaces an earlier list.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i].split(QLatin1Char(','));
        else if (folder.isEmpty())
            folder = args[i];
        else
            folder.clear(), i = static_cast<int>(args.size());
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: mirra-content garments PROGRAMDIR [--only KEY,KEY...]\n");
        return 2;
    }
    // Any std::exception from the writer becomes exit code 1 with its message, while usage
    // problems return 2.
    try {
        garmentgen::WriteGarmentContent(folder, only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content garments: %s\n", e.what());
        return 1;
    }
    return 0;
}

int GarmentPreview(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mirra-content garment-preview PROGRAMDIR OUTDIR\n");
        return 2;
    }
    try {
        // Whatever text the renderer returns is printed to stdout followed by a newline.
        std::printf("%s\n", qPrintable(garmentgen::RenderGarmentPreviews(args[0], args[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content garment-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
