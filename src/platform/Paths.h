#pragma once
// The program folder and the relative paths the data writes ("cloths\favorite\", any letter case).

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_set>

namespace mirra {

// MIRRA_HOME when set; else the executable's folder, or for an installed copy the user's folder
// seeded from the packaged content (platform/InstalledCopy.h). Always without a trailing slash.
QString ProgramFolder();
// Tests and tools may point the program folder elsewhere explicitly (empty restores the default).
void SetProgramFolder(const QString& folder);

// Turns a data-relative path into a real one under `base` (the program folder by default):
// backslashes become slashes, and each component is matched case-insensitively against what
// exists. Components that do not exist keep the case given, so new files get the exact case
// the code names. A trailing separator is kept.
QString ResolvePath(const QString& relative);
QString ResolvePathIn(const QString& base, const QString& relative);
// The companion programs the data names as Windows executables are ours, under the same name
// without ".exe": "photo\photo.exe" is photo/photo, "res\clolli.exe" res/clolli, resolved in
// `programFolder` (the program folder when empty).
QString CompanionProgramPath(const QString& windowsName, const QString& programFolder = {});

// A name that hashes and compares without regard to case.
struct FoldedName {
    QString text;
    bool operator==(const FoldedName& o) const { return text.compare(o.text, Qt::CaseInsensitive) == 0; }
};
size_t qHash(const FoldedName& key, size_t seed = 0) noexcept;

// A quick hash of a string's UTF-16 units (FNV-1a), for tables of short names; strings and views
// of them look up alike.
struct QuickStringHash {
    using is_transparent = void;
    size_t operator()(QStringView s) const noexcept {
        size_t h = 1469598103934665603ull;
        for (QChar c : s) h = (h ^ c.unicode()) * 1099511628211ull;
        return h;
    }
    size_t operator()(const QString& s) const noexcept { return (*this)(QStringView(s)); }
};
struct QuickStringEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

// The names in one folder, by case-insensitive name.
struct FolderListing {
    QHash<FoldedName, QString> byName;
    std::unordered_set<QString, QuickStringHash, QuickStringEqual> exact;  // the names as they are, looked at first
    bool racy = false;  // taken so soon after the folder changed that a name made in that tick may be missing

    QString find(QStringView name) const {
        if (const auto it = exact.find(name); it != exact.end()) return *it;
        return byName.value(FoldedName{name.toString()});
    }
};

// Resolves many data-relative paths as ResolvePathIn does, for catalog builders and readers:
// each folder is looked up once and its listing is trusted for the resolver's lifetime.
class PathResolver {
public:
    explicit PathResolver(QString base = ProgramFolder());
    ~PathResolver();
    // `exists` tells whether the named entry was in its folder's listing.
    QString resolve(const QString& relative, bool* exists = nullptr);
    // True when a fresh resolver would give every answer this one gave: each folder it looked at
    // still resolves to the same place and its listing is unchanged.
    bool stillCurrent() const;

private:
    struct Folder {
        QString real;  // with a trailing '/'
        std::shared_ptr<const FolderListing> listing;  // null when the folder is missing
        bool relisted = false;  // a racy listing is taken again once per resolver at most
    };
    QString base_;
    QHash<QString, Folder> folders_;  // by folder text as written, up to its last separator
    bool untracked_ = false;  // a path was resolved without a folder listing to check later
    bool haveLast_ = false;
    QString lastText_;
    Folder last_;
};

// True when `path` (after resolving . and ..) lies inside `folder`.
bool IsInsideFolder(const QString& path, const QString& folder);

// Files (or folders) of a folder whose names match a '*'/'?' pattern case-insensitively,
// sorted by name. Returns bare names.
QStringList FindFiles(const QString& folder, const QString& pattern);
QStringList FindFolders(const QString& folder, const QString& pattern = QStringLiteral("*"));

// "yyyymmddhhnnss": year, month, day, hour, minute, second.
QString TimeStampName(const QDateTime& when = QDateTime::currentDateTime());

// prefix + a random decimal number below `below`.
QString UniqueName(const QString& prefix, quint32 below);

}  // namespace mirra
