/*
 * Writes a Motion-JPEG AVI by building the whole file in memory. Each frame is first encoded to
 * JPEG so the largest size is known for the headers. The RIFF tree is then assembled bottom-up
 * with Chunk and List: an hdrl list holding avih and a strl list (strh, strf), a movi list with
 * one 00dc chunk a frame, and an idx1 index, all inside RIFF "AVI ". U32 and U16 write integers
 * little-endian.
 */
#include "platform/MotionJpeg.h"

#include <QBuffer>
#include <QSaveFile>

#include <cstdint>

namespace mirra {

namespace {

void U32(QByteArray& b, uint32_t v) {
    const char c[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    b.append(c, 4);
}
void U16(QByteArray& b, uint16_t v) {
    const char c[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    b.append(c, 2);
}
void Tag(QByteArray& b, const char* fourcc) { b.append(fourcc, 4); }

// A chunk: id, size, data padded to an even length.
QByteArray Chunk(const char* id, const QByteArray& data) {
    // The size field holds the unpadded length; a 5-byte payload takes 8 + 5 + 1 = 14 bytes.
    QByteArray b;
    Tag(b, id);
    U32(b, uint32_t(data.size()));
    b += data;
    if (data.size() % 2) b.append('\0');
    return b;
}
// A LIST chunk whose data begins with its type tag, so its size counts those 4 bytes too.
QByteArray List(const char* type, const QByteArray& data) {
    QByteArray inner;
    Tag(inner, type);
    inner += data;
    return Chunk("LIST", inner);
}

}  // namespace

bool WriteMotionJpeg(const QString& path, const std::vector<QImage>& frames, int fps, int quality, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (frames.empty()) return fail(QStringLiteral("no frames"));
    if (fps <= 0) return fail(QStringLiteral("frame rate must be positive"));
    const QSize size = frames.front().size();
    if (size.isEmpty()) return fail(QStringLiteral("empty frame"));

    std::vector<QByteArray> jpegs;
    jpegs.reserve(frames.size());
    uint32_t largest = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Every frame must match the first; the first one's size was already checked to be
        // non-empty.
        if (frames[i].size() != size) return fail(QStringLiteral("frame %1 differs in size from the first").arg(i));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Alpha is dropped because JPEG stores none; quality goes straight to Qt's encoder.
        if (!frames[i].convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", quality))
            return fail(QStringLiteral("frame %1 cannot be encoded as JPEG").arg(i));
        largest = std::max(largest, uint32_t(jpeg.size()));
        jpegs.push_back(std::move(jpeg));
    }
    const uint32_t count = uint32_t(jpegs.size());
    const uint32_t w = uint32_t(size.width()), h = uint32_t(size.height());

    QByteArray avih;
    // Integer division: 30 fps gives 33333.
    U32(avih, 1000000u / uint32_t(fps));  // microseconds a frame
    // An estimate from the largest frame: 50000 bytes at 25 fps gives 1250000.
    U32(avih, largest * uint32_t(fps));   // max bytes a second
    U32(avih, 0);                         // padding granularity
    U32(avih, 0x10);                      // AVIF_HASINDEX
    U32(avih, count);
    U32(avih, 0);  // initial frames
    U32(avih, 1);  // streams
    U32(avih, largest);
    U32(avih, w);
    U32(avih, h);
    for (int i = 0; i < 4; ++i) U32(avih, 0);

    QByteArray strh;
    Tag(strh, "vids");
    Tag(strh, "MJPG");
    U32(strh, 0);  // flags
    U16(strh, 0);  // priority
    U16(strh, 0);  // language
    U32(strh, 0);  // initial frames
    U32(strh, 1);  // scale
    U32(strh, uint32_t(fps));  // rate: fps / 1
    U32(strh, 0);  // start
    U32(strh, count);
    U32(strh, largest);
    U32(strh, 0xffffffffu);  // quality: default
    U32(strh, 0);            // sample size: varies
    // Left, top, right, bottom.
    U16(strh, 0), U16(strh, 0), U16(strh, uint16_t(w)), U16(strh, uint16_t(h));  // frame rectangle

    QByteArray strf;  // BITMAPINFOHEADER
    U32(strf, 40);
    U32(strf, w);
    U32(strf, h);
    U16(strf, 1);   // planes
    U16(strf, 24);  // bits
    Tag(strf, "MJPG");
    // Size of an uncompressed 24-bit frame: 640 x 480 gives 921600.
    U32(strf, w * h * 3);
    for (int i = 0; i < 4; ++i) U32(strf, 0);

    const QByteArray hdrl = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));

    QByteArray movi, idx1;
    // Index offsets count from the movi list's type tag, so the first chunk, right after that
    // 4-byte tag, is at 4. Each chunk then adds its padded size: a 1001-byte JPEG makes a
    // 1010-byte chunk and the next offset 1014.
    uint32_t offset = 4;  // from the "movi" tag
    for (const QByteArray& jpeg : jpegs) {
        const QByteArray chunk = Chunk("00dc", jpeg);
        Tag(idx1, "00dc");
        U32(idx1, 0x10);  // key frame
        U32(idx1, offset);
        U32(idx1, uint32_t(jpeg.size()));
        offset += uint32_t(chunk.size());
        movi += chunk;
    }
    QByteArray body;
    Tag(body, "AVI ");
    body += hdrl + List("movi", movi) + Chunk("idx1", idx1);
    const QByteArray file = Chunk("RIFF", body);

    // QSaveFile writes to a temporary file and renames it over path on commit, so a failure leaves
    // any earlier file untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return fail(out.errorString());
    if (out.write(file) != file.size() || !out.commit()) return fail(out.errorString());
    return true;
}

}  // namespace mirra
