#pragma once
// A photo brought under the face outline template: loading (upright by its EXIF orientation, face
// found on a reduced decode), the view's fit zoom, the automatic placement that lands the eyes on
// the template's pupils, one projection shared by the editor view and the cut-out, and the cut-out
// of the 466 x 565 face picture. Window-free.
//
// Frames. The template is laid at (0, 0) of the editor's picture and is not scaled, so template
// pixels are the editor's picture coordinates. The photo layer lies at `PhotoLayer::position` with
// the displayed size `PhotoLayer::size` (the face-scale slider stretches it; the photo's pixels are
// never resampled while aligning). The face picture is the template's whole rectangle mapped onto
// 466 x 565. All points are continuous pixel coordinates: pixel (i, j) covers [i, i+1) x [j, j+1).

#include "face/FaceDetect.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>

namespace mirra {

// The face picture the cut-out makes.
constexpr int kFacePictureWidth = 466;
constexpr int kFacePictureHeight = 565;

// The face outline template, relative to the program folder.
inline constexpr char kFaceTemplatePath[] = "model\\3ds\\dp-lunkuo.png";
// The template's layer transparency (of 255).
constexpr int kFaceTemplateAlpha = 220;

// Face-scale slider `tbface` ("头像缩放：") and zoom slider `bTrk` ("整体缩放：").
constexpr int kFaceScaleMin = 50, kFaceScaleMax = 300, kFaceScaleDefault = 100;
constexpr int kViewZoomMin = 20, kViewZoomMax = 180, kViewZoomDefault = 100;

// ---- Loading --------------------------------------------------------------------------------

struct LoadedPhoto {
    QImage image;        // upright (EXIF orientation applied), Format_RGB32; null on failure
    FaceDetection face;  // in `image` pixels; face.found is false when not asked for or no face
    QString error;       // why `image` is null
};

// Reads the photo at `path` (format by content), turned upright by its EXIF orientation; a photo
// with transparency is laid on white. With `detect`, the face is found on a reduced decode of the
// same file, made on a second thread while the full picture decodes.
LoadedPhoto LoadPhoto(const QString& path, bool detect = true);

// ---- View zoom ------------------------------------------------------------------------------

struct FitZoom {
    double zoom = 100;               // percent, for the view
    int slider = kViewZoomDefault;   // Round(zoom) held to the slider's range 20..180
};

// The zoom that shows the whole picture (`picture`, its pixel size) in `panel` (its client size):
// 100 x min(panel width / W, panel height / H). Larger photos get smaller zooms.
FitZoom FitPictureToPanel(QSizeF picture, QSizeF panel);

// ---- Projection -----------------------------------------------------------------------------

// The photo layer under the template, in template pixels.
struct PhotoLayer {
    QPointF position;  // top-left corner (PosX, PosY)
    QSizeF size;       // displayed width and height
};

// Displayed size of a photo of `photo` pixels for the face-scale value `value` (percent):
// value x W div 100, value x H div 100.
QSizeF FaceScaleLayerSize(QSize photo, int value);

// Photo pixels -> template pixels (what the editor view shows).
QTransform PhotoToTemplate(QSize photo, const PhotoLayer& layer);
// Photo pixels -> face-picture pixels: the template rectangle (0, 0, templ) becomes 466 x 565.
// The cut-out samples the photo through exactly this transform.
QTransform PhotoToFacePicture(QSize photo, const PhotoLayer& layer, QSize templ);

// ---- Template -------------------------------------------------------------------------------

// The template's pupils in face-picture pixels ([0] on the picture's left), taken from the
// built-in head the template outlines (its pupil vertices projected onto the face picture).
std::array<QPointF, 2> TemplatePupils();

// The template's pixel size (of the picture at `path`), or an invalid size when it cannot be read.
QSize TemplateSize(const QString& path);

// ---- Placement ------------------------------------------------------------------------------

struct PhotoPlacement {
    PhotoLayer layer;          // integer position; size = FaceScaleLayerSize(photo, faceScale)
    int faceScale = kFaceScaleDefault;  // the face-scale slider's value
    double exactScale = 1;     // the scale the placement asked for before rounding and range
    bool fromFace = false;     // false: no face, the photo was centred on the template
    bool inRange = true;       // exactScale x 100 lay within [minScale, maxScale]
    PhotoLayer exactLayer;     // the layer for exactScale itself (real position and size, no range):
                               // for callers not bound to the slider, such as mirra-face
};

// Where the photo layer goes so that the detected pupils land on the template's pupils: the scale
// makes the eye distance the template's, the position puts the eyes' midpoint on the pupils'
// midpoint (the layer cannot turn, so a tilted head matches on average). With no face, the largest
// box of face proportions inside the photo (its full width, or its full height for a wider photo)
// is fitted to the template and the photo centred on it. The
// face-scale value is held to [minScale, maxScale] (the slider's range by default); when it is held,
// the midpoint still lands but the eye distance differs (inRange = false).
PhotoPlacement PlacePhoto(const FaceDetection& face, QSize photo, QSize templ, int minScale = kFaceScaleMin,
                          int maxScale = kFaceScaleMax);

// ---- Cut-out --------------------------------------------------------------------------------

// The 466 x 565 face picture (Format_RGB32): what the template frames of the photo as laid by
// `layer`, sampled through PhotoToFacePicture (the layer's stretch included). Parts of the frame
// outside the photo repeat the photo's nearest edge pixel; a frame wholly outside is white.
QImage CutOutFace(const QImage& photo, const PhotoLayer& layer, QSize templ);

}  // namespace mirra
