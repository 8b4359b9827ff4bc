/*
 * Reads any picture as 8-bit RGB, averages its channels over a masked region or over the whole
 * picture, and uses two such averages to shift a body skin texture towards a face's tone.
 * MatchSkinToFace runs the steps in a fixed order: the face average inside the lasso, the skin
 * average, their per-channel difference, the shifted texture, then the file write. The person's
 * path changes only after the file exists. WriteBodyTexture encodes the JPEG once in memory, then
 * tries serial names until an exclusive create succeeds. ApplyFaceColourAdjust stands apart and
 * bakes offsets and contrast into pixels through per-channel lookup tables.
 */
#include "face/SkinMatch.h"

#include "platform/Paths.h"
#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirra {

namespace {

// 8-bit RGB of any picture; a picture with alpha keeps its colours (alpha dropped, not blended).
QImage AsRgb32(const QImage& picture) {
    if (picture.format() == QImage::Format_RGB32) return picture;
    // Going through ARGB32 first brings any alpha layout to plain colours, and the RGB32 step then
    // drops the alpha.
    if (picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    return picture.convertToFormat(QImage::Format_RGB32);
}

// sum / n, nearest, halves to even.
int RoundedMean(int64_t sum, int64_t n) {
    // Needs n > 0 and sum >= 0, so the remainder is never negative. For example, 5 / 2 gives q 2
    // and twice 2 == n with q even, so 2; 7 / 2 gives q 3, which is odd, so 4.
    int64_t q = sum / n;
    const int64_t twice = 2 * (sum % n);
    if (twice > n || (twice == n && (q & 1))) ++q;
    return int(q);
}

// With no mask every pixel counts; otherwise a zero mask byte skips the pixel. The mask must be at
// least as large as `rgb`, which AverageColour ensures by giving it the picture's size. The 64-bit
// sums cannot overflow at any picture size Qt allows.
ColourAverage Average(const QImage& rgb, const QImage* mask) {
    ColourAverage out;
    int64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* m = mask ? mask->constScanLine(y) : nullptr;
        for (int x = 0; x < rgb.width(); ++x) {
            if (m && !m[x]) continue;
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            ++out.pixels;
        }
    }
    // With no pixels counted, `colour` stays at its default zeros and callers must test `pixels`.
    if (out.pixels > 0) out.colour = {RoundedMean(r, out.pixels), RoundedMean(g, out.pixels), RoundedMean(b, out.pixels)};
    return out;
}

int Clamp(int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); }

}  // namespace

ColourAverage AverageColour(const QImage& picture, const QPolygonF& region) {
    if (picture.isNull() || region.size() < 3) return {};
    // The pixels whose centres the region covers: the aliased fill of the rasteriser.
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    // Starting from all zeros means only pixels the polygon fills are counted; parts of the region
    // outside the picture are clipped by the painter and add nothing.
    mask.fill(0);
    {
        // The painter lives in its own block so it has finished with the mask before Average reads
        // it.
        QPainter p(&mask);
        // Without antialiasing each mask pixel is either 0 or white. Grey edge pixels would
        // otherwise be nonzero and count fully, because Average only tests for zero.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(region, Qt::OddEvenFill);
    }
    return Average(AsRgb32(picture), &mask);
}

ColourAverage AverageColour(const QImage& picture) {
    if (picture.isNull()) return {};
    return Average(AsRgb32(picture), nullptr);
}

QImage ShiftSkinColours(const QImage& skin, Rgb shift) {
    QImage out = AsRgb32(skin).copy();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(Clamp(qRed(line[x]) + shift.r, 1, 254), Clamp(qGreen(line[x]) + shift.g, 1, 254),
                           Clamp(qBlue(line[x]) + shift.b, 1, 254));
    }
    return out;
}

