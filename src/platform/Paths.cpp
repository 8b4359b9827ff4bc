#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

QString ResolvePathIn(const QString& base, const QString& relative) {
    QString rel = relative;
    rel.replace(u'\\', u'/');
    const bool trailing = rel.endsWith(u'/');
    QString current = rel.startsWith(u'/') ? QStringLiteral("/") : stripSlash(base);
    bool exists = QFileInfo::exists(current);
    for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        QString next = current.endsWith(u'/') ? current + part : current + u'/' + part;
        if (part != QLatin1String("..") && exists && !QFileInfo::exists(next)) {
            // Case-insensitive match against the folder's entries, first by sorted name.
            const QStringList entries = sortedByName(
                QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
            for (const QString& e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = current.endsWith(u'/') ? current + e : current + u'/' + e;
                    break;
                }
        }
        current = next;
        exists = exists && QFileInfo::exists(current);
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
