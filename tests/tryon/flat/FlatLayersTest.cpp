// The garment layers of the flat try-on: sequences of loads, bring-to-front, take-off and side
// changes, and reading a 2D garment's pictures from its containers.

#include "platform/Paths.h"
#include "scene/Container.h"
#include "tryon/BodyViewCapture.h"
#include "tryon/FlatLayers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>

using namespace mirra;

namespace {

QImage Solid(QColor c, QSize size = {6, 8}) {
    QImage i(size, QImage::Format_ARGB32);
    i.fill(c);
    return i;
}

// A garment whose pictures are coloured by side; `sides` lists the ones it has ("FBLR").
FlatGarment Garment(const QString& name, const char* sides) {
    FlatGarment g;
    g.itemPath = QStringLiteral("cloths\\favorite\\") + name;
    const QString have = QString::fromLatin1(sides);
    const QColor colour[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    const char letter[] = {'F', 'B', 'L', 'R'};
    for (int s = 0; s < kFlatSides; ++s)
        if (have.contains(QLatin1Char(letter[s]))) g.sides[size_t(s)] = Solid(colour[s]);
    return g;
}

std::string Join(const std::vector<int>& v) {
    std::ostringstream o;
    for (size_t i = 0; i < v.size(); ++i) o << (i ? "," : "") << v[i];
    return o.str();
}

}  // namespace

TEST(FlatLayers, LayerOfItemName) {
    const std::pair<const char*, int> cases[] = {
        {"1_yy", 1}, {"5_dress", 5}, {"7_tights", 7}, {"9x", 9}, {"0_hat", 0}, {"yy", 0}, {"", 0},
        {"cloths\\favorite\\2_trousers", 2}, {"cloths/favorite/x_2", 0}, {"１_fullwidth", 0},
    };
    for (const auto& [name, layer] : cases) EXPECT_EQ(FlatLayers::LayerOfItem(QString::fromUtf8(name)), layer) << name;
}

// Each step: "L<k><name>:<sides>" loads, "T<k>" takes off, "F<k>" brings to front, "S<t>" shows
// side t (0 front … 3 right). The expectation after the last step: the list (thumbnail order),
// the stacking (bottom to top), the layers the last side change found without that side, and
// for each layer on the side it shows (-1: none).
struct Sequence {
    const char* name;
    std::vector<std::string> steps;
    std::string list, stacking, missing, shown;
    std::string results;  // one letter per step: 'y' done, 'n' refused
};

TEST(FlatLayers, Sequences) {
    const Sequence table[] = {
        {"one garment", {"L1a:FBLR"}, "1", "1", "", "1:0", "y"},
        {"same layer replaces: one entry, moved to the end", {"L1a:FBLR", "L2b:FBLR", "L1c:FB"}, "2,1", "2,1", "", "2:0 1:0", "yyy"},
        {"no front keeps what was on", {"L1a:FBLR", "L1b:BLR", "T1"}, "", "", "", "", "yny"},
        {"no front on an empty layer adds nothing", {"L3b:B"}, "", "", "", "", "n"},
        {"bring to front reorders the stack only", {"L1a:F", "L2b:F", "L3c:F", "F1"}, "1,2,3", "2,3,1", "", "1:0 2:0 3:0", "yyyy"},
        {"take off the only garment", {"L4a:F", "T4"}, "", "", "", "", "yy"},
        {"take off twice, front after take-off", {"L4a:F", "T4", "T4", "F4"}, "", "", "", "", "yynn"},
        {"side missing shows nothing", {"L1a:FB", "L2b:FBLR", "S2"}, "1,2", "1,2", "1", "1:-1 2:2", "yyy"},
        {"and comes back with a side it has", {"L1a:FB", "S2", "S1"}, "1", "1", "", "1:1", "yyy"},
        {"missing side reported once per garment, list order", {"L5a:F", "L2b:F", "L9c:FBLR", "S1"}, "5,2,9", "5,2,9", "5,2", "5:-1 2:-1 9:1", "yyyy"},
        {"a new garment shows its front whatever the side", {"L1a:FBLR", "S3", "L2b:FBLR"}, "1,2", "1,2", "", "1:3 2:0", "yyy"},
        {"taken-off layers are left out of side changes", {"L1a:F", "L2b:FB", "T1", "S1"}, "2", "2", "", "2:1", "yyyy"},
        {"layers outside 1…9 are refused", {"L0a:FBLR"}, "", "", "", "", "n"},
        {"reload after take-off puts it back on top", {"L1a:F", "L2b:F", "T1", "L1a:F"}, "2,1", "2,1", "", "2:0 1:0", "yyyy"},
    };
    for (const Sequence& seq : table) {
        SCOPED_TRACE(seq.name);
        FlatLayers layers;
        std::vector<int> missing;
        std::string results;
        for (const std::string& step : seq.steps) {
            const int k = step[1] - '0';
            bool ok = false;
            if (step[0] == 'L') {
                const size_t colon = step.find(':');
                ok = layers.load(k, Garment(QString::fromStdString(step.substr(2, colon - 2)), step.c_str() + colon + 1)) ==
                     FlatLayers::Load::Loaded;
            } else if (step[0] == 'T') {
                ok = layers.takeOff(k);
            } else if (step[0] == 'F') {
                ok = layers.bringToFront(k);
            } else if (step[0] == 'S') {
                missing = layers.showSide(k);
                ok = true;
            }
            results += ok ? 'y' : 'n';
        }
        EXPECT_EQ(results, seq.results);
        EXPECT_EQ(Join(layers.list()), seq.list);
        EXPECT_EQ(Join(layers.stacking()), seq.stacking);
        EXPECT_EQ(Join(missing), seq.missing);
        std::ostringstream shown;
        for (int k : layers.list()) {
            if (k != layers.list().front()) shown << ' ';
            shown << k << ':' << layers.shownSide(k);
            EXPECT_EQ(layers.shownPicture(k).isNull(), layers.shownSide(k) < 0);
            EXPECT_EQ(layers.showing(k), layers.shownSide(k) >= 0);
        }
        EXPECT_EQ(shown.str(), seq.shown);
    }
}

TEST(FlatLayers, RefusedLoadKeepsThePicturesOfTheLayer) {
    FlatLayers layers;
    ASSERT_EQ(layers.load(1, Garment(QStringLiteral("1_a"), "FBLR")), FlatLayers::Load::Loaded);
    ASSERT_EQ(layers.load(1, Garment(QStringLiteral("1_b"), "BLR")), FlatLayers::Load::NoFront);
    EXPECT_EQ(layers.garment(1).itemPath, QStringLiteral("cloths\\favorite\\1_a"));
    EXPECT_TRUE(layers.worn(1));
}

namespace {

QByteArray Png(QColor c) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Solid(c).save(&buffer, "PNG");
    return bytes;
}

void WriteMmz(const QString& path, const QByteArray& payload) {
    QDir().mkpath(QFileInfo(path).path());
    const std::string packed = PackContainerBytes(std::string_view(payload.constData(), size_t(payload.size())));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(packed.data(), qint64(packed.size()));
}

}  // namespace

