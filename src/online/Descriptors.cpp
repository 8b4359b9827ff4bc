/*
 * Writes the one-item descriptor INI files for installed garments, hairstyles and accessories.
 * Each writer first removes its fixed file in the program folder through `fresh`, then writes a
 * single section between beginBatch and endBatch and returns the IniFile's path. The garment
 * writer copies keys from the item's own INI beside its files, prefixes picture names with the
 * folder, and limits each count with bounded or boundedSections. Hairstyle and accessory
 * descriptors come from the folder and name alone, through writeGenerated. WriteDescriptorFor
 * picks the writer by item kind.
 */
#include "online/Descriptors.h"

#include "online/ItemAddress.h"
#include "online/OnlineSettings.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QFile>

#include <algorithm>

namespace mirra {

namespace {

// Counts up to this are taken as they stand; larger ones only as far as the keys go.
constexpr int kPlainCount = 64;

// Negative counts become 0. For example, a count of 64 is kept even when the section has 3 keys,
// while 500 against 40 keys becomes 40.
int bounded(const IniFile& d, const QString& section, int n) {
    if (n <= kPlainCount) return std::max(n, 0);
    return std::min(n, int(d.keys(section).size()));
}

// Same rule, but checked against the number of sections in the whole file, since each item lives
// in its own section.
int boundedSections(const IniFile& d, int n) {
    if (n <= kPlainCount) return std::max(n, 0);
    return std::min(n, int(d.sections().size()));
}

// Writes the descriptor at once: the temporary file of the previous install is replaced.
QString fresh(const QString& file) {
    const QString path = ResolvePath(file);
    // The IniFile then starts from an empty file, so no key from an earlier install survives.
    QFile::remove(path);
    return path;
}

}  // namespace

QString WriteGarmentDescriptor(const QString& Folder, const QString& Name, QString* why) {
    // The garment's own description, read from section "cloth".
    const IniFile d(ResolvePath(Folder + Name + QStringLiteral(".ini")));
    const QString c = QStringLiteral("cloth");
    int type = GarmentTypeOfName(Name);
    // When the name gives no type, a ClothType of 1 to 9 declared in the description is used
    // instead; any other value leaves the type at 0.
    if (type == 0) {
        const int declared = d.readInteger(c, QStringLiteral("ClothType"), 0);
        if (declared >= 1 && declared <= 9) type = declared;
    }
    if (type == 0) {
        if (why) *why = QStringLiteral("garment '%1' has no garment type 1-9").arg(Name);
        return {};
    }
    IniFile out(fresh(QStringLiteral("Clothtmp.ini")));
    const QString s = QStringLiteral("cloth-1");
    out.beginBatch();
    // Copies a key from "cloth" into "cloth-1" under the same name, with `def` used when the
    // source lacks it.
    auto copy = [&](const QString& key, const QString& def = {}) {
        out.writeString(s, key, d.readString(c, key, def));
    };
    copy(QStringLiteral("Caption"));
    copy(QStringLiteral("Url"));
    copy(QStringLiteral("Hint"));
    out.writeString(s, QStringLiteral("keyname"), Name);
    out.writeString(s, QStringLiteral("Icon"), Folder + Name + QStringLiteral(".mmz"));
    out.writeString(s, QStringLiteral("modle"), Folder + Name + QStringLiteral(".mz"));
    out.writeString(s, QStringLiteral("avi"), Folder + Name + QStringLiteral(".avi"));
    // Each of imagecount and sourcecount defaults to 1. For example, imagecount 2 writes image1
    // and image2, each prefixed with Folder.
    for (const char* kind : {"image", "source"}) {
        const QString countKey = QString::fromLatin1(kind) + QStringLiteral("count");
        const int n = d.readInteger(c, countKey, 1);
        const int kept = bounded(d, c, n);
        out.writeInteger(s, countKey, kept);
        for (int k = 1; k <= kept; ++k) {
            const QString key = QString::fromLatin1(kind) + QString::number(k);
            out.writeString(s, key, Folder + d.readString(c, key));
        }
        // Because it sits inside the loop, imagetype is written after the image keys and before
        // the source keys.
        if (QLatin1String(kind) == QLatin1String("image"))
            copy(QStringLiteral("imagetype"), QStringLiteral("1"));
    }
    out.writeInteger(s, QStringLiteral("status"), 2);
    copy(QStringLiteral("Sex"), QStringLiteral("1"));
    out.writeInteger(s, QStringLiteral("ClothType"), type);
    const int sizes = bounded(d, c, d.readInteger(c, QStringLiteral("SizeCount"), 0));
    out.writeInteger(s, QStringLiteral("SizeCount"), sizes);
    for (int i = 1; i <= sizes; ++i) {
        const QString size = QStringLiteral("Size%1").arg(i);
        copy(size);
        // For example, Size1_ConsCount 2 copies Size1_Cons1_Type, Size1_Cons1_Name,
        // Size1_Cons1_Max and Size1_Cons1_Min, then the same four keys for Cons2.
        const int cons = bounded(d, c, d.readInteger(c, size + QStringLiteral("_ConsCount"), 0));
        out.writeInteger(s, size + QStringLiteral("_ConsCount"), cons);
        for (int j = 1; j <= cons; ++j)
            for (const char* part : {"_Type", "_Name", "_Max", "_Min"})
                copy(size + QStringLiteral("_Cons%1").arg(j) + QLatin1String(part));
    }
    out.writeInteger(s, QStringLiteral("Stype"), d.readInteger(c, QStringLiteral("Stype"), 1));
    const QString depart = QStringLiteral("depart");
    // The count defaults to 1 and is bounded by the keys of "depart", one of which is "count"
    // itself. The source keys are numbered from 0: a count of 2 copies dept0 and dept1 into Dept0
    // and Dept1.
    const int depts = bounded(d, depart, d.readInteger(depart, QStringLiteral("count"), 1));
    out.writeInteger(s, QStringLiteral("DeptCount"), depts);
    for (int n = 0; n < depts; ++n)
        out.writeString(s, QStringLiteral("Dept%1").arg(n),
                        d.readString(depart, QStringLiteral("dept%1").arg(n)));
    // The count defaults to 8. The item sections are numbered from 1: item<n> gives Item<n> from
    // its "depts" key and Itemvalues<n> from "values", which defaults to "0,0".
    const int items = boundedSections(d, d.readInteger(QStringLiteral("items"), QStringLiteral("count"), 8));
    out.writeInteger(s, QStringLiteral("ItemsCount"), items);
    for (int n = 1; n <= items; ++n) {
        const QString item = QStringLiteral("item%1").arg(n);
        out.writeString(s, QStringLiteral("Item%1").arg(n), d.readString(item, QStringLiteral("depts")));
        out.writeString(s, QStringLiteral("Itemvalues%1").arg(n),
                        d.readString(item, QStringLiteral("values"), QStringLiteral("0,0")));
    }
    out.endBatch();
    return out.path();
}

namespace {

// Hairstyles and accessories share their key set but for the category and the picture format.
void writeGenerated(IniFile& out, const QString& s, const QString& Folder, const QString& Name,
                    const QString& shop, const QString& picture) {
    // Every value is written as a string, the numeric ones included; only the category key, the
    // shop address and the picture suffix differ between the two kinds.
    out.writeString(s, QStringLiteral("keyname"), Name);
    out.writeString(s, QStringLiteral("Caption"), Name);
    out.writeString(s, QStringLiteral("Url"), shop);
    out.writeString(s, QStringLiteral("icon"), Folder + Name + QStringLiteral(".png"));
    out.writeString(s, QStringLiteral("modle"), Folder + Name + QStringLiteral(".mz"));
    out.writeString(s, QStringLiteral("image"), Folder + Name + picture);
    out.writeString(s, QStringLiteral("sex"), QStringLiteral("2"));
    out.writeString(s, QStringLiteral("status"), QStringLiteral("1"));
    out.writeString(s, QStringLiteral("HeadType"), QStringLiteral("3"));
    out.writeString(s, QStringLiteral("Size"), QStringLiteral("L"));
    out.writeString(s, QStringLiteral("Stype"), QStringLiteral("4"));
}

}  // namespace

// Always succeeds, so nothing is ever written to `why`.
QString WriteHairDescriptor(const QString& Folder, const QString& Name, QString*) {
    IniFile out(fresh(QStringLiteral("Hairtmp.ini")));
    out.beginBatch();
    writeGenerated(out, QStringLiteral("hair-1"), Folder, Name, HairShopUrl(), QStringLiteral("_tietu.tga"));
    out.endBatch();
    return out.path();
}

QString WriteAccessoryDescriptor(const QString& Folder, const QString& Name, QString* why) {
    // A negative category means the folder is none of the accessory categories.
    const int category = AccessoryCategoryOf(Folder);
    if (category < 0) {
        if (why) *why = QStringLiteral("'%1' is not an accessory category folder").arg(Folder);
        return {};
    }
    IniFile out(fresh(QStringLiteral("Peishitmp.ini")));
    const QString s = QStringLiteral("Peishi-1");
    out.beginBatch();
    // "Item" precedes the rest in the catalog's key order.
    out.writeString(s, QStringLiteral("keyname"), Name);
    // keyname is written again, with the same value, inside writeGenerated.
    out.writeInteger(s, QStringLiteral("Item"), category);
    writeGenerated(out, s, Folder, Name, AccessoryShopUrl(), QStringLiteral("_tietu.jpg"));
    out.endBatch();
    return out.path();
}

QString WriteDescriptorFor(ItemKind kind, const QString& Folder, const QString& Name, QString* why) {
    switch (kind) {
        case ItemKind::Garment:
            return WriteGarmentDescriptor(Folder, Name, why);
        case ItemKind::Hairstyle:
            return WriteHairDescriptor(Folder, Name, why);
        case ItemKind::Accessory:
            return WriteAccessoryDescriptor(Folder, Name, why);
        case ItemKind::HeadPicture:
        case ItemKind::Background2D:
        case ItemKind::Background3D:
            // These kinds return an empty path and leave `why` untouched.
            break;
    }
    return {};
}

}  // namespace mirra
