#include "platform/Ini.h"

#include "platform/Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QDir>
#include <stdexcept>

namespace mirra {

size_t qHash(const CaseInsensitiveName& key, size_t seed) noexcept {
    // FNV-1a over the case-folded UTF-16 units; ASCII folds without a table.
    size_t h = 1469598103934665603ull ^ seed;
    for (QChar c : key.text) {
        char16_t u = c.unicode();
        u = u < 128 ? char16_t(u >= 'A' && u <= 'Z' ? u + 32 : u) : char16_t(c.toCaseFolded().unicode());
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

namespace {
CaseInsensitiveName folded(const QString& s) { return {s}; }
}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::reloadIfChanged() const {
    if (batchDepth_ > 0 || dirty_) return;
    QFileInfo info(path_);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    if (loaded_ && size == loadedSize_ && stamp == loadedStamp_) return;
    sections_.clear();
    sectionIndex_.clear();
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
    sectionIndex_.clear();
    int currentIndex = -1;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            const QString name = t.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            const auto key = folded(name);
            auto it = sectionIndex_.constFind(key);
            if (it == sectionIndex_.constEnd()) {
                sections_.push_back({name, {}, {}});
                it = sectionIndex_.insert(key, int(sections_.size()) - 1);
            }
            currentIndex = *it;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || currentIndex < 0) continue;
        Section* current = &sections_[size_t(currentIndex)];
        const QString key = line.left(eq).trimmed().toString();
        QString value = line.mid(eq + 1).trimmed().toString();
        // Windows strips one pair of enclosing quotes.
        if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') ||
                                  (value.front() == u'\'' && value.back() == u'\'')))
            value = value.mid(1, value.size() - 2);
        // The first occurrence wins, as GetPrivateProfileString does.
        const auto fk = folded(key);
        if (!current->index.contains(fk)) {
            current->index.insert(fk, int(current->entries.size()));
            current->entries.push_back({key, value});
        }
    }
}

void IniFile::reindex() const {
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        sectionIndex_.insert(folded(s.name), int(i));
        s.index.clear();
        for (size_t k = 0; k < s.entries.size(); ++k) s.index.insert(folded(s.entries[k].key), int(k));
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    reloadIfChanged();
    const auto it = sectionIndex_.constFind(folded(name));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[size_t(*it)];
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
    reloadIfChanged();
    const auto key = folded(name);
    const auto it = sectionIndex_.constFind(key);
    if (it != sectionIndex_.constEnd()) return sections_[size_t(*it)];
    sections_.push_back({name, {}, {}});
    sectionIndex_.insert(key, int(sections_.size()) - 1);
    return sections_.back();
}

const IniFile::Entry* IniFile::findEntry(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    const auto it = s->index.constFind(folded(key));
    return it == s->index.constEnd() ? nullptr : &s->entries[size_t(*it)];
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const Entry* e = findEntry(section, key);
    return e ? e->value : def;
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
    const auto fk = folded(key);
    const auto it = s.index.constFind(fk);
    if (it != s.index.constEnd()) {
        s.entries[size_t(*it)].value = value;
    } else {
        s.index.insert(fk, int(s.entries.size()));
        s.entries.push_back({key, value});
    }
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
    const auto key = folded(section);
    std::erase_if(sections_, [&](const Section& s) { return folded(s.name) == key; });
    reindex();
    changed();
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Section& s = sectionFor(section);
    const auto fk = folded(key);
    std::erase_if(s.entries, [&](const Entry& e) { return folded(e.key) == fk; });
    reindex();
    changed();
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const { return findEntry(section, key) != nullptr; }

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
