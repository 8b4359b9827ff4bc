// The garment shader pass drawn offscreen: a flat 8 x 8 cloth facing the camera at z = 10, lit
// by light 0, with the shipped shader pair and small map pictures written per test.

#include "platform/DialogService.h"
#include "platform/Frames.h"
#include "platform/OffscreenRender.h"
#include "scene/GarmentShader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <osg/LightSource>

using namespace mirra;

namespace {

// Frames are 64 x 64, and the clear colour is pure blue, so background pixels have red 0 while the
// grey cloth has equal red and blue.
constexpr int kSize = 64;
const osg::Vec4 kClear(0, 0, 1, 1);

// Builds an (n + 1) x (n + 1) vertex grid spanning -half..half in x and y at z = 0, with texcoords
// 0..1 and one shared normal facing +z; with n = 16 that is 289 vertices and 256 quads.
MeshData Cloth(int n = 16, float half = 4) {
    MeshData d;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            d.positions.push_back({-half + 2 * half * i / n, -half + 2 * half * j / n, 0});
            d.texcoords.push_back({float(i) / n, float(j) / n});
        }
    d.normals.push_back({0, 0, 1});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            d.faceStart.push_back(uint32_t(d.corners.size()));
            // The corners a, a + 1, a + n + 2, a + n + 1 go counter-clockwise seen from +z, where
            // the camera stands.
            for (int v : {a, a + 1, a + n + 2, a + n + 1}) d.corners.push_back({v, v, 0});
        }
    // A closing entry makes face k span corners faceStart[k] up to faceStart[k + 1].
    d.faceStart.push_back(uint32_t(d.corners.size()));
    d.objects.push_back({"cloth", 0, uint32_t(d.positions.size()), 0, uint32_t(n * n)});
    return d;
}

QImage Filled(QColor c, int w = 8, int h = 8) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

class ShaderCloth : public ::testing::Test {
public:
    void SetUp() override {
        dialogs = RecordingDialogService::installFresh();
        ASSERT_TRUE(dir.isValid());
        // programDir points at the temporary directory, so the shader pair has to be copied under
        // cloths/shaders there.
        QDir().mkpath(dir.filePath("cloths/shaders"));
        for (const char* f : {"yifu.vs.glsl", "yifu.fs.glsl"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(MIRRA_GARMENT_SHADERS "/") + f, dir.filePath(QStringLiteral("cloths/shaders/") + f)));
        pass.programDir = dir.path();
        // The callback reads light each time it is called, so moving light between renders moves
        // the shaded highlight.
        pass.lightPosition = [this] { return osg::Vec4(light, 1); };
        // Every message the pass shows is recorded, so tests can count how often it appeared.
        pass.showMessage = [this](const QString& text) { messages << text; };
        cloth.setData(Cloth());
        cloth.transform().setUniformScale(1);
        cloth.updatePlacement();
        root = new osg::Group;
        lamp = new osg::LightSource;
        lamp->getLight()->setLightNum(0);
        lamp->getLight()->setDiffuse({1, 1, 1, 1});
        lamp->getLight()->setAmbient({0.2f, 0.2f, 0.2f, 1});
        root->addChild(lamp);
        root->getOrCreateStateSet()->setMode(GL_LIGHT0, osg::StateAttribute::ON);
        root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
        // The pass node goes in before the cloth, both below the lit root.
        root->addChild(pass.node());
        root->addChild(cloth.node());
    }

