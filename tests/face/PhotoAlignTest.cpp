// The fit zoom, the placement under the template, and the cut-out through the shared projection.

#include "face/PhotoAlign.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>

namespace mirra {
namespace {

TEST(FitPictureToPanel, FitsThePhotoWhateverItsSize) {
    const struct {
        QSizeF photo, panel;
        double zoom;
        int slider;
    } cases[] = {
        {{932, 1130}, {586, 800}, 100.0 * 586 / 932, 63},     // exactly face proportions: by width
        {{466, 565}, {586, 800}, 100.0 * 586 / 466, 126},
        {{1864, 2260}, {586, 800}, 100.0 * 586 / 1864, 31},   // twice the photo, half the zoom
        {{800, 600}, {586, 800}, 100.0 * 586 / 800, 73},      // wide: width bound
        {{600, 1600}, {586, 800}, 100.0 * 800 / 1600, 50},    // tall: height bound
        {{4000, 3000}, {586, 800}, 100.0 * 586 / 4000, 20},   // slider held at its minimum
        {{100, 120}, {586, 800}, 100.0 * 586 / 100, 180},     // and at its maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo.width());
        const FitZoom z = FitPictureToPanel(c.photo, c.panel);
        EXPECT_NEAR(z.zoom, c.zoom, 1e-9);
        EXPECT_EQ(z.slider, c.slider);
        // The photo fits the panel at that zoom.
        EXPECT_LE(c.photo.width() * z.zoom / 100, c.panel.width() + 1e-9);
        EXPECT_LE(c.photo.height() * z.zoom / 100, c.panel.height() + 1e-9);
    }
}

TEST(FaceScaleLayerSize, IntegerDivisionOfValueTimesSize) {
    EXPECT_EQ(FaceScaleLayerSize({333, 201}, 150), QSizeF(499, 301));
    EXPECT_EQ(FaceScaleLayerSize({512, 512}, 100), QSizeF(512, 512));
}

// A photo whose red channel is its column and green its row: every sample tells where it came from.
QImage CoordinatePhoto(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 128));
    return img;
}

