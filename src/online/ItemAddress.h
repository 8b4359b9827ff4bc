#pragma once
// Item addresses of the content site and item paths handed over by another process: what item
// they name, in which folder it lives and what kind it is, decided before anything is fetched.

#include <QString>
#include <QStringList>
#include <optional>

namespace mirra {

enum class ItemKind {
    Garment,       // cloths\...
    Accessory,     // Peishi\<category>\...
    Hairstyle,     // hair\...
    HeadPicture,   // head\...
    Background2D,  // Scene\2D\...
    Background3D,  // Scene\3D\...
};

// The browser numbers of the catalog pages (taken from the component name).
enum BrowserNumber {
    kBrowserHair = 0,
    kBrowserGarment = 1,
    kBrowser2D = 5,
    kBrowser3D = 6,
    kBrowserHead = 7
};

struct ItemRequest {
    ItemKind kind = ItemKind::Garment;
    QString Folder;     // relative, "\" separators, trailing "\"  (cloths\x\)
    QString WebFolder;  // the same with "/"                        (cloths/x/)
    QString Name;       // the item name

    // The file whose presence means the item is installed: Folder + Name + the kind's marker.
    QString markerFile() const { return Folder + Name + MarkerExtension(kind); }
    static QString MarkerExtension(ItemKind kind);
};

const char* ItemKindName(ItemKind kind);

// An address of the content folder (`prefix` = server + "/data/files/mirra/") naming an item: the
// address must start with the prefix; query and fragment are ignored; every segment after the
// prefix, percent-decoded, must be non-empty, not "." or "..", free of "\" and control
// characters; the top folder must be one of cloths, hair, Peishi, head, Scene (Scene only with 2D
// or 3D under it); the last segment is Name up to its first "."; the catalog pages themselves
// (exact names) are not items. Nothing when the address is not an installable item; `why` then
// says why.
std::optional<ItemRequest> ParseItemAddress(const QString& address, const QString& prefix,
                                            QString* why = nullptr);

// An item path handed over by another process ("cloths/favorite/abc"): relative to the program
// folder, or absolute inside it; "\" or "/" separators; an extension on the name is dropped. The
// same segment rules and top folders as for addresses. Nothing (and `why`) when it is refused.
std::optional<ItemRequest> ParseItemPath(const QString& path, const QString& programFolder,
                                         QString* why = nullptr);

// The item path ("cloths/favorite/abc") of a request, as the hand-over packages are named.
QString ItemPathOf(const ItemRequest& item);

// Package addresses: content folder + WebFolder + Name + ".exe"; for handed-over items
// server + "/sucai/" + item path + ".exe".
QString PackageUrlOf(const ItemRequest& item, const QString& contentFolderUrl);
QString HandOverPackageUrlOf(const ItemRequest& item, const QString& handOverUrl);

// The accessory category of a Peishi folder's second segment (glasses 0 … bracelet 11), or −1.
int AccessoryCategoryOf(const QString& folder);

// The garment type an item name starts with ('1' … '9'), or 0 when it starts with no such digit.
int GarmentTypeOfName(const QString& name);

}  // namespace mirra
