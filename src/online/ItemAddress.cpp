/*
 * Turns a web address or a local item path into an ItemRequest, and turns a request back into
 * paths and package URLs. Both parsers split the input into segments and check each one with
 * segmentOk. They then hand the folders and name to makeRequest, which rejects catalog page names
 * and lets kindOf choose the kind while respelling the top folders. The request keeps the folders
 * twice: joined with '/' for the web and with '\' for the program folder. Failures return nullopt
 * and, when `why` is non-null, a one-line reason.
 */
#include "online/ItemAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace mirra {

namespace {

// Sets the reason only when the caller asked for one, and returns false so a check can return its
// result directly.
bool fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// One path segment, already decoded.
bool segmentOk(const QString& s, QString* why) {
    // Runs after percent-decoding, so an encoded slash or '..' is caught here.
    if (s.isEmpty()) return fail(why, QStringLiteral("empty path segment"));
    if (s == u"." || s == u"..") return fail(why, QStringLiteral("path segment '%1'").arg(s));
    for (QChar c : s) {
        if (c == u'\\') return fail(why, QStringLiteral("backslash in a path segment"));
        if (c == u'/') return fail(why, QStringLiteral("encoded slash in a path segment"));
        // Rejects C0 controls, DEL, and Unicode control and format characters.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            return fail(why, QStringLiteral("control character in a path segment"));
    }
    return true;
}

// The pages of the site that are not items, by exact name (any case).
bool isCatalogPageName(const QString& name) {
    static const char* const kPages[] = {"nv-cloth", "nan-cloth", "nv-faxing", "nan-faxing",
                                         "nv-head",  "Scene",     "index"};
    for (const char* p : kPages)
        if (name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Decides the kind from the folder segments (without the name); canonical spelling of the top
// folders as the program folder writes them.
std::optional<ItemKind> kindOf(QStringList& folders, QString* why) {
    if (folders.isEmpty()) {
        fail(why, QStringLiteral("no item folder"));
        return std::nullopt;
    }
    // The top folder is matched ignoring case and rewritten in place, so the joined folders always
    // use one spelling; 'CLOTHS' becomes 'cloths'.
    const QString top = folders.front();
    auto is = [&](const char* name) { return top.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("cloths")) {
        folders.front() = QStringLiteral("cloths");
        return ItemKind::Garment;
    }
    if (is("Peishi")) {
        folders.front() = QStringLiteral("Peishi");
        if (folders.size() < 2) {
            fail(why, QStringLiteral("an accessory needs its category folder"));
            return std::nullopt;
        }
        // AccessoryCategoryOf reads the second segment of a backslash path, so the folder pair is
        // joined with a backslash for the call.
        if (AccessoryCategoryOf(folders[0] + u'\\' + folders[1]) < 0) {
            fail(why, QStringLiteral("'%1' is not an accessory category").arg(folders[1]));
            return std::nullopt;
        }
        return ItemKind::Accessory;
    }
    if (is("hair")) {
        folders.front() = QStringLiteral("hair");
        return ItemKind::Hairstyle;
    }
    if (is("head")) {
        folders.front() = QStringLiteral("head");
        return ItemKind::HeadPicture;
    }
    if (is("Scene")) {
        folders.front() = QStringLiteral("Scene");
        // A background needs a second folder of 2D or 3D, in any case; it is rewritten to upper
        // case.
        if (folders.size() >= 2 && folders[1].compare(u"2D", Qt::CaseInsensitive) == 0) {
            folders[1] = QStringLiteral("2D");
            return ItemKind::Background2D;
        }
        if (folders.size() >= 2 && folders[1].compare(u"3D", Qt::CaseInsensitive) == 0) {
            folders[1] = QStringLiteral("3D");
            return ItemKind::Background3D;
        }
        fail(why, QStringLiteral("a background lies under Scene/2D or Scene/3D"));
        return std::nullopt;
    }
    fail(why, QStringLiteral("'%1' is not an item folder").arg(top));
    return std::nullopt;
}

// Takes the folders by value because kindOf rewrites them. Both joined forms end with a separator:
// folders hair and x give 'hair/x/' and 'hair\x\'.
std::optional<ItemRequest> makeRequest(QStringList folders, const QString& name, QString* why) {
    if (name.isEmpty()) {
        fail(why, QStringLiteral("empty item name"));
        return std::nullopt;
    }
    if (isCatalogPageName(name)) {
        fail(why, QStringLiteral("'%1' is a catalog page").arg(name));
        return std::nullopt;
    }
    const auto kind = kindOf(folders, why);
    if (!kind) return std::nullopt;
    ItemRequest r;
    r.kind = *kind;
    r.Name = name;
    r.WebFolder = folders.join(u'/') + u'/';
    r.Folder = folders.join(u'\\') + u'\\';
    return r;
}

}  // namespace

// The trailing return covers a value outside the listed cases.
QString ItemRequest::MarkerExtension(ItemKind kind) {
    switch (kind) {
        case ItemKind::Garment:
        case ItemKind::Accessory:
            return QStringLiteral(".mz");
        case ItemKind::Hairstyle:
            return QStringLiteral(".png");
        case ItemKind::HeadPicture:
            return QStringLiteral(".bmp");
        case ItemKind::Background2D:
            return QStringLiteral(".jpg");
        case ItemKind::Background3D:
            return QStringLiteral(".png");
    }
    return {};
}

const char* ItemKindName(ItemKind kind) {
    switch (kind) {
        case ItemKind::Garment:
            return "garment";
        case ItemKind::Accessory:
            return "accessory";
        case ItemKind::Hairstyle:
            return "hairstyle";
        case ItemKind::HeadPicture:
            return "head";
        case ItemKind::Background2D:
            return "background2d";
        case ItemKind::Background3D:
            return "background3d";
    }
    return "";
}

// Drops the query and fragment, then requires the address to begin with prefix, matched with case.
// Each segment is decoded on its own, so an encoded slash cannot make a new segment. The name is
// the last segment up to its first dot: 'hair/a%20b/x.tar.htm' gives folders hair and 'a b' and
// the name 'x'.
std::optional<ItemRequest> ParseItemAddress(const QString& address, const QString& prefix, QString* why) {
    QString a = address;
    if (const qsizetype cut = a.indexOf(QRegularExpression(QStringLiteral("[?#]"))); cut >= 0)
        a.truncate(cut);
    if (prefix.isEmpty() || !a.startsWith(prefix, Qt::CaseSensitive)) {
        fail(why, QStringLiteral("not under the content folder"));
        return std::nullopt;
    }
    const QStringList raw = a.mid(prefix.size()).split(u'/');
    // At least one folder and a page are needed.
    if (raw.size() < 2) {
        fail(why, QStringLiteral("no item folder"));
        return std::nullopt;
    }
    QStringList segments;
    for (const QString& s : raw) {
        const QString decoded = QUrl::fromPercentEncoding(s.toUtf8());
        if (!segmentOk(decoded, why)) return std::nullopt;
        segments << decoded;
    }
    const QString last = segments.takeLast();
    const qsizetype dot = last.indexOf(u'.');
    if (dot < 0) {
        fail(why, QStringLiteral("the last segment is not a page"));
        return std::nullopt;
    }
    return makeRequest(segments, last.left(dot), why);
}

// Accepts a relative path, or an absolute one inside programFolder. The cleaned base ends with
// '/', so a sibling folder whose name merely starts with the program folder's name is rejected.
// Backslashes become slashes, so Windows-style paths split the same way.
std::optional<ItemRequest> ParseItemPath(const QString& path, const QString& programFolder, QString* why) {
    QString p = path.trimmed();
    for (QChar c : p)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            fail(why, QStringLiteral("control character in the item path"));
            return std::nullopt;
        }
    if (QDir::isAbsolutePath(p)) {
        const QString base = QDir::cleanPath(programFolder) + u'/';
        const QString clean = QDir::cleanPath(p);
        if (!clean.startsWith(base)) {
            fail(why, QStringLiteral("outside the program folder"));
            return std::nullopt;
        }
        p = clean.mid(base.size());
    }
    p.replace(u'\\', u'/');
    QStringList segments = p.split(u'/');
    for (const QString& s : segments)
        if (!segmentOk(s, why)) return std::nullopt;
    if (segments.size() < 2) {
        fail(why, QStringLiteral("no item folder"));
        return std::nullopt;
    }
    QString name = segments.takeLast();
    // The extension is cut at the last dot only when that dot is not the first character, so
    // '.png' stays a name. The rest is checked again: '..png' leaves '.', which segmentOk rejects.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) {
        name.truncate(dot);
        if (!segmentOk(name, why)) return std::nullopt;
    }
    return makeRequest(segments, name, why);
}

