#include "platform/Ini.h"

#include "platform/AtomicFile.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace mirra {

namespace {

constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

inline char16_t foldAscii(char16_t u) { return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u; }

// FNV-1a over the case-folded UTF-16 units of a name.
uint32_t hashName(QStringView s) {
    uint32_t h = kFnvBasis;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        h = (h ^ (u < 128 ? foldAscii(u) : c.toCaseFolded().unicode())) * kFnvPrime;
    }
    return h;
}

bool isAscii(const char* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// The same hash for a UTF-8 name, in one pass while it is ASCII.
uint32_t hashName(const char* p, uint32_t n) {
    uint32_t h = kFnvBasis;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) return hashName(QString::fromUtf8(p, n));
        h = (h ^ (c - 'A' < 26u ? c + 32u : c)) * kFnvPrime;
    }
    return h;
}

// Case-insensitive equality of a UTF-8 name and a UTF-16 one; case folding maps unit to unit.
bool sameName(const char* p, uint32_t n, QStringView q) {
    if (qsizetype(n) == q.size()) {
        // ASCII, the usual case, unit by unit; the rest as text.
        uint32_t i = 0;
        for (; i < n; ++i) {
            const char16_t a = static_cast<unsigned char>(p[i]);
            const char16_t b = q[i].unicode();
            if (a == b && a < 0x80) continue;
            if ((a | b) >= 0x80) break;
            if (foldAscii(a) != foldAscii(b)) return false;
        }
        if (i == n) return true;
    } else if (qsizetype(n) < q.size() || isAscii(p, n)) {
        // UTF-8 takes at least as many bytes as UTF-16 units, and folding keeps the length.
        return false;
    }
    return QString::fromUtf8(p, n).compare(q, Qt::CaseInsensitive) == 0;
}

// The same for two UTF-8 names.
bool sameName(const char* a, uint32_t an, const char* b, uint32_t bn) {
    return (an == bn && std::memcmp(a, b, an) == 0) || sameName(a, an, QString::fromUtf8(b, bn));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void trim(const char*& b, const char*& e) {
    while (b < e && isBlank(*b)) ++b;
    while (e > b && isBlank(e[-1])) --e;
}

void appendUtf8(std::string& out, QStringView s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t u = s[i].unicode();
        if (u >= 0x80) break;
        out.push_back(char(u));
    }
    if (i < n) {
        const QByteArray rest = s.mid(i).toUtf8();
        out.append(rest.constData(), size_t(rest.size()));
    }
}

// Integer of a profile value: decimal, or hexadecimal after '$' or "0x"; nullopt-like `ok` flag.
int parseInteger(const char* b, const char* e, bool* ok) {
    trim(b, e);
    *ok = false;
    if (b == e) return 0;
    bool negative = false;
    if (*b == '+' || *b == '-') {
        negative = *b == '-';
        ++b;
    }
    int base = 10;
    if (b < e && *b == '$') {
        base = 16;
        ++b;
    } else if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        base = 16;
        b += 2;
    }
    if (b == e || *b == '+' || *b == '-') return 0;
    long long v = 0;
    const auto [end, err] = std::from_chars(b, e, v, base);
    if (err != std::errc() || end != e) return 0;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return 0;
    *ok = true;
    return int(v);
}

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

// A written file with at least this many keys is kept parsed for its next reader.
constexpr size_t kShareAfterWrite = 256;

// Sections with at most this many keys are searched by scanning them.
constexpr int kScanLimit = 64;

// Entries looked at past the last one found before a lookup goes to the key table.
constexpr int kCursorSteps = 4;

// A file read within this time of its last change may change again within the same clock tick.
constexpr int64_t kRacyNs = 50'000'000;

inline uint32_t finish(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// Slot of a key in its section: the two numbers mixed so that neighbouring sections spread.
inline uint32_t mix(uint32_t hash, int32_t section) { return finish(hash ^ (uint32_t(section) * 0x9E3779B1u)); }

}  // namespace