QString BodyTextureRelativePath(const QDateTime& when, int serial) {
    // Serial 0 adds no suffix; serial 2 adds "_2" before ".jpg".
    return QStringLiteral("model\\3ds\\body") + TimeStampName(when) +
           (serial > 0 ? QStringLiteral("_%1").arg(serial) : QString()) + QStringLiteral(".jpg");
}

QString WriteBodyTexture(const QImage& texture, const QDateTime& when, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return QString();
    };
    // Encoding happens before any name is chosen, so an encode failure leaves no file behind.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (texture.isNull() || !texture.save(&buffer, "JPEG")) return fail(QStringLiteral("cannot encode the texture"));
    }
    // At most 1000 names are tried, serials 0 to 999.
    for (int serial = 0; serial < 1000; ++serial) {
        const QString relative = BodyTextureRelativePath(when, serial);
        const QString path = ResolvePath(relative);
        // The folder is listed without regard to case, as the data's paths are.
        const QFileInfo info(path);
        // A name is skipped if it exists as written or if FindFiles lists any match for it in the
        // folder.
        if (info.exists() || !FindFiles(info.absolutePath(), info.fileName()).isEmpty()) continue;
        QString reason;
        switch (WriteNewFile(path, bytes, &reason)) {
        case NewFileResult::Written: return relative;
        case NewFileResult::Exists: continue;  // taken between the look and the write
        case NewFileResult::Failed: return fail(reason);
        }
    }
    return fail(QStringLiteral("no free body texture name"));
}

SkinMatchResult MatchSkinToFace(const QImage& face, const QPolygonF& lasso, const QImage& skin, THuman& person,
                                const QDateTime& when) {
    SkinMatchResult r;
    const ColourAverage f = AverageColour(face, lasso);
    if (f.pixels == 0) {
        r.status = SkinMatchStatus::NoRegion;
        return r;
    }
    const ColourAverage s = AverageColour(skin);
    if (s.pixels == 0) {
        r.status = SkinMatchStatus::NoSkin;
        return r;
    }
    r.face = f.colour;
    r.skin = s.colour;
    // For example, a face of (180, 140, 120) and a skin of (200, 150, 110) give a shift of (-20,
    // -10, 10). Clamping to 1..254 can leave the new texture's average a little off the face's.
    r.shift = {f.colour.r - s.colour.r, f.colour.g - s.colour.g, f.colour.b - s.colour.b};
    r.texture = ShiftSkinColours(skin, r.shift);
    r.relativePath = WriteBodyTexture(r.texture, when, &r.error);
    if (r.relativePath.isEmpty()) {
        r.status = SkinMatchStatus::WriteFailed;
        return r;
    }
    // Reached only after a successful write; every earlier return leaves `person` untouched.
    person.bodyTexture = r.relativePath;
    r.status = SkinMatchStatus::Matched;
    return r;
}

QImage ApplyFaceColourAdjust(const QImage& picture, const FaceColourAdjust& adjust) {
    QImage out = AsRgb32(picture);
    // A neutral adjustment returns the converted picture as it is, without a copy.
    if (adjust.neutral() || out.isNull()) return out;
    out = out.copy();
    const int offsets[3] = {adjust.red, adjust.green, adjust.blue};
    // Contrast is held to -100..100, so the factor lies in 0..2; at -100 every channel becomes
    // 128.
    const double factor = (100.0 + Clamp(adjust.contrast, -100, 100)) / 100.0;
    // Each channel's 256 results are computed once, not per pixel. For example, k 200 with offset
    // 10 and contrast 50 gives factor 1.5 and (200 + 10 - 128) x 1.5 + 128 = 251, while k 250
    // gives 311, which is held to 255.
    uchar table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 256; ++k)
            table[c][k] = uchar(Clamp(int(std::lround((k + offsets[c] - 128) * factor + 128)), 0, 255));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(table[0][qRed(line[x])], table[1][qGreen(line[x])], table[2][qBlue(line[x])]);
    }
    return out;
}

}  // namespace mirra
