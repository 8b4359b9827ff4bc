#pragma once
// The person store "model\ini\humans.ini": section "count" holds the number of persons and the
// default person's name, section human<n> person n. Every change builds the whole new file and
// puts it down once, atomically (temporary file in the same folder, then rename): a crash leaves
// the old store or the new one, never a mix. ReadPersons (catalog/CatalogFiles.h) reads it.

#include "catalog/Records.h"

#include <QString>
#include <functional>

namespace mirra {

// The store's real path.
QString PersonStorePath();

// Adds person count + 1 and raises the count.
// With `defaultName`, the default person's name is set in the same write.
void AppendPerson(const THuman& person, const QString* defaultName = nullptr);
// Writes person `number` (1-based) whole. Keys of the section that the record does not know are
// kept; a height or weight of 0 or less keeps the stored value.
void ReplacePerson(int number, const THuman& person, const QString* defaultName = nullptr);
// Removes person `index` (0-based); later persons move down one number with all their keys.
// False (and nothing written) when there is no such person.
bool DeletePersonAt(int index);

void SetDefaultPersonName(const QString& name);
QString DefaultPersonName();

// The number (1-based) of the first person named "default"; when there is none, a copy of
// `personForAppend` named "default" is appended and its number given.
int DefaultSlotPerson(const THuman& personForAppend);
// Writes `person`, named "default", whole into the default person's section; gives its number.
int SaveAsDefaultPerson(THuman person);

// The thumbnail picture of a person, relative to the program folder: "Head\person\<key>.bmp" for a
// head made from a photo (key beginning "tmp"), else "Head\female\" or "Head\male\" by sex.
QString PersonPicturePath(const THuman& person);

// Called with the temporary file's path after it is written and before it is renamed over the
// store; for tests that stop a write half way. Empty removes it.
void SetPersonStoreBeforeRenameHook(std::function<void(const QString& temporary)> hook);

}  // namespace mirra