// Names and values are UTF-8 byte ranges of `text`; written values are appended to it.
struct IniFile::Data {
    struct Span {
        uint32_t off = 0;
        uint32_t len = 0;
    };
    struct Entry {
        Span key;
        Span value;
        uint32_t hash;    // of the case-folded key
        int32_t section;  // owning section, -1 once deleted
        int32_t next;     // next entry of the same section, in file order
    };
    struct Section {
        Span name;
        uint32_t hash;
        int32_t first = -1;
        int32_t last = -1;
        int32_t count = 0;
        bool erased = false;
    };

    std::string text;
    bool pristine = false;  // exactly what parsing `text` gives: no change made since
    std::vector<Section> sections;
    std::vector<Entry> entries;
    std::vector<int32_t> sectionSlots = std::vector<int32_t>(16, -1);  // open addressing, -1 empty
    std::vector<int32_t> entrySlots;  // keys of sections with more than kScanLimit entries
    size_t indexed = 0;

    const char* at(Span s) const { return text.data() + s.off; }
    QString string(Span s) const { return QString::fromUtf8(at(s), s.len); }

    Span append(QStringView s) {
        const size_t start = text.size();
        appendUtf8(text, s);
        if (text.size() > UINT32_MAX) throw std::runtime_error("INI text too large");
        return {uint32_t(start), uint32_t(text.size() - start)};
    }

    template <class Same>
    int findSection(uint32_t h, Same&& same) const {
        const uint32_t mask = uint32_t(sectionSlots.size() - 1);
        for (uint32_t i = finish(h) & mask; sectionSlots[i] >= 0; i = (i + 1) & mask) {
            const Section& s = sections[size_t(sectionSlots[i])];
            if (s.hash == h && same(s)) return sectionSlots[i];
        }
        return -1;
    }

    // `cursor`: the entry found last; readers mostly ask for a section's keys in the order they
    // stand, so a few entries past it are looked at first. Small sections are then scanned
    // whole; the keys of large ones are in the table.
    template <class Same>
    int findEntry(int section, uint32_t h, int* cursor, Same&& same) const {
        if (section < 0) return -1;
        const Section& s = sections[size_t(section)];
        if (cursor) {
            int k = *cursor >= 0 && entries[size_t(*cursor)].section == section ? entries[size_t(*cursor)].next : s.first;
            for (int step = 0; step < kCursorSteps && step < s.count; ++step) {
                if (k < 0) k = s.first;
                const Entry& e = entries[size_t(k)];
                if (e.hash == h && same(e)) return *cursor = k;
                k = e.next;
            }
            if (s.count <= kCursorSteps) return -1;
        }
        if (s.count <= kScanLimit) {
            for (int k = s.first; k >= 0; k = entries[size_t(k)].next) {
                const Entry& e = entries[size_t(k)];
                if (e.hash == h && same(e)) {
                    if (cursor) *cursor = k;
                    return k;
                }
            }
            return -1;
        }
        const uint32_t mask = uint32_t(entrySlots.size() - 1);
        for (uint32_t i = mix(h, section) & mask; entrySlots[i] >= 0; i = (i + 1) & mask) {
            const Entry& e = entries[size_t(entrySlots[i])];
            if (e.section == section && e.hash == h && same(e)) {
                if (cursor) *cursor = entrySlots[i];
                return entrySlots[i];
            }
        }
        return -1;
    }

    int addSection(Span name, uint32_t hash) {
        const int index = int(sections.size());
        sections.push_back({name, hash, -1, -1, 0, false});
        if (sections.size() * 2 > sectionSlots.size()) {
            sectionSlots.assign(sectionSlots.size() * 2, -1);
            const uint32_t mask = uint32_t(sectionSlots.size() - 1);
            for (size_t s = 0; s < sections.size(); ++s) {
                uint32_t i = finish(sections[s].hash) & mask;
                while (sectionSlots[i] >= 0) i = (i + 1) & mask;
                sectionSlots[i] = int32_t(s);
            }
        } else {
            const uint32_t mask = uint32_t(sectionSlots.size() - 1);
            uint32_t i = finish(hash) & mask;
            while (sectionSlots[i] >= 0) i = (i + 1) & mask;
            sectionSlots[i] = index;
        }
        return index;
    }

