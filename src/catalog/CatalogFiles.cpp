#include "catalog/CatalogFiles.h"

#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <sys/stat.h>

namespace mirra {

namespace {

const QString kCount = QStringLiteral("count");

// A file name up to its first '.'.
QString baseName(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

// A key name as text for lookups and as UTF-8 for generated files.
struct Key {
    QString text;
    std::string utf8;
    operator const QString&() const { return text; }
};

// Key names, plain ("Caption") or numbered ("image2", "Size1_Cons2_Type"), made once and reused
// by one builder or reader.
class KeyNames {
public:
    const Key& operator()(const char* name) {
        // Plain names come from literals: their address alone picks the slot.
        Plain& p = plain_[(reinterpret_cast<uintptr_t>(name) >> 3) & (plain_.size() - 1)];
        if (p.name != name) p = {name, &make({name, nullptr, nullptr, 0, 0, false})};
        return *p.key;
    }
    // prefix + a (+ suffix).
    const Key& operator()(const char* prefix, int a, const char* suffix = nullptr) { return make({prefix, nullptr, suffix, a, 0, true}); }
    // prefix + a + part + b + tail.
    const Key& operator()(const char* prefix, int a, const char* part, int b, const char* tail) {
        return make({prefix, part, tail, a, b, true});
    }

private:
    struct Id {
        const char* prefix;
        const char* part;
        const char* tail;
        int a;
        int b;
        bool numbered;
        bool operator==(const Id&) const = default;
    };
    struct IdHash {
        size_t operator()(const Id& i) const noexcept {
            uint64_t h = reinterpret_cast<uintptr_t>(i.prefix) * 0x9E3779B97F4A7C15ull;
            h ^= reinterpret_cast<uintptr_t>(i.part) * 0xC2B2AE3D27D4EB4Full;
            h ^= reinterpret_cast<uintptr_t>(i.tail) * 0x165667B19E3779F9ull;
            h ^= (uint64_t(uint32_t(i.a)) << 32 | uint32_t(i.b)) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 31;
            h *= 0xD6E8FEB86659FD93ull;
            return size_t(h ^ (h >> 32));
        }
    };
    const Key& make(const Id& id) {
        // A small direct-mapped table in front of the map: readers ask for the same names over and over.
        const size_t h = IdHash()(id);
        Recent& r = recent_[h & (recent_.size() - 1)];
        if (r.key && r.id == id) return *r.key;
        auto it = names_.find(id);
        if (it == names_.end()) {
            std::string n = id.prefix;
            if (id.numbered) n += std::to_string(id.a);
            if (id.part) n += id.part + std::to_string(id.b);
            if (id.tail) n += id.tail;
            it = names_.emplace(id, Key{QString::fromStdString(n), n}).first;
        }
        r = {id, &it->second};
        return it->second;
    }

    struct Recent {
        Id id{};
        const Key* key = nullptr;
    };
    std::unordered_map<Id, Key, IdHash> names_;
    std::array<Recent, 1024> recent_{};
    struct Plain {
        const char* name = nullptr;
        const Key* key = nullptr;
    };
    std::array<Plain, 128> plain_{};
};

// Generated catalog text, in UTF-8.
class CatalogText {
public:
    std::string text;

    void section(std::string_view name) {
        text += '[';
        text += name;
        text += "]\n";
    }
    void put(std::string_view key, std::string_view value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    void put(std::string_view key, QStringView value) {
        text += key;
        text += '=';
        appendUtf8(value);
        text += '\n';
    }
    void put(std::string_view key, int value) { put(key, std::string_view(std::to_string(value))); }
    void appendUtf8(QStringView value) {
        for (QChar c : value) {
            if (c.unicode() >= 0x80) {
                text += value.toUtf8().toStdString();  // rare: keep the simple path for the whole value
                return;
            }
        }
        for (QChar c : value) text += char(c.unicode());
    }
};

// True when every section of the file at `path` is "count" or <prefix>1 … <prefix><n>, written
// plainly (ASCII, digits only after the prefix), or there is no file: a rebuild then keeps nothing
// of it. Only the section lines are looked at; false means the file must be read in full.
bool onlyCatalogSections(const QString& path, const char* prefix, int n) {
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    auto sameAscii = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
            const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
            if (x != y) return false;
        }
        return true;
    };
    const std::string_view p(prefix);
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    if (end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
    while (at < end) {
        const char* eol = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!eol) eol = end;
        const char* b = at;
        at = eol + 1;
        while (b < eol && blank(*b)) ++b;
        if (b == eol || *b != '[') continue;
        const char* e = eol;
        while (e > b && blank(e[-1])) --e;
        const char* close = static_cast<const char*>(std::memchr(b + 1, ']', size_t(e - b - 1)));
        const char* nb = b + 1;
        const char* ne = close ? close : e;
        while (nb < ne && blank(*nb)) ++nb;
        while (ne > nb && blank(ne[-1])) --ne;
        const std::string_view name(nb, size_t(ne - nb));
        if (sameAscii(name, "count")) continue;
        if (name.size() <= p.size() || name.size() > p.size() + 9 || !sameAscii(name.substr(0, p.size()), p)) return false;
        int number = 0;
        for (const char c : name.substr(p.size())) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > n) return false;
    }
    return true;
}

// Writes a generated catalog: section "count", then the item sections <prefix>1 … <prefix><n> of
// `items`, then what the earlier file held besides those (sections beyond the new count stay, as
// they always did, but a rebuilt section starts afresh: no key of an earlier item is left in it).
void writeCatalog(const QString& path, const char* prefix, int n, const CatalogText& items) {
    CatalogText out;
    out.section("count");
    out.put("count", n);
    out.text.reserve(out.text.size() + items.text.size());
    out.text += items.text;
    // The earlier file is parsed only when it holds sections other than those made anew.
    if (onlyCatalogSections(path, prefix, n)) {
        WriteGeneratedIni(path, out.text);
        return;
    }
    IniFile old(path);
    IniReadBatch batch(old);
    const QString p = QString::fromLatin1(prefix);
    for (const QString& section : old.sections()) {
        bool numbered = false;
        const uint number = section.startsWith(p, Qt::CaseInsensitive) ? section.mid(p.size()).toUInt(&numbered) : 0;
        if ((numbered && number >= 1 && int(number) <= n) || section.compare(kCount, Qt::CaseInsensitive) == 0) continue;
        out.section(section.toStdString());
        for (const QString& key : old.keys(section)) out.put(key.toStdString(), *old.readUtf8(section, key));
    }
    WriteGeneratedIni(path, out.text);
}

// Paths of a catalog made absolute (empty stays empty), and its comma lists, which repeat from
// item to item and so are split once and shared.
struct AbsolutePaths {
    PathResolver resolver;
    std::unordered_map<QString, QStringList, QuickStringHash, QuickStringEqual> lists;

