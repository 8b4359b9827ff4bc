// faces: the ready-made face pictures, the face outline template and the system expressions.

#include "Commands.h"
#include "SceneryContent.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

int Faces(const QStringList& argsIn) {
    // Copied so the option pair can be taken out before the arguments are counted.
    QStringList args = argsIn;
    QString portrait;
    // The option may stand anywhere, e.g. {"--portrait", "p.png", "dir"} leaves {"dir"} with
    // portrait "p.png".
    const int pi = int(args.indexOf(QStringLiteral("--portrait")));
    if (pi >= 0) {
        // With no value after it, clearing the list makes the count check below print usage.
        if (pi + 1 >= args.size())
            args.clear();
        else {
            portrait = args[pi + 1];
            args.remove(pi, 2);
        }
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content faces PROGRAMDIR [--portrait PICTURE]\n");
        return 2;
    }
    try {
        // Without the option, portrait is passed empty.
        scenery::WriteFaces(args[0], portrait);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content faces: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
