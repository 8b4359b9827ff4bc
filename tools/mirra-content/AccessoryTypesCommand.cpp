// accessory-types: the accessory categories of a program folder.

#include "Commands.h"
#include "SceneryContent.h"

#include <cstdio>
#include <exception>

namespace mirra::content {

// Takes exactly the program folder: a wrong count prints usage and returns 2, a writer exception
// is reported with the command name and returns 1, otherwise 0.
int AccessoryTypes(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mirra-content accessory-types PROGRAMDIR\n");
        return 2;
    }
    try {
        scenery::WriteAccessoryTypes(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra-content accessory-types: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace mirra::content