    QString operator()(const QString& relative) { return relative.isEmpty() ? QString() : resolver.resolve(relative); }
    QStringList commaList(const QString& text) {
        auto it = lists.find(text);
        if (it == lists.end()) it = lists.emplace(text, SplitCommaList(text)).first;
        return it->second;
    }
};

// Decimal count of a value kept as text; 0 when it is no number.
int countOf(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    int n = 0;
    const auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
    return err == std::errc() && end == v.data() + v.size() ? n : 0;
}

// Item counts up to this are taken as they stand; larger ones are checked against the file.
constexpr int kPlainCount = 64;

// An item count kept in `section`, bounded by the keys that section holds (or `def` when larger):
// every item has at least one key of its own, so a damaged count cannot run a loop for ever.
int boundedByKeys(const IniFile& ini, const QString& section, int n, int def) {
    if (n <= std::max(def, kPlainCount)) return n;
    return std::min(n, std::max(def, int(ini.keys(section).size())));
}

// The same for items that each have a section of their own.
int boundedBySections(const IniFile& ini, int n, int def) {
    if (n <= std::max(def, kPlainCount)) return n;
    return std::min(n, std::max(def, int(ini.sections().size())));
}

// Writes garment section <n> from its loaded descriptor; `favourite` adds the shader keys.
// `folder` and `name` are UTF-8.
void writeGarment(CatalogText& out, KeyNames& keys, int n, const std::string& folder, const std::string& name, bool favourite,
                  const IniFile& d) {
    const QString& c = keys("cloth");
    auto value = [&](const Key& key, std::string_view def = {}) { return d.readUtf8(c, key).value_or(def); };
    auto copy = [&](const Key& key, std::string_view def = {}) { out.put(key.utf8, value(key, def)); };
    auto path = [&](std::string_view file) { return folder + std::string(file); };
    out.section(keys("cloth", n).utf8);
    copy(keys("Caption"));
    if (favourite) {
        copy(keys("spec"));
        copy(keys("nor"));
        const std::string_view render = value(keys("render"), "0");
        out.put("render", render);
        if (render != "0") {
            const std::string_view count = value(keys("render_color_count"), "1");
            out.put("render_color_count", count);
            for (int i = 1, n = boundedByKeys(d, c, countOf(count), 0); i <= n; ++i) copy(keys("render_color_", i));
        }
    }
    copy(keys("Url"));
    copy(keys("Hint"));
    out.put("keyname", name);
    out.put("Icon", path(name + ".png"));
    out.put("modle", path(name + ".mz"));
    if (favourite) out.put("avi", path(name + ".avi"));
    const std::string_view images = value(keys("imagecount"), "1");
    out.put("imagecount", images);
    for (int i = 1, n = boundedByKeys(d, c, countOf(images), 1); i <= n; ++i) out.put(keys("image", i).utf8, path(value(keys("image", i))));
    copy(keys("imagetype"), "1");
    const std::string_view sources = value(keys("sourcecount"), "1");
    out.put("sourcecount", sources);
    for (int i = 1, n = boundedByKeys(d, c, countOf(sources), 1); i <= n; ++i) out.put(keys("source", i).utf8, path(value(keys("source", i))));
    out.put("status", favourite ? "2" : "1");
    if (favourite) {
        copy(keys("Sex"), "1");
        copy(keys("ClothType"), "1");
    } else {
        out.put("Sex", d.readInteger(c, keys("Sex"), 1));
        out.put("ClothType", d.readInteger(c, keys("ClothType"), 1));
    }
    const std::string_view sizes = value(keys("SizeCount"), "0");
    out.put("SizeCount", sizes);
    for (int j = 1, n = boundedByKeys(d, c, countOf(sizes), 0); j <= n; ++j) {
        copy(keys("Size", j));
        const Key& consKey = keys("Size", j, "_ConsCount");
        const int cons = d.readInteger(c, consKey, 0);
        out.put(consKey.utf8, cons);
        for (int k = 1, n = boundedByKeys(d, c, cons, 0); k <= n; ++k)
            for (const char* part : {"_Type", "_Name", "_Max", "_Min"}) copy(keys("Size", j, "_Cons", k, part));
    }
    out.put("Stype", d.readInteger(c, keys("Stype"), 1));
    const int depts = d.readInteger(keys("depart"), kCount, 1);
    out.put("DeptCount", depts);
    for (int i = 0, n = boundedByKeys(d, keys("depart"), depts, 1); i < n; ++i)
        out.put(keys("Dept", i).utf8, d.readUtf8(keys("depart"), keys("dept", i)).value_or(""));
    const int items = d.readInteger(keys("items"), kCount, 8);
    out.put("ItemsCount", items);
    for (int i = 1, n = boundedBySections(d, items, 8); i <= n; ++i) {
        const Key& is = keys("item", i);
        out.put(keys("Item", i).utf8, d.readUtf8(is, keys("depts")).value_or(""));
        out.put(keys("Itemvalues", i).utf8, d.readUtf8(is, keys("values")).value_or("0,0"));
    }
}

// The keys a generated hairstyle or accessory section starts with: names, page, icon and model.
// `server`: the content server root, in UTF-8.
void writeItemHead(CatalogText& out, std::string_view section, const std::string& folder, const std::string& name,
                   const std::string& server, std::string_view page) {
    out.section(section);
    out.put("keyname", name);
    out.put("Caption", name);
    out.put("Url", server + std::string(page));
    out.put("icon", folder + name + ".png");
    out.put("modle", folder + name + ".mz");
}

// The keys every generated hairstyle, accessory and head section ends with.
void writeGeneratedTail(CatalogText& out, std::string_view status) {
    out.put("status", status);
    out.put("HeadType", "3");
    out.put("Size", "L");
    out.put("Stype", "4");
}

}  // namespace

