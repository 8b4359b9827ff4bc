// Exporting the person: writing the OBJ (with MTL and texture) beside tinyobjloader reading the
// written file back, on the shipped standard body placed as the program places it.
// Prints "ratio export_vs_tinyobj_parse X" (time of the export / time of the parse), and the
// same for the GLB export.

#include "BenchSupport.h"
#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"
#include "stage/PersonExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <tiny_obj_loader.h>

#include <cstdio>

using namespace mirra;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR", QStringLiteral(MIRRA_DEMO_DIR));
    CharacterScene scene;
    scene.ApplyStartupOrientation(45, 180);
    scene.PlaceCharacter(1, -40);
    MaterialLibrary lib(QStringLiteral("libbody"));
    if (LoadSlotFromContainer(demo + "/model/3ds/man.mz", scene.preview_mesh(), LineRule::AllCapped) != SlotLoad::Loaded ||
        !AttachTexture(scene.preview_mesh(), lib, QStringLiteral("Body_lib1"), demo + "/model/3ds/man.jpg", false)) {
        std::fprintf(stderr, "export_bench: no demo body under %s\n", qPrintable(demo));
        return 1;
    }
    scene.preview_mesh().setVisible(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("person.obj"));
    const QString glbPath = dir.filePath(QStringLiteral("person.glb"));
    std::vector<double> objMs, glbMs, parseMs;
    size_t vertices = 0;
    for (int run = 0; run < 9; ++run) {
        // Each run empties the folder first, so the OBJ, its MTL and texture, and the GLB are
        // written fresh rather than over the last run's files.
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(f));
        bool ok = true;
        // `ok` is folded with && across the export, the GLB export and the parse, so one check
        // after the three timings catches a failure in any of them.
        objMs.push_back(bench::TimedMs([&] { ok = ExportObj(scene, path).ok() && ok; }));
        glbMs.push_back(bench::TimedMs([&] { ok = ExportGlb(scene, glbPath).ok() && ok; }));
        // The parse runs after the OBJ export in the same run, so it reads the file just written.
        parseMs.push_back(bench::TimedMs([&] {
            tinyobj::ObjReader reader;
            ok = reader.ParseFromFile(path.toStdString()) && ok;
            // tinyobjloader keeps positions as flat x, y, z triples, hence the division by three;
            // the value kept is the last run's.
            vertices = reader.GetAttrib().vertices.size() / 3;
        }));
        if (!ok) {
            std::fprintf(stderr, "export_bench: export or parse failed\n");
            return 1;
        }
    }
    // Each figure is the median of the nine runs; for example, export 12 ms and parse 8 ms give a
    // ratio of 1.50.
    const double obj = bench::Median(objMs), glb = bench::Median(glbMs), parse = bench::Median(parseMs);
    std::printf("body vertices %zu, OBJ %lld bytes\n", vertices, static_cast<long long>(QFileInfo(path).size()));
    std::printf("export_obj %.2f ms, export_glb %.2f ms, tinyobj_parse %.2f ms (medians of %zu)\n", obj, glb, parse,
                objMs.size());
    std::printf("ratio export_vs_tinyobj_parse %.2f\n", obj / parse);
    std::printf("ratio export_glb_vs_tinyobj_parse %.2f\n", glb / parse);
    return 0;
}
