#pragma once
// Sub-commands of mirra-content. Each lives in its own file; main.cpp lists them.

#include <QStringList>

namespace mirra::content {

// A command gets the arguments after its name and returns the process exit code. Errors are
// reported on stderr.
using CommandFunction = int (*)(const QStringList& args);

struct Command {
    const char* name;
    const char* usage;    // arguments, as shown by --help
    const char* summary;  // one line
    CommandFunction run;
};

int HeadExport(const QStringList& args);
int HeadPreview(const QStringList& args);
int Bodies(const QStringList& args);
int BodyPreview(const QStringList& args);

}  // namespace mirra::content