QStringList SplitCommaList(const QString& text) {
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool sep = i == text.size() || text[i] == u',' || text[i].isSpace();
        if (sep) {
            if (start >= 0) out << text.mid(start, i - start);
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return out;
}

QString ColourNameOf(const QString& pictureFile) {
    const QString name = QFileInfo(QString(pictureFile).replace(u'\\', u'/')).fileName();
    const qsizetype us = name.indexOf(u'_');
    if (us < 0) return {};
    const qsizetype dot = name.indexOf(u'.');
    return dot > us ? name.mid(us + 1, dot - us - 1) : name.mid(us + 1);
}

QString ContentServerRoot() { return ContentServer(); }

int ReadSectionCount(const IniFile& ini, const QString& countSection, const QString& countKey, int def, const QString& prefix) {
    const int n = ini.readInteger(countSection, countKey, def);
    if (n <= 0) return 0;
    if (n <= def) return n;
    int highest = 0;
    for (const QString& name : ini.sections()) {
        if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive) || name[prefix.size()] == u'0') continue;
        qint64 k = 0;
        for (qsizetype i = prefix.size(); i < name.size() && k <= n; ++i) {
            const char16_t c = name[i].unicode();
            k = c >= u'0' && c <= u'9' ? k * 10 + (c - u'0') : qint64(n) + 1;
        }
        if (k <= n && k > highest) highest = int(k);
    }
    // A far section number leaves no more gap records than the file has sections.
    return std::min(n, std::max(def, std::min(highest, int(ini.sections().size()))));
}

