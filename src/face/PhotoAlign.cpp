/*
 * Loads a photo, finds the face in it and fits the photo into the face picture. LoadPhoto decodes
 * the full image while a second thread decodes a reduced copy, runs DetectFace on it and maps the
 * result back to full size. PlacePhoto scales and shifts the photo as a layer on the template so
 * the detected eye midpoint lands on the midpoint of TemplatePupils, or centres the photo when no
 * face was found. PhotoToTemplate and PhotoToFacePicture express a layer as scale-and-translate
 * transforms, and CutOutFace uses the second to resample the photo into a face-picture-sized RGB32
 * image.
 */
#include "PhotoAlign.h"

#include "expression/HeadTables.h"
#include "platform/Numbers.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace mirra {

namespace {

// Longest side the detection decode aims at (a power-of-two reduction of the stored picture).
constexpr int kDetectDecodeSide = 960;

QImage upright32(QImage img) {
    // A null image passes through unchanged so the caller can report the read error.
    if (img.isNull()) return img;
    if (img.hasAlphaChannel()) {
        QImage flat(img.size(), QImage::Format_RGB32);
        // Transparent parts become white rather than whatever the buffer held, and the result is
        // always opaque RGB32.
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        p.end();
        return flat;
    }
    return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
}

FaceDetection scaled(FaceDetection d, double sx, double sy) {
    if (!d.found) return d;
    // Maps a detection from reduced-decode pixels to full pixels with separate x and y ratios; a
    // not-found detection passes through unchanged.
    d.face = QRectF(d.face.x() * sx, d.face.y() * sy, d.face.width() * sx, d.face.height() * sy);
    for (QPointF& e : d.eyes) e = QPointF(e.x() * sx, e.y() * sy);
    return d;
}

}  // namespace

