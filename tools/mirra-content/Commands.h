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
int Garments(const QStringList& args);
int GarmentPreview(const QStringList& args);
int Hairstyles(const QStringList& args);
int Accessories(const QStringList& args);
int Persons(const QStringList& args);
int AccessoryPreview(const QStringList& args);
int Scenery(const QStringList& args);
int Faces(const QStringList& args);
int AccessoryTypes(const QStringList& args);
int SceneryPreview(const QStringList& args);
int Stars(const QStringList& args);
int Site(const QStringList& args);

}  // namespace mirra::content
