#include "platform/Paths.h"

#include "platform/InstalledCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <dirent.h>
#include <sys/stat.h>
#include <ctime>

namespace mirra {

namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}

QString stripSlash(QString s) {
    while (s.size() > 1 && s.endsWith(u'/')) s.chop(1);
    return s;
}

// Case-insensitive order of two names; ASCII names are compared on their folded units directly.
int compareFolded(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y) continue;
        if ((x | y) >= 0x80) return a.compare(b, Qt::CaseInsensitive);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    for (qsizetype i = n; i < a.size(); ++i)
        if (a[i].unicode() >= 0x80) return a.compare(b, Qt::CaseInsensitive);
    for (qsizetype i = n; i < b.size(); ++i)
        if (b[i].unicode() >= 0x80) return a.compare(b, Qt::CaseInsensitive);
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

QStringList sortedByName(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = compareFolded(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

enum class EntryKind { Any, File, Folder };

// Names in a folder other than "." and "..", of the kind asked; links count as what they point at.
// `accept`, when given, sees each raw name first and may turn it down before it is decoded.
QStringList folderEntries(const QString& folder, EntryKind kind, const std::function<bool(const char*)>& accept = {}) {
    QStringList out;
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (accept && !accept(n)) continue;
        if (kind != EntryKind::Any) {
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                struct stat st{};
                if (::fstatat(dirfd(d), n, &st, 0) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type != (kind == EntryKind::File ? DT_REG : DT_DIR)) continue;
        }
        out << QFile::decodeName(n);
    }
    ::closedir(d);
    return out;
}

struct FolderStamp {
    int64_t mtimeNs = -1;
    uint64_t inode = 0;
    bool operator==(const FolderStamp&) const = default;
};

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Folder listings, kept while the folder's modification time and inode stay the same. A listing
// taken within kRacyNs of the folder's last change may miss an entry made in the same clock tick:
// a name it lacks is then looked for in a fresh listing.
constexpr int64_t kRacyNs = 50'000'000;
struct FolderNames {
    FolderStamp stamp;
    std::shared_ptr<const FolderListing> listing;
};

QMutex folderMutex;
QHash<QString, FolderNames> folderListings;

bool folderStamp(const QString& folder, FolderStamp* stamp) {
    struct stat st{};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    stamp->mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->inode = uint64_t(st.st_ino);
    return true;
}

}  // namespace

size_t qHash(const FoldedName& key, size_t seed) noexcept {
    size_t h = 1469598103934665603ull ^ seed;
    for (QChar c : key.text) {
        const char16_t u = c.unicode();
        h = (h ^ (u < 128 ? (u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u) : c.toCaseFolded().unicode())) * 1099511628211ull;
    }
    return h;
}

