#pragma once
// What every command-line program next to `mirra` shares: "--help" (or "-h", or "help" first)
// prints the usage and exits 0; a usage error prints the reason and the usage and exits 2; a
// failure prints one line "NAME: error: reason" and exits 1; output that cannot be written is a
// failure.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace mirra::tool {

struct UsageError {
    std::string message;
};
struct Failure {
    std::string message;
};

inline bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || (i == 1 && arg == "help")) return true;
    }
    return false;
}

// Prints the usage when help is asked for; true then (the program exits 0).
inline bool PrintHelpIfAsked(int argc, char** argv, const char* usage) {
    if (!WantsHelp(argc, argv)) return false;
    std::fputs(usage, stdout);
    return true;
}

// Runs `body` (which returns the exit status) under the rules above.
template <class Body>
int Run(const char* name, const char* usage, Body&& body) {
    try {
        const int rc = body();
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: error: cannot write the output\n", name);
            return 1;
        }
        return rc;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n\n%s", name, e.message.c_str(), usage);
        return 2;
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s: error: %s\n", name, e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: error: %s\n", name, e.what());
        return 1;
    }
}

}  // namespace mirra::tool
