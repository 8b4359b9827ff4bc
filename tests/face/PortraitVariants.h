#pragma once
// The shared frontal portrait and pictures made from it (scaled, shifted, turned, half in shadow,
// with glasses, mirrored), each with where its pupils are.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <array>
#include <vector>

namespace mirra::test {

inline QString PortraitPath() { return QStringLiteral(MIRRA_SHARED_FIXTURES "/portrait-frontal.png"); }

// The portrait's pupils (picture left, picture right), continuous pixel coordinates, read off the
// picture magnified twelve times (iris centres).
inline std::array<QPointF, 2> PortraitEyes() { return {QPointF(203.4, 101.2), QPointF(246.7, 103.3)}; }

struct Variant {
    const char* name;
    QImage image;
    std::array<QPointF, 2> eyes;
};

// Dark spectacle frames around both eyes of `img`, eyes at `e` (picture left, right).
inline void DrawGlasses(QImage& img, const std::array<QPointF, 2>& e) {
    const double d = QLineF(e[0], e[1]).length();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(25, 20, 20), std::max(1.5, d * 0.07)));
    p.setBrush(QColor(120, 140, 160, 40));  // a faint tint of the lenses
    for (const QPointF& c : e) p.drawRoundedRect(QRectF(c.x() - d * 0.42, c.y() - d * 0.3, d * 0.84, d * 0.6), d * 0.15, d * 0.15);
    p.drawLine(QPointF(e[0].x() + d * 0.42, e[0].y() - d * 0.05), QPointF(e[1].x() - d * 0.42, e[1].y() - d * 0.05));
    p.drawLine(QPointF(e[0].x() - d * 0.42, e[0].y() - d * 0.1), QPointF(e[0].x() - d * 1.0, e[0].y() - d * 0.05));
    p.drawLine(QPointF(e[1].x() + d * 0.42, e[1].y() - d * 0.1), QPointF(e[1].x() + d * 1.0, e[1].y() - d * 0.05));
}

// The picture-left side darkened to `floor` of its light, fading across the face.
inline void ShadeLeft(QImage& img, double floor, double faceX) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    QLinearGradient g(faceX - img.width() * 0.08, 0, faceX + img.width() * 0.04, 0);
    const int v = int(255 * floor);
    g.setColorAt(0, QColor(v, v, v));
    g.setColorAt(1, Qt::white);
    p.fillRect(img.rect(), g);
}

// `src` drawn through `t` onto a `size` canvas of background grey; eyes mapped alike.
inline Variant Transformed(const char* name, const QImage& src, const QTransform& t, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor(200, 198, 195));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(t);
    p.drawImage(0, 0, src);
    p.end();
    const auto e = PortraitEyes();
    return {name, out, {t.map(e[0]), t.map(e[1])}};
}

inline std::vector<Variant> PortraitVariants() {
    const QImage base = QImage(PortraitPath()).convertToFormat(QImage::Format_RGB32);
    const auto e = PortraitEyes();
    std::vector<Variant> v;
    v.push_back({"as is", base, e});
    v.push_back(Transformed("scaled up 2.5", base, QTransform::fromScale(2.5, 2.5), QSize(1280, 1280)));
    v.push_back(Transformed("scaled down 0.7", base, QTransform::fromScale(0.7, 0.7), QSize(358, 358)));
    v.push_back(Transformed("shifted on a wider canvas", base, QTransform::fromTranslate(310, 140), QSize(1000, 700)));
    {
        QTransform t;
        t.translate(256, 256).rotate(7).translate(-256, -256);
        v.push_back(Transformed("turned 7 degrees", base, t, QSize(512, 512)));
    }
    {
        QTransform t;
        t.translate(256, 256).rotate(-7).translate(-256, -256);
        v.push_back(Transformed("turned -7 degrees", base, t, QSize(512, 512)));
    }
    {
        Variant s{"left half in shadow", base.copy(), e};
        ShadeLeft(s.image, 0.3, 226);
        v.push_back(s);
    }
    {
        Variant g{"glasses", base.copy(), e};
        DrawGlasses(g.image, e);
        v.push_back(g);
    }
    {
        Variant m{"mirrored", base.mirrored(true, false), {}};
        m.eyes = {QPointF(base.width() - e[1].x(), e[1].y()), QPointF(base.width() - e[0].x(), e[0].y())};
        v.push_back(m);
    }
    {
        Variant big = Transformed("scaled 3, glasses, shadow", base, QTransform::fromScale(3, 3), QSize(1536, 1536));
        DrawGlasses(big.image, big.eyes);
        ShadeLeft(big.image, 0.35, 226 * 3);
        big.name = "scaled 3, glasses, shadow";
        v.push_back(big);
    }
    return v;
}

}  // namespace mirra::test
