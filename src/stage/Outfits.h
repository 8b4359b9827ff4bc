#pragma once
// Saved outfits: "Scene\Export\Export.ini" (section "count", sections "ex1" … "exN") and the
// pictures beside it. Every save or delete is one atomic rewrite of the file; a picture is written
// before its record and removed only after the record is gone.

#include <QImage>
#include <QString>
#include <vector>

namespace mirra {

struct OutfitItem {
    int slot = -1;
    QString key;
    bool operator==(const OutfitItem&) const = default;
};

// One saved outfit (TExport).
struct TExport {
    int number = 0;
    QString time, caption, imageFile;
    int sex = 2;
    int headIndex = 0;
    QString head, hair;
    std::vector<OutfitItem> accessories;  // slots hat0 … hat11
    std::vector<OutfitItem> garments;     // slots pant1 … pant9
};

class OutfitStore {
public:
    // The folder of Export.ini and the pictures ("Scene\Export" in the program folder by default).
    explicit OutfitStore(QString folder = {});

    const QString& folder() const { return folder_; }
    QString iniPath() const;

    // The outfits in file order. A count beyond the sections present, or item counts beyond the
    // slots, are cut to what exists.
    std::vector<TExport> ReadOutfits() const;

    // Writes the picture as time + ".bmp" ("_2", "_3" … when that name is taken), then appends the
    // record. Creates the folder. False with the reason when the picture or the file cannot be
    // written; nothing is recorded then.
    bool Save(TExport record, const QImage& picture, QString* error = nullptr);
    // Removes outfit `index` (0-based): one rewrite of the file, then its picture.
    bool Delete(int index, QString* error = nullptr);

    // The picture of an outfit; empty when its file name would leave the folder.
    QString picturePath(const TExport& outfit) const;

private:
    bool write(const std::vector<TExport>& outfits, QString* error) const;
    QString folder_;
};

// A head key names a picture file in a head folder: no path, no "..".
bool IsPlainFileKey(const QString& key);

}  // namespace mirra