    int addEntry(int section, Span key, uint32_t hash, Span value) {
        const int index = int(entries.size());
        entries.push_back({key, value, hash, section, -1});
        Section& s = sections[size_t(section)];
        if (s.last >= 0)
            entries[size_t(s.last)].next = index;
        else
            s.first = index;
        s.last = index;
        ++s.count;
        if (s.count == kScanLimit + 1) {
            for (int k = s.first; k >= 0; k = entries[size_t(k)].next) indexEntry(k);
        } else if (s.count > kScanLimit) {
            indexEntry(index);
        }
        return index;
    }

    // Puts an entry of a large section into the table.
    void indexEntry(int k) {
        if ((indexed + 1) * 2 > entrySlots.size()) {
            entrySlots.assign(std::max<size_t>(64, entrySlots.size() * 2), -1);
            indexed = 0;
            for (const Section& s : sections)
                if (s.count > kScanLimit)
                    for (int j = s.first; j >= 0 && j != k; j = entries[size_t(j)].next) insertSlot(j);
        }
        insertSlot(k);
    }

    void insertSlot(int k) {
        const uint32_t mask = uint32_t(entrySlots.size() - 1);
        uint32_t i = mix(entries[size_t(k)].hash, entries[size_t(k)].section) & mask;
        while (entrySlots[i] >= 0) i = (i + 1) & mask;
        entrySlots[i] = k;
        ++indexed;
    }

    // `unique`: the text is known to hold no key twice in a section (as generated text).
    void parse(std::string&& bytes, bool unique = false) {
        text = std::move(bytes);
        pristine = true;
        sections.clear();
        entries.clear();
        sectionSlots.assign(16, -1);
        entrySlots.clear();
        indexed = 0;
        entries.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
        const char* const base = text.data();
        const char* p = base;
        const char* const end = base + text.size();
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        auto span = [base](const char* b, const char* e) { return Span{uint32_t(b - base), uint32_t(e - b)}; };
        int current = -1;
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!eol) eol = end;
            const char* b = p;
            const char* e = eol;
            p = eol + 1;
            trim(b, e);
            if (b == e || *b == ';') continue;
            if (*b == '[') {
                const char* nb = b + 1;
                const char* close = static_cast<const char*>(std::memchr(nb, ']', size_t(e - nb)));
                const char* ne = close ? close : e;
                trim(nb, ne);
                const Span name = span(nb, ne);
                const uint32_t h = hashName(nb, name.len);
                current = findSection(h, [&](const Section& s) { return sameName(nb, name.len, at(s.name), s.name.len); });
                if (current < 0) current = addSection(name, h);
                continue;
            }
            const char* eq = static_cast<const char*>(std::memchr(b, '=', size_t(e - b)));
            if (!eq || current < 0) continue;
            const char* kb = b;
            const char* ke = eq;
            const char* vb = eq + 1;
            const char* ve = e;
            trim(kb, ke);
            trim(vb, ve);
            // Windows strips one pair of enclosing quotes.
            if (ve - vb >= 2 && ((*vb == '"' && ve[-1] == '"') || (*vb == '\'' && ve[-1] == '\''))) {
                ++vb;
                --ve;
            }
            // The first occurrence wins, as GetPrivateProfileString does.
            const Span key = span(kb, ke);
            const uint32_t h = hashName(kb, key.len);
            if (unique || findEntry(current, h, nullptr, [&](const Entry& x) { return sameName(kb, key.len, at(x.key), x.key.len); }) < 0)
                addEntry(current, key, h, span(vb, ve));
        }
    }

    // Drops erased sections and deleted entries, keeping the order of the rest.
    void compact() {
        Data fresh;
        fresh.text.swap(text);
        for (const Section& s : sections) {
            if (s.erased) continue;
            const int index = fresh.addSection(s.name, s.hash);
            for (int k = s.first; k >= 0; k = entries[size_t(k)].next) {
                const Entry& e = entries[size_t(k)];
                if (e.section >= 0) fresh.addEntry(index, e.key, e.hash, e.value);
            }
        }
        *this = std::move(fresh);
    }

    std::string serialize() const {
        std::string out;
        out.reserve(text.size() + entries.size() * 2 + sections.size() * 3);
        for (const Section& s : sections) {
            out += '[';
            out.append(text, s.name.off, s.name.len);
            out += "]\n";
            for (int k = s.first; k >= 0; k = entries[size_t(k)].next) {
                const Entry& e = entries[size_t(k)];
                out.append(text, e.key.off, e.key.len);
                out += '=';
                // A value that reading would change (blanks at its ends, or one pair of enclosing
                // quotes of its own) is put in quotes, so that a rewrite keeps it as it was read.
                const std::string_view v(text.data() + e.value.off, e.value.len);
                const bool quote = !v.empty() && (isBlank(v.front()) || isBlank(v.back()) ||
                                                  (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()));
                if (quote) out += '"';
                out += v;
                if (quote) out += '"';
                out += '\n';
            }
        }
        return out;
    }
};

