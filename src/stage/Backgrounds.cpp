/*
 * Lists the 2D background pictures and the 3D sets from the program's Scene folders and gives
 * entry i the material "Lib"+i in the matching library. Materials are registered deferred, so
 * files are read only when a background is first shown. A 3D set is known by its preview .png;
 * setFiles derives its mesh and texture paths, and the set has two layers when the preview's name
 * holds '_'. RegisterBackground and AddPicture append to the lists, so existing indices keep their
 * materials. ListBackgrounds rebuilds everything. LoadSet fills the scene's meshes only when every
 * file it needs has loaded.
 */
#include "stage/Backgrounds.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"
#include "scene/SlotLoading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace mirra {

Backgrounds::Backgrounds() = default;

bool Backgrounds::isTwoLayerSet(const QString& previewPath) { return QFileInfo(previewPath).fileName().contains(u'_'); }

SetFiles Backgrounds::setFiles(const QString& previewPath) {
    const QFileInfo preview(previewPath);
    const QString folder = preview.absolutePath();
    // The base is the name up to its first '.'. For example, "beach_1.v2.png" has two layers and
    // gives beach_11.mz, beach_11.jpg, beach_12.mz and beach_12.tga.
    const QString base = preview.fileName().section(u'.', 0, 0);
    auto in = [&](const QString& name) { return ResolvePathIn(folder, name); };
    SetFiles f;
    f.twoLayer = isTwoLayerSet(previewPath);
    if (f.twoLayer) {
        f.set = in(base + QStringLiteral("1.mz"));
        f.texture = in(base + QStringLiteral("1.jpg"));
        f.layer = in(base + QStringLiteral("2.mz"));
        f.layerTexture = in(base + QStringLiteral("2.tga"));
    } else {
        f.set = in(base + QStringLiteral(".mz"));
        f.texture = in(base + QStringLiteral(".jpg"));
    }
    return f;
}

void Backgrounds::addSetMaterials(int index) {
    const SetFiles f = setFiles(BackList3D[index]);
    BackLib3D.addDeferredTextureMaterial(materialName(index), f.texture);
    // BackLib3D_T holds materials only for two-layer sets, under the same index name as in
    // BackLib3D.
    if (f.twoLayer) BackLib3D_T.addDeferredTextureMaterial(materialName(index), f.layerTexture, true);
}

void Backgrounds::ListBackgrounds() {
    const QString folder2D = ResolvePath(QStringLiteral("Scene\\2D"));
    BackList2D.clear();
    // Every file in the folder is listed, not only pictures.
    for (const QString& name : FindFiles(folder2D, QStringLiteral("*"))) BackList2D << folder2D + u'/' + name;
    BackLib.clear();
    // Pictures are read when first shown, so start-up does not decode every background.
    for (int i = 0; i < BackList2D.size(); ++i) BackLib.addDeferredTextureMaterial(materialName(i), BackList2D[i]);

    const QString folder3D = ResolvePath(QStringLiteral("Scene\\3D"));
    BackList3D.clear();
    for (const QString& name : FindFiles(folder3D, QStringLiteral("*.png"))) BackList3D << folder3D + u'/' + name;
    BackLib3D.clear();
    BackLib3D_T.clear();
    for (int i = 0; i < BackList3D.size(); ++i) addSetMaterials(i);
    // Indices may now name other files, so the record of the loaded set is reset.
    loadedSet_ = -1;
    loadedTwoLayer_ = false;
}

int Backgrounds::RegisterBackground(int kind, const QString& folder, const QString& name) {
    if (kind != 5 && kind != 6) return -1;
    // The name is one file name; the folder stays inside the program folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..")) return -1;
    const QString path = ResolvePath(folder + name + (kind == 5 ? QStringLiteral(".jpg") : QStringLiteral(".png")));
    if (!IsInsideFolder(path, ProgramFolder())) return -1;
    QStringList& list = kind == 5 ? BackList2D : BackList3D;
    // A path that is listed already returns its existing index, so registering it twice adds no
    // second material.
    if (const int found = list.indexOf(path); found >= 0) return found;
    list << path;
    // The new entry is last, so its index matches the material name added for it.
    const int index = int(list.size()) - 1;
    if (kind == 5)
        BackLib.addDeferredTextureMaterial(materialName(index), path);
    else
        addSetMaterials(index);
    return index;
}