    // Writes the named maps ("dif", "bmp", "spec", "tr") of colour set "c1" and shades the cloth.
    void shadeWith(const std::map<QString, QImage>& maps, int nor = 150) {
        // Maps are saved as JPG at quality 100 under the name pattern cl_tietu_<map>_c1.jpg, which
        // LoadShaderMaps reads with prefix cl and colour set c1.
        for (const auto& [map, image] : maps)
            ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("cl_tietu_%1_c1.jpg").arg(map)), "JPG", 100));
        LoadShaderMaps(lib, dir.path(), QStringLiteral("cl"), QStringLiteral("c1"), nor);
        // The diffuse material is set only when that map was loaded.
        if (lib.find(QStringLiteral("diffuse"))) cloth.setMaterial(&lib, QStringLiteral("diffuse"));
        ShaderLook look;
        look.specularPower = 20;
        pass.shade(cloth, lib, look);
    }

    QImage render() {
        // The lamp takes the same position that the lightPosition callback reports, so
        // fixed-function light and shader agree.
        lamp->getLight()->setPosition(osg::Vec4(light, 1));
        const QImage image = RenderOffscreen(root.get(), osg::Matrixd::lookAt(osg::Vec3d(0, 0, 10), osg::Vec3d(), osg::Vec3d(0, 1, 0)),
                                             osg::Matrixd::perspective(50, 1, 0.1, 100), kSize, kSize, kClear);
        EXPECT_FALSE(image.isNull()) << "no offscreen context";
        QCoreApplication::processEvents();
        // Converted to RGB32 so that pixel reads and qGray behave the same for every render.
        return image.convertToFormat(QImage::Format_RGB32);
    }

    static int Grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }
    // The column whose pixels along the middle row are brightest.
    static int BrightestColumn(const QImage& image) {
        // Only a strictly brighter pixel moves best, so ties keep the leftmost column.
        int best = 0;
        for (int x = 0; x < image.width(); ++x)
            if (Grey(image, x, kSize / 2) > Grey(image, best, kSize / 2)) best = x;
        return best;
    }

    RecordingDialogService* dialogs = nullptr;
    QTemporaryDir dir;
    GarmentShaderPass pass;
    FreeFormMesh cloth{QStringLiteral("pant5")};
    MaterialLibrary lib{QStringLiteral("MatLib")};
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osg::LightSource> lamp;
    // The light starts 6 units above the centre of the cloth, which puts the highlight near the
    // middle column.
    osg::Vec3 light{0, 0, 6};
    QStringList messages;
};

const std::map<QString, QImage> kAllMaps = {{"dif", Filled(QColor(110, 110, 110))},
                                            {"bmp", Filled(QColor(128, 128, 128))},
                                            {"spec", Filled(Qt::white)},
                                            {"tr", Filled(Qt::white)}};

}  // namespace

TEST_F(ShaderCloth, TheHighlightFollowsTheLight) {
    shadeWith(kAllMaps);
    const QImage centred = render();
    ASSERT_TRUE(pass.built()) << pass.errorText().toStdString();
    EXPECT_FALSE(pass.failed());
    const int c = kSize / 2;
    EXPECT_NEAR(BrightestColumn(centred), c, 3);
    // Diffuse 110 lit by ambient 0.2 + diffuse 0.9, plus specular 0.3 of white at the highlight.
    EXPECT_GT(Grey(centred, c, c), 160);
    EXPECT_LT(Grey(centred, 4, c), Grey(centred, c, c) - 50) << "no highlight falloff";

    // Moving the light 4 units to the right must move the highlight more than 8 pixels right of
    // centre.
    light = {4, 0, 6};
    const QImage right = render();
    EXPECT_GT(BrightestColumn(right), c + 8);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShaderCloth, WithoutGlslTheDiffuseMapIsDrawnAndTheMessageShownOnce) {
    // Forces the path taken when GLSL is unavailable; three renders check that the message is
    // shown only once.
    pass.assumeNoGlsl = true;
    shadeWith(kAllMaps);
    render();
    render();
    const QImage fallback = render();
    EXPECT_TRUE(pass.failed());
    EXPECT_EQ(pass.shaderState(), nullptr);
    EXPECT_EQ(messages, QStringList{QString::fromLatin1(kNoGlslMessage)});
    // The garment is there, drawn by the normal pass with its diffuse map and no map highlight.
    const int c = kSize / 2;
    EXPECT_NE(fallback.pixel(c, c), QColor::fromRgbF(0, 0, 1).rgb());
    // The bounds separate a lit diffuse-only cloth from the background (above 40) and from a
    // shaded highlight (which reached above 160).
    EXPECT_GT(Grey(fallback, c, c), 40);
    EXPECT_LT(Grey(fallback, c, c), 150);
    // A garment shaded later stays on the normal pass for the rest of the run.
    pass.shade(cloth, lib, ShaderLook{});
    EXPECT_EQ(pass.shaderState(), nullptr);
}

TEST_F(ShaderCloth, MissingMapsDrawWithNeutralDefaults) {
    // Only the diffuse map: flat, no gloss, opaque - not invisible.
    shadeWith({{"dif", Filled(QColor(110, 110, 110))}});
    const QImage image = render();
    EXPECT_TRUE(pass.built()) << pass.errorText().toStdString();
    const int c = kSize / 2;
    // Equal red and blue mean grey cloth covers the pixel; the blue background has red 0.
    EXPECT_EQ(qBlue(image.pixel(c, c)), qRed(image.pixel(c, c))) << "background shows through";
    // 110 lit by ambient 0.2 plus diffuse 0.9 gives about 121; the 12 allows for JPG and shading
    // error.
    EXPECT_NEAR(Grey(image, c, c), 110 * 1.1, 12);
}

