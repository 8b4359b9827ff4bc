#pragma once
// The catalog files: builders that write the generated catalogs from the item folders, and the
// readers that turn every catalog file into records. Paths are relative to the program folder.

#include "catalog/Records.h"

#include <QString>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace mirra {

class IniFile;

// A record count kept in `countSection`/`countKey` (default `def`), bounded by the sections
// <prefix>1, <prefix>2, … the file holds: never above the highest numbered one present, or `def`
// when that is larger. A damaged count cannot make a reader build more records than the file has.
int ReadSectionCount(const IniFile& ini, const QString& countSection, const QString& countKey, int def, const QString& prefix);

// Comma lists split at commas and blanks; empty parts are dropped.
QStringList SplitCommaList(const QString& text);
// Colour name of a picture file: the text between the first "_" and the first "." of its name.
QString ColourNameOf(const QString& pictureFile);

// Content server root that the catalog page addresses are formed from.
QString ContentServerRoot();

// Builders. Every item file copied into a folder is listed (a wildcard search), in name order.
void BuildGarmentCatalog();
void BuildHairCatalog();
void BuildAccessoryCatalog(const std::vector<TPeishiType>& categories);
void BuildHeadCatalog();
void BuildHomeMadeCatalog(int sex);

// Readers: the records of each file, in section order.
std::vector<TCloth> ReadGarmentCatalog();
// The same records, shared: the same pointer while the catalog and the files it names are unchanged.
std::shared_ptr<const std::vector<TCloth>> SharedGarmentCatalog();
std::vector<THair> ReadHairCatalog();
std::vector<TPeishi> ReadAccessoryCatalog();
std::vector<THead> ReadHeadCatalog();
std::vector<TPeishiType> ReadAccessoryCategories();
std::vector<TCloth> ReadHomeMadeCatalog(int sex);
// One-item descriptors of installed online items ("Clothtmp.ini" and the like): the record of
// section "cloth-1", "hair-1" or "Peishi-1", paths made absolute; nothing when it is missing.
std::optional<TCloth> ReadGarmentDescriptor(const QString& path);
std::optional<THair> ReadHairDescriptor(const QString& path);
std::optional<TPeishi> ReadAccessoryDescriptor(const QString& path);
// `itemCount(n)` gives the number of body parameters of model n (1-based).
std::vector<TModelInstant> ReadModels(const std::function<int(int)>& itemCount);
std::vector<TCaculate> ReadBodyKinds();
// Both parameter files, male first.
std::vector<TModelClass> ReadBodyModels();
std::vector<THuman> ReadPersons();

}  // namespace mirra