namespace {

// The listing of `folder`, or null when it is no folder. `wanted`: a name the caller looks for.
std::shared_ptr<const FolderListing> listingOf(const QString& folder, const QString* wanted) {
    FolderStamp stamp;
    if (!folderStamp(folder, &stamp)) return nullptr;
    QMutexLocker lock(&folderMutex);
    FolderNames& names = folderListings[folder];
    bool stale = !names.listing || names.stamp != stamp;
    // A racy listing is taken again when it lacks a wanted name, and once the folder has aged.
    if (!stale && names.listing->racy)
        stale = (wanted && names.listing->find(*wanted).isEmpty()) || nowNs() - stamp.mtimeNs >= kRacyNs;
    if (stale) {
        auto listing = std::make_shared<FolderListing>();
        names.stamp = stamp;
        listing->racy = nowNs() - stamp.mtimeNs < kRacyNs;
        // In name order, so that of two names differing only in case the first one wins.
        for (const QString& e : sortedByName(folderEntries(folder, EntryKind::Any))) {
            listing->exact.insert(e);
            if (!listing->byName.contains(FoldedName{e})) listing->byName.insert(FoldedName{e}, e);
        }
        names.listing = std::move(listing);
    }
    return names.listing;
}

// The entry of `folder` named `part` in any case; empty when there is none. `folderExists` tells
// whether the folder itself was there.
QString matchInFolder(const QString& folder, const QString& part, bool* folderExists = nullptr) {
    const auto listing = listingOf(folder, &part);
    if (folderExists) *folderExists = listing != nullptr;
    return listing ? listing->find(part) : QString();
}

// '*' and '?' wildcard match without regard to case; every other character is literal.
bool wildcardMatch(QStringView name, QStringView pattern) {
    auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// The same match on a name's bytes, for an ASCII pattern; nullopt when the name is not ASCII.
std::optional<bool> asciiWildcardMatch(const char* name, const QByteArray& pattern) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    const size_t nameSize = std::strlen(name);
    for (size_t i = 0; i < nameSize; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80) return std::nullopt;
    size_t n = 0, p = 0, starN = 0;
    ptrdiff_t starP = -1;
    const size_t patternSize = size_t(pattern.size());
    while (n < nameSize) {
        if (p < patternSize && pattern[p] == '*') {
            starP = ptrdiff_t(p++);
            starN = n;
        } else if (p < patternSize && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = size_t(starP) + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < patternSize && pattern[p] == '*') ++p;
    return p == patternSize;
}

QStringList listMatching(const QString& folder, const QString& pattern, EntryKind kind) {
    QStringList out;
    bool asciiPattern = true;
    for (QChar c : pattern) asciiPattern = asciiPattern && c.unicode() < 0x80;
    const QByteArray bytes = pattern.toLatin1();
    // Names are matched on their bytes while both are ASCII, and only the matches are decoded.
    auto accept = [&](const char* name) {
        const std::optional<bool> m = asciiPattern ? asciiWildcardMatch(name, bytes) : std::nullopt;
        return m.value_or(true);
    };
    for (const QString& name : folderEntries(ResolvePath(folder), kind, accept)) {
        // An ASCII name was matched on its bytes already.
        bool ascii = asciiPattern;
        for (qsizetype i = 0; ascii && i < name.size(); ++i) ascii = name[i].unicode() < 0x80;
        if (ascii || wildcardMatch(name, pattern)) out << name;
    }
    return sortedByName(out);
}
}  // namespace

QString ProgramFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    const QByteArray env = qgetenv("MIRRA_HOME");
    static QMutex mutex;
    static QByteArray cachedEnv;
    static QString cached;
    QMutexLocker lock(&mutex);
    if (!cached.isEmpty() && env == cachedEnv) return cached;
    QString folder;
    if (!env.isEmpty())
        folder = stripSlash(QDir(QString::fromLocal8Bit(env)).absolutePath());
    else if (QCoreApplication::instance())
        folder = stripSlash(QCoreApplication::applicationDirPath());
    else
        folder = stripSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
    // An installed copy works in the user's own folder, seeded from the packaged content.
    if (env.isEmpty()) folder = InstalledProgramFolder(folder);
    cachedEnv = env;
    cached = folder;
    return folder;
}

void SetProgramFolder(const QString& folder) {
    overrideFolder() = folder.isEmpty() ? QString() : stripSlash(QDir(folder).absolutePath());
}

QString ResolvePath(const QString& relative) { return ResolvePathIn(ProgramFolder(), relative); }

namespace {
// Resolved folders by (base, relative folder as written), for folders found whole on disk.
QMutex folderCacheMutex;
QHash<QString, QString> folderCache;

QString walk(const QString& start, const QStringList& parts, bool* allExist) {
    QString current = start;
    bool exists = true;
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) continue;
        QString name = part;
        if (part == QLatin1String("..")) {
            exists = exists && QFileInfo::exists(current + u'/' + part);
        } else if (exists) {
            name = matchInFolder(current, part);
            if (name.isEmpty()) {
                name = part;
                exists = false;
            }
        }
        current = current.endsWith(u'/') ? current + name : current + u'/' + name;
    }
    *allExist = exists;
    return current;
}
}  // namespace

PathResolver::PathResolver(QString base) : base_(std::move(base)) {}
PathResolver::~PathResolver() = default;

QString PathResolver::resolve(const QString& relative, bool* exists) {
    qsizetype cut = relative.size() - 1;
    while (cut >= 0 && relative[cut] != u'/' && relative[cut] != u'\\') --cut;
    const QStringView name = QStringView(relative).mid(cut + 1);
    if (cut < 0 || name.isEmpty() || name == u"." || name == u"..") {
        const QString path = ResolvePathIn(base_, relative);
        untracked_ = true;
        if (exists) *exists = QFileInfo::exists(path);
        return path;
    }
    const QStringView folderText = QStringView(relative).left(cut + 1);
    if (!haveLast_ || folderText != lastText_) {
        lastText_ = folderText.toString();
        auto it = folders_.constFind(lastText_);
        if (it == folders_.constEnd()) {
            Folder f;
            f.real = ResolvePathIn(base_, lastText_);
            if (!f.real.endsWith(u'/')) f.real += u'/';
            f.listing = listingOf(f.real.chopped(1), nullptr);
            it = folders_.insert(lastText_, f);
        }
        last_ = *it;
        haveLast_ = true;
    }
    QString found = last_.listing ? last_.listing->find(name) : QString();
    if (found.isEmpty() && last_.listing && last_.listing->racy && !last_.relisted) {
        // The name may have been made in the tick the folder was listed in.
        const QString wanted = name.toString();
        last_.listing = listingOf(last_.real.chopped(1), &wanted);
        last_.relisted = true;
        folders_[lastText_] = last_;
        found = last_.listing ? last_.listing->find(name) : QString();
    }
    if (exists) *exists = !found.isEmpty();
    return found.isEmpty() ? last_.real + name.toString() : last_.real + found;
}