// The item's web path without an extension.
QString ItemPathOf(const ItemRequest& item) { return item.WebFolder + item.Name; }

// Percent-encodes folder, name and '.exe' while keeping '/', so the path structure survives. The
// result is appended directly to contentFolderUrl, with no separator added.
QString PackageUrlOf(const ItemRequest& item, const QString& contentFolderUrl) {
    return contentFolderUrl + QString::fromUtf8(QUrl::toPercentEncoding(
                                  item.WebFolder + item.Name + QStringLiteral(".exe"), "/"));
}

QString HandOverPackageUrlOf(const ItemRequest& item, const QString& handOverUrl) {
    return handOverUrl +
           QString::fromUtf8(QUrl::toPercentEncoding(ItemPathOf(item) + QStringLiteral(".exe"), "/"));
}

// Returns the index of the second segment in the fixed table of 12 names, ignoring case and
// accepting slashes or backslashes. The result is -1 when there is no second segment or no match.
int AccessoryCategoryOf(const QString& folder) {
    static const char* const kCategories[] = {"glasses",  "hat",    "shoes", "necklace",
                                              "bag",      "yaodai", "crown", "earings",
                                              "jiaolian", "rings",  "scarf", "bracelet"};
    const QStringList parts = QString(folder).replace(u'/', u'\\').split(u'\\');
    if (parts.size() < 2) return -1;
    for (int i = 0; i < 12; ++i)
        if (parts[1].compare(QLatin1String(kCategories[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A leading digit from 1 to 9 gives its value, so '3abc' gives 3. A leading '0', any other
// character or an empty name gives 0.
int GarmentTypeOfName(const QString& name) {
    if (name.isEmpty()) return 0;
    const char16_t c = name[0].unicode();
    return c >= u'1' && c <= u'9' ? int(c - u'0') : 0;
}

}  // namespace mirra
