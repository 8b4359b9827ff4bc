// Star mode on the demo content: loading a star beside inflating, parsing and decoding its files
// alone, and a face-lifting slider change beside rebuilding the head meshes alone. Ends with
// "ratio star_load_vs_files X" and "ratio facelift_vs_build_head X" (medians of alternating turns).
// The program folder is MIRRA_PROGRAM_DIR (the build's demo folder by default).

#include "BenchSupport.h"
#include "expression/HeadDisplay.h"
#include "expression/HeadModel.h"
#include "platform/ObjReader.h"
#include "platform/Paths.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "star/FaceLifting.h"
#include "star/StarModels.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>

using namespace mirra;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

// Turns of the star-load comparison; the face-lifting loop runs five times as many, 35.
constexpr int kTurns = 7;

// Reads the whole file into memory before parsing, so the time covers both reading and parsing;
// the parsed mesh is thrown away.
void parseObjFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    MeshData m;
    ParseObj(std::string_view(b.constData(), size_t(b.size())), m);
}

void readImage(const QString& path) {
    // Auto-transform is off, so the time is the decode alone, with no orientation step after it.
    QImageReader r(path);
    r.setAutoTransform(false);
    (void)r.read();
}

// What LoadStarModel reads: every mesh inflated and parsed, every texture decoded.
void filesAlone(const QString& n) {
    // Builds the path of one of the star's files under model\diy from its name and a suffix,
    // resolved against the program folder.
    const auto diy = [&](const char* f) { return ResolvePath(QStringLiteral("model\\diy\\") + n + QLatin1String(f)); };
    parseObjFile(diy("-body.obj"));
    MeshData head, hair;
    LoadMeshDataFromContainer(diy("-head.mz"), head, LineRule::AllCapped);
    parseObjFile(diy("-eyes.obj"));
    parseObjFile(diy("-teeth.obj"));
    for (const char* t : {"-body_tietu.jpg", "-head_tietu.jpg", "-eyes_tietu.jpg", "-teeth_tietu.jpg"}) readImage(diy(t));
    // The hair comes from the shared favorite folder and uses the Head501 line rule, not the
    // AllCapped rule of the star's head.
    LoadMeshDataFromContainer(ResolvePath(QStringLiteral("cloths\\favorite\\hair.mz")), hair, LineRule::Head501);
    readImage(ResolvePath(QStringLiteral("cloths\\favorite\\hair_tietu.tga")));
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, because the platform plugin is chosen then; this way no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("MIRRA_PROGRAM_DIR", QStringLiteral(MIRRA_DEMO_DIR));
    SetProgramFolder(folder);
    const QString star = StarModels::FirstCompleteStar();
    if (star.isEmpty()) {
        std::fprintf(stderr, "star_bench: no complete star in %s\n", qPrintable(folder));
        return 1;
    }

    CharacterScene scene;
    StarModels stars(scene);
    // This untimed load makes every timed turn read files that are already cached.
    stars.LoadStarModel(star);  // warm the file cache
    std::vector<double> loadRatios;
    double loadMs = 0, filesMs = 0;
    for (int t = 0; t < kTurns; ++t) {
        // The files are timed before the load in every turn, and each turn adds its own ratio, so
        // the median below is a median of ratios.
        const double files = TimedMs([&] { filesAlone(star); });
        const double load = TimedMs([&] { stars.LoadStarModel(star); });
        loadRatios.push_back(load / files);
        loadMs += load;
        filesMs += files;
    }
    std::printf("LoadStarModel(%s): %.1f ms, its files alone: %.1f ms (means)\n", qPrintable(star), loadMs / kTurns,
                filesMs / kTurns);

    HeadModel model;
    HeadDisplay display(model);
    display.InitStandardHead();
    FaceLifting lift(model, display);
    lift.LoadFaceLiftAdjusters();
    if (lift.StarAdjList.empty()) {
        std::fprintf(stderr, "star_bench: no face-lifting adjusters in %s\n", qPrintable(folder));
        return 1;
    }
    // BeginAdjusting is called once before any bmiChange is timed.
    lift.BeginAdjusting();
    std::vector<double> liftRatios;
    double liftMs = 0, buildMs = 0;
    for (int t = 0; t < kTurns * 5; ++t) {
        const double build = TimedMs([&] { display.BuildHeadMeshes(); });
        // % binds before +, so slider 0 gets 10 + (7t mod 300): 10, 17, 24 and so on, up to 248 at
        // t = 34, a new value each turn.
        const double change = TimedMs([&] { lift.bmiChange(0, 10 + t * 7 % 300); });
        liftRatios.push_back(change / build);
        liftMs += change;
        buildMs += build;
    }
    std::printf("slider change: %.2f ms, BuildHeadMeshes alone: %.2f ms (means)\n", liftMs / (kTurns * 5),
                buildMs / (kTurns * 5));
    // Both ratios are medians of the ratios of single turns, while the lines above print means.
    std::printf("ratio star_load_vs_files %.2f\n", Median(loadRatios));
    std::printf("ratio facelift_vs_build_head %.2f\n", Median(liftRatios));
    return 0;
}
