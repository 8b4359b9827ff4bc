#pragma once
// Mapping a face picture onto the personal head, and the window-free side of the head editor:
// the photo list, finishing a face (store the picture, rebuild the head catalogue, write the
// shape file), and deleting user faces.
//
// Every head vertex is projected straight onto the picture (Landmarks.h, one projection for
// texture coordinates and markers); vertices the picture does not show (the mouth pocket, the
// backs of the eyeballs, the back of the head) take the coordinates of the nearest front skin
// vertex; under the chin the picture fades into the body's skin colour so the neck shows no step.

#include "catalog/Records.h"
#include "expression/HeadDisplay.h"
#include "face/FaceShape.h"
#include "face/Landmarks.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <vector>

namespace mirra {

// ---- Face mapping ----------------------------------------------------------------------------

// The colour the face picture fades into at the head's neck opening: the shipped bodies' skin as
// the default lights show it under the chin. The main window may set the colour of the body on
// show; it is used by the next ApplyFaceImage.
inline const QColor kDefaultNeckSkin{233, 195, 172};
void SetNeckSkinColour(const QColor& colour);
QColor NeckSkinColour();

// Texture coordinates of every head vertex for a picture of w x h pixels (PictureTexCoord);
// r = 0, g = the vertex number; then the vertices of share row 0 take their source's coordinates.
void ProjectHeadOntoPicture(HeadModel& model, int w, int h,
                            const LandmarkTables& tables = LandmarkTables::BuiltIn(),
                            float scale = FaceProjectionScale);

// The picture as the head's texture (RGBA8888): rows from the chin's lowest point down to the
// neck opening (as `head` projects them) fade smoothly into `skin`, opaque at the opening.
QImage FaceTexture(const QImage& picture, const std::vector<HeadVertex>& head, const QColor& skin,
                   float scale = FaceProjectionScale);

// Maps the picture at `path` onto GLMesh2: projects the vertices, loads the texture, rebuilds the
// meshes and shows the head the first time. True and nothing done for an empty path; false when
// the picture cannot be read (the head keeps its previous texture and coordinates).
bool ApplyFaceImage(HeadModel& model, HeadDisplay& display, const QString& path);

// ---- Head editor -----------------------------------------------------------------------------

// One entry of the photo list (PnlHead): a head catalogue record, the name of its tile and the
// landmark points stored for it in "head\head.ini" (read when its face is applied).
struct PhotoListEntry {
    THead head;
    QString tileName;  // "Head_" + a random number below 1410065408
    std::vector<QPoint> points;
};

struct FinishResult {
    bool finished = false;  // false: the face could not be stored; the editor stays open
    QString headKey;        // CurrentHeadKey, for CurrentPerson's head key
    DeformResult deformation = DeformResult::Unchanged;
    QString warning;        // a deformation table or the shape file could not be used
};

struct DeleteResult {
    bool deleted = false;
    QStringList usedBy;  // names of the stored persons that wear the face (then nothing is deleted)
    QString message;     // text for the user when nothing was deleted
};

// The head editor's data and operations; the panels show what it holds and call it.
class HeadEditorState {
public:
    HeadEditorState(HeadModel& model, HeadDisplay& display);

    HeadModel& model() { return model_; }
    HeadDisplay& display() { return display_; }

    // Markers over the face picture; the editor view keeps MarkerRef only (see Landmarks.h).
    LandmarkMarkers markers;

    int WorkView = 0;                         // 2: the markers lie on ImgSaved, else on Image
    float FaceProjectionScale = mirra::FaceProjectionScale;
    int SelectedPhotoIndex = 0;               // -1: a new face from a photo
    QString CurrentFaceFile;                  // the picture on the head
    QString CurrentHeadKey;                   // the face's key (its file name up to the first ".")
    QSize pictureSize = kFacePictureSize;     // of the picture last applied
    QImage facePicture;                       // the picture last applied
    std::vector<THead> headCatalogue;         // "head\head.ini" as last read
    std::vector<PhotoListEntry> photoList;

    // Once at start-up: WorkView 0, scale 19.3, SelectedPhotoIndex 0, the head not yet shown;
    // RebuildHeadCatalogue, the catalogue read, ReloadPhotoList, InitStandardHead,
    // CreateQuickLandmarks; CurrentFaceFile = the picture of list entry 0 (if any).
    void InitHeadEditor();

    // Maps a face picture: reads the selected list entry's stored points, places the quick
    // landmarks, projects the head, loads the texture, rebuilds and shows the head. True and
    // nothing done for an empty path; false (nothing changed) when the picture cannot be read.
    bool ApplyFaceImage(const QString& path);

    // "完成": the landmark deformation; for a new face (SelectedPhotoIndex -1) the picture
    // CurrentFaceFile is stored in "head\person\" under a name no other file has (created
    // exclusively, never replacing one), the temporary picture removed, the catalogue rebuilt and
    // read, the photo list reloaded and its last entry selected; then the shape file is written.
    // On a store failure "保存文件出错." is shown and nothing is saved. The caller gives the key to
    // CurrentPerson, hides Pnladj and PnlHEdit and moves the wizard on.
    FinishResult FinishFace();

    // "head\head.ini" from the pictures of "head\female\", "head\male\" and "head\person\".
    void RebuildHeadCatalogue();
    // The photo list from headCatalogue, in catalogue order; the view selects thumbnail 0.
    void ReloadPhotoList();

    bool SaveFaceShape(const QString& name) const { return mirra::SaveFaceShape(model_, name); }
    ShapeLoad LoadFaceShape(const QString& name, QString* why = nullptr) { return mirra::LoadFaceShape(model_, name, why); }

    // Landmark points of list entry `index` (section "head<index>_Points" of "head\head.ini").
    static std::vector<QPoint> ReadStoredPoints(int index);

    // Deletes the picture of user face `index` (status -1) of the photo list, then rebuilds the
    // catalogue and the list; its shape file stays. Refused, naming them, while stored persons
    // ("model\ini\humans.ini") wear the face; refused for shipped faces.
    DeleteResult DeleteUserFace(int index);

    // "恢复默认位置": the built-in head, its meshes, and the current face mapped again.
    void RestoreDefaultPositions();

private:
    HeadModel& model_;
    HeadDisplay& display_;
};

// The stored persons (by name) whose head key is `key` (case-insensitive).
QStringList PersonsWearingFace(const QString& key);

// Copies `source` into `folder` as base + suffix, or base + "_1" + suffix, "_2", … — the first
// name no file has, created exclusively so that two faces stored at the same moment never
// overwrite each other. The path written, or empty on failure (nothing left behind).
QString StoreUniqueCopy(const QString& source, const QString& folder, const QString& base, const QString& suffix,
                        QString* why = nullptr);

}  // namespace mirra
