// mirra-icongen: draws Mirra's menu icon (a dress on a hanger before a mirror-blue tile) as PNG
// files in the hicolor layout: OUT/SIZExSIZE/apps/mirra.png for each size given.
//   mirra-icongen OUT SIZE...

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage drawIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // The tile: a rounded square in the blues of a mirror.
    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0, QColor(0x5b, 0x8d, 0xd6));
    tile.setColorAt(1, QColor(0x23, 0x3a, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    // A glint across the mirror.
    QPainterPath glint;
    glint.moveTo(150, 8);
    glint.lineTo(196, 8);
    glint.lineTo(60, 248);
    glint.lineTo(14, 248);
    glint.closeSubpath();
    p.setClipPath([] {
        QPainterPath r;
        r.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
        return r;
    }());
    p.setBrush(QColor(255, 255, 255, 34));
    p.drawPath(glint);
    p.setClipping(false);

    // The hanger.
    QPen wire(QColor(0xf4, 0xf1, 0xea), size < 32 ? 14 : 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(wire);
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(128, 62);
    hook.cubicTo(128, 50, 146, 44, 146, 34);
    hook.cubicTo(146, 24, 136, 20, 128, 22);
    p.drawPath(hook);
    p.drawLine(QPointF(128, 62), QPointF(70, 92));
    p.drawLine(QPointF(128, 62), QPointF(186, 92));

    // The dress: bodice, waist and a flared skirt.
    QPainterPath dress;
    dress.moveTo(104, 78);
    dress.cubicTo(112, 96, 144, 96, 152, 78);
    dress.lineTo(172, 92);
    dress.lineTo(158, 140);
    dress.cubicTo(186, 176, 200, 204, 206, 226);
    dress.cubicTo(160, 238, 96, 238, 50, 226);
    dress.cubicTo(56, 204, 70, 176, 98, 140);
    dress.lineTo(84, 92);
    dress.closeSubpath();
    QLinearGradient cloth(0, 80, 0, 232);
    cloth.setColorAt(0, QColor(0xf2, 0x6d, 0x7d));
    cloth.setColorAt(1, QColor(0xc2, 0x2f, 0x4f));
    p.setPen(Qt::NoPen);
    p.setBrush(cloth);
    p.drawPath(dress);
    // The waistband.
    p.setBrush(QColor(0xf4, 0xf1, 0xea));
    p.drawRoundedRect(QRectF(96, 134, 64, 10), 5, 5);
    p.end();
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Painting on an image needs no display (and no application object).
    if (argc < 3) {
        std::fprintf(stderr, "usage: mirra-icongen OUT SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "mirra-icongen: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(folder) || !drawIcon(size).save(folder + QStringLiteral("/mirra.png"))) {
            std::fprintf(stderr, "mirra-icongen: cannot write %s/mirra.png\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