namespace {

// Parsed files by path, shared by every IniFile that finds the file unchanged. A file read within
// kRacyNs of its last change is not kept: it may still change within the same clock tick.
struct CachedFile {
    int64_t size;
    int64_t mtimeNs;
    uint64_t inode;
    std::shared_ptr<IniFile::Data> data;
};
constexpr size_t kCacheBytes = 64u << 20;
constexpr size_t kShards = 16;  // threads reading many files at once seldom wait for each other
struct CacheShard {
    QMutex mutex;
    std::unordered_map<std::string, CachedFile> files;
    size_t bytes = 0;
};
CacheShard cacheShards[kShards];

// The file name as the system takes it.
std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

CacheShard& shardOf(const std::string& path) { return cacheShards[std::hash<std::string>()(path) % kShards]; }

std::shared_ptr<IniFile::Data> cached(const std::string& path, const struct stat& st) {
    CacheShard& shard = shardOf(path);
    QMutexLocker lock(&shard.mutex);
    const auto it = shard.files.find(path);
    if (it == shard.files.end()) return nullptr;
    const CachedFile& c = it->second;
    if (c.size == int64_t(st.st_size) && c.mtimeNs == nanoseconds(st.st_mtim) && c.inode == uint64_t(st.st_ino)) return c.data;
    shard.bytes -= it->second.data->text.size();
    shard.files.erase(it);
    return nullptr;
}

void keep(const std::string& path, const struct stat& st, std::shared_ptr<IniFile::Data> data) {
    CacheShard& shard = shardOf(path);
    QMutexLocker lock(&shard.mutex);
    if (const auto it = shard.files.find(path); it != shard.files.end()) {
        shard.bytes -= it->second.data->text.size();
        shard.files.erase(it);
    }
    if (data->text.size() > kCacheBytes / kShards) return;
    if (shard.bytes + data->text.size() > kCacheBytes / kShards) {
        shard.files.clear();
        shard.bytes = 0;
    }
    shard.bytes += data->text.size();
    shard.files.emplace(path, CachedFile{int64_t(st.st_size), nanoseconds(st.st_mtim), uint64_t(st.st_ino), std::move(data)});
}

// What is kept for `path`, whatever the file now holds.
std::shared_ptr<IniFile::Data> lastKept(const std::string& path) {
    CacheShard& shard = shardOf(path);
    QMutexLocker lock(&shard.mutex);
    const auto it = shard.files.find(path);
    return it == shard.files.end() ? nullptr : it->second.data;
}

void forget(const std::string& path) {
    CacheShard& shard = shardOf(path);
    QMutexLocker lock(&shard.mutex);
    if (const auto it = shard.files.find(path); it != shard.files.end()) {
        shard.bytes -= it->second.data->text.size();
        shard.files.erase(it);
    }
}

}  // namespace

namespace {
// Until a file is read its contents are this empty, shared parse (changes copy it first).
const std::shared_ptr<IniFile::Data>& emptyData() {
    static const auto empty = std::make_shared<IniFile::Data>();
    return empty;
}
}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)), data_(emptyData()) {}

