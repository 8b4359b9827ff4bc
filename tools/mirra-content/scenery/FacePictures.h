#pragma once
// Ready-made face pictures (466 x 565) for "head\female\" and "head\male\", and the face outline
// template "model\3ds\dp-lunkuo.png". Every picture is laid out by the face projection of
// FaceBox.h, so its eyes, nose and mouth sit on the built-in head's.

#include "Palette.h"

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <vector>

namespace mirra::scenery {

// How a painted face looks.
struct FaceStyle {
    QString key;  // file name without ".bmp" in its folder
    int sex;      // 1 male, 2 female
    RGB skin;     // skin albedo at mid tone
    RGB lips;
    RGB iris;
    RGB brow;
    double browThickness;  // 1 = medium
    double browLift;       // pixels the brow's arch is drawn above the brow line (negative: flatter)
    double blush;          // 0..1
    double eyeliner;       // 0..1
    double lashes;         // 0..1
    RGB eyeshadow;
    double eyeshadowAmount;  // 0..1
    double stubble;          // 0..1
    uint32_t seed;
};

// The shipped faces, females first; face "0" is cut from the portrait when there is one.
const std::vector<FaceStyle>& FaceStyles();

QImage PaintFace(const FaceStyle& style);

// Landmarks of a frontal photo, in its own pixels: pupils (picture left first), nose tip, mouth
// corners (picture left first), middle of the lips, chin, and the outline of the bare face
// (hairline, cheeks, jaw) as a polygon.
struct PhotoLandmarks {
    QPointF eye[2];
    QPointF noseTip;
    QPointF mouthCorner[2];
    QPointF mouthCentre;
    QPointF chin;
    QPolygonF faceOutline;
};
// The public-domain portrait of the shared fixtures (512 x 512), measured by hand.
const PhotoLandmarks& FixturePortraitLandmarks();
inline constexpr int kFixturePortraitSize = 512;

// The photo warped onto the face box so that its landmarks land on the head's features; outside
// its face outline the skin of `surround` (toned to the photo's skin) takes over.
QImage PortraitFace(const QImage& photo, const PhotoLandmarks& landmarks, FaceStyle surround);

// The outline template: the head's silhouette, face contour, eyes, brows and lips as light lines
// on a transparent picture, and a red dot on the nose tip.
QImage FaceOutlineTemplate();

}  // namespace mirra::scenery
