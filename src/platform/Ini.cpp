#include "platform/Ini.h"

#include "platform/Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QDir>
#include <stdexcept>

namespace mirra {

namespace {
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::reloadIfChanged() const {
    if (batchDepth_ > 0 || dirty_) return;
    QFileInfo info(path_);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    if (loaded_ && size == loadedSize_ && stamp == loadedStamp_) return;
    sections_.clear();
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) parse(f.readAll());
    loaded_ = true;
    loadedSize_ = size;
    loadedStamp_ = stamp;
}

void IniFile::parse(const QByteArray& bytes) const {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            const QString name = t.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            current = nullptr;
            for (auto& s : sections_)
                if (sameName(s.name, name)) current = &s;
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !current) continue;
        const QString key = line.left(eq).trimmed().toString();
        QString value = line.mid(eq + 1).trimmed().toString();
        // Windows strips one pair of enclosing quotes.
        if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') ||
                                  (value.front() == u'\'' && value.back() == u'\'')))
            value = value.mid(1, value.size() - 2);
        bool found = false;
        for (auto& e : current->entries)
            if (sameName(e.key, key)) {
                found = true;  // first occurrence wins, as GetPrivateProfileString does
                break;
            }
        if (!found) current->entries.push_back({key, value});
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    reloadIfChanged();
    for (const auto& s : sections_)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
    reloadIfChanged();
    for (auto& s : sections_)
        if (sameName(s.name, name)) return s;
    sections_.push_back({name, {}});
    return sections_.back();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (sameName(e.key, key)) return e.value;
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString s = readString(section, key, QString()).trimmed();
    if (s.isEmpty()) return def;
    bool ok = false;
    int v = 0;
    if (s.startsWith(u'$'))
        v = s.mid(1).toInt(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
    const QString s = readString(section, key, QString()).trimmed();
    if (s.isEmpty()) return def;
    bool ok = false;
    const double v = ParseReal(s, &ok);
    return ok ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Section& s = sectionFor(section);
    bool found = false;
    for (auto& e : s.entries)
        if (sameName(e.key, key)) {
            e.value = value;
            found = true;
            break;
        }
    if (!found) s.entries.push_back({key, value});
    changed();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value) {
    writeString(section, key, FormatReal(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString& section) {
    reloadIfChanged();
    std::erase_if(sections_, [&](const Section& s) { return sameName(s.name, section); });
    changed();
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Section& s = sectionFor(section);
    std::erase_if(s.entries, [&](const Entry& e) { return sameName(e.key, key); });
    changed();
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (sameName(e.key, key)) return true;
    return false;
}

QStringList IniFile::sections() const {
    reloadIfChanged();
    QStringList out;
    for (const auto& s : sections_) out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries) out << e.key;
    return out;
}

void IniFile::beginBatch() {
    reloadIfChanged();
    ++batchDepth_;
}

void IniFile::endBatch() {
    if (batchDepth_ > 0 && --batchDepth_ == 0 && dirty_) flush();
}

void IniFile::changed() {
    dirty_ = true;
    if (batchDepth_ == 0) flush();
}

void IniFile::flush() {
    QByteArray out;
    for (const auto& s : sections_) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const auto& e : s.entries) out += e.key.toUtf8() + '=' + e.value.toUtf8() + "\n";
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + f.errorString().toStdString());
    dirty_ = false;
    QFileInfo info(path_);
    loaded_ = true;
    loadedSize_ = info.size();
    loadedStamp_ = info.lastModified();
}

}  // namespace mirra