TEST_F(ShaderCloth, TheTransparencyMapCutsTheCloth) {
    QImage tr = Filled(Qt::white, 16, 16);
    // The left half of the transparency map (u < 0.5) is black, so the left half of the cloth must
    // vanish, showing blue, while the right half stays grey.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) tr.setPixel(x, y, qRgb(0, 0, 0));
    auto maps = kAllMaps;
    maps["tr"] = tr;
    shadeWith(maps);
    const QImage image = render();
    const int c = kSize / 2;
    const QRgb left = image.pixel(c - 10, c), right = image.pixel(c + 10, c);
    EXPECT_GT(qBlue(left), 240);
    EXPECT_LT(qRed(left), 15);
    EXPECT_NEAR(qRed(right), qBlue(right), 10);
}

TEST_F(ShaderCloth, ABrokenShaderFailsOnceAndTheGarmentStaysOnTheNormalPass) {
    QFile fs(dir.filePath("cloths/shaders/yifu.fs.glsl"));
    ASSERT_TRUE(fs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The fragment shader refers to an undefined name, so building the program fails.
    fs.write("#version 120\nvoid main() { gl_FragColor = undefinedThing; }\n");
    fs.close();
    shadeWith(kAllMaps);
    render();
    EXPECT_TRUE(pass.failed());
    EXPECT_FALSE(pass.errorText().isEmpty());
    // A build failure is reported through errorText only, never through showMessage.
    EXPECT_TRUE(messages.isEmpty());
    const QImage image = render();
    const int c = kSize / 2;
    EXPECT_GT(Grey(image, c, c), 40);
    EXPECT_EQ(pass.shaderState(), nullptr);
    // A new run builds again.
    QFile::remove(dir.filePath("cloths/shaders/yifu.fs.glsl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRRA_GARMENT_SHADERS "/yifu.fs.glsl"), dir.filePath("cloths/shaders/yifu.fs.glsl")));
    // resetRun starts a new run in which the pass tries to build again.
    pass.resetRun();
    render();
    EXPECT_TRUE(pass.built()) << pass.errorText().toStdString();
}

TEST_F(ShaderCloth, StoppingHandsTheSlotBackToItsOwnState) {
    // A named state set marks the slot's own state, so the test can check that stop restores that
    // very object.
    cloth.placement()->getOrCreateStateSet()->setName("own");
    osg::StateSet* own = cloth.placement()->getStateSet();
    shadeWith(kAllMaps);
    EXPECT_NE(cloth.placement()->getStateSet(), own);
    EXPECT_TRUE(pass.visible());
    pass.stop();
    EXPECT_EQ(cloth.placement()->getStateSet(), own);
    EXPECT_FALSE(pass.visible());
}

// Height map to normals: a flat map points straight out; a ramp of `step` grey levels per texel
// tilts by the difference of the two neighbours times 1/nor.
TEST(HeightToNormalMap, SlopesScaleWithNor) {
    const struct {
        int step;
        int nor;
    } cases[] = {{0, 150}, {8, 150}, {8, 15}, {-8, 15}};
    for (const auto& k : cases) {
        QImage h(8, 4, QImage::Format_Grayscale8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) h.scanLine(y)[x] = uchar(128 + k.step * (x - 4));
        const QImage n = HeightToNormalMap(h, 1.0 / k.nor);
        // Texel (4, 1) has neighbours on both sides in x.
        const QRgb p = n.pixel(4, 1);  // an inner texel
        // The central difference of the two neighbours is 2 * step, scaled by 1/nor; the normal
        // (-slope, 0, 1) is normalised and stored as n * 0.5 + 0.5. For step 8 and nor 15: slope
        // 1.067, red about 34, blue about 215.
        const double slope = 2.0 * k.step / k.nor;
        const double nx = -slope / std::sqrt(1 + slope * slope), nz = 1 / std::sqrt(1 + slope * slope);
        EXPECT_NEAR(qRed(p), (nx * 0.5 + 0.5) * 255, 2) << k.step << " " << k.nor;
        EXPECT_NEAR(qGreen(p), 128, 1);
        EXPECT_NEAR(qBlue(p), (nz * 0.5 + 0.5) * 255, 2);
    }
}

int main(int argc, char** argv) {
    // A QApplication exists for the whole run, created before any test.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
