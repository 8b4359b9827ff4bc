/*
 * Maps a face picture onto the head mesh and keeps the head editor's state between its panels.
 * ProjectHeadOntoPicture gives every vertex texture coordinates, FaceTexture fades the picture
 * into a neck skin colour below the chin, and both ApplyFaceImage forms chain the two and hand the
 * texture to the display. HeadEditorState builds its photo list from the head catalogue. In
 * FinishFace it deforms the head from the markers, stores a new face picture through
 * StoreUniqueCopy and writes the shape file. The neck colour is one process-wide value, read each
 * time a texture is built.
 */
#include "face/FaceMapping.h"

#include "catalog/CatalogFiles.h"
#include "platform/DialogService.h"
#include "platform/AtomicFile.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdio>

namespace mirra {

namespace {

// A function-local static, so every caller shares one colour; it starts as the default and changes
// only through SetNeckSkinColour.
QColor& neckSkin() {
    static QColor c = kDefaultNeckSkin;
    return c;
}

// The lowest point of the chin: the middle vertex of the face outline when the tables have one,
// else three head units above the neck opening.
float chinHeight(const std::vector<HeadVertex>& head, float neckY) {
    // The outline is taken from the built-in tables, not from any tables passed elsewhere. Any
    // empty level, or an outline vertex number outside `head`, falls back to the fixed offset
    // below.
    const auto& regions = LandmarkTables::BuiltIn().regions;
    if (!regions.empty() && !regions[0].items.empty()) {
        const auto& outline = regions[0].items[0].vertices;
        if (!outline.empty()) {
            // The middle entry of the first outline: with 21 outline vertices this picks entry 10.
            const int32_t k = outline[outline.size() / 2];
            if (k >= 0 && size_t(k) < head.size()) return head[size_t(k)].y;
        }
    }
    return neckY + 3.0f;
}

}  // namespace

// An invalid colour, such as a default-constructed QColor, resets to the default rather than being
// stored.
void SetNeckSkinColour(const QColor& colour) { neckSkin() = colour.isValid() ? colour : kDefaultNeckSkin; }
QColor NeckSkinColour() { return neckSkin(); }

// A picture with no area leaves every vertex untouched, including r and g.
void ProjectHeadOntoPicture(HeadModel& model, int w, int h, const LandmarkTables& tables, float scale) {
    if (w <= 0 || h <= 0) return;
    const QSize picture(w, h);
    std::vector<HeadVertex>& hv = model.HeadVertices;
    for (size_t i = 0; i < hv.size(); ++i) {
        HeadVertex& v = hv[i];
        const auto uv = PictureTexCoord(v.x, v.y, picture, scale);
        v.u = uv[0];
        v.v = uv[1];
        v.r = 0;
        // Each vertex's own index is stored as a float in g, for example vertex 7 gets g = 7.0.
        v.g = float(i);
    }
    // This runs after the pass above, so a copied vertex ends with its source's coordinates. Pairs
    // naming a negative or out-of-range vertex are skipped.
    for (const auto& [k, s] : tables.share[0].pairs) {
        if (k < 0 || s < 0 || size_t(k) >= hv.size() || size_t(s) >= hv.size()) continue;
        const auto uv = PictureTexCoord(hv[size_t(s)].x, hv[size_t(s)].y, picture, scale);
        hv[size_t(k)].u = uv[0];
        hv[size_t(k)].v = uv[1];
    }
}

// The fade writes straight into the converted copy, so `picture` itself is never changed. A null
// result or an empty head returns that copy without any fade.
QImage FaceTexture(const QImage& picture, const std::vector<HeadVertex>& head, const QColor& skin, float scale) {
    // ARGB32 is B, G, R, A in memory; the head texture takes it as it is.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || head.empty()) return out;
    // The smallest y over all vertices is taken as the neck opening; the chin lies above it.
    float neckY = head[0].y;
    for (const HeadVertex& v : head) neckY = std::min(neckY, v.y);
    const float chinY = chinHeight(head, neckY);
    const QSize size = out.size();
    const int chinRow = ProjectToPicture(0, chinY, size, scale).y();
    const int neckRow = ProjectToPicture(0, neckY, size, scale).y();
    // If the chin does not project above the neck row, there is no band to fade, so the picture is
    // returned as converted.
    if (neckRow <= chinRow) return out;
    const int sr = skin.red(), sg = skin.green(), sb = skin.blue();
    // The blend weight s runs from 0 at chinRow to 1 at neckRow and stays 1 below it, so the rest
    // of the picture is filled solid with skin. Example: chinRow 400, neckRow 500, row 450 gives s
    // = 0.5 and t = 128. A blue byte of 0 toward skin blue 172 becomes 0 + (172*128 >> 8) = 86.
    for (int y = std::max(0, chinRow); y < out.height(); ++y) {
        const float s = std::min(1.0f, float(y - chinRow) / float(neckRow - chinRow));
        const int t = int(256.0f * s * s * (3 - 2 * s));  // smooth step, 0..256
        // Rows at chinRow have t = 0 and are left exactly as they are.
        if (t == 0) continue;
        uchar* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 4) {
            p[0] = uchar(p[0] + (((sb - p[0]) * t) >> 8));
            p[1] = uchar(p[1] + (((sg - p[1]) * t) >> 8));
            p[2] = uchar(p[2] + (((sr - p[2]) * t) >> 8));
            // Alpha is pulled toward 255, so the fully faded rows are opaque.
            p[3] = uchar(p[3] + (((255 - p[3]) * t) >> 8));
        }
    }
    return out;
}