LoadedPhoto LoadPhoto(const QString& path, bool detect) {
    LoadedPhoto out;
    if (!QFileInfo(path).isFile()) {
        out.error = QStringLiteral("no such file: %1").arg(path);
        return out;
    }
    // The detection copy decodes reduced (JPEG scales while decoding) beside the full decode.
    QImage small;
    FaceDetection smallFace;
    std::thread worker;
    if (detect) {
        // The thread writes small and smallFace by reference. They are read only after the join
        // below, which runs before any return, so the thread never outlives them.
        worker = std::thread([&] {
            QImageReader r(path);
            r.setAutoTransform(true);
            const QSize stored = r.size();
            int k = 1;
            if (stored.isValid())
                while (std::max(stored.width(), stored.height()) / (2 * k) >= kDetectDecodeSide) k *= 2;
            // Rounding up keeps odd sizes from losing a pixel: 1001 / 4 gives 251.
            if (k > 1) r.setScaledSize(QSize((stored.width() + k - 1) / k, (stored.height() + k - 1) / k));
            small = upright32(r.read());
            if (!small.isNull()) smallFace = DetectFace(small);
        });
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    out.image = upright32(reader.read());
    // Joined before the full decode is checked, since an early return with a joinable std::thread
    // would terminate the program.
    if (worker.joinable()) worker.join();
    if (out.image.isNull()) {
        out.error = QStringLiteral("cannot read %1: %2").arg(path, reader.errorString());
        return out;
    }
    if (!detect) return out;
    const double ratioFull = double(out.image.width()) / out.image.height();
    const double ratioSmall = small.isNull() ? 0 : double(small.width()) / small.height();
    // The two decodes must agree in shape within 2%. A mismatch such as a 1000 x 750 copy against
    // a 3000 x 4000 full image (1.333 / 0.75 = 1.78) means the orientations differ. A failed
    // reduced decode also falls through to full detection.
    if (!small.isNull() && std::abs(ratioSmall / ratioFull - 1) < 0.02) {
        out.face = scaled(smallFace, double(out.image.width()) / small.width(),
                          double(out.image.height()) / small.height());
    } else {
        // The reduced decode came out otherwise oriented: detect on the full picture.
        out.face = DetectFace(out.image);
    }
    return out;
}

FitZoom FitPictureToPanel(QSizeF picture, QSizeF panel) {
    FitZoom z;
    // Any empty size returns FitZoom's defaults.
    if (picture.width() <= 0 || picture.height() <= 0 || panel.width() <= 0 || panel.height() <= 0) return z;
    // Zoom is the percentage that fits the whole picture; 2000 x 1500 in an 800 x 500 panel gives
    // min(0.4, 0.333) x 100 = 33.3.
    z.zoom = 100.0 * std::min(panel.width() / picture.width(), panel.height() / picture.height());
    // Only the slider value is rounded and clamped to the view's range; zoom keeps the exact fit.
    z.slider = int(std::clamp<int64_t>(Round(float(z.zoom)), kViewZoomMin, kViewZoomMax));
    return z;
}

QSizeF FaceScaleLayerSize(QSize photo, int value) {
    // Multiplied in 64 bits, then divided by 100 with truncation on each side: width 466 at value
    // 33 gives 15378 / 100 = 153, so the layer can be up to a pixel short.
    return QSizeF(double(int64_t(value) * photo.width() / 100), double(int64_t(value) * photo.height() / 100));
}

QTransform PhotoToTemplate(QSize photo, const PhotoLayer& layer) {
    // Each axis maps photo pixels to the layer's size separately; an empty photo side gives 0
    // instead of a division by zero.
    const double kx = photo.width() > 0 ? layer.size.width() / photo.width() : 0;
    const double ky = photo.height() > 0 ? layer.size.height() / photo.height() : 0;
    return QTransform(kx, 0, 0, ky, layer.position.x(), layer.position.y());
}

QTransform PhotoToFacePicture(QSize photo, const PhotoLayer& layer, QSize templ) {
    const double fx = templ.width() > 0 ? double(kFacePictureWidth) / templ.width() : 0;
    const double fy = templ.height() > 0 ? double(kFacePictureHeight) / templ.height() : 0;
    // Qt composes left to right, so photo points are first placed on the template and then scaled
    // from template pixels to face-picture pixels.
    return PhotoToTemplate(photo, layer) * QTransform::fromScale(fx, fy);
}

std::array<QPointF, 2> TemplatePupils() {
    static const std::array<QPointF, 2> pupils = [] {
        // Head units as the face picture sees them (the built-in head at rest), then
        // (19.3 x + 233, 283 - 19.3 y).
        auto pos = [](int k) {
            // pos() turns a raw table row into head units with the fixed scale and offsets shown;
            // both the side split and the pupil means use its output.
            const float* r = head::kVertexTable[k];
            return std::array<double, 3>{16.0 * r[0] - 0.5, 16.0 * r[1] - 1.4, 16.0 * r[2]};
        };
        // Vertex 0 is never considered here or in the pupil loop. The vertex with the largest z is
        // taken, ties keeping the lower index, and its x splits left from right.
        int tip = 1;
        for (int k = 1; k < head::kVertexCount; ++k)
            if (pos(k)[2] > pos(tip)[2]) tip = k;
        const double mid = pos(tip)[0];
        std::array<QPointF, 2> out;
        for (int side = 0; side < 2; ++side) {
            double sx = 0, sy = 0;
            int n = 0;
            for (int k = 1; k < head::kVertexCount; ++k) {
                if (head::VertexPaint(head::kVertexPaint[k]) != head::VertexPaint::Pupil) continue;
                const auto p = pos(k);
                // Side 0 gathers pupil vertices with x at or below the split, side 1 those above
                // it.
                if ((p[0] > mid) != (side == 1)) continue;
                sx += p[0];
                sy += p[1];
                ++n;
            }
            // A side with no pupil vertices averages to (0, 0), which lands on the projection
            // centre.
            const double x = n ? sx / n : 0, y = n ? sy / n : 0;
            const double scale = double(19.3f);
            // Same projection as ProjectToPicture but without rounding x S or y S, so the pupils
            // keep sub-pixel positions; the pair is computed once and cached.
            out[size_t(side)] = QPointF(x * scale + kFacePictureWidth / 2.0,
                                        double(kFacePictureHeight - Round(kFacePictureHeight / 2.0f)) - y * scale);
        }
        return out;
    }();
    return pupils;
}

QSize TemplateSize(const QString& path) {
    QImageReader r(path);
    // Reads the size without decoding the image. An unreadable file gives an invalid size, which
    // PlacePhoto treats as empty and answers with a default placement.
    return r.canRead() ? r.size() : QSize();
}

PhotoPlacement PlacePhoto(const FaceDetection& face, QSize photo, QSize templ, int minScale, int maxScale) {
    PhotoPlacement pl;
    if (photo.isEmpty() || templ.isEmpty()) return pl;
    // tx and ty convert face-picture pixels to template pixels, because the pupils are defined on
    // the face picture.
    const double tx = double(templ.width()) / kFacePictureWidth, ty = double(templ.height()) / kFacePictureHeight;
    QPointF target;  // where `anchor` of the photo must land, in template pixels
    QPointF anchor;  // photo pixels
    if (face.found) {
        const auto pupils = TemplatePupils();
        const QPointF p0(pupils[0].x() * tx, pupils[0].y() * ty), p1(pupils[1].x() * tx, pupils[1].y() * ty);
        const double want = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
        const double have = std::hypot(face.eyes[1].x() - face.eyes[0].x(), face.eyes[1].y() - face.eyes[0].y());
        // For example, pupils 100 template pixels apart and eyes 250 photo pixels apart give 0.4;
        // coincident eyes give 1 instead of a division by zero.
        pl.exactScale = have > 0 ? want / have : 1;
        pl.fromFace = true;
        target = (p0 + p1) / 2;
        anchor = (face.eyes[0] + face.eyes[1]) / 2;
    } else {
        // The largest box of face proportions inside the photo (its full width, or its full height
        // for a wider photo) fitted to the template, photo centred on it.
        const double w = photo.width(), h = photo.height();
        // A photo narrower than the face-picture shape keeps its full width and gets a taller box,
        // while a wider one keeps its full height. The scale then fits that box inside the
        // template on both axes.
        const QSizeF box = w / h <= double(kFacePictureWidth) / kFacePictureHeight
                               ? QSizeF(w, w * kFacePictureHeight / kFacePictureWidth)
                               : QSizeF(h * kFacePictureWidth / kFacePictureHeight, h);
        pl.exactScale = std::min(templ.width() / box.width(), templ.height() / box.height());
        target = QPointF(templ.width() / 2.0, templ.height() / 2.0);
        anchor = QPointF(w / 2, h / 2);
    }
    pl.exactLayer.size = QSizeF(photo.width() * pl.exactScale, photo.height() * pl.exactScale);
    // Shifting by target minus the scaled anchor puts the anchor exactly on target.
    pl.exactLayer.position = target - QPointF(anchor.x() * pl.exactScale, anchor.y() * pl.exactScale);

    const int64_t wanted = Round(float(pl.exactScale * 100));
    pl.faceScale = int(std::clamp<int64_t>(wanted, minScale, maxScale));
    // For example, exactScale 0.4037 gives 40; with maxScale 30, faceScale becomes 30 and inRange
    // is false.
    pl.inRange = wanted == pl.faceScale;
    pl.layer.size = FaceScaleLayerSize(photo, pl.faceScale);
    // kx and ky come from the truncated layer size, not from faceScale / 100, so the anchor lands
    // on target for the size actually used. The position is then rounded to whole template pixels.
    // Photo sides are non-zero here because of the emptiness check above.
    const double kx = pl.layer.size.width() / photo.width(), ky = pl.layer.size.height() / photo.height();
    pl.layer.position = QPointF(double(Round(float(target.x() - anchor.x() * kx))),
                                double(Round(float(target.y() - anchor.y() * ky))));
    return pl;
}

QImage CutOutFace(const QImage& photo, const PhotoLayer& layer, QSize templ) {
    QImage out(kFacePictureWidth, kFacePictureHeight, QImage::Format_RGB32);
    const QTransform t = PhotoToFacePicture(photo.size(), layer, templ);
    // The transform only scales and translates, so x' = ax x + bx and y' = ay y + by describe it
    // fully.
    const double ax = t.m11(), ay = t.m22(), bx = t.dx(), by = t.dy();
    const int W = photo.width(), H = photo.height();
    // Output pixels whose centres fall on the photo.
    const int i0 = std::max(0, int(std::ceil(bx - 0.5))), i1 = std::min(kFacePictureWidth - 1, int(std::ceil(bx + ax * W - 0.5)) - 1);
    const int j0 = std::max(0, int(std::ceil(by - 0.5))), j1 = std::min(kFacePictureHeight - 1, int(std::ceil(by + ay * H - 0.5)) - 1);
    // A null photo, a non-positive or NaN scale, or a photo lying entirely outside the frame gives
    // a white picture.
    if (photo.isNull() || !(ax > 0) || !(ay > 0) || i0 > i1 || j0 > j1) {
        out.fill(Qt::white);
        return out;
    }
    // The photo pixels the frame reads (one pixel of margin for the interpolation).
    const QRectF need = QRectF(-bx / ax, -by / ay, kFacePictureWidth / ax, kFacePictureHeight / ay) & QRectF(0, 0, W, H);
    const QRect src = need.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, W, H);
    // Reduce first where the frame shrinks the photo (area averaging), then interpolate at ~1:1.
    QImage part;
    double px = 1, py = 1;  // part pixels per photo pixel
    if (ax < 1 || ay < 1) {
        // Only shrinking axes are reduced, to about one part pixel per output pixel. An 800-wide
        // crop at ax = 0.25 becomes 200 wide with px = 0.25, while an axis scaled at 1 or more
        // keeps its size.
        const int rw = std::max(1, int(std::ceil(src.width() * std::min(ax, 1.0))));
        const int rh = std::max(1, int(std::ceil(src.height() * std::min(ay, 1.0))));
        part = photo.copy(src).scaled(rw, rh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        px = double(rw) / src.width();
        py = double(rh) / src.height();
    } else {
        part = photo.copy(src);
    }
    // Both accepted formats store one 32-bit value per pixel, which the uint32_t scanline reads
    // below rely on; mix ignores alpha.
    if (part.format() != QImage::Format_RGB32 && part.format() != QImage::Format_ARGB32)
        part = part.convertToFormat(QImage::Format_RGB32);
    // Bilinear sampling at each output pixel centre; indices are held to the photo, which repeats
    // its edge pixels outside (src reaches the photo's edge wherever the frame passes it).
    struct Tap {
        int a, b;
        uint32_t w;  // weight of b, 0..256
    };
    auto taps = [](int n, double a, double b, double k, double origin, int size) {
        std::vector<Tap> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // u maps output centre i + 0.5 back to photo x, then into the crop (minus origin) and
            // the reduced part (times k). The final minus 0.5 makes an integer u land on a pixel
            // centre.
            const double u = ((i + 0.5 - b) / a - origin) * k - 0.5;  // part index coordinate
            const double f = std::floor(u);
            int lo = int(f), hi = lo + 1;
            // w is the fraction in 1/256 steps: u = 3.25 gives lo 3, hi 4 and w = 64, i.e. 3/4
            // from pixel 3 and 1/4 from pixel 4. lround can give 256, which puts all the weight on
            // hi.
            uint32_t w = uint32_t(std::lround((u - f) * 256));
            lo = std::clamp(lo, 0, size - 1);
            hi = std::clamp(hi, 0, size - 1);
            v[size_t(i)] = {lo, hi, w};
        }
        return v;
    };
    const auto cols = taps(kFacePictureWidth, ax, bx, px, src.x(), part.width());
    const auto rows = taps(kFacePictureHeight, ay, by, py, src.y(), part.height());
    auto mix = [](uint32_t p, uint32_t q, uint32_t w) {
        // Red and blue are weighted in one multiply: each 8-bit channel times at most 256 stays
        // within its 16-bit slot, so shifting by 8 and masking yields both results. Green is done
        // alone. Channel 200 against 100 at w = 64 gives (200 x 192 + 100 x 64) >> 8 = 175. Alpha
        // is dropped here and set opaque on store.
        const uint32_t rb = (((p & 0xff00ff) * (256 - w) + (q & 0xff00ff) * w) >> 8) & 0xff00ff;
        const uint32_t g = (((p & 0x00ff00) * (256 - w) + (q & 0x00ff00) * w) >> 8) & 0x00ff00;
        return rb | g;
    };
    for (int j = 0; j < kFacePictureHeight; ++j) {
        const Tap& r = rows[size_t(j)];
        const auto* lineA = reinterpret_cast<const uint32_t*>(part.constScanLine(r.a));
        const auto* lineB = reinterpret_cast<const uint32_t*>(part.constScanLine(r.b));
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(j));
        for (int i = 0; i < kFacePictureWidth; ++i) {
            const Tap& c = cols[size_t(i)];
            // Each output pixel blends horizontally on both source rows, then vertically between
            // those two results with the row weight.
            const uint32_t top = mix(lineA[c.a], lineA[c.b], c.w);
            const uint32_t bottom = mix(lineB[c.a], lineB[c.b], c.w);
            dst[i] = 0xff000000u | mix(top, bottom, r.w);
        }
    }
    return out;
}

}  // namespace mirra