void IniFile::reloadIfChanged() const {
    if (batchDepth_ > 0 || dirty_) return;
    const std::string name = nativePath(path_);
    struct stat st{};
    const bool exists = ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (loaded_) {
        // Unchanged when size, time and inode agree, unless it was read within a clock tick of changing.
        if (!exists && loadedSize_ < 0) return;
        if (exists && int64_t(st.st_size) == loadedSize_ && nanoseconds(st.st_mtim) == loadedMtimeNs_ &&
            uint64_t(st.st_ino) == loadedInode_ && loadedAtNs_ - loadedMtimeNs_ >= kRacyNs)
            return;
    }
    lastSection_ = -1;
    lastSectionName_.clear();
    cursor_ = -1;
    loaded_ = true;
    loadedAtNs_ = nowNs();
    loadedSize_ = -1;
    if (exists) {
        if (auto shared = cached(name, st)) {
            data_ = std::move(shared);
            loadedSize_ = int64_t(st.st_size);
            loadedMtimeNs_ = nanoseconds(st.st_mtim);
            loadedInode_ = uint64_t(st.st_ino);
            return;
        }
    }
    auto fresh = std::make_shared<Data>();
    std::string bytes;
    const int fd = exists ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            loadedSize_ = int64_t(st.st_size);
            loadedMtimeNs_ = nanoseconds(st.st_mtim);
            loadedInode_ = uint64_t(st.st_ino);
            bytes.resize(size_t(st.st_size));
            size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += size_t(r);
            }
            bytes.resize(got);
        }
        ::close(fd);
    }
    fresh->parse(std::move(bytes));
    data_ = std::move(fresh);
    if (loadedSize_ >= 0 && loadedAtNs_ - loadedMtimeNs_ >= kRacyNs) keep(name, st, data_);
}

std::shared_ptr<const void> IniFile::contents() const {
    reloadIfChanged();
    return data_;
}

IniFile::Data& IniFile::writable() {
    reloadIfChanged();
    if (data_.use_count() > 1) data_ = std::make_shared<Data>(*data_);
    data_->pristine = false;
    dirty_ = true;  // a change follows; the file is not looked at again until it is written
    return *data_;
}

int IniFile::findSection(const QString& name) const {
    reloadIfChanged();
    // Readers ask for one section many times in a row; the held copy keeps its text unchanged.
    if (lastSection_ >= 0 && name.constData() == lastSectionName_.constData() && name.size() == lastSectionName_.size())
        return lastSection_;
    const Data& d = *data_;
    const int s = d.findSection(hashName(name), [&](const Data::Section& x) { return sameName(d.at(x.name), x.name.len, name); });
    if (s >= 0) {
        lastSectionName_ = name;
        lastSection_ = s;
    }
    return s;
}

int IniFile::findEntry(int section, const QString& key) const {
    if (section < 0) return -1;
    const Data& d = *data_;
    // Readers mostly ask for the entry after the one found last: it is tried before the key is hashed.
    const int next = cursor_ >= 0 && d.entries[size_t(cursor_)].section == section ? d.entries[size_t(cursor_)].next
                                                                                   : d.sections[size_t(section)].first;
    if (next >= 0 && sameName(d.at(d.entries[size_t(next)].key), d.entries[size_t(next)].key.len, key)) return cursor_ = next;
    return d.findEntry(section, hashName(key), &cursor_, [&](const Data::Entry& e) { return sameName(d.at(e.key), e.key.len, key); });
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const int e = findEntry(findSection(section), key);
    return e < 0 ? def : data_->string(data_->entries[size_t(e)].value);
}

