#pragma once
// INI files with Windows profile semantics: case-insensitive sections and keys, caller defaults,
// missing file reads empty, every write reaches disk atomically (temporary file + rename).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace mirra {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // A value's UTF-8 text, valid until this object next changes or reloads; nullopt when missing.
    std::optional<std::string_view> readUtf8(const QString& section, const QString& key) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    double readFloat(const QString& section, const QString& key, double def = 0.0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;

    // Each write call leaves a complete file on disk, unless a batch is open.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeFloat(const QString& section, const QString& key, double value);
    void writeBool(const QString& section, const QString& key, bool value);

    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Bulk builders gather their writes and put the file down once, at endBatch(). Readers of
    // many keys may open a batch too: the file is then not looked at again until endBatch().
    void beginBatch();
    void endBatch();

    // Throws std::runtime_error when the file cannot be written.
    void flush();

    // What was read of the file, shared by every reader while the file is unchanged: readers
    // holding the same pointer see the same contents.
    std::shared_ptr<const void> contents() const;

    // Parsed contents, shared between the files of one path while nobody changes them.
    struct Data;

private:
    void reloadIfChanged() const;
    int findSection(const QString& name) const;
    int findEntry(int section, const QString& key) const;
    Data& writable();
    void changed();

    QString path_;
    mutable std::shared_ptr<Data> data_;
    mutable QString lastSectionName_;  // the most recent section looked up, and its index
    mutable int lastSection_ = -1;
    mutable int cursor_ = -1;  // the entry found last
    mutable int64_t loadedSize_ = -1;  // -1: no file
    mutable int64_t loadedMtimeNs_ = 0;
    mutable uint64_t loadedInode_ = 0;
    mutable int64_t loadedAtNs_ = 0;
    mutable bool loaded_ = false;
    int batchDepth_ = 0;
    bool dirty_ = false;
};

// Replaces a file that is made anew from other files (a generated catalog) with INI text at once:
// temporary file + rename, without waiting for the disk, as the file is made again at start-up.
// A file already holding the text is left as it is. The text is kept parsed for the file's next
// reader (the earlier parse when the text is the same as before). Throws std::runtime_error when
// the file cannot be written.
void WriteGeneratedIni(const QString& path, std::string_view text);

// Reads many keys of one file without looking at the disk between them.
class IniReadBatch {
public:
    explicit IniReadBatch(const IniFile& ini) : ini_(const_cast<IniFile&>(ini)) { ini_.beginBatch(); }
    ~IniReadBatch() { ini_.endBatch(); }
    IniReadBatch(const IniReadBatch&) = delete;
    IniReadBatch& operator=(const IniReadBatch&) = delete;

private:
    IniFile& ini_;
};

}  // namespace mirra
