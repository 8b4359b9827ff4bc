// scenery: the background pictures and 3D sets of a program folder.

#include "Commands.h"
#include "SceneryContent.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

int Scenery(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content scenery PROGRAMDIR\n");
        return 2;
    }
    try {
        scenery::WriteScenery(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content scenery: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