namespace {

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

// A file or folder changed within this time of being looked at may change again within the same
// clock tick, unseen: what was made from it then is not trusted later.
constexpr int64_t kRacyNs = 50'000'000;

// What identifies one version of a file or folder on disk; `known` is false when there is none or
// it was looked at too soon after it changed.
struct Stamp {
    int64_t size = -1;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    bool known = false;
    bool operator==(const Stamp& o) const { return known && o.known && size == o.size && mtimeNs == o.mtimeNs && inode == o.inode; }
};

Stamp stampOf(const char* nativePath, bool folder) {
    struct stat st{};
    Stamp s;
    if (::stat(nativePath, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return s;
    s.size = int64_t(st.st_size);
    s.mtimeNs = nanoseconds(st.st_mtim);
    s.inode = uint64_t(st.st_ino);
    s.known = nowNs() - s.mtimeNs >= kRacyNs;
    return s;
}

// What a builder found in one item folder (its matching files and what it looked up beside them),
// kept while the folder's listing is unchanged: a rebuild does not list it again.
template <class T>
class FolderScans {
public:
    // make(stable) looks at `folder`; its answer is kept with the folder's stamp taken before it
    // ran, unless make clears `stable` (it looked beyond the folder).
    template <class Make>
    T operator()(const QString& folder, Make&& make) {
        const Stamp stamp = stampOf(QFile::encodeName(folder).constData(), true);
        if (stamp.size < 0) return T{};  // a folder that is not there has nothing in it
        {
            QMutexLocker lock(&mutex_);
            const auto it = kept_.find(folder);
            if (it != kept_.end() && it->second.stamp == stamp) return it->second.value;
        }
        bool stable = true;
        T value = make(stable);
        QMutexLocker lock(&mutex_);
        if (stamp.known && stable)
            kept_[folder] = {stamp, value};
        else
            kept_.erase(folder);
        return value;
    }

private:
    struct Kept {
        Stamp stamp;
        T value;
    };
    QMutex mutex_;
    std::unordered_map<QString, Kept, QuickStringHash, QuickStringEqual> kept_;
};

// A garment section as last made, reused while its descriptor and place are unchanged.
struct MadeSection {
    QString descriptor;
    std::string native;  // the descriptor's file name as the system takes it
    Stamp stamp;  // of the descriptor, taken before it was read
    std::shared_ptr<const void> contents;  // of the descriptor it was made from
    std::string folder, name;
    bool favourite = false;
    std::shared_ptr<const CatalogText> text;
};
QMutex madeGarmentsMutex;
std::vector<MadeSection> madeGarments;  // by position in the catalog

// Garments of one folder: container name (UTF-8) and descriptor path, in name order.
using GarmentFiles = std::vector<std::pair<std::string, QString>>;

}  // namespace

void BuildGarmentCatalog() {
    static FolderScans<GarmentFiles> scans;
    PathResolver paths;
    std::vector<MadeSection> found;
    for (const auto& place : {std::pair{QStringLiteral("cloths\\favorite\\"), true},
                              std::pair{QStringLiteral("cloths\\standard\\"), false}}) {
        // Named, not bound: the lambda below takes the folder, which a structured binding cannot give.
        const QString& folder = place.first;
        const bool favourite = place.second;
        const std::string folder8 = folder.toStdString();
        const QString real = paths.resolve(folder);
        const GarmentFiles files = scans(real, [&](bool& stable) {
            GarmentFiles out;
            for (const QString& file : FindFiles(real, QStringLiteral("*.mz"))) {
                const QString name = baseName(file);
                stable = stable && !name.contains(u'\\');  // a backslash would name a subfolder
                // A container without its descriptor is not an installed garment (the stars'
                // hair lies in the same folder).
                bool described = false;
                const QString descriptor = paths.resolve(folder + name + QStringLiteral(".ini"), &described);
                if (described) out.emplace_back(name.toStdString(), descriptor);
            }
            return out;
        });
        for (const auto& [name, descriptor] : files) {
            MadeSection m;
            m.descriptor = descriptor;
            m.folder = folder8;
            m.name = name;
            m.favourite = favourite;
            found.push_back(std::move(m));
        }
    }
    // Sections are made at most once per descriptor version: a rebuild over unchanged
    // descriptors takes what the last one made.
    QMutexLocker lock(&madeGarmentsMutex);
    // Each garment's section is made from its descriptor independently: two threads share the
    // work, each making every second section.
    auto make = [&found](size_t first) {
        KeyNames keys;
        for (size_t i = first; i < found.size(); i += 2) {
            MadeSection& m = found[i];
            const MadeSection* before = nullptr;
            if (i < madeGarments.size()) {
                const MadeSection& b = madeGarments[i];
                if (b.descriptor == m.descriptor && b.folder == m.folder && b.name == m.name && b.favourite == m.favourite) before = &b;
            }
            m.native = before ? before->native : QFile::encodeName(m.descriptor).toStdString();
            // Stamped before it is read: a change made while it is read shows at the next rebuild.
            m.stamp = stampOf(m.native.c_str(), false);
            if (before && before->stamp == m.stamp) {
                m.contents = before->contents;
                m.text = before->text;
                continue;
            }
            const IniFile descriptor(m.descriptor);
            IniReadBatch batch(descriptor);
            m.contents = descriptor.contents();
            if (before && before->contents == m.contents) {
                m.text = before->text;
                continue;
            }
            auto text = std::make_shared<CatalogText>();
            text->text.reserve(2048);  // a section seldom needs more: no regrowth while it is made
            writeGarment(*text, keys, int(i) + 1, m.folder, m.name, m.favourite, descriptor);
            m.text = std::move(text);
        }
    };
    if (found.size() >= 32) {
        std::thread helper(make, 1);
        make(0);
        helper.join();
    } else {
        make(0);
        make(1);
    }
    CatalogText items;
    size_t size = 0;
    for (const MadeSection& m : found) size += m.text->text.size();
    items.text.reserve(size);
    for (const MadeSection& m : found) items.text += m.text->text;
    const int count = int(found.size());
    madeGarments = std::move(found);
    lock.unlock();
    writeCatalog(paths.resolve(QStringLiteral("cloths\\cloths.ini")), "cloth", count, items);
}

void BuildHairCatalog() {
    static FolderScans<std::vector<std::string>> scans;  // names (UTF-8)
    PathResolver paths;
    const std::string server = ContentServerRoot().toStdString();
    CatalogText items;
    int n = 0;
    for (const auto& [folder, sex] : {std::pair{QStringLiteral("hair\\female\\"), 2}, std::pair{QStringLiteral("hair\\male\\"), 1}}) {
        const std::string folder8 = folder.toStdString();
        const QString real = paths.resolve(folder);
        const auto names = scans(real, [&](bool&) {
            std::vector<std::string> out;
            for (const QString& file : FindFiles(real, QStringLiteral("*.png"))) out.push_back(baseName(file).toStdString());
            return out;
        });
        for (const std::string& name : names) {
            writeItemHead(items, "hair" + std::to_string(++n), folder8, name, server, "/a/faxing/");
            items.put("image", folder8 + name + "_tietu.tga");
            items.put("sex", sex);
            writeGeneratedTail(items, "1");
        }
    }
    writeCatalog(paths.resolve(QStringLiteral("hair\\Hair.ini")), "hair", n, items);
}

void BuildAccessoryCatalog(const std::vector<TPeishiType>& categories) {
    // Accessories of one folder: name (UTF-8), and whether its texture is a JPEG.
    static FolderScans<std::vector<std::pair<std::string, bool>>> scans;
    PathResolver paths;
    const std::string server = ContentServerRoot().toStdString();
    CatalogText items;
    int n = 0;
    for (const TPeishiType& cat : categories) {
        for (const auto& [sub, sex] : {std::pair{QStringLiteral("\\female\\"), 2}, std::pair{QStringLiteral("\\male\\"), 1}}) {
            const QString folder = QStringLiteral("peishi\\") + cat.folder + sub;
            const std::string folder8 = folder.toStdString();
            const QString real = paths.resolve(folder);
            const auto files = scans(real, [&](bool& stable) {
                std::vector<std::pair<std::string, bool>> out;
                for (const QString& file : FindFiles(real, QStringLiteral("*.png"))) {
                    const QString name = baseName(file);
                    stable = stable && !name.contains(u'\\');
                    bool jpg = false;
                    paths.resolve(folder + name + QStringLiteral("_tietu.jpg"), &jpg);
                    out.emplace_back(name.toStdString(), jpg);
                }
                return out;
            });
            for (const auto& [name8, jpg] : files) {
                writeItemHead(items, "Peishi" + std::to_string(++n), folder8, name8, server, "/a/peishi/");
                items.put("Item", cat.number);
                items.put("image", folder8 + name8 + (jpg ? "_tietu.jpg" : "_tietu.tga"));
                items.put("sex", sex);
                writeGeneratedTail(items, "1");
            }
        }
    }
    writeCatalog(paths.resolve(QStringLiteral("Peishi\\Peishi.ini")), "Peishi", n, items);
}

void BuildHeadCatalog() {
    PathResolver paths;
    const std::string server = ContentServerRoot().toStdString();
    CatalogText items;
    int n = 0;
    struct Folder {
        QString path;
        const char* status;
        const char* sex;
    };
    for (const Folder& f : {Folder{QStringLiteral("head\\female\\"), "1", "2"}, Folder{QStringLiteral("head\\male\\"), "1", "1"},
                            Folder{QStringLiteral("head\\person\\"), "-1", "2"}}) {
        const std::string folder8 = f.path.toStdString();
        for (const QString& file : FindFiles(paths.resolve(f.path), QStringLiteral("*.bmp"))) {
            const std::string name = baseName(file).toStdString();
            items.section("head" + std::to_string(++n));
            items.put("keyname", name);
            items.put("Caption", name);
            items.put("Url", server + "/");
            items.put("icon", folder8 + file.toStdString());
            items.put("image", folder8 + file.toStdString());
            items.put("sex", f.sex);
            writeGeneratedTail(items, f.status);
        }
    }
    writeCatalog(paths.resolve(QStringLiteral("head\\head.ini")), "head", n, items);
}

void BuildHomeMadeCatalog(int sex) {
    const QString folder = sex == 1 ? QStringLiteral("cloths\\diy\\male\\") : QStringLiteral("cloths\\diy\\female\\");
    PathResolver paths;
    const QString real = paths.resolve(folder);
    CatalogText items;
    int n = 0;
    for (const QString& file : FindFiles(real, QStringLiteral("*.mz"))) {
        const QString name = baseName(file);
        items.section("cloth" + std::to_string(++n));
        items.put("keyname", QStringView(name));
        const QStringList jpgs = FindFiles(real, name + QStringLiteral("*.jpg"));
        const QStringList tgas = FindFiles(real, name + QStringLiteral("*.tga"));
        const QStringList& pictures = tgas.isEmpty() ? jpgs : tgas;
        items.put("imagetype", tgas.isEmpty() ? 1 : 2);
        items.put("imagecount", int(pictures.size()));
        for (int i = 0; i < pictures.size(); ++i) items.put("image" + std::to_string(i + 1), QStringView(pictures[i]));
    }
    writeCatalog(paths.resolve(folder + QStringLiteral("cloths.ini")), "cloth", n, items);
}

namespace {

// Calls read(view, paths, keys, n) for records 1 … count of a catalog open in a read batch, and
// gives the resolvers its paths were made absolute with. Large catalogs are shared by two threads,
// each with its own view of the parsed file.
template <class Read>
std::vector<PathResolver> readRecords(const IniFile& ini, int count, Read read) {
    std::vector<AbsolutePaths> abs(count >= 64 ? 2 : 1);
    auto range = [&read, count](const IniFile& view, AbsolutePaths& paths, int first, int step) {
        KeyNames keys;
        for (int n = first; n <= count; n += step) read(view, paths, keys, n);
    };
    if (abs.size() == 2) {
        const IniFile view = ini;
        std::thread helper(range, std::cref(view), std::ref(abs[1]), 2, 2);
        range(ini, abs[0], 1, 2);
        helper.join();
    } else {
        range(ini, abs[0], 1, 1);
    }
    std::vector<PathResolver> used;
    for (AbsolutePaths& a : abs) used.push_back(std::move(a.resolver));
    return used;
}

// The records last read from one catalog file, given again while the file holds what they were
// read from and every path in them would resolve as it did.
template <class Record>
struct ReadMemo {
    QMutex mutex;
    std::shared_ptr<const void> contents;
    std::vector<PathResolver> resolvers;
    std::shared_ptr<const std::vector<Record>> records;
};

// Records 1 … count of a catalog whose count is in section "count" and whose records are the
// sections <prefix>n; read(view, paths, keys, n, record).
template <class Record, class Read>
std::shared_ptr<const std::vector<Record>> readCatalog(ReadMemo<Record>& memo, const QString& relativeFile, const QString& prefix,
                                                       Read read) {
    PathResolver paths;
    const IniFile ini(paths.resolve(relativeFile));
    IniReadBatch batch(ini);
    std::shared_ptr<const void> contents = ini.contents();
    {
        QMutexLocker lock(&memo.mutex);
        if (memo.records && memo.contents == contents &&
            std::all_of(memo.resolvers.begin(), memo.resolvers.end(), [](const PathResolver& r) { return r.stillCurrent(); }))
            return memo.records;
    }
    const int count = ReadSectionCount(ini, kCount, kCount, 0, prefix);
    auto out = std::make_shared<std::vector<Record>>(static_cast<size_t>(count));
    std::vector<PathResolver> used = readRecords(ini, count, [&out, &read](const IniFile& view, AbsolutePaths& abs, KeyNames& keys, int n) {
        read(view, abs, keys, n, (*out)[size_t(n - 1)]);
    });
    QMutexLocker lock(&memo.mutex);
    memo.contents = std::move(contents);
    memo.resolvers = std::move(used);
    memo.records = out;
    return out;
}

}  // namespace

namespace {

// Fills garment record <n> from section cloth<n> of the garment catalog.
void readGarment(const IniFile& ini, KeyNames& keys, AbsolutePaths& abs, int n, TCloth& r) {
    // Keys are read in the order the builder writes them, which keeps each lookup short.
    const QString& s = keys("cloth", n);
    auto str = [&](const QString& k) { return ini.readString(s, k); };
    r.origin = 0;
    r.index = n - 1;
    r.caption = str(keys("Caption"));
    r.spec = ini.readInteger(s, keys("spec"), 20);
    r.nor = ini.readInteger(s, keys("nor"), 150);
    r.render = ini.readInteger(s, keys("render"), 0);
    if (r.render != 0) {
        const int rc = boundedByKeys(ini, s, ini.readInteger(s, keys("render_color_count"), 0), 0);
        for (int i = 1; i <= rc; ++i) r.renderColors << str(keys("render_color_", i));
    }
    r.url = str(keys("Url"));
    r.hint = str(keys("Hint"));
    r.keyname = str(keys("keyname"));
    r.icon = abs(str(keys("Icon")));
    r.model = abs(str(keys("modle")));
    r.avi = abs(str(keys("avi")));
    const int images = boundedByKeys(ini, s, ini.readInteger(s, keys("imagecount"), 1), 1);
    for (int i = 1; i <= images; ++i) r.images << abs(str(keys("image", i)));
    r.defaultImage = r.images.value(0);
    r.imageType = ini.readInteger(s, keys("imagetype"), 1);
    const int sources = boundedByKeys(ini, s, ini.readInteger(s, keys("sourcecount"), 1), 1);
    for (int i = 1; i <= sources; ++i) r.sources << abs(str(keys("source", i)));
    r.defaultSource = r.sources.value(0);
    r.status = ini.readInteger(s, keys("status"), 1);
    r.sex = ini.readInteger(s, keys("Sex"), 1);
    r.clothType = ini.readInteger(s, keys("ClothType"), 1);
    const int sizes = boundedByKeys(ini, s, ini.readInteger(s, keys("SizeCount"), 1), 1);
    for (int j = 1; j <= sizes; ++j) {
        tSizeType st;
        st.name = str(keys("Size", j));
        st.consCount = boundedByKeys(ini, s, ini.readInteger(s, keys("Size", j, "_ConsCount"), 0), 0);
        for (int k = 1; k <= st.consCount; ++k)
            st.cons.push_back({ini.readInteger(s, keys("Size", j, "_Cons", k, "_Type"), 0), str(keys("Size", j, "_Cons", k, "_Name")),
                               ini.readInteger(s, keys("Size", j, "_Cons", k, "_Max"), 0),
                               ini.readInteger(s, keys("Size", j, "_Cons", k, "_Min"), 0)});
        r.sizes.push_back(std::move(st));
    }
    r.stype = ini.readInteger(s, keys("Stype"), 1);
    const int depts = boundedByKeys(ini, s, ini.readInteger(s, keys("DeptCount"), 1), 1);
    for (int i = 0; i < depts; ++i) r.depts << str(keys("Dept", i));
    const int items = boundedByKeys(ini, s, ini.readInteger(s, keys("ItemsCount"), 8), 8);
    for (int i = 1; i <= items; ++i) {
        r.items.push_back(abs.commaList(str(keys("Item", i))));
        r.itemValues.push_back(abs.commaList(str(keys("Itemvalues", i))));
    }
}

}  // namespace

std::vector<TCloth> ReadGarmentCatalog() { return *SharedGarmentCatalog(); }

std::shared_ptr<const std::vector<TCloth>> SharedGarmentCatalog() {
    static ReadMemo<TCloth> memo;
    return readCatalog(memo, QStringLiteral("cloths\\cloths.ini"), QStringLiteral("cloth"), [](const IniFile& view, AbsolutePaths& abs, KeyNames& keys, int n, TCloth& r) {
        readGarment(view, keys, abs, n, r);
    });
}

namespace {

// The fields hairstyle, accessory and head records share.
template <class Record>
void readItemFields(const IniFile& ini, const QString& s, AbsolutePaths& abs, Record& r) {
    r.keyname = ini.readString(s, QStringLiteral("keyname"));
    r.caption = ini.readString(s, QStringLiteral("Caption"));
    r.url = ini.readString(s, QStringLiteral("Url"));
    r.icon = abs(ini.readString(s, QStringLiteral("icon")));
    r.model = abs(ini.readString(s, QStringLiteral("modle")));
    r.image = abs(ini.readString(s, QStringLiteral("image")));
    r.sex = ini.readInteger(s, QStringLiteral("sex"), 1);
    r.status = ini.readInteger(s, QStringLiteral("status"), 2);
    r.size = ini.readString(s, QStringLiteral("Size"));
    r.stype = ini.readInteger(s, QStringLiteral("Stype"), 1);
}

// Reads sections prefix1 … prefix<count> of a catalog whose count is in section "count".
template <class Record, class Fill>
std::vector<Record> readNumberedSections(ReadMemo<Record>& memo, const char* file, const char* prefix, Fill fill) {
    return *readCatalog(memo, QString::fromLatin1(file), QString::fromLatin1(prefix), [&](const IniFile& view, AbsolutePaths& abs, KeyNames& keys, int n, Record& r) {
        const QString& s = keys(prefix, n);
        readItemFields(view, s, abs, r);
        fill(view, s, n, abs, r);
    });
}

}  // namespace

std::vector<THair> ReadHairCatalog() {
    static ReadMemo<THair> memo;
    return readNumberedSections(memo, "hair\\Hair.ini", "hair", [](const IniFile& ini, const QString& s, int, AbsolutePaths& abs, THair& r) {
        r.imageTrans = abs(ini.readString(s, QStringLiteral("imagetrans")));
        r.hairType = ini.readInteger(s, QStringLiteral("hairType"), 1);
    });
}

std::vector<TPeishi> ReadAccessoryCatalog() {
    static ReadMemo<TPeishi> memo;
    return readNumberedSections(memo, "Peishi\\Peishi.ini", "Peishi", [](const IniFile& ini, const QString& s, int, AbsolutePaths&, TPeishi& r) {
        r.item = ini.readInteger(s, QStringLiteral("Item"), 1);
    });
}

std::vector<THead> ReadHeadCatalog() {
    static ReadMemo<THead> memo;
    return readNumberedSections(memo, "head\\head.ini", "head", [](const IniFile& ini, const QString& s, int n, AbsolutePaths&, THead& r) {
        r.index = n - 1;
        r.headType = ini.readInteger(s, QStringLiteral("headType"), 1);
    });
}

std::vector<TPeishiType> ReadAccessoryCategories() {
    IniFile ini(ResolvePath(QStringLiteral("Peishi\\Peishitype.ini")));
    IniReadBatch batch_ini(ini);
    const QString s = QStringLiteral("item");
    const int count = boundedByKeys(ini, s, std::max(0, ini.readInteger(s, kCount, 0)), 0);
    std::vector<TPeishiType> out;
    for (int i = 0; i < count; ++i)
        out.push_back({i, ini.readString(s, (QStringLiteral("item") + QString::number(i))), ini.readString(s, (QStringLiteral("loc") + QString::number(i))),
                       ini.readInteger(s, (QStringLiteral("high") + QString::number(i)), 1)});
    return out;
}

std::vector<TCloth> ReadHomeMadeCatalog(int sex) {
    const QString folder = sex == 1 ? QStringLiteral("cloths\\diy\\male\\") : QStringLiteral("cloths\\diy\\female\\");
    AbsolutePaths abs;
    IniFile ini(abs.resolver.resolve(folder + QStringLiteral("cloths.ini")));
    IniReadBatch batch_ini(ini);
    const int count = ReadSectionCount(ini, kCount, kCount, 0, QStringLiteral("cloth"));
    std::vector<TCloth> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TCloth& r = out[size_t(n - 1)];
        const QString s = (QStringLiteral("cloth") + QString::number(n));
        r.origin = 1;
        r.index = n - 1;
        r.keyname = ini.readString(s, QStringLiteral("keyname"));
        r.caption = r.keyname;
        r.url = ini.readString(s, QStringLiteral("Url"));
        r.hint = ini.readString(s, QStringLiteral("Hint"));
        r.avi = abs(ini.readString(s, QStringLiteral("avi")));
        r.imageType = ini.readInteger(s, QStringLiteral("imagetype"), 1);
        const int images = boundedByKeys(ini, s, ini.readInteger(s, QStringLiteral("imagecount"), 1), 1);
        for (int i = 1; i <= images; ++i) {
            const QString pic = ini.readString(s, (QStringLiteral("image") + QString::number(i)));
            r.images << (pic.isEmpty() ? QString() : abs(folder + pic));
        }
        r.defaultImage = r.images.value(0);
        r.icon = abs(folder + r.keyname + QStringLiteral(".mmz"));
        r.model = abs(folder + r.keyname + QStringLiteral(".mz"));
    }
    return out;
}

std::vector<TModelInstant> ReadModels(const std::function<int(int)>& itemCount) {
    AbsolutePaths abs;
    IniFile ini(abs.resolver.resolve(QStringLiteral("model\\ini\\models.ini")));
    IniReadBatch batch_ini(ini);
    // A model is a caption in section "type" and a section of its own: either bounds the count.
    const QString type = QStringLiteral("type");
    const int given = ini.readInteger(type, kCount, 2);
    const int count = given <= kPlainCount ? std::max(0, given)
                                           : std::min(given, std::max(ReadSectionCount(ini, type, kCount, 2, type),
                                                                      boundedByKeys(ini, type, given, 2)));
    std::vector<TModelInstant> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TModelInstant& m = out[size_t(n - 1)];
        const QString s = (QStringLiteral("type") + QString::number(n));
        m.row = n;
        m.caption = ini.readString(QStringLiteral("type"), s);
        m.image = abs(ini.readString(s, QStringLiteral("image")));
        m.image3ds = ini.readString(s, QStringLiteral("image3ds"));
        m.sex = ini.readInteger(s, QStringLiteral("sex"), 1);
        m.file3ds = abs(ini.readString(s, QStringLiteral("file3ds")));
        const int k = itemCount ? itemCount(n) : 0;
        for (int i = 1; i <= k; ++i) m.values.emplace_back(i, ini.readFloat(s, (QStringLiteral("value") + QString::number(i)), 0));
    }
    return out;
}