// The cut-out samples the photo exactly through PhotoToFacePicture (stretch included); outside the
// photo it repeats the nearest edge pixel; a frame wholly off the photo is white.
TEST(CutOutFace, SamplesThroughTheSharedProjection) {
    const QImage photo = CoordinatePhoto(240, 200);
    const struct {
        const char* name;
        PhotoLayer layer;
        QSize templ;
    } cases[] = {
        {"1:1 copy, template at photo origin", {{0, 0}, {240, 200}}, {466, 565}},
        {"offsets", {{-30, -45}, {240, 200}}, {466, 565}},
        {"stretched 200%", {{-100, -60}, {480, 400}}, {466, 565}},
        {"stretched unevenly", {{-20, -10}, {360, 500}}, {466, 565}},
        {"shrunk 50%, photo inside the frame", {{60, 80}, {120, 100}}, {466, 565}},
        {"shrunk 30% with a large template", {{10, 10}, {72, 60}}, {932, 1130}},
        {"small template (frame enlarges)", {{-40, -40}, {240, 200}}, {120, 150}},
        {"photo off to the right and below", {{300, 400}, {240, 200}}, {466, 565}},
        {"fractional position", {{-12.25, -7.5}, {300, 250}}, {466, 565}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage face = CutOutFace(photo, c.layer, c.templ);
        ASSERT_EQ(face.size(), QSize(kFacePictureWidth, kFacePictureHeight));
        const QTransform back = PhotoToFacePicture(photo.size(), c.layer, c.templ).inverted();
        for (int j = 0; j < kFacePictureHeight; j += 7)
            for (int i = 0; i < kFacePictureWidth; i += 5) {
                const QPointF p = back.map(QPointF(i + 0.5, j + 0.5));
                const double ex = std::clamp(p.x() - 0.5, 0.0, photo.width() - 1.0);
                const double ey = std::clamp(p.y() - 0.5, 0.0, photo.height() - 1.0);
                const QRgb got = face.pixel(i, j);
                // Where the frame shrinks the photo, the edge repeated is the average of the
                // photo pixels one output pixel covers.
                const double a = PhotoToFacePicture(photo.size(), c.layer, c.templ).m11();
                const double slack = 1.01 + (a < 1 ? 0.5 / a : 0);
                const bool clamped = ex != p.x() - 0.5 || ey != p.y() - 0.5;
                ASSERT_NEAR(qRed(got), ex, clamped ? slack : 1.01) << "at " << i << "," << j;
                ASSERT_NEAR(qGreen(got), ey, clamped ? slack : 1.01) << "at " << i << "," << j;
                ASSERT_EQ(qBlue(got), 128);
            }
    }
}

TEST(CutOutFace, FrameWhollyOffThePhotoIsWhite) {
    const QImage face = CutOutFace(CoordinatePhoto(50, 50), {{500, 0}, {50, 50}}, {466, 565});
    EXPECT_EQ(face.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(face.pixel(465, 564), qRgb(255, 255, 255));
    EXPECT_EQ(CutOutFace(QImage(), {{0, 0}, {1, 1}}, {466, 565}).pixel(10, 10), qRgb(255, 255, 255));
}

// A real photo shrunk a lot: the cut averages (no aliasing), agreeing with a smooth scale.
TEST(CutOutFace, ShrinkingAveragesLikeASmoothScale) {
    QImage stripes(1864, 2260, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x) stripes.setPixel(x, y, (x / 2 + y / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage face = CutOutFace(stripes, {{0, 0}, {466, 565}}, {466, 565});
    int lo = 255, hi = 0;
    for (int j = 10; j < 550; j += 3)
        for (int i = 10; i < 450; i += 3) {
            lo = std::min(lo, qGray(face.pixel(i, j)));
            hi = std::max(hi, qGray(face.pixel(i, j)));
        }
    EXPECT_GT(lo, 100);
    EXPECT_LT(hi, 155);
}

// The pupils lie in the middle of the eye outlines the shipped template draws: on the pupil's row
// the nearest outline strokes either side are equally far.
TEST(TemplatePupils, LieInTheTemplatesEyeOutlines) {
    const QImage templ(QStringLiteral(MIRRA_PROGRAM_DIR_PATH "/model/3ds/dp-lunkuo.png"));
    if (templ.isNull()) GTEST_SKIP() << "no demo program folder";
    ASSERT_EQ(templ.size(), QSize(kFacePictureWidth, kFacePictureHeight));
    const auto p = TemplatePupils();
    EXPECT_NEAR(p[0].y(), p[1].y(), 1.0);
    for (const QPointF& c : p) {
        const QPoint at = c.toPoint();
        int reach[2] = {0, 0};
        for (const int side : {0, 1}) {
            const int dir = side ? 1 : -1;
            for (int k = 2; k < 60 && !reach[side]; ++k)
                if (qAlpha(templ.pixel(at.x() + dir * k, at.y())) > 200) reach[side] = k;
            EXPECT_GT(reach[side], 0) << "no outline " << (side ? "right" : "left") << " of " << c.x() << "," << c.y();
        }
        EXPECT_NEAR(reach[0], reach[1], 4);
    }
}

// The eyes of a face land on the template's pupils through the projection the view and the cut
// share; a held slider still lands the midpoint; no face centres the photo.
TEST(PlacePhoto, LandsTheEyesOnThePupils) {
    const auto pupils = TemplatePupils();
    const double want = pupils[1].x() - pupils[0].x();
    const struct {
        const char* name;
        QSize photo, templ;
        QPointF l, r;
        bool inRange;
    } cases[] = {
        {"eyes at template distance", {800, 600}, {466, 565}, {300, 250}, {300 + want, 250}, true},
        {"small face, scaled up", {1000, 800}, {466, 565}, {480, 300}, {480 + want / 2.5, 303}, true},
        {"large face, scaled down", {3000, 4000}, {466, 565}, {1200, 1500}, {1200 + want * 1.8, 1500}, true},
        {"template of another size", {800, 600}, {233, 282}, {300, 250}, {380, 250}, true},
        {"face too large for the slider", {4000, 3000}, {466, 565}, {1500, 1200}, {1500 + want * 4, 1190}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceDetection d;
        d.found = true;
        d.eyes = {c.l, c.r};
        const PhotoPlacement pl = PlacePhoto(d, c.photo, c.templ);
        EXPECT_TRUE(pl.fromFace);
        EXPECT_EQ(pl.inRange, c.inRange);
        EXPECT_GE(pl.faceScale, kFaceScaleMin);
        EXPECT_LE(pl.faceScale, kFaceScaleMax);
        EXPECT_EQ(pl.layer.size, FaceScaleLayerSize(c.photo, pl.faceScale));
        EXPECT_EQ(pl.layer.position, pl.layer.position.toPoint().toPointF());
        const QTransform t = PhotoToFacePicture(c.photo, pl.layer, c.templ);
        const QPointF mid = (t.map(c.l) + t.map(c.r)) / 2;
        EXPECT_NEAR(mid.x(), (pupils[0].x() + pupils[1].x()) / 2, 1.5);
        EXPECT_NEAR(mid.y(), (pupils[0].y() + pupils[1].y()) / 2, 1.5);
        if (c.inRange) {
            EXPECT_NEAR(t.map(c.l).x(), pupils[0].x(), 1.5);
            EXPECT_NEAR(t.map(c.r).x(), pupils[1].x(), 1.5);
        }
        // The exact layer lands both eyes whatever the range.
        const QTransform x = PhotoToFacePicture(c.photo, pl.exactLayer, c.templ);
        EXPECT_NEAR(QLineF(x.map(c.l), x.map(c.r)).length(), QLineF(pupils[0], pupils[1]).length(), 1e-6);
        EXPECT_NEAR(((x.map(c.l) + x.map(c.r)) / 2 - (pupils[0] + pupils[1]) / 2).manhattanLength(), 0, 1e-6);
    }
}

TEST(PlacePhoto, NoFaceCentresThePhotoOnTheTemplate) {
    const struct {
        QSize photo;
        int faceScale;
    } cases[] = {{{932, 1130}, 50}, {{466, 565}, 100}, {{300, 250}, 226}};  // the last by its height: 565/250
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo.width());
        const PhotoPlacement pl = PlacePhoto(FaceDetection{}, c.photo, {466, 565});
        EXPECT_FALSE(pl.fromFace);
        EXPECT_EQ(pl.faceScale, c.faceScale);
        const QPointF centre = PhotoToTemplate(c.photo, pl.layer).map(QPointF(c.photo.width() / 2.0, c.photo.height() / 2.0));
        EXPECT_NEAR(centre.x(), 233, 1.0);
        EXPECT_NEAR(centre.y(), 282.5, 1.0);
    }
}

}  // namespace
}  // namespace mirra
