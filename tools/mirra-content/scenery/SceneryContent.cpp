/*
 * Writes generated scenery, faces and accessory settings under a content folder. WriteScenery
 * saves each backdrop as a JPEG under Scene/2D. For each 3D set it saves a preview PNG plus
 * textures and packed meshes under Scene/3D, with files suffixed 1 and 2 when the set has two
 * layers. WriteFaces saves one BMP per face style under head/male or head/female, then the outline
 * template, the face-name INI and the calibration tables. WriteAccessoryTypes rewrites the
 * accessory INI from the fixed list in AccessoryTypes.
 */
#include "SceneryContent.h"

#include "Backdrops.h"
#include "Expressions.h"
#include "FaceCalibration.h"
#include "FacePictures.h"
#include "Paint.h"
#include "Sets.h"
#include "scene/Container.h"

#include <QDir>
#include <QFile>

#include "platform/Ini.h"

#include <stdexcept>
#include <string>

namespace mirra::scenery {

namespace {
QString pathIn(const QString& folder, const QString& relative) {
    // Backslashes in the relative part become slashes, so the Windows-style paths below still join
    // correctly; the folder itself is left as given.
    return folder + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
}
}  // namespace

namespace {

void writeContainer(const SetMesh& mesh, const QString& path) {
    // The mesh text is written in the set-local frame, scrambled, then packed into container
    // bytes; the parent folder is created before the write.
    std::string obj = mesh.objText(PersonToSetLocal());
    ScramblePayload(obj, LineRule::UpTo501);
    MakeParentFolder(path);
    WriteFileBytes(path.toStdString(), PackContainerBytes(obj));
}

}  // namespace

void WriteScenery(const QString& folder) {
    for (const Backdrop& b : Backdrops())
        SaveJpeg(b.paint(kBackdropSize),
                 pathIn(folder, QStringLiteral("Scene\\2D\\") + QLatin1String(b.file)), kBackdropJpegQuality);
    const QString dir = pathIn(folder, QStringLiteral("Scene\\3D\\"));
    for (const Set3D& set : BuildSets()) {
        const QString b = dir + set.base;
        SavePng(RenderSetPreview(set, kSetPreviewSize), b + QStringLiteral(".png"));
        if (set.twoLayers) {
            SaveJpeg(set.layer1.texture, b + QStringLiteral("1.jpg"), kSetJpegQuality);
            SaveTga(set.layer2.texture, b + QStringLiteral("2.tga"));
            writeContainer(set.layer1.mesh, b + QStringLiteral("1.mz"));
            writeContainer(set.layer2.mesh, b + QStringLiteral("2.mz"));
        } else {
            SaveJpeg(set.layer1.texture, b + QStringLiteral(".jpg"), kSetJpegQuality);
            writeContainer(set.layer1.mesh, b + QStringLiteral(".mz"));
        }
    }
}

void WriteFaces(const QString& folder, const QString& portrait) {
    for (const FaceStyle& style : FaceStyles()) {
        QImage face;
        // Only style "0" can come from a photo, and only when a portrait path is given. A photo of
        // the wrong size throws, including one that failed to load and so has zero size.
        if (style.key == QLatin1String("0") && !portrait.isEmpty()) {
            const QImage photo(portrait);
            if (photo.width() != kFixturePortraitSize || photo.height() != kFixturePortraitSize)
                throw std::runtime_error("the portrait must be the " + std::to_string(kFixturePortraitSize) +
                                         " x " + std::to_string(kFixturePortraitSize) +
                                         " fixture: " + portrait.toStdString());
            face = PortraitFace(photo, FixturePortraitLandmarks(), style);
        } else {
            face = PaintFace(style);
        }
        // sex 1 goes under male; any other value goes under female.
        const QString sub =
            style.sex == 1 ? QStringLiteral("head\\male\\") : QStringLiteral("head\\female\\");
        SaveBmp(face, pathIn(folder, sub + style.key + QStringLiteral(".bmp")));
    }
    SavePng(FaceOutlineTemplate(), pathIn(folder, QStringLiteral("model\\3ds\\dp-lunkuo.png")));
    WriteFaceNameIni(pathIn(folder, QStringLiteral("model\\face\\facename.ini")));
    WriteFaceCalibrationTables(folder);
}

const std::vector<AccessoryType>& AccessoryTypes() {
    // Built once on first call; each entry's index becomes its number in the INI keys.
    static const std::vector<AccessoryType> types = {
        {"眼镜", "glasses"},  {"帽子", "hat"},    {"鞋子", "shoes"}, {"项链", "necklace"},
        {"包包", "bag"},      {"腰带", "yaodai"}, {"皇冠", "crown"}, {"耳环", "earings"},
        {"脚链", "jiaolian"}, {"戒指", "rings"},  {"围巾", "scarf"}, {"手镯", "bracelet"},
    };
    return types;
}

void WriteAccessoryTypes(const QString& folder) {
    const QString path = pathIn(folder, QStringLiteral("Peishi\\Peishitype.ini"));
    MakeParentFolder(path);
    // The old file is deleted first, so keys left by a longer earlier list do not linger.
    QFile::remove(path);
    IniFile ini(path);
    ini.beginBatch();
    const QString s = QStringLiteral("item");
    // Layout: count, then itemN caption, locN folder and highN = 1, for N from 0.
    ini.writeInteger(s, QStringLiteral("count"), int(AccessoryTypes().size()));
    for (size_t i = 0; i < AccessoryTypes().size(); ++i) {
        ini.writeString(s, QStringLiteral("item%1").arg(i), QString::fromUtf8(AccessoryTypes()[i].caption));
        ini.writeString(s, QStringLiteral("loc%1").arg(i), QString::fromLatin1(AccessoryTypes()[i].folder));
        ini.writeInteger(s, QStringLiteral("high%1").arg(i), 1);
    }
    ini.endBatch();
}

}  // namespace mirra::scenery