std::vector<TCaculate> ReadBodyKinds() {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\caculate.ini")));
    IniReadBatch batch_ini(ini);
    const int count = boundedByKeys(ini, QStringLiteral("type"), std::max(0, ini.readInteger(QStringLiteral("type"), kCount, 3)), 3);
    std::vector<TCaculate> out;
    for (int n = 1; n <= count; ++n) out.push_back({n - 1, ini.readString(QStringLiteral("type"), (QStringLiteral("type") + QString::number(n)))});
    return out;
}

std::vector<TModelClass> ReadBodyModels() {
    std::vector<TModelClass> out;
    int m = 0;
    for (const auto& [file, sex] : {std::pair{QStringLiteral("model\\ini\\male.ini"), 1}, std::pair{QStringLiteral("model\\ini\\female.ini"), 2}}) {
        IniFile ini(ResolvePath(file));
        IniReadBatch batch_ini(ini);
        const int models = boundedBySections(ini, std::max(0, ini.readInteger(QStringLiteral("models"), kCount, 0)), 0);
        for (int i = 0; i < models; ++i) {
            ++m;
            TModelClass c;
            c.sex = sex;
            c.departmentCount = boundedByKeys(ini, QStringLiteral("depart"), ini.readInteger(QStringLiteral("depart"), kCount, 0), 0);
            for (int d = 0; d < c.departmentCount; ++d)
                c.departments << ini.readString(QStringLiteral("depart"), (QStringLiteral("dept") + QString::number(d)));
            c.itemCount = boundedBySections(ini, std::max(0, ini.readInteger(QStringLiteral("Items"), kCount, 0)), 0);
            for (int k = 1; k <= c.itemCount; ++k) {
                const QString s = QStringLiteral("item%1_%2").arg(m).arg(k);
                tItemClass it;
                it.number = k;
                it.name = ini.readString(s, QStringLiteral("name"));
                it.min = float(ini.readFloat(s, QStringLiteral("min"), 0));
                it.max = float(ini.readFloat(s, QStringLiteral("max"), 0));
                it.defaultValue = float(ini.readFloat(s, QStringLiteral("default"), 0));
                it.dis = float(ini.readFloat(s, QStringLiteral("dis"), 0));
                it.type = ini.readInteger(s, QStringLiteral("type"), 1);
                it.caltype = ini.readInteger(s, QStringLiteral("caltype"), 1);
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("depts")))) it.depts.push_back(v.toInt());
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("others")))) it.others.push_back(v.toInt());
                for (const QString& v : SplitCommaList(ini.readString(s, QStringLiteral("Zvalue")))) it.zvalues.push_back(float(ParseReal(v)));
                const QStringList xs = SplitCommaList(ini.readString(s, QStringLiteral("Xvalue")));
                for (const QString& v : xs) it.xvalues.push_back(float(ParseReal(v)));
                it.xTwo = xs.size() == 2 ? 0 : 1;
                it.discount = boundedByKeys(ini, s, ini.readInteger(s, QStringLiteral("discount"), 0), 0);
                for (int j = 1; j <= it.discount; ++j) it.disList.push_back(ini.readInteger(s, (QStringLiteral("dis") + QString::number(j)), 0));
                c.items.push_back(std::move(it));
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::vector<THuman> ReadPersons() {
    IniFile ini(ResolvePath(QStringLiteral("model\\ini\\humans.ini")));
    IniReadBatch batch_ini(ini);
    const int count = ReadSectionCount(ini, kCount, kCount, 1, QStringLiteral("human"));
    std::vector<THuman> out(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        THuman& h = out[size_t(n - 1)];
        const QString s = (QStringLiteral("human") + QString::number(n));
        h.name = ini.readString(s, QStringLiteral("name"), QStringLiteral("standard"));
        h.sex = ini.readInteger(s, QStringLiteral("sex"), 2);
        h.headKey = ini.readString(s, QStringLiteral("headinfo"));
        h.hairKey = ini.readString(s, QStringLiteral("hairinfo"));
        h.bodyTexture = ini.readString(s, QStringLiteral("bodyinfo"));
        h.height = ini.readInteger(s, QStringLiteral("high"), 168);
        h.weight = ini.readInteger(s, QStringLiteral("height"), 60);
        h.model = ini.readInteger(s, QStringLiteral("type"), 1);
        h.measureCount = boundedByKeys(ini, s, ini.readInteger(s, QStringLiteral("ItemsCount"), 0), 0);
        for (int i = 1; i <= h.measureCount; ++i) h.measures.emplace_back(i, ini.readFloat(s, (QStringLiteral("item") + QString::number(i)), 0));
    }
    return out;
}