TEST(FlatGarmentFiles, SidesFromContainers) {
    QTemporaryDir home;
    SetProgramFolder(home.path());
    const QString item = home.path() + QStringLiteral("/cloths/favorite/2_pants");
    WriteMmz(item + QStringLiteral("_F.mmz"), Png(Qt::red));
    WriteMmz(item + QStringLiteral("_B.mmz"), Png(Qt::green));
    WriteMmz(item + QStringLiteral("_R.mmz"), QByteArray("not a picture"));  // damaged: a missing side
    // No "_L.mmz" at all; the path is written as the data writes it, in another letter case.
    const FlatGarment g = ReadFlatGarment(QStringLiteral("Cloths\\Favorite\\2_pants"));
    EXPECT_TRUE(g.hasSide(0));
    EXPECT_TRUE(g.hasSide(1));
    EXPECT_FALSE(g.hasSide(2));
    EXPECT_FALSE(g.hasSide(3));
    EXPECT_EQ(g.sides[0].pixelColor(0, 0), QColor(Qt::red));
    // Nothing is unpacked beside the item.
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/cloths/favorite")).entryList(QDir::Files).size(), 3);

    // An item path that leaves the program folder reads as nothing.
    QTemporaryDir outside;
    WriteMmz(outside.path() + QStringLiteral("/1_x_F.mmz"), Png(Qt::red));
    const QString escape = QStringLiteral("..\\") + QDir(home.path()).relativeFilePath(outside.path() + QStringLiteral("/1_x"));
    EXPECT_FALSE(ReadFlatGarment(escape).hasSide(0));
    SetProgramFolder({});
}

TEST(BodyViewFiles, WrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    std::array<QImage, kFlatSides> views;
    for (auto& v : views) v = Solid(Qt::blue);
    ASSERT_TRUE(SaveBodyViews(views, dir.path(), QStringLiteral("exBody")));
    for (const char* s : {"_F", "_B", "_L", "_R"})
        EXPECT_EQ(QImage(dir.filePath(QStringLiteral("exBody") + QLatin1String(s) + QStringLiteral(".bmp"))).pixelColor(0, 0),
                  QColor(Qt::blue));
    // A failed render (one view missing) leaves every good picture as it was.
    views[2] = QImage();
    views[0] = Solid(Qt::red);
    QString why;
    EXPECT_FALSE(SaveBodyViews(views, dir.path(), QStringLiteral("exBody"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("exBody_F.bmp"))).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}