bool ApplyFaceImage(HeadModel& model, HeadDisplay& display, const QString& path) {
    if (path.isEmpty()) return true;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    // Uses the built-in tables and the default scale, not an editor's own scale.
    ProjectHeadOntoPicture(model, image.width(), image.height());
    // The texture is built after projection, so the same head positions decide both the
    // coordinates and the fade rows.
    display.GLMesh2.setTexture(FaceTexture(image, model.HeadVertices, NeckSkinColour()));
    display.BuildHeadMeshes();
    display.ShowHeadMesh();
    return true;
}

// ---- Head editor -----------------------------------------------------------------------------

HeadEditorState::HeadEditorState(HeadModel& model, HeadDisplay& display) : model_(model), display_(display) {}

// Order matters: the catalogue file is rebuilt before it is read, and read before ReloadPhotoList
// copies it. InitStandardHead fills HeadVertices before CreateQuickLandmarks uses them.
void HeadEditorState::InitHeadEditor() {
    WorkView = 0;
    FaceProjectionScale = mirra::FaceProjectionScale;
    photoList.clear();
    SelectedPhotoIndex = 0;
    display_.ShowHeadMeshDone = false;
    RebuildHeadCatalogue();
    headCatalogue = ReadHeadCatalog();
    ReloadPhotoList();
    display_.InitStandardHead();
    markers.CreateQuickLandmarks(model_.HeadVertices, pictureSize, FaceProjectionScale);
    // Reads entry 0 of the reloaded list; with an empty list no face file is current.
    CurrentFaceFile = photoList.empty() ? QString() : photoList.front().head.image;
}

bool HeadEditorState::ApplyFaceImage(const QString& path) {
    if (path.isEmpty()) return true;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    // The picture and its size are stored first, because PlaceQuickLandmarks below reads
    // pictureSize.
    facePicture = image;
    pictureSize = image.size();
    // With SelectedPhotoIndex -1 (a new face) no stored points are read.
    if (SelectedPhotoIndex >= 0 && size_t(SelectedPhotoIndex) < photoList.size())
        photoList[size_t(SelectedPhotoIndex)].points = ReadStoredPoints(SelectedPhotoIndex);
    // Markers are placed before projecting, and projection uses the markers' tables and this
    // editor's scale.
    markers.PlaceQuickLandmarks(model_.HeadVertices, pictureSize, FaceProjectionScale);
    ProjectHeadOntoPicture(model_, image.width(), image.height(), markers.tables(), FaceProjectionScale);
    display_.GLMesh2.setTexture(FaceTexture(image, model_.HeadVertices, NeckSkinColour(), FaceProjectionScale));
    display_.BuildHeadMeshes();
    display_.ShowHeadMesh();
    return true;
}

