// Face and eye detection on the shared portrait and on pictures made from it, and photo loading.

#include "PortraitVariants.h"
#include "face/PhotoAlign.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace mirra {
namespace {

using test::PortraitEyes;
using test::PortraitVariants;

double Distance(QPointF a, QPointF b) { return QLineF(a, b).length(); }

TEST(FaceDetect, PortraitPupilsWithinThreePixels) {
    const FaceDetection d = DetectFace(QImage(test::PortraitPath()));
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    ASSERT_TRUE(d.found);
    const auto e = PortraitEyes();
    EXPECT_LT(Distance(d.eyes[0], e[0]), 3.0) << d.eyes[0].x() << "," << d.eyes[0].y();
    EXPECT_LT(Distance(d.eyes[1], e[1]), 3.0) << d.eyes[1].x() << "," << d.eyes[1].y();
    EXPECT_TRUE(d.eyeMeasured[0] && d.eyeMeasured[1]);
    EXPECT_TRUE(d.face.contains(e[0]) && d.face.contains(e[1]));
}

// Each variant: both pupils within 7% of the eye distance (3 px on the portrait as it is).
TEST(FaceDetect, HoldsOnTransformedPortraits) {
    for (const test::Variant& v : PortraitVariants()) {
        SCOPED_TRACE(v.name);
        const FaceDetection d = DetectFace(v.image);
        ASSERT_TRUE(d.found);
        const double tol = 0.07 * Distance(v.eyes[0], v.eyes[1]);
        for (int side = 0; side < 2; ++side)
            EXPECT_LT(Distance(d.eyes[size_t(side)], v.eyes[size_t(side)]), tol)
                << "eye " << side << " at " << d.eyes[size_t(side)].x() << "," << d.eyes[size_t(side)].y() << " expected "
                << v.eyes[size_t(side)].x() << "," << v.eyes[size_t(side)].y();
    }
}

TEST(FaceDetect, NoFaceOnAFaceFreePicture) {
    QImage plain(640, 480, QImage::Format_RGB32);
    plain.fill(QColor(90, 120, 160));
    QPainter p(&plain);
    p.fillRect(100, 100, 200, 120, QColor(230, 200, 40));
    p.end();
    const FaceDetection d = DetectFace(plain);
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_FALSE(d.found);
    EXPECT_FALSE(DetectFace(QImage()).found);
}

// A JPEG segment APP1 carrying only an EXIF orientation tag.
QByteArray WithOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                       // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);                     // orientation, SHORT, 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                                     // no next IFD
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xff\xe1", 2);
    seg += char((body.size() + 2) >> 8);
    seg += char((body.size() + 2) & 0xff);
    seg += body;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// The portrait stored lying on its side with an orientation tag that turns it upright: the
// loaded photo is upright and the face is found where the upright portrait has it, both for a
// small photo and for one large enough to be decoded reduced for detection.
TEST(LoadPhoto, HonoursExifOrientation) {
    QTemporaryDir dir;
    const QImage upright = QImage(test::PortraitPath()).convertToFormat(QImage::Format_RGB32);
    for (const int scale : {1, 4}) {
        SCOPED_TRACE(scale);
        const QImage big = upright.scaled(upright.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Stored turned a quarter counter-clockwise; orientation 6 turns it clockwise for display.
        const QImage stored = big.transformed(QTransform().rotate(-90));
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stored.save(&buf, "JPEG", 92));
        const QString path = dir.filePath(QStringLiteral("side%1.jpg").arg(scale));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WithOrientation(jpeg, 6));
        f.close();

        const LoadedPhoto p = LoadPhoto(path);
        ASSERT_FALSE(p.image.isNull()) << p.error.toStdString();
        EXPECT_EQ(p.image.size(), big.size());
        ASSERT_TRUE(p.face.found);
        const auto e = PortraitEyes();
        for (int side = 0; side < 2; ++side)
            EXPECT_LT(Distance(p.face.eyes[size_t(side)], e[size_t(side)] * scale), 3.0 * scale)
                << p.face.eyes[size_t(side)].x() << "," << p.face.eyes[size_t(side)].y();
    }
}

TEST(LoadPhoto, MissingOrUnreadableFile) {
    QTemporaryDir dir;
    const LoadedPhoto none = LoadPhoto(dir.filePath(QStringLiteral("none.jpg")));
    EXPECT_TRUE(none.image.isNull());
    EXPECT_FALSE(none.error.isEmpty());
    QFile f(dir.filePath(QStringLiteral("bad.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const LoadedPhoto bad = LoadPhoto(f.fileName());
    EXPECT_TRUE(bad.image.isNull());
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_FALSE(bad.face.found);
}

}  // namespace
}  // namespace mirra
