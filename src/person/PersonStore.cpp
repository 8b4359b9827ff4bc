/*
 * Keeps the persons in one settings file: a "count" section holding the number of persons and the
 * default name, then one section per person numbered from 1. Each change loads the whole file into
 * an ordered Store, edits sections and keys in memory, serializes everything and replaces the file
 * through replaceStore, so section and key order are kept. Unknown sections and keys pass through
 * untouched. Reads that change nothing, such as the default name, go straight to the file.
 */
#include "person/PersonStore.h"

#include "catalog/CatalogFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace mirra {

namespace {

const QString kCount = QStringLiteral("count");
const QString kDefault = QStringLiteral("default");
const QString kHuman = QStringLiteral("human");

// A function-local static, so the hook exists before its first use. It is handed to every
// ReplaceFile call and can be set or cleared through SetPersonStoreBeforeRenameHook.
std::function<void(const QString&)>& beforeRenameHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

QString humanSection(int n) { return kHuman + QString::number(n); }

// The whole store as ordered sections of ordered keys, as the readers see it.
struct Store {
    struct Entry {
        QString key, value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;

        // Keys match case-insensitively; set() keeps the stored spelling and position of a key and
        // appends only new keys.
        Entry* find(const QString& key) {
            for (Entry& e : entries)
                if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
            return nullptr;
        }
        void set(const QString& key, const QString& value) {
            if (Entry* e = find(key))
                e->value = value;
            else
                entries.push_back({key, value});
        }
    };

    std::vector<Section> sections;
    int count = 0;  // persons as ReadPersons counts them
    bool countGiven = false;  // the file holds a count (else the readers take 1)