namespace {

// Section <prefix>-1 of a one-item descriptor, read like a catalog's record.
template <class Record, class Read>
std::optional<Record> readDescriptor(const QString& path, const char* prefix, Read read) {
    const IniFile ini(path);
    if (!ini.sectionExists(QString::fromLatin1(prefix) + QStringLiteral("-1"))) return std::nullopt;
    IniReadBatch batch(ini);
    AbsolutePaths abs;
    KeyNames keys;
    Record r;
    read(ini, abs, keys, r);
    return r;
}

}  // namespace

std::optional<TCloth> ReadGarmentDescriptor(const QString& path) {
    return readDescriptor<TCloth>(path, "cloth", [](const IniFile& ini, AbsolutePaths& abs, KeyNames& keys, TCloth& r) {
        readGarment(ini, keys, abs, -1, r);
        r.index = -1;
    });
}

std::optional<THair> ReadHairDescriptor(const QString& path) {
    return readDescriptor<THair>(path, "hair", [](const IniFile& ini, AbsolutePaths& abs, KeyNames& keys, THair& r) {
        const QString& s = keys("hair", -1);
        readItemFields(ini, s, abs, r);
        r.imageTrans = abs(ini.readString(s, QStringLiteral("imagetrans")));
        r.hairType = ini.readInteger(s, QStringLiteral("hairType"), 1);
    });
}

std::optional<TPeishi> ReadAccessoryDescriptor(const QString& path) {
    return readDescriptor<TPeishi>(path, "Peishi", [](const IniFile& ini, AbsolutePaths& abs, KeyNames& keys, TPeishi& r) {
        const QString& s = keys("Peishi", -1);
        readItemFields(ini, s, abs, r);
        r.item = ini.readInteger(s, QStringLiteral("Item"), 1);
    });
}

}  // namespace mirra
