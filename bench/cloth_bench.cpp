// The cloth solver on the demo content: the standard female body and a favourite garment.
//
// Prints "ratio sdf_vs_bruteforce X" (the solver's distance queries, sampled from the narrow-band
// field, beside trying every body triangle, on the garment's vertices) and
// "ratio sdf_exact_vs_bruteforce X" (exact closest points through the field's buckets), then a
// whole drape as clolli runs it: its wall time, the deepest vertex inside the body (exact
// distance) and the edge lengths against rest. With "--shots DIR" it also draws the draped
// garment on the body from the front, the left, the back and the right into DIR.
// The program folder is MIRRA_PROGRAM_DIR (the build's demo folder by default); the garment is
// "cloths\favorite\blouse" unless "--garment NAME" names another; "--package FILE" takes the
// solver settings from FILE instead of the garment's own package, "--body FILE" another body
// (an OBJ in the body mesh's frame, such as a scan under "body\").

#include "BenchSupport.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "scene/SlotLoading.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/ClothPackage.h"
#include "tryon/cloth/ClothSolver.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/Material>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace mirra;
using namespace mirra::cloth;
using mirra::bench::Median;
using mirra::bench::TimedMs;

namespace {

osg::ref_ptr<osg::Geode> meshNode(const std::vector<Vec3>& pos, const std::vector<std::array<int, 3>>& tris, osg::Vec4 colour) {
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array, n = new osg::Vec3Array;
    for (const auto& t : tris) {
        osg::Vec3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = osg::Vec3(pos[size_t(t[k])].x, pos[size_t(t[k])].y, pos[size_t(t[k])].z);
        osg::Vec3 fn = (p[1] - p[0]) ^ (p[2] - p[0]);
        fn.normalize();
        for (int k = 0; k < 3; ++k) v->push_back(p[k]), n->push_back(fn);
    }
    // Smooth normals: average the face normals at each position.
    std::vector<osg::Vec3> acc(pos.size());
    for (size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) acc[size_t(tris[i][k])] += (*n)[i * 3];
    for (size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            osg::Vec3 s = acc[size_t(tris[i][k])];
            s.normalize();
            (*n)[i * 3 + size_t(k)] = s;
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v);
    g->setNormalArray(n, osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, GLsizei(v->size())));
    osg::ref_ptr<osg::Material> m = new osg::Material;
    m->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
    m->setAmbient(osg::Material::FRONT_AND_BACK, colour * 0.3f);
    g->getOrCreateStateSet()->setAttributeAndModes(m);
    g->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g);
    return geode;
}

