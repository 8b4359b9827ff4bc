/*
 * Keeps saved outfits as numbered "ex" sections of one INI file, each naming a BMP picture in the
 * same folder. ReadOutfits turns sections "ex1" to "exN" into records, with N cut down by
 * boundedCount. write replaces every "ex" section with the given list in one batch. Save and
 * Delete never edit a single section: both read the whole list, change it in memory and hand it to
 * write, so records are renumbered from 1 each time.
 */
#include "stage/Outfits.h"

#include "platform/AtomicFile.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace mirra {

namespace {
// Upper bounds for pCount and cCount when reading, so an oversized count cannot make the item
// loops read absent keys.
constexpr int kAccessorySlotCount = 12;
constexpr int kGarmentSlotCount = 9;

QString sectionName(int n) { return QStringLiteral("ex%1").arg(n); }

// The highest N of the sections "exN" that exist, at most `count`.
int boundedCount(const IniFile& ini, int count) {
    // Example: count 1000000 with the sections "count", "ex1" and "ex999999" gives highest 999999
    // but only three sections, so the result is 3; a name such as "exA" fails toInt and is
    // skipped.
    int highest = 0;
    for (const QString& name : ini.sections()) {
        if (!name.startsWith(QLatin1String("ex"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int n = name.mid(2).toInt(&ok);
        if (ok && n <= count && n > highest) highest = n;
    }
    // A far section number leaves no more gap records than the file has sections.
    return std::min({count, highest, int(ini.sections().size())});
}
}  // namespace

// Rejects empty keys, either separator, a colon, "." and "..", so ResolvePathIn is only handed a
// bare file name.
bool IsPlainFileKey(const QString& key) {
    return !key.isEmpty() && !key.contains(u'/') && !key.contains(u'\\') && key != QLatin1String("..") &&
           key != QLatin1String(".") && !key.contains(u':');
}

OutfitStore::OutfitStore(QString folder)
    : folder_(folder.isEmpty() ? ResolvePath(QStringLiteral("Scene\\Export")) : std::move(folder)) {}

QString OutfitStore::iniPath() const { return ResolvePathIn(folder_, QStringLiteral("Export.ini")); }

QString OutfitStore::picturePath(const TExport& outfit) const {
    // An empty result marks a record whose picture cannot be shown or removed; Delete checks for
    // it before removing anything.
    if (!IsPlainFileKey(outfit.imageFile)) return {};
    return ResolvePathIn(folder_, outfit.imageFile);
}

std::vector<TExport> OutfitStore::ReadOutfits() const {
    const IniFile ini(iniPath());
    const IniReadBatch batch(ini);
    const int count = boundedCount(ini, ini.readInteger(QStringLiteral("count"), QStringLiteral("count"), 0));
    std::vector<TExport> out;
    for (int n = 1; n <= count; ++n) {
        const QString s = sectionName(n);
        TExport e;
        // number is 0-based while sections start at ex1, so the record read from "ex3" has number
        // 2.
        e.number = n - 1;
        e.time = ini.readString(s, QStringLiteral("time"));
        e.caption = ini.readString(s, QStringLiteral("Caption"));
        e.imageFile = ini.readString(s, QStringLiteral("ImageFile"));
        e.sex = ini.readInteger(s, QStringLiteral("Sex"), 2);
        e.head = ini.readString(s, QStringLiteral("head"));
        e.headIndex = ini.readInteger(s, QStringLiteral("headindex"), 0);
        e.hair = ini.readString(s, QStringLiteral("hair"));
        // Item counts are clamped to 0..12 and 0..9; a negative pCount reads no accessories.
        const int p = std::clamp(ini.readInteger(s, QStringLiteral("pCount"), 0), 0, kAccessorySlotCount);
        const int c = std::clamp(ini.readInteger(s, QStringLiteral("cCount"), 0), 0, kGarmentSlotCount);
        for (int i = 1; i <= p; ++i)
            e.accessories.push_back({ini.readInteger(s, QStringLiteral("ps%1").arg(i), -1), ini.readString(s, QStringLiteral("pk%1").arg(i))});
        for (int i = 1; i <= c; ++i)
            e.garments.push_back({ini.readInteger(s, QStringLiteral("cs%1").arg(i), -1), ini.readString(s, QStringLiteral("ck%1").arg(i))});
        out.push_back(std::move(e));
    }
    return out;
}

// Every edit sits between beginBatch and endBatch; any std::exception from the INI code is caught
// and reported as false with its message.
bool OutfitStore::write(const std::vector<TExport>& outfits, QString* error) const {
    try {
        IniFile ini(iniPath());
        ini.beginBatch();
        // All "ex" sections go first, so a shorter list leaves no section above the new count for
        // boundedCount to pick up later.
        for (const QString& name : ini.sections())
            if (name.startsWith(QLatin1String("ex"), Qt::CaseInsensitive)) ini.eraseSection(name);
        ini.writeInteger(QStringLiteral("count"), QStringLiteral("count"), int(outfits.size()));
        for (size_t k = 0; k < outfits.size(); ++k) {
            const TExport& e = outfits[k];
            const QString s = sectionName(int(k) + 1);
            ini.writeString(s, QStringLiteral("time"), e.time);
            ini.writeString(s, QStringLiteral("Caption"), e.caption);
            ini.writeString(s, QStringLiteral("ImageFile"), e.imageFile);
            ini.writeInteger(s, QStringLiteral("Sex"), e.sex);
            ini.writeString(s, QStringLiteral("head"), e.head);
            ini.writeInteger(s, QStringLiteral("headindex"), e.headIndex);
            ini.writeString(s, QStringLiteral("hair"), e.hair);
            ini.writeInteger(s, QStringLiteral("pCount"), int(e.accessories.size()));
            ini.writeInteger(s, QStringLiteral("cCount"), int(e.garments.size()));
            for (size_t i = 0; i < e.accessories.size(); ++i) {
                ini.writeInteger(s, QStringLiteral("ps%1").arg(i + 1), e.accessories[i].slot);
                ini.writeString(s, QStringLiteral("pk%1").arg(i + 1), e.accessories[i].key);
            }
            for (size_t i = 0; i < e.garments.size(); ++i) {
                ini.writeInteger(s, QStringLiteral("cs%1").arg(i + 1), e.garments[i].slot);
                ini.writeString(s, QStringLiteral("ck%1").arg(i + 1), e.garments[i].key);
            }
        }
        ini.endBatch();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool OutfitStore::Save(TExport record, const QImage& picture, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (picture.isNull()) return fail(QStringLiteral("没有可保存的画面"));
    if (!QDir().mkpath(folder_)) return fail(QStringLiteral("无法建立文件夹 %1").arg(folder_));
    // The picture appears whole or not at all, under a name nobody else holds.
    QByteArray bytes;
    // The BMP is encoded into memory first, so an encoding failure leaves no file behind.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP")) return fail(QStringLiteral("无法写入图片"));
    QString name, path;
    // For record time T this tries "T.bmp", "T_2.bmp", "T_3.bmp" and so on. Existing names are
    // skipped, Written ends the search, Failed aborts, and any other WriteNewFile result moves on
    // to the next number.
    for (int n = 1;; ++n) {
        name = record.time + (n == 1 ? QStringLiteral(".bmp") : QStringLiteral("_%1.bmp").arg(n));
        path = ResolvePathIn(folder_, name);
        if (QFileInfo::exists(path)) continue;
        const NewFileResult r = WriteNewFile(path, bytes);
        if (r == NewFileResult::Written) break;
        if (r == NewFileResult::Failed) return fail(QStringLiteral("无法写入图片 %1").arg(path));
    }
    record.imageFile = name;
    // The list is read again from disk, and the new record goes last with number equal to the old
    // size.
    std::vector<TExport> outfits = ReadOutfits();
    record.number = int(outfits.size());
    outfits.push_back(std::move(record));
    // When the file cannot be rewritten, the new picture is removed again, so no picture stays
    // without a record.
    if (!write(outfits, error)) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool OutfitStore::Delete(int index, QString* error) {
    std::vector<TExport> outfits = ReadOutfits();
    if (index < 0 || size_t(index) >= outfits.size()) {
        if (error) *error = QStringLiteral("没有这套搭配");
        return false;
    }
    const QString picture = picturePath(outfits[size_t(index)]);
    outfits.erase(outfits.begin() + index);
    // The file is rewritten before the picture is removed; if the rewrite fails, both the record
    // and its picture stay.
    if (!write(outfits, error)) return false;
    // Another record may still show the same picture (files written by hand).
    const bool shared = std::any_of(outfits.begin(), outfits.end(), [&](const TExport& e) { return picturePath(e) == picture; });
    if (!picture.isEmpty() && !shared) QFile::remove(picture);
    return true;
}

}  // namespace mirra
