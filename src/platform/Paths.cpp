#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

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

QStringList sortedByName(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// Folder listings by case-folded name, kept while the folder's modification time stays the same.
struct FolderNames {
    QDateTime stamp;
    QHash<QString, QString> byFolded;
};

// The entry of `folder` named `part` in any case; empty when there is none. `folderExists` tells
// whether the folder itself was there.
QString matchInFolder(const QString& folder, const QString& part, bool* folderExists = nullptr) {
    static QMutex mutex;
    static QHash<QString, FolderNames> cache;
    const QFileInfo info(folder);
    if (folderExists) *folderExists = info.isDir();
    if (!info.isDir()) return {};
    const QDateTime stamp = info.lastModified();
    QMutexLocker lock(&mutex);
    FolderNames& names = cache[folder];
    if (names.stamp != stamp || !stamp.isValid()) {
        names.stamp = stamp;
        names.byFolded.clear();
        // In name order, so that of two names differing only in case the first one wins.
        const QStringList entries =
            sortedByName(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        for (const QString& e : entries) {
            const QString key = e.toCaseFolded();
            if (!names.byFolded.contains(key)) names.byFolded.insert(key, e);
        }
    }
    return names.byFolded.value(part.toCaseFolded());
}

QStringList listMatching(const QString& folder, const QString& pattern, QDir::Filters kind) {
    QDir dir(ResolvePath(folder));
    if (!dir.exists()) return {};
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(re.pattern()),
                                      QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& name : dir.entryList(kind | QDir::NoDotAndDotDot | QDir::Hidden))
        if (anchored.match(name).hasMatch()) out << name;
    return sortedByName(out);
}
}  // namespace

QString ProgramFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    const QByteArray env = qgetenv("MIRRA_HOME");
    if (!env.isEmpty()) return stripSlash(QDir(QString::fromLocal8Bit(env)).absolutePath());
    if (QCoreApplication::instance()) return stripSlash(QCoreApplication::applicationDirPath());
    return stripSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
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

QString ResolvePathIn(const QString& base, const QString& relative) {
    QString rel = relative;
    rel.replace(u'\\', u'/');
    const bool trailing = rel.endsWith(u'/');
    const QString start = rel.startsWith(u'/') ? QStringLiteral("/") : stripSlash(base);
    QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    // Each component is looked up in its folder's cached listing; from the first component that
    // does not exist on, the rest is kept as written. The folder part is remembered once found.
    const QString last = parts.isEmpty() ? QString() : parts.takeLast();
    const QString key = start + u'\n' + parts.join(u'/');
    QString folder;
    {
        QMutexLocker lock(&folderCacheMutex);
        folder = folderCache.value(key);
    }
    bool folderExists = false;
    QString name;
    if (!folder.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..")) {
        name = matchInFolder(folder, last, &folderExists);
        if (!folderExists) {
            QMutexLocker lock(&folderCacheMutex);
            folderCache.remove(key);
        }
    }
    QString current;
    if (folderExists) {
        current = (folder.endsWith(u'/') ? folder : folder + u'/') + (name.isEmpty() ? last : name);
    } else {
        bool allExist = false;
        folder = walk(start, parts, &allExist);
        if (allExist) {
            QMutexLocker lock(&folderCacheMutex);
            folderCache.insert(key, folder);
        }
        current = last.isEmpty() ? folder : walk(folder, {last}, &allExist);
        if (!allExist && last.isEmpty()) current = folder;
    }
    if (trailing && !current.endsWith(u'/')) current += u'/';
    return current;
}

bool IsInsideFolder(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(QDir(folder).absoluteFilePath(QString(path).replace(u'\\', u'/')));
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    return p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

QStringList FindFiles(const QString& folder, const QString& pattern) {
    return listMatching(folder, pattern, QDir::Files);
}

QStringList FindFolders(const QString& folder, const QString& pattern) {
    return listMatching(folder, pattern, QDir::Dirs);
}

QString TimeStampName(const QDateTime& when) { return when.toString(QStringLiteral("yyyyMMddhhmmss")); }

QString UniqueName(const QString& prefix, quint32 below) {
    return prefix + QString::number(below ? QRandomGenerator::global()->bounded(below) : 0u);
}

}  // namespace mirra
