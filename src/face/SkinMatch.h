#pragma once
// Skin tone matching, window-free: the average colour inside a lasso on the face picture, the
// shift of the body skin texture towards it, the new body texture file, and the manual face
// colour adjustment (channel offsets, brightness, contrast) baked into a picture's pixels.
//
// Pictures of any format are read as 8-bit RGB (palette, grey, 16-bit, with alpha): no format
// averages to black.

#include "catalog/Records.h"

#include <QDateTime>
#include <QImage>
#include <QPolygonF>
#include <QString>

#include <cstdint>

namespace mirra {

// An 8-bit colour triple (or, for a shift, a signed difference per channel).
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct ColourAverage {
    Rgb colour;          // per channel: the sum over the pixels / their count, halves to even
    int64_t pixels = 0;  // 0: no pixel counted, `colour` means nothing
};

// The average colour of the pixels of `picture` whose centres lie inside `region` (picture pixel
// coordinates, odd-even fill). Parts of the region outside the picture count no pixels.
ColourAverage AverageColour(const QImage& picture, const QPolygonF& region);
// The average colour of the whole picture.
ColourAverage AverageColour(const QImage& picture);

// Every pixel's channels shifted by `shift`, each result held to 1..254. Format_RGB32.
QImage ShiftSkinColours(const QImage& skin, Rgb shift);

// The body texture file for a moment: "model\3ds\body" + "yyyymmddhhmmss" + ".jpg", and, when
// `serial` > 0, "_<serial>" before ".jpg" (relative to the program folder).
QString BodyTextureRelativePath(const QDateTime& when, int serial = 0);

// Writes `texture` as JPEG under the first free name of BodyTextureRelativePath(when, 0, 1, …),
// created exclusively, so two textures written in the same second never overwrite each other.
// The relative path written, or empty with `why` set (nothing left behind).
QString WriteBodyTexture(const QImage& texture, const QDateTime& when = QDateTime::currentDateTime(),
                         QString* why = nullptr);

enum class SkinMatchStatus {
    Matched,        // the texture was written and the person's body texture path changed
    NoRegion,       // no lasso, or one without pixels of the face picture: nothing changed
    NoSkin,         // the body texture could not be read: nothing changed
    WriteFailed,    // the new texture could not be written: the person keeps the old path
};

struct SkinMatchResult {
    SkinMatchStatus status = SkinMatchStatus::NoRegion;
    Rgb face, skin, shift;  // the two averages and face - skin
    QImage texture;         // the shifted skin (Matched and WriteFailed)
    QString relativePath;   // the texture written (Matched)
    QString error;
};

// Shifts `skin` so that its average colour becomes the average of `face` inside `lasso`, writes it
// (WriteBodyTexture) and, only once it is written, gives `person` the new body texture path.
SkinMatchResult MatchSkinToFace(const QImage& face, const QPolygonF& lasso, const QImage& skin, THuman& person,
                                const QDateTime& when = QDateTime::currentDateTime());

// Manual face colours: offsets per channel (-255..255) and contrast (-100..100).
struct FaceColourAdjust {
    int red = 0, green = 0, blue = 0, contrast = 0;
    bool neutral() const { return red == 0 && green == 0 && blue == 0 && contrast == 0; }
    bool operator==(const FaceColourAdjust&) const = default;
};

// The picture with the adjustment in its pixels: each channel k becomes
// (k + offset - 128) x (100 + contrast) / 100 + 128, rounded and held to 0..255. Format_RGB32
// (a neutral adjustment returns the picture as 32-bit RGB, otherwise unchanged).
QImage ApplyFaceColourAdjust(const QImage& picture, const FaceColourAdjust& adjust);

}  // namespace mirra
