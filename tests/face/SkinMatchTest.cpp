// Skin matching: the lasso average over any picture format, the clamped shift, the body texture
// written under a fresh name and given to the person only once written, the manual face colours.

#include "face/SkinMatch.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace mirra {
namespace {

// 40 x 30: the left half (200, 150, 120), the right half (100, 50, 20).
QImage TwoTone() {
    QImage img(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? qRgb(200, 150, 120) : qRgb(100, 50, 20));
    return img;
}

// Box turns two corners into a closed rectangle in continuous coordinates, so a pixel counts when
// its centre (x + 0.5, y + 0.5) lies inside: Box(0, 0, 20, 30) holds columns 0 to 19 of rows 0 to
// 29, which is 600 pixels.
QPolygonF Box(double l, double t, double r, double b) { return QPolygonF(QRectF(QPointF(l, t), QPointF(r, b))); }

// Every region must give the same count and mean in each format. Box(10, 0, 30, 30) takes ten
// columns from each half, so the mean is (150, 100, 70). Box(-50, -50, 10, 100) is clipped to
// columns 0 to 9, which is 10 × 30 = 300 pixels, all of the left colour.
TEST(AverageColour, SameAverageWhateverThePictureFormat) {
    const QImage base = TwoTone();
    const QImage::Format formats[] = {QImage::Format_RGB32,  QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGBX64,
                                      QImage::Format_Indexed8};
    const struct {
        const char* name;
        QPolygonF region;
        Rgb colour;
        int64_t pixels;
    } regions[] = {
        {"left half", Box(0, 0, 20, 30), {200, 150, 120}, 600},
        {"straddling both halves", Box(10, 0, 30, 30), {150, 100, 70}, 600},
        {"partly outside the picture", Box(-50, -50, 10, 100), {200, 150, 120}, 300},
        {"triangle", QPolygonF({{20.25, 0}, {40, 0}, {40, 19.75}}), {100, 50, 20}, 190},
    };
    for (const QImage::Format f : formats) {
        // The dither flags keep the two colours exact when converting to Indexed8, so the palette
        // case averages the same values as the others.
        const QImage picture = base.convertToFormat(f, Qt::ThresholdDither | Qt::AvoidDither);
        for (const auto& c : regions) {
            SCOPED_TRACE(testing::Message() << "format " << int(f) << ", " << c.name);
            const ColourAverage a = AverageColour(picture, c.region);
            EXPECT_EQ(a.pixels, c.pixels);
            EXPECT_EQ(a.colour, c.colour);
        }
        // With no region the whole picture is averaged: 600 pixels of each half give (150, 100,
        // 70).
        EXPECT_EQ(AverageColour(picture).colour, (Rgb{150, 100, 70}));
    }
    // Grey pictures average their grey.
    QImage grey(10, 10, QImage::Format_Grayscale8);
    grey.fill(90);
    EXPECT_EQ(AverageColour(grey, Box(0, 0, 10, 10)).colour, (Rgb{90, 90, 90}));
}

// A region with no pixel centre inside counts nothing. In Box(3.6, 0, 4.4, 30) the nearest
// centres, 3.5 and 4.5, both fall outside. Two points enclose no area.
TEST(AverageColour, RegionsWithoutPixelsCountNone) {
    const QImage picture = TwoTone();
    const struct {
        const char* name;
        QPolygonF region;
    } cases[] = {
        {"no lasso", {}},
        {"two points", QPolygonF({{1, 1}, {30, 20}})},
        {"wholly outside", Box(100, 100, 120, 120)},
        {"thinner than a pixel centre", Box(3.6, 0, 4.4, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AverageColour(picture, c.region).pixels, 0);
    }
    // A null picture also counts no pixels rather than failing.
    EXPECT_EQ(AverageColour(QImage(), Box(0, 0, 5, 5)).pixels, 0);
}

TEST(AverageColour, HalvesRoundToEven) {
    const struct {
        int a, b, mean;
    } cases[] = {{100, 101, 100}, {101, 102, 102}, {0, 1, 0}, {254, 255, 254}, {10, 13, 12}};
    for (const auto& c : cases) {
        QImage img(2, 1, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(c.a, c.a, c.a));
        img.setPixel(1, 0, qRgb(c.b, c.b, c.b));
        EXPECT_EQ(AverageColour(img).colour.r, c.mean) << c.a << "," << c.b;
    }
}

// Each channel gets its shift added and is then held to 1..254, even with a zero shift. 250 + 20 =
// 270 becomes 254, 10 − 30 = −20 becomes 1, and an unshifted 255 or 0 becomes 254 or 1.
TEST(ShiftSkinColours, HeldToOneTo254) {
    const struct {
        QRgb in;
        Rgb shift;
        QRgb out;
    } cases[] = {
        {qRgb(250, 250, 250), {20, 10, 20}, qRgb(254, 254, 254)},
        {qRgb(0, 0, 0), {20, 10, 20}, qRgb(20, 10, 20)},
        {qRgb(10, 80, 90), {-30, 0, 0}, qRgb(1, 80, 90)},
        {qRgb(255, 0, 128), {0, 0, 0}, qRgb(254, 1, 128)},
        {qRgb(128, 128, 128), {-255, 255, 5}, qRgb(1, 254, 133)},
    };
    for (const auto& c : cases) {
        QImage img(1, 1, QImage::Format_RGB888);
        img.setPixel(0, 0, c.in);
        EXPECT_EQ(ShiftSkinColours(img, c.shift).pixel(0, 0), c.out | 0xff000000u);
    }
}

// The offsets are added first and the contrast then stretches the distance from 128, with the
// result clamped to 0..255. Contrast 50 multiplies that distance by 1.5, so 100 becomes 128 − 42 =
// 86. With red +20 first, 120 becomes 128 − 12 = 116, not 86 + 20. Contrast −100 flattens
// everything to 128, and 100 pushes 64 and 200 to the ends.
TEST(ApplyFaceColourAdjust, OffsetsAndContrastInThePixels) {
    const struct {
        FaceColourAdjust adjust;
        QRgb in, out;
    } cases[] = {
        {{}, qRgb(1, 2, 3), qRgb(1, 2, 3)},
        {{40, 40, 40, 0}, qRgb(100, 150, 250), qRgb(140, 190, 255)},
        {{-255, 0, 30, 0}, qRgb(100, 150, 250), qRgb(0, 150, 255)},
        {{0, 0, 0, 100}, qRgb(64, 200, 128), qRgb(0, 255, 128)},
        {{0, 0, 0, -100}, qRgb(0, 77, 255), qRgb(128, 128, 128)},
        {{0, 0, 0, 50}, qRgb(100, 160, 128), qRgb(86, 176, 128)},
        {{20, 0, 0, 50}, qRgb(100, 160, 128), qRgb(116, 176, 128)},
    };
    for (const auto& c : cases) {
        // A one-entry palette picture checks that the adjustment reads palette colours and always
        // returns RGB32.
        QImage img(1, 1, QImage::Format_Indexed8);
        img.setColorTable({c.in});
        img.setPixel(0, 0, 0);
        const QImage out = ApplyFaceColourAdjust(img, c.adjust);
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        EXPECT_EQ(out.pixel(0, 0), c.out | 0xff000000u) << qRed(c.in) << " " << c.adjust.contrast;
    }
}

// A program folder with "model\3ds\" for the written textures.
class BodyTexture : public testing::Test {
protected:
    // The program folder points at a fresh temporary directory, so written textures land in its
    // "model/3ds".
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        SetProgramFolder(home.path());
        ASSERT_TRUE(QDir().mkpath(home.filePath("model/3ds")));
    }
    // Resetting the folder keeps later tests from resolving paths into the directory removed with
    // `home`.
    void TearDown() override { SetProgramFolder({}); }
    static QImage Uniform(QRgb c) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }
    QStringList Written() const { return QDir(home.filePath("model/3ds")).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir home;
    // The file names are built from this fixed moment as "body" plus year, month, day, hour,
    // minute and second.
    const QDateTime when{QDate(2026, 12, 5), QTime(14, 30, 5)};
};

// The shift is the face average minus the skin average: (200 − 180, 150 − 140, 120 − 100) = (20,
// 10, 20). The plain name is taken, so the first write gets the suffix _1.
TEST_F(BodyTexture, EachMatchWritesANewFileAndThePersonTakesIt) {
    THuman person;
    person.bodyTexture = QStringLiteral("model\\3ds\\woman.jpg");
    const QImage face = Uniform(qRgb(200, 150, 120));
    const QPolygonF lasso = Box(0, 0, 64, 48);
    // A file of the first name is already there: it is neither overwritten nor taken.
    {
        QFile f(home.filePath("model/3ds/body20261205143005.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    const SkinMatchResult a = MatchSkinToFace(face, lasso, Uniform(qRgb(180, 140, 100)), person, when);
    ASSERT_EQ(a.status, SkinMatchStatus::Matched) << qPrintable(a.error);
    EXPECT_EQ(a.shift, (Rgb{20, 10, 20}));
    EXPECT_EQ(a.relativePath, QStringLiteral("model\\3ds\\body20261205143005_1.jpg"));
    EXPECT_EQ(person.bodyTexture, a.relativePath);
    // The first file's bytes are kept so the later check can show the second match left them
    // alone.
    const QByteArray firstBytes = [&] {
        QFile f(home.filePath("model/3ds/body20261205143005_1.jpg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(firstBytes.isEmpty());

    // In the same second, from another skin: a third file; the earlier ones keep their bytes.
    const SkinMatchResult b = MatchSkinToFace(face, lasso, Uniform(qRgb(90, 90, 90)), person, when);
    ASSERT_EQ(b.status, SkinMatchStatus::Matched) << qPrintable(b.error);
    EXPECT_EQ(b.relativePath, QStringLiteral("model\\3ds\\body20261205143005_2.jpg"));
    EXPECT_EQ(person.bodyTexture, b.relativePath);
    QFile first(home.filePath("model/3ds/body20261205143005_1.jpg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), firstBytes);
    QFile foreign(home.filePath("model/3ds/body20261205143005.jpg"));
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    EXPECT_EQ(foreign.readAll(), QByteArray("someone else's"));

    // What was written has the face's colour (within JPEG's loss).
    const ColourAverage written = AverageColour(QImage(home.filePath("model/3ds/body20261205143005_2.jpg")));
    EXPECT_NEAR(written.colour.r, 200, 3);
    EXPECT_NEAR(written.colour.g, 150, 3);
    EXPECT_NEAR(written.colour.b, 120, 3);
}

// Each failure leaves person.bodyTexture as it was and writes no texture.
TEST_F(BodyTexture, NothingChangesWithoutARegionASkinOrAWrite) {
    const QString old = QStringLiteral("model\\3ds\\woman.jpg");
    const QImage face = Uniform(qRgb(200, 150, 120));
    const QImage skin = Uniform(qRgb(180, 140, 100));
    const struct {
        const char* name;
        QPolygonF lasso;
        QImage skin;
        bool blockFolder;
        SkinMatchStatus status;
    } cases[] = {
        {"no lasso", {}, skin, false, SkinMatchStatus::NoRegion},
        {"lasso off the picture", Box(100, 100, 200, 200), skin, false, SkinMatchStatus::NoRegion},
        {"unreadable skin", Box(0, 0, 64, 48), QImage(), false, SkinMatchStatus::NoSkin},
        {"texture folder cannot be written", Box(0, 0, 64, 48), skin, true, SkinMatchStatus::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockFolder) {
            // "model/3ds" is a plain file: nothing can be created in it, whoever runs the test.
            ASSERT_TRUE(QDir(home.filePath("model/3ds")).removeRecursively());
            QFile f(home.filePath("model/3ds"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        THuman person;
        person.bodyTexture = old;
        const SkinMatchResult r = MatchSkinToFace(face, c.lasso, c.skin, person, when);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(person.bodyTexture, old);
        // Once "model/3ds" is a file, listing it as a folder says nothing, so the empty check is
        // skipped.
        if (!c.blockFolder) {
            EXPECT_TRUE(Written().isEmpty());
        }
        // Only a failed write must explain itself in r.error.
        if (c.status == SkinMatchStatus::WriteFailed) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

}  // namespace
}  // namespace mirra

int main(int argc, char** argv) {
    // The JPEG writer is a Qt image plugin; no display is needed.
    QCoreApplication app(argc, argv);
    // InitGoogleTest removes the test framework's own flags from argc and argv before the tests
    // run.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