    int indexOf(const QString& name) const {
        for (size_t i = 0; i < sections.size(); ++i)
            if (sections[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    // A missing section is appended at the end, after the person sections.
    Section& section(const QString& name) {
        const int i = indexOf(name);
        if (i >= 0) return sections[size_t(i)];
        sections.push_back({name, {}});
        return sections.back();
    }
};

Store load() {
    const IniFile ini(PersonStorePath());
    IniReadBatch batch(ini);
    Store store;
    for (const QString& name : ini.sections()) {
        Store::Section s{name, {}};
        for (const QString& key : ini.keys(name)) s.entries.push_back({key, ini.readString(name, key)});
        store.sections.push_back(std::move(s));
    }
    store.count = ReadSectionCount(ini, kCount, kCount, 1, kHuman);
    // Two different defaults tell an absent count from a stored one: a stored integer, even -1 or
    // -2, differs from at least one of the two defaults.
    store.countGiven = ini.readInteger(kCount, kCount, -1) != -1 || ini.readInteger(kCount, kCount, -2) != -2;
    return store;
}

// The person number of a section name written as the store writes it ("human12"), else 0.
int personNumber(const QString& name) {
    // Only canonical numbers count. Example: "Human12" gives 12, while "human012", "human+3",
    // "human3x" and "human" give 0, so such sections are never renumbered or dropped.
    if (name.size() <= kHuman.size() || !name.startsWith(kHuman, Qt::CaseInsensitive) || name[kHuman.size()] == u'0') return 0;
    bool ok = false;
    const int n = QStringView(name).mid(kHuman.size()).toInt(&ok);
    return ok && n > 0 && QString::number(n) == QStringView(name).mid(kHuman.size()) ? n : 0;
}

// A value as a line of the file: one line, and quoted where the reader would otherwise strip
// blanks or a pair of quotes from it.
void appendValue(QByteArray& out, QString value) {
    // A line break inside a value would start a new line of the file, so it becomes a blank.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    const bool blankEnds = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
    // Example: " a" is written as "\" a\"", and "'x'" as "\"'x'\"", so reading either back gives
    // the value unchanged.
    if (blankEnds || quoted) value = u'"' + value + u'"';
    out += value.toUtf8();
}

QByteArray serialize(const Store& store) {
    QByteArray out;
    for (const Store::Section& s : store.sections) {
        out += '[';
        out += s.name.toUtf8();
        out += "]\n";
        for (const Store::Entry& e : s.entries) {
            out += e.key.toUtf8();
            out += '=';
            appendValue(out, e.value);
            out += '\n';
        }
    }
    return out;
}

// The store replaced whole: the old or the new text, never a part.
void replaceStore(const QByteArray& text) {
    const QString path = PersonStorePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    // Any failure is thrown as std::runtime_error carrying the reason ReplaceFile reported.
    if (!ReplaceFile(path, text, true, &why, beforeRenameHook())) throw std::runtime_error(why.toStdString());
}

// Writes every key of `person` into `s`. A height or weight of 0 or less keeps what is stored.
// Measure keys beyond the record's count are dropped; keys the record does not know stay.
void writeRecord(Store::Section& s, const THuman& person) {
    s.set(QStringLiteral("name"), person.name);
    s.set(QStringLiteral("sex"), QString::number(person.sex));
    s.set(QStringLiteral("headinfo"), person.headKey);
    s.set(QStringLiteral("hairinfo"), person.hairKey);
    s.set(QStringLiteral("bodyinfo"), person.bodyTexture);
    // Note the keys: "high" holds the height and "height" holds the weight.
    if (person.height > 0) s.set(QStringLiteral("high"), QString::number(person.height));
    if (person.weight > 0) s.set(QStringLiteral("height"), QString::number(person.weight));
    s.set(QStringLiteral("type"), QString::number(person.model));
    // Example: a measureCount of 5 with 3 measures writes item1 to item3, then item4 and item5 as
    // 0. It removes item6 and above, but never a key with a leading zero such as "item07".
    const int measures = std::max(person.measureCount, int(person.measures.size()));
    s.set(QStringLiteral("ItemsCount"), QString::number(measures));
    std::erase_if(s.entries, [measures](const Store::Entry& e) {
        if (!e.key.startsWith(QStringLiteral("item"), Qt::CaseInsensitive) || e.key.size() <= 4 || e.key[4] == u'0') return false;
        bool ok = false;
        const int i = QStringView(e.key).mid(4).toInt(&ok);
        return ok && i > measures;
    });
    for (int i = 1; i <= measures; ++i)
        s.set(QStringLiteral("item") + QString::number(i),
              FormatReal(size_t(i) <= person.measures.size() ? person.measures[size_t(i - 1)].second : 0.0));
}

int appendPerson(const THuman& person, const QString* defaultName) {
    Store store = load();
    // A store without a count shows one person "standard" that is not stored: the first person
    // appended takes its place.
    const bool onlyShown = !store.countGiven && store.indexOf(humanSection(1)) < 0;
    // Otherwise the new person is numbered one past the count. A section of that name left over
    // from an earlier delete is reused after being emptied.
    const int n = (onlyShown ? 0 : store.count) + 1;
    Store::Section& s = store.section(humanSection(n));
    s.entries.clear();  // a section left beyond the count belongs to nobody
    writeRecord(s, person);
    // "count" first, as a new store begins.
    if (store.indexOf(kCount) < 0) store.sections.insert(store.sections.begin(), {kCount, {}});
    store.section(kCount).set(kCount, QString::number(n));
    if (defaultName) store.section(kCount).set(kDefault, *defaultName);
    replaceStore(serialize(store));
    return n;
}

}  // namespace

QString PersonStorePath() { return ResolvePath(QStringLiteral("model\\ini\\humans.ini")); }

void SetPersonStoreBeforeRenameHook(std::function<void(const QString&)> hook) { beforeRenameHook() = std::move(hook); }

void AppendPerson(const THuman& person, const QString* defaultName) { appendPerson(person, defaultName); }

void ReplacePerson(int number, const THuman& person, const QString* defaultName) {
    if (number < 1) return;
    Store store = load();
    // The section is created when missing, but the count is left as it is, so a number above the
    // count is written yet not read as a person.
    writeRecord(store.section(humanSection(number)), person);
    if (defaultName) store.section(kCount).set(kDefault, *defaultName);
    replaceStore(serialize(store));
}

bool DeletePersonAt(int index) {
    Store store = load();
    // `index` is 0-based, the section number 1-based.
    if (index < 0 || index >= store.count) return false;
    const int gone = index + 1;
    std::vector<Store::Section> kept;
    kept.reserve(store.sections.size());
    for (Store::Section& s : store.sections) {
        const int n = personNumber(s.name);
        if (n == gone) continue;
        // Example: with count 3, deleting index 0 drops human1 and renames human2 and human3 to
        // human1 and human2, and count becomes 2. Sections numbered above the count keep their
        // names and stay where they are in the file.
        if (n > gone && n <= store.count) s.name = humanSection(n - 1);
        kept.push_back(std::move(s));
    }
    store.sections = std::move(kept);
    store.section(kCount).set(kCount, QString::number(store.count - 1));
    replaceStore(serialize(store));
    return true;
}

void SetDefaultPersonName(const QString& name) {
    Store store = load();
    store.section(kCount).set(kDefault, name);
    replaceStore(serialize(store));
}

QString DefaultPersonName() {
    const IniFile ini(PersonStorePath());
    return ini.readString(kCount, kDefault);
}

int DefaultSlotPerson(const THuman& personForAppend) {
    const std::vector<THuman> persons = ReadPersons();
    for (size_t i = 0; i < persons.size(); ++i)
        if (persons[i].name == kDefault) return int(i) + 1;
    THuman copy = personForAppend;
    copy.name = kDefault;
    return appendPerson(copy, nullptr);
}

int SaveAsDefaultPerson(THuman person) {
    person.name = kDefault;
    // When the slot is new, the person is written twice: once appended, then replaced in full.
    const int n = DefaultSlotPerson(person);
    ReplacePerson(n, person);
    return n;
}

QString PersonPicturePath(const THuman& person) {
    const QString folder = person.headKey.startsWith(QStringLiteral("tmp")) ? QStringLiteral("Head\\person\\")
                           : person.sex == 2                                ? QStringLiteral("Head\\female\\")
                                                                            : QStringLiteral("Head\\male\\");
    return folder + person.headKey + QStringLiteral(".bmp");
}

}  // namespace mirra
