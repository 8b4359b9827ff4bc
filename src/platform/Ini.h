#pragma once
// INI files with Windows profile semantics: case-insensitive sections and keys, caller defaults,
// missing file reads empty, every write reaches disk atomically (temporary file + rename).

#include <QString>
#include <QStringList>
#include <QDateTime>
#include <QHash>
#include <vector>

namespace mirra {

// A name that hashes and compares without regard to case, without allocating.
struct CaseInsensitiveName {
    QString text;
    bool operator==(const CaseInsensitiveName& o) const { return text.compare(o.text, Qt::CaseInsensitive) == 0; }
};
size_t qHash(const CaseInsensitiveName& key, size_t seed = 0) noexcept;

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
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

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<CaseInsensitiveName, int> index;  // key -> entry
    };

    void reloadIfChanged() const;
    void parse(const QByteArray& bytes) const;
    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    const Entry* findEntry(const QString& section, const QString& key) const;
    void reindex() const;
    void changed();

    QString path_;
    mutable std::vector<Section> sections_;
    mutable QHash<CaseInsensitiveName, int> sectionIndex_;  // name -> section
    mutable QDateTime loadedStamp_;
    mutable qint64 loadedSize_ = -1;
    mutable bool loaded_ = false;
    int batchDepth_ = 0;
    bool dirty_ = false;
};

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