QString Backgrounds::pictureFilter() {
    QStringList patterns;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // Only formats reported by the installed image plugins enter the filter. If only jpg and png
    // are reported, it reads "图片 (*.jpg *.png);;所有文件 (*)".
    for (const char* ext : {"jpg", "jpeg", "png", "bmp", "tga", "gif", "webp", "tif", "tiff"})
        if (readable.contains(QByteArray(ext))) patterns << QStringLiteral("*.") + QLatin1String(ext);
    return QStringLiteral("图片 (%1);;所有文件 (*)").arg(patterns.join(u' '));
}

int Backgrounds::AddPicture(const QString& source, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    const QFileInfo src(source);
    if (!src.isFile()) return fail(QStringLiteral("找不到图片文件：%1").arg(source));
    // An empty format means no image plugin recognises the file's contents.
    if (QImageReader(source).format().isEmpty()) return fail(QStringLiteral("不是可用的图片：%1").arg(src.fileName()));
    const QString folder = ResolvePath(QStringLiteral("Scene\\2D"));
    QDir().mkpath(folder);
    QString target;
    // The folders are compared as canonical paths, so different spellings of the same folder count
    // as equal. The folder exists by now because of mkpath.
    if (QFileInfo(src.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath()) {
        target = folder + u'/' + src.fileName();  // already in the folder: list it as it is
    } else {
        const QString stem = src.completeBaseName(), suffix = src.suffix();
        target = folder + u'/' + src.fileName();
        // Probes name_2, name_3 and so on until a name is free. If photo.jpg and photo_2.jpg are
        // taken, the copy becomes photo_3.jpg. A name without a suffix gets no dot.
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = folder + u'/' + stem + QStringLiteral("_%1").arg(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
        // The copy appears whole or not at all: a part picture would be listed at the next start.
        QFile in(source);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        // A failed open leaves an error and empty bytes, so it fails here instead of writing an
        // empty picture.
        if (in.error() != QFile::NoError || WriteNewFile(target, bytes) != NewFileResult::Written)
            return fail(QStringLiteral("无法复制图片到 %1").arg(folder));
    }
    // Only a source already in the folder can match an existing entry, because a copy always gets
    // a name that is not taken.
    if (const int found = BackList2D.indexOf(target); found >= 0) return found;
    BackList2D << target;
    const int index = int(BackList2D.size()) - 1;
    BackLib.addDeferredTextureMaterial(materialName(index), target);
    return index;
}

bool Backgrounds::LoadSet(int index, FreeFormMesh& set, FreeFormMesh& layer, QString* error) {
    if (index < 0 || index >= BackList3D.size()) {
        if (error) *error = QStringLiteral("没有这个3D场景");
        return false;
    }
    const SetFiles f = setFiles(BackList3D[index]);
    MeshData setData, layerData;
    auto load = [&](const QString& path, MeshData& into) {
        std::string why;
        if (LoadMeshDataFromContainer(path, into, LineRule::UpTo501, &why) == SlotLoad::Loaded) return true;
        if (error) *error = QFileInfo(path).fileName() + QStringLiteral("：") + QString::fromStdString(why);
        return false;
    };
    // Both meshes are read before either is set, so a failing layer also leaves the set mesh
    // unchanged.
    if (!load(f.set, setData)) return false;
    if (f.twoLayer && !load(f.layer, layerData)) return false;
    set.setData(std::move(setData));
    if (f.twoLayer) layer.setData(std::move(layerData));
    loadedSet_ = index;
    loadedTwoLayer_ = f.twoLayer;
    return true;
}

}  // namespace mirra