FinishResult HeadEditorState::FinishFace() {
    FinishResult r;
    // 1. The landmark deformation; a missing or damaged table leaves the head as it is.
    QString why;
    r.deformation = ApplyLandmarkDeformation(model_, markers, &why);
    if (r.deformation == DeformResult::Deformed) {
        // Only a deformed head is mapped again, so the texture coordinates follow the moved
        // vertices.
        ApplyFaceImage(CurrentFaceFile);
    } else if (r.deformation == DeformResult::TableError) {
        r.warning = QStringLiteral("face deformation skipped: ") + why;
        std::fprintf(stderr, "mirra: %s\n", qPrintable(r.warning));
    }
    // 2. A new face is stored.
    if (SelectedPhotoIndex == -1) {
        const QString folder = ResolvePath(QStringLiteral("head\\person\\"));
        QDir().mkpath(folder);
        const QFileInfo temp(CurrentFaceFile);
        // The text before the first dot: "img.face.bmp" gives "img". A name starting with a dot,
        // or an empty path, gives an empty base.
        QString base = temp.fileName().section(QLatin1Char('.'), 0, 0);
        if (base.isEmpty()) base = QStringLiteral("tmp") + TimeStampName();
        QString failure = QStringLiteral("no face picture was cut");
        // With no current face file nothing is copied, and the preset failure text is what gets
        // reported.
        const QString stored = CurrentFaceFile.isEmpty()
                                   ? QString()
                                   : StoreUniqueCopy(CurrentFaceFile, folder, base, QStringLiteral(".bmp"), &failure);
        if (stored.isEmpty()) {
            std::fprintf(stderr, "mirra: the face was not stored: %s\n", qPrintable(failure));
            DialogService::instance().message(QString(), QStringLiteral("保存文件出错.\n") + failure, MessageIcon::Information);
            // The early return leaves finished false, which keeps the editor open, and no shape
            // file is written.
            return r;
        }
        // The temporary picture is removed only when the stored copy is a different file.
        if (QFileInfo(stored).canonicalFilePath() != temp.canonicalFilePath()) QFile::remove(CurrentFaceFile);
        RebuildHeadCatalogue();
        headCatalogue = ReadHeadCatalog();
        ReloadPhotoList();
        // Selects the last list entry; the new face is expected there.
        SelectedPhotoIndex = int(photoList.size()) - 1;
        // The key is the stored file's name up to its first dot, for example "face_2.bmp" gives
        // "face_2".
        CurrentHeadKey = QFileInfo(stored).fileName().section(QLatin1Char('.'), 0, 0);
        CurrentFaceFile = stored;
    }
    r.headKey = CurrentHeadKey;
    // 5. The shape file.
    if (!SaveFaceShape(CurrentHeadKey)) {
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) +
                     QStringLiteral("cannot write the shape file of face \"%1\"").arg(CurrentHeadKey);
        std::fprintf(stderr, "mirra: cannot write the shape file of face \"%s\"\n", qPrintable(CurrentHeadKey));
    }
    r.finished = true;
    return r;
}

void HeadEditorState::RebuildHeadCatalogue() { BuildHeadCatalog(); }

void HeadEditorState::ReloadPhotoList() {
    photoList.clear();
    photoList.reserve(headCatalogue.size());
    for (const THead& h : headCatalogue)
        photoList.push_back({h, UniqueName(QStringLiteral("Head_"), 1410065408u), {}});
}

std::vector<QPoint> HeadEditorState::ReadStoredPoints(int index) {
    IniFile ini(ResolvePath(QStringLiteral("head\\head.ini")));
    const QString s = QStringLiteral("head%1_Points").arg(index);
    // A missing section or key gives a count of 0 and an empty list.
    const int count = ini.readInteger(s, QStringLiteral("count"), 0);
    std::vector<QPoint> out;
    // A count beyond the keys the section holds reads no more points than it has.
    const int bound = std::min(count, int(ini.keys(s).size()));
    for (int i = 0; i < bound; ++i)
        out.push_back({ini.readInteger(s, QStringLiteral("%1_0").arg(i), 0), ini.readInteger(s, QStringLiteral("%1_1").arg(i), 0)});
    return out;
}

