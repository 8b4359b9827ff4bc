#pragma once
// Finding the face and both eyes on a photo, for the first guess of the photo's placement under
// the face outline template. Window-free; OpenCV's Haar cascades (Debian's opencv-data) underneath.
//
// Coordinates are continuous photo pixels: pixel (i, j) covers [i, i+1) x [j, j+1), so its centre
// is (i + 0.5, j + 0.5).

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

namespace mirra {

struct FaceDetection {
    bool found = false;            // a face was found; the fields below are meaningless otherwise
    QRectF face;                   // the face box, photo pixels
    std::array<QPointF, 2> eyes;   // pupil centres: [0] the eye on the picture's left, [1] on its right
    std::array<bool, 2> eyeMeasured{};  // true: seen on the photo; false: guessed from the face box
    QString error;                 // set when detection could not run (cascades missing, empty photo)
};

// Finds the largest face of `photo` (any size and format) and its pupils. The face is searched
// on a copy no larger than 640 pixels; the eyes on a copy of the face region at a fixed size,
// each in its half of the upper face, with the plain, the glasses and the single-eye cascades,
// then refined to the darkest round blob (the pupil). An eye no cascade finds is placed by the
// face box's proportions and refined within a small window. Thread-safe.
FaceDetection DetectFace(const QImage& photo);

// The folder of the Haar cascade files: MIRRA_CASCADE_DIR when set, else opencv-data's folder.
QString CascadeFolder();

}  // namespace mirra
