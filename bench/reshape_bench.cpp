// One body slider change on the female standard body wearing two garments, on the demo program
// folder (MIRRA_HOME, or the build's own):
//   reshape: BodyShaper recomputes the changed slider, GarmentFollower moves the garments from
//            their bases, the drawn meshes are updated;
//   reload:  the body container is loaded again, the offsets of every slider are computed from
//            every table, the body is moved, the garment maps are read again and the garments
//            shifted, the drawn meshes are updated.
// Turns alternate; medians are printed. Ends with "ratio reshape_vs_reload VALUE".

#include "body/BodyShape.h"
#include "catalog/CatalogFiles.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"
#include "scene/SlotLoading.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <cstdio>
#include <vector>

using namespace mirra;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("MIRRA_HOME")) SetProgramFolder(QStringLiteral(MIRRA_DEMO_DIR));
    const int turns = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    const std::vector<TModelClass> rows = ReadBodyModels();
    const std::vector<TModelInstant> models = ReadModels([](int) { return 0; });
    if (rows.size() < 2 || models.size() < 2) {
        std::fprintf(stderr, "reshape_bench: no body models in %s\n", qPrintable(ProgramFolder()));
        return 1;
    }
    const std::vector<tItemClass>& items = rows[1].items;
    const QString bodyFile = models[1].file3ds;

    std::vector<CalibrationTable> tables;
    for (const tItemClass& item : items)
        tables.push_back(ReadCalibrationTable(
            ResolvePath(QStringLiteral("model\\3ds\\fcal-") + item.name + QStringLiteral(".ini"))));

    // Two female garments with maps, of different kinds.
    std::vector<TCloth> chosen;
    for (const TCloth& c : ReadGarmentCatalog()) {
        if (c.sex != 2 || !QFileInfo::exists(GarmentMapPath(c.model))) continue;
        if (!chosen.empty() && chosen.front().clothType == c.clothType) continue;
        chosen.push_back(c);
        if (chosen.size() == 2) break;
    }
    if (chosen.size() < 2) {
        std::fprintf(stderr, "reshape_bench: fewer than two female garments with maps\n");
        return 1;
    }

    FreeFormMesh body(QStringLiteral("preview_mesh"));
    if (LoadSlotFromContainer(bodyFile, body, LineRule::AllCapped) != SlotLoad::Loaded) {
        std::fprintf(stderr, "reshape_bench: cannot load %s\n", qPrintable(bodyFile));
        return 1;
    }
    const std::vector<Vec3> bodyBase = body.data().positions;
    std::vector<std::unique_ptr<FreeFormMesh>> garments;
    std::vector<GarmentFollower> followers;
    std::vector<std::vector<Vec3>> garmentBases;
    for (const TCloth& c : chosen) {
        auto mesh = std::make_unique<FreeFormMesh>(QStringLiteral("pant%1").arg(c.clothType));
        if (LoadSlotFromContainer(c.model, *mesh, LineRule::Head501) != SlotLoad::Loaded) {
            std::fprintf(stderr, "reshape_bench: cannot load %s\n", qPrintable(c.model));
            return 1;
        }
        garmentBases.push_back(mesh->data().positions);
        followers.emplace_back(mesh->data().positions, ReadGarmentMap(GarmentMapPath(c.model)));
        garments.push_back(std::move(mesh));
    }
    size_t garmentVertices = 0;
    for (const auto& g : garments) garmentVertices += g->data().positions.size();

    BodyShaper shaper;
    shaper.setParameterCount(items.size());
    for (size_t p = 0; p < tables.size(); ++p) shaper.setCalibration(p, tables[p]);
    shaper.setBody(bodyBase);

    // Every slider a little off its default, so that the old way has every table to go through;
    // each turn moves one slider.
    std::vector<float> values(items.size());
    for (size_t p = 0; p < items.size(); ++p) values[p] = items[p].defaultValue + (p % 2 ? -10.0f : 10.0f);
    auto amountOf = [&](size_t p) { return ParameterAmount(int(p), values[p], items[p].defaultValue, values[0]); };
    for (size_t p = 0; p < items.size(); ++p) shaper.setAmount(p, amountOf(p));
    shaper.update();

    auto reshape = [&]() {
        // After slider 0 every height-scaled amount changes too; the shaper recomputes only those.
        for (size_t p = 0; p < items.size(); ++p) shaper.setAmount(p, amountOf(p));
        shaper.update();
        body.data().positions = shaper.positions();
        body.updateVertices();
        for (size_t g = 0; g < garments.size(); ++g) {
            followers[g].apply(garments[g]->data().positions, shaper.followOffsets());
            garments[g]->updateVertices();
        }
    };
    auto reload = [&]() {
        LoadSlotFromContainer(bodyFile, body, LineRule::AllCapped);
        std::vector<Vec3> offsets(body.data().positions.size());
        for (size_t p = 0; p < tables.size(); ++p) {
            const float a = amountOf(p);
            if (a == 0) continue;
            const auto& rowsP = tables[p].rows;
            for (size_t j = 0; j < offsets.size() && j < rowsP.size(); ++j) {
                offsets[j].x += a * rowsP[j][0] * rowsP[j][3];
                offsets[j].y += a * rowsP[j][1] * rowsP[j][4];
                offsets[j].z += a * rowsP[j][2] * rowsP[j][5];
            }
        }
        for (size_t j = 0; j < offsets.size(); ++j) {
            Vec3& v = body.data().positions[j];
            v.x += offsets[j].x, v.y += offsets[j].y, v.z += offsets[j].z;
        }
        body.updateVertices();
        for (size_t g = 0; g < garments.size(); ++g) {
            garments[g]->data().positions = garmentBases[g];  // the old way shifts what is there; start alike
            FollowBody(garments[g]->data(), ReadGarmentMap(GarmentMapPath(chosen[g].model)), offsets);
            garments[g]->updateVertices();
        }
    };

    std::vector<double> a, b;
    const size_t moved[] = {2, 0, 6, 10, 5};
    for (int t = 0; t < turns; ++t) {
        const size_t p = moved[size_t(t) % std::size(moved)];
        values[p] += (t / std::size(moved)) % 2 ? -5.0f : 5.0f;
        double t0 = NowMs();
        reshape();
        a.push_back(NowMs() - t0);
        t0 = NowMs();
        reload();
        b.push_back(NowMs() - t0);
        app.processEvents();  // redraw requests of the updated meshes
    }
    const double ma = Median(a), mb = Median(b);
    std::printf("body %zu vertices, garments %s + %s (%zu vertices), %zu tables, %d turns\n", bodyBase.size(),
                qPrintable(chosen[0].keyname), qPrintable(chosen[1].keyname), garmentVertices, tables.size(), turns);
    std::printf("reshape median %.3f ms (target <= 16 ms)\n", ma);
    std::printf("reload median %.3f ms\n", mb);
    std::printf("ratio reshape_vs_reload %.4f\n", ma / mb);
    return 0;
}