DeleteResult HeadEditorState::DeleteUserFace(int index) {
    DeleteResult r;
    if (index < 0 || size_t(index) >= photoList.size()) return r;
    const THead& h = photoList[size_t(index)].head;
    // Only faces with status -1 are user faces; any other status is refused.
    if (h.status != -1) {
        r.message = QStringLiteral("系统自带的脸型不能删除。");
        return r;
    }
    // An empty key makes PersonsWearingFace return nothing, so the delete is not blocked.
    r.usedBy = PersonsWearingFace(h.keyname);
    if (!r.usedBy.isEmpty()) {
        r.message = QStringLiteral("这张脸正在被以下人物使用，不能删除：") + r.usedBy.join(QStringLiteral("、"));
        return r;
    }
    // A failed remove still counts as success when the file is already gone.
    if (!QFile::remove(h.image) && QFile::exists(h.image)) {
        r.message = QStringLiteral("删除文件出错.");
        return r;
    }
    r.deleted = true;
    RebuildHeadCatalogue();
    headCatalogue = ReadHeadCatalog();
    ReloadPhotoList();
    // The selection is pulled back inside the shorter list.
    if (SelectedPhotoIndex >= int(photoList.size())) SelectedPhotoIndex = int(photoList.size()) - 1;
    return r;
}

void HeadEditorState::RestoreDefaultPositions() {
    model_.BuildStandardHeadTables();
    display_.BuildHeadMeshes();
    // With no current face file this does nothing, so the meshes built just above stay untextured.
    ApplyFaceImage(CurrentFaceFile);
}

QStringList PersonsWearingFace(const QString& key) {
    QStringList names;
    if (key.isEmpty()) return names;
    for (const THuman& p : ReadPersons())
        if (p.headKey.compare(key, Qt::CaseInsensitive) == 0) names << p.name;
    return names;
}

QString StoreUniqueCopy(const QString& source, const QString& folder, const QString& base, const QString& suffix,
                        QString* why) {
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return QString();
    };
    QByteArray bytes;
    // The source's suffix is compared with `suffix` minus its dot, ignoring case: "a.BMP" against
    // ".bmp" matches, so its bytes are copied unchanged.
    if (QFileInfo(source).suffix().compare(suffix.mid(1), Qt::CaseInsensitive) == 0) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        bytes = in.readAll();
        if (in.error() != QFile::NoError) return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    } else {
        // Another picture format is stored as the suffix asks.
        QImageReader reader(source);
        const QImage image = reader.read();
        if (image.isNull()) return fail(QStringLiteral("cannot read %1: %2").arg(source, reader.errorString()));
        QBuffer buf(&bytes);
        // Writing into a QByteArray buffer, so the encoded picture stays in memory until a name is
        // found.
        buf.open(QIODevice::WriteOnly);
        if (!image.save(&buf, suffix.mid(1).toLatin1().constData()))
            return fail(QStringLiteral("cannot encode %1 as %2").arg(source, suffix.mid(1)));
    }
    const QString dir = QDir(folder).absolutePath();
    // Tries base + suffix first, then base + "_1" + suffix and so on, up to 99999 suffixes.
    for (int n = 0; n < 100000; ++n) {
        const QString name = base + (n == 0 ? QString() : QStringLiteral("_%1").arg(n)) + suffix;
        // The folder listing matches names without regard to case.
        if (!FindFiles(dir, name).isEmpty()) continue;
        const QString path = dir + QLatin1Char('/') + name;
        QString reason;
        // WriteNewFile creates the file exclusively; a name taken since the check moves on to the
        // next number instead of overwriting.
        switch (WriteNewFile(path, bytes, &reason)) {
        case NewFileResult::Written: return path;
        case NewFileResult::Exists: continue;  // taken between the look and the write
        case NewFileResult::Failed: return fail(reason);
        }
    }
    return fail(QStringLiteral("no free name for %1 in %2").arg(base + suffix, dir));
}

}  // namespace mirra