void shoot(const QString& folder, const QString& name, const ClothMesh& body, const std::vector<Vec3>& garment,
           const std::vector<std::array<int, 3>>& garmentTris) {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::LightSource> light = new osg::LightSource;
    light->getLight()->setLightNum(0);
    light->getLight()->setDiffuse(osg::Vec4(0.9f, 0.9f, 0.9f, 1));
    light->getLight()->setAmbient(osg::Vec4(0.3f, 0.3f, 0.3f, 1));
    root->addChild(light);
    root->getOrCreateStateSet()->setMode(GL_LIGHT0, osg::StateAttribute::ON);
    root->addChild(meshNode(body.mesh.positions, body.triangles(), osg::Vec4(0.85f, 0.72f, 0.62f, 1)));
    root->addChild(meshNode(garment, garmentTris, osg::Vec4(0.25f, 0.45f, 0.8f, 1)));
    const osg::Vec3d centre(0, 0, 1000);
    QImage strip(4 * 480, 800, QImage::Format_RGB32);
    for (int s = 0; s < 4; ++s) {
        const double a = s * osg::PI_2;
        // Front: the camera on -y looking at the person's face; then a quarter turn each.
        const osg::Vec3d eye = centre + osg::Vec3d(std::sin(a), -std::cos(a), 0.15) * 5000;
        light->getLight()->setPosition(osg::Vec4(osg::Vec3(eye + osg::Vec3d(800, 0, 1500)), 1));
        const QImage img = RenderOffscreen(root, osg::Matrixd::lookAt(eye, centre, osg::Vec3d(0, 0, 1)),
                                           osg::Matrixd::perspective(24, 0.6, 100, 20000), 480, 800, osg::Vec4(1, 1, 1, 1));
        if (img.isNull()) {
            std::fprintf(stderr, "cloth_bench: no offscreen picture (a display is needed)\n");
            return;
        }
        QPainter(&strip).drawImage(s * 480, 0, img);
    }
    // Front, left, back, right.
    const QString path = folder + u'/' + name + QStringLiteral("_sides.png");
    if (!strip.save(path)) std::fprintf(stderr, "cloth_bench: cannot write %s\n", qPrintable(path));
    else std::printf("picture %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString shots, name = QStringLiteral("blouse"), zpacArg, bodyArg;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--shots") shots = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--garment") name = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--package") zpacArg = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--body") bodyArg = QString::fromLocal8Bit(argv[++i]);
    }
    const QString folder = qEnvironmentVariable("MIRRA_PROGRAM_DIR", QStringLiteral(MIRRA_DEMO_DIR));
    SetProgramFolder(folder);

    ClothMesh body, garment;
    std::string error;
    QString why;
    if (!bodyArg.isEmpty()) {
        if (!ReadMeshFile(bodyArg, body, &why)) {
            std::fprintf(stderr, "cloth_bench: %s\n", qPrintable(why));
            return 1;
        }
    } else if (LoadMeshDataFromContainer(ResolvePath(QStringLiteral("model\\3ds\\woman.mz")), body.mesh, LineRule::AllCapped,
                                         &error) != SlotLoad::Loaded) {
        std::fprintf(stderr, "cloth_bench: no standard female body in %s: %s\n", qPrintable(folder), error.c_str());
        return 1;
    }
    ClothPackage package;
    const QString zpac = !zpacArg.isEmpty() ? zpacArg : ResolvePath(QStringLiteral("cloths\\favorite\\") + name + QStringLiteral(".zpac"));
    if (!ReadClothPackage(zpac, package, &why)) {
        std::fprintf(stderr, "cloth_bench: %s; the defaults are used\n", qPrintable(why));
        package.model = QStringLiteral("cloths\\favorite\\") + name + QStringLiteral(".mz");
    }
    if (!ReadMeshFile(ResolvePath(package.model), garment, &why)) {
        std::fprintf(stderr, "cloth_bench: %s\n", qPrintable(why));
        return 1;
    }
    const auto bodyTris = body.triangles(), garmentTris = garment.triangles();
    const double unit = MeshUnitsPerMetre();

    // Distance queries at the garment's vertices, in metres as the solver asks them.
    SignedDistanceField field;
    std::vector<osg::Vec3d> bodyM(body.mesh.positions.size());
    for (size_t i = 0; i < bodyM.size(); ++i)
        bodyM[i] = osg::Vec3d(body.mesh.positions[i].x, body.mesh.positions[i].y, body.mesh.positions[i].z) / unit;
    const double buildMs = TimedMs([&] { field.build(bodyM, bodyTris); });
    std::vector<osg::Vec3d> queries;
    for (size_t i = 0; i < garment.mesh.positions.size(); i += 5) {
        const Vec3& p = garment.mesh.positions[i];
        queries.push_back(osg::Vec3d(p.x, p.y, p.z) / unit);
    }
    std::vector<double> sampleMs, exactMs, bruteMs;
    double sink = 0;
    int mismatches = 0;
    for (int turn = 0; turn < 3; ++turn) {
        bruteMs.push_back(TimedMs([&] {
            for (const auto& q : queries) sink += field.bruteForce(q);
        }));
        // The sampled queries are so quick that they are repeated to be timed; the time is per round.
        constexpr int kRounds = 50;
        sampleMs.push_back(TimedMs([&] {
            for (int r = 0; r < kRounds; ++r)
                for (const auto& q : queries) {
                    osg::Vec3d g;
                    sink += field.sample(q, &g);
                }
        }) / kRounds);
        exactMs.push_back(TimedMs([&] {
            for (const auto& q : queries) sink += field.exact(q);
        }));
    }
    for (const auto& q : queries)
        if (std::abs(field.exact(q) - field.bruteForce(q)) > 1e-12) ++mismatches;
    double worstSample = 0;
    for (const auto& q : queries)
        if (const double e = field.exact(q); std::abs(e) < field.bandWidth() * 0.5)
            worstSample = std::max(worstSample, std::abs(field.sample(q) - e));
    std::printf("field: %zu triangles, built in %.0f ms; %zu queries; exact differs from brute force at %d; "
                "largest sampling error in the band %.3f mm (checksum %.3g)\n",
                field.triangleCount(), buildMs, queries.size(), mismatches, worstSample * 1000, sink);

    // A whole drape as clolli runs it.
    ClothSolver solver(package, unit);
    SolveReport report;
    const double drapeMs = TimedMs([&] {
        solver.setBody(body.mesh.positions, bodyTris);
        solver.setGarment(garment.mesh.positions, garmentTris);
        report = solver.solve();
    });
    const std::vector<Vec3> out = solver.positions();
    double deepest = 0, lo = 1e9, hi = 0;
    size_t edges = 0, within = 0, worstEdgeAt = 0, longEdges = 0, longOutside = 0;
    size_t deepestAt = 0, inside = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double d = -solver.field().exact(osg::Vec3d(out[i].x, out[i].y, out[i].z) / unit);
        inside += d > 0;
        if (d > deepest) deepest = d, deepestAt = i;
    }
    for (const auto& t : garmentTris)
        for (int k = 0; k < 3; ++k) {
            const Vec3 &a0 = garment.mesh.positions[size_t(t[k])], &b0 = garment.mesh.positions[size_t(t[(k + 1) % 3])];
            const Vec3 &a1 = out[size_t(t[k])], &b1 = out[size_t(t[(k + 1) % 3])];
            const double rest = std::hypot(a0.x - b0.x, a0.y - b0.y, a0.z - b0.z);
            if (rest <= 0) continue;
            const double r = std::hypot(a1.x - b1.x, a1.y - b1.y, a1.z - b1.z) / rest;
            ++edges;
            within += r >= 0.9 && r <= 1.1;
            // Sliver edges under 2 mm take the rounding of every push; the rest must hold.
            if (rest / unit >= 0.002) ++longEdges, longOutside += r < 0.9 || r > 1.1;
            if (rest / unit >= 0.002 && (r < lo || r > hi)) {
                if (std::abs(std::log(r)) > std::max(std::abs(std::log(lo)), std::abs(std::log(hi)))) worstEdgeAt = size_t(t[k]);
                lo = std::min(lo, r), hi = std::max(hi, r);
            }
        }
    static const char* const kEnds[] = {"settled", "duration", "time limit", "cancelled"};
    std::printf("drape %s: %zu vertices, %s after %.2f s simulated (rms speed %.4f m/s, %d pushed out before, %d after)\n",
                qPrintable(name), out.size(), kEnds[int(report.end)], report.simulatedSeconds, report.rmsSpeed,
                report.pushedOut, report.finalPushOut);
    std::printf("drape_ms %.0f\n", drapeMs);
    std::printf("max_penetration_mm %.3f\n", deepest * 1000);
    std::printf("vertices inside the body: %zu; the deepest, %zu, at (%.0f, %.0f, %.0f)\n", inside, deepestAt,
                double(out[deepestAt].x), double(out[deepestAt].y), double(out[deepestAt].z));
    std::printf("edges within 0.9 .. 1.1 of rest: %.2f %%; edges of 2 mm and more: %.3f .. %.3f of rest, %zu of %zu outside 0.9 .. 1.1\n",
                100.0 * double(within) / double(std::max<size_t>(edges, 1)), lo, hi, longOutside, longEdges);
    std::printf("the most distorted edge starts at vertex %zu (%.0f, %.0f, %.0f)\n", worstEdgeAt, double(out[worstEdgeAt].x),
                double(out[worstEdgeAt].y), double(out[worstEdgeAt].z));
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        shoot(shots, name + QStringLiteral("_before"), body, garment.mesh.positions, garmentTris);
        shoot(shots, name, body, out, garmentTris);
    }
    std::printf("ratio sdf_vs_bruteforce %.6f\n", Median(sampleMs) / Median(bruteMs));
    std::printf("ratio sdf_exact_vs_bruteforce %.6f\n", Median(exactMs) / Median(bruteMs));
    return 0;
}