bool PathResolver::stillCurrent() const {
    if (untracked_) return false;
    for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) {
        QString real = ResolvePathIn(base_, it.key());
        if (!real.endsWith(u'/')) real += u'/';
        if (real != it->real || (it->listing && it->listing->racy) || listingOf(real.chopped(1), nullptr) != it->listing) return false;
    }
    return true;
}

QString ResolvePathIn(const QString& base, const QString& relative) {
    const bool absolute = !relative.isEmpty() && (relative[0] == u'/' || relative[0] == u'\\');
    if (absolute) {
        // An absolute path that exists as written needs no matching (and no walk from the root).
        QString direct = relative;
        direct.replace(u'\\', u'/');
        struct stat st{};
        if (::stat(QFile::encodeName(direct).constData(), &st) == 0) return direct;
    }
    const QString start = absolute ? QStringLiteral("/") : stripSlash(base);
    // Fast path: a plain file name in a folder resolved before.
    qsizetype cut = relative.size() - 1;
    while (cut >= 0 && relative[cut] != u'/' && relative[cut] != u'\\') --cut;
    const QString last = relative.mid(cut + 1);
    if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..")) {
        // The key joins the folder's non-empty components with '/'.
        QString key;
        key.reserve(start.size() + 1 + std::max<qsizetype>(cut, 0));
        key += start;
        key += u'\n';
        bool pending = false;
        bool any = false;
        for (qsizetype i = 0; i < cut; ++i) {
            const QChar c = relative[i];
            if (c == u'/' || c == u'\\') {
                pending = any;
            } else {
                if (pending) key += u'/';
                pending = false;
                key += c;
                any = true;
            }
        }
        QString folder;
        {
            QMutexLocker lock(&folderCacheMutex);
            folder = folderCache.value(key);
        }
        if (!folder.isEmpty()) {
            bool folderExists = false;
            const QString name = matchInFolder(folder, last, &folderExists);
            if (folderExists) return (folder.endsWith(u'/') ? folder : folder + u'/') + (name.isEmpty() ? last : name);
            QMutexLocker lock(&folderCacheMutex);
            folderCache.remove(key);
        }
    }
    // Each component is looked up in its folder's cached listing; from the first component that
    // does not exist on, the rest is kept as written. The folder part is remembered once found.
    QString rel = relative;
    rel.replace(u'\\', u'/');
    const bool trailing = rel.endsWith(u'/');
    QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    const QString lastPart = parts.isEmpty() ? QString() : parts.takeLast();
    bool allExist = false;
    const QString folder = walk(start, parts, &allExist);
    if (allExist) {
        QMutexLocker lock(&folderCacheMutex);
        folderCache.insert(start + u'\n' + parts.join(u'/'), folder);
    }
    QString current = folder;
    if (!lastPart.isEmpty()) current = walk(folder, {lastPart}, &allExist);
    if (trailing && !current.endsWith(u'/')) current += u'/';
    return current;
}

bool IsInsideFolder(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(QDir(folder).absoluteFilePath(QString(path).replace(u'\\', u'/')));
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    return p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

QStringList FindFiles(const QString& folder, const QString& pattern) {
    return listMatching(folder, pattern, EntryKind::File);
}

QStringList FindFolders(const QString& folder, const QString& pattern) {
    return listMatching(folder, pattern, EntryKind::Folder);
}

QString TimeStampName(const QDateTime& when) { return when.toString(QStringLiteral("yyyyMMddhhmmss")); }

QString UniqueName(const QString& prefix, quint32 below) {
    return prefix + QString::number(below ? QRandomGenerator::global()->bounded(below) : 0u);
}

QString CompanionProgramPath(const QString& windowsName, const QString& programFolder) {
    QString name = windowsName;
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) name.chop(4);
    return programFolder.isEmpty() ? ResolvePath(name) : ResolvePathIn(programFolder, name);
}

}  // namespace mirra
