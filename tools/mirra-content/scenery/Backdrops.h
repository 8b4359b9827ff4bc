#pragma once
// The 2D background pictures of "Scene\2D": painted scenes seen from the default camera's eye
// level (the horizon in the middle of the picture, the ground under the person's feet near the
// bottom), with the depth of field of a portrait lens focused on the person.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace mirra::scenery {

struct Backdrop {
    const char* file;  // file name in "Scene\2D"
    QImage (*paint)(QSize size);
};

// In listing order (the first is the start-up background).
const std::vector<Backdrop>& Backdrops();

inline constexpr QSize kBackdropSize{1280, 960};
inline constexpr int kBackdropJpegQuality = 90;

// Vignette and grain, the last touch of every backdrop.
QImage FinishBackdrop(QImage image, float vignette, float grain, uint32_t seed);

QImage PaintStudioBackdrop(QSize size);
QImage PaintStreetBackdrop(QSize size);
QImage PaintBeachBackdrop(QSize size);
QImage PaintRoomBackdrop(QSize size);
QImage PaintParkBackdrop(QSize size);

}  // namespace mirra::scenery