std::optional<std::string_view> IniFile::readUtf8(const QString& section, const QString& key) const {
    const int e = findEntry(findSection(section), key);
    if (e < 0) return std::nullopt;
    const Data::Span v = data_->entries[size_t(e)].value;
    return std::string_view(data_->at(v), v.len);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const int e = findEntry(findSection(section), key);
    if (e < 0) return def;
    const Data::Span v = data_->entries[size_t(e)].value;
    bool ok = false;
    const int n = parseInteger(data_->at(v), data_->at(v) + v.len, &ok);
    return ok ? n : def;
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
    Data& d = writable();
    int s = findSection(section);
    if (s < 0) s = d.addSection(d.append(section), hashName(section));
    const int e = findEntry(s, key);
    if (e >= 0) {
        d.entries[size_t(e)].value = d.append(value);
    } else {
        const Data::Span k = d.append(key);
        d.addEntry(s, k, hashName(key), d.append(value));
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
    Data& d = writable();
    const int s = findSection(section);
    if (s >= 0) {
        d.sections[size_t(s)].erased = true;
        d.compact();
        lastSection_ = -1;
        cursor_ = -1;
    }
    changed();
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Data& d = writable();
    const int s = findSection(section);
    if (s < 0) {
        d.addSection(d.append(section), hashName(section));  // as the profile function, the section stays
    } else if (const int e = findEntry(s, key); e >= 0) {
        d.entries[size_t(e)].section = -1;
        d.compact();
        lastSection_ = -1;
        cursor_ = -1;
    }
    changed();
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString& section, const QString& key) const { return findEntry(findSection(section), key) >= 0; }

QStringList IniFile::sections() const {
    reloadIfChanged();
    QStringList out;
    out.reserve(qsizetype(data_->sections.size()));
    for (const Data::Section& s : data_->sections) out << data_->string(s.name);
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    const int s = findSection(section);
    if (s < 0) return out;
    const Data& d = *data_;
    for (int k = d.sections[size_t(s)].first; k >= 0; k = d.entries[size_t(k)].next) out << d.string(d.entries[size_t(k)].key);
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

namespace {

// Temporary file beside `path`, then rename: readers see the old file or the new one, whole.
// `sync` waits until the data is on the disk before the rename. What was kept parsed of the old
// file is dropped.
void replaceFile(const QString& path, std::string_view text, bool sync) {
    forget(nativePath(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    if (!ReplaceFile(path, QByteArray::fromRawData(text.data(), qsizetype(text.size())), sync, &why))
        throw std::runtime_error(why.toStdString());
}

}  // namespace

namespace {
// True when the file's bytes are `text` already (a generated file made again unchanged is left
// as it is on disk).
bool holdsText(const std::string& name, std::string_view text) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == text.size();
    std::string bytes(same ? text.size() + 1 : 0, '\0');
    size_t got = 0;
    while (same) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
        same = got <= text.size();
    }
    ::close(fd);
    return same && got == text.size() && std::memcmp(bytes.data(), text.data(), got) == 0;
}
}  // namespace

void WriteGeneratedIni(const QString& path, std::string_view text) {
    const std::string name = nativePath(path);
    // Text made again as it was keeps its parse; otherwise the next reader's parse is done while
    // the file is written.
    auto parsed = lastKept(name);
    const bool same = parsed && parsed->pristine && parsed->text == text;
    if (!same) parsed = std::make_shared<IniFile::Data>();
    std::thread parser;
    if (!same && text.size() >= (256u << 10)) parser = std::thread([&parsed, text] { parsed->parse(std::string(text), true); });
    struct JoinParser {
        std::thread& t;
        ~JoinParser() {
            if (t.joinable()) t.join();
        }
    } join{parser};
    if (!holdsText(name, text)) replaceFile(path, text, false);
    if (parser.joinable())
        parser.join();
    else if (!same)
        parsed->parse(std::string(text), true);
    struct stat st{};
    if (::stat(name.c_str(), &st) == 0) keep(name, st, std::move(parsed));
}

void IniFile::flush() {
    std::string out = data_->serialize();
    replaceFile(path_, out, true);
    dirty_ = false;
    // Values written over leave their old text behind; start afresh once that is most of it.
    if (data_->text.size() > 2 * out.size() + 4096) {
        auto fresh = std::make_shared<Data>();
        fresh->parse(std::move(out));
        data_ = std::move(fresh);
        lastSection_ = -1;
        cursor_ = -1;
    }
    const std::string name = nativePath(path_);
    struct stat st{};
    loaded_ = ::stat(name.c_str(), &st) == 0;
    loadedSize_ = loaded_ ? int64_t(st.st_size) : -1;
    loadedMtimeNs_ = nanoseconds(st.st_mtim);
    loadedInode_ = uint64_t(st.st_ino);
    loadedAtNs_ = nowNs();
    // What a bulk writer put down is what the next reader of the file will find.
    if (loaded_ && batchDepth_ == 0 && data_->entries.size() >= kShareAfterWrite) keep(name, st, data_);
}

}  // namespace mirra
