/*
 * Defines three scan persons and writes a re-meshed OBJ body, a skin picture and a measurement
 * text for each one. WriteScanBodies builds a fine body, which yields girth scales and carries the
 * painted skin. It then builds a coarser body with those scales, splits each triangle at its
 * centre, sets it on the floor and measures that scanned mesh. File names use backslashes and
 * become real paths, with their parent folders created, only when they are written.
 */
#include "ScanBodies.h"

#include "BodyContent.h"
#include "SkinTexture.h"
#include "body/StandardFrame.h"
#include "scene/Container.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mirra::bodygen {

namespace {

// Starts from the standard plan of the given sex, sets softness, then lets the shape function
// overwrite chosen measures; any measure it leaves alone keeps the standard value. Capture-free
// lambdas convert to the function pointer.
ScanBody Make(const char* name, int sex, double softness, QColor tone, bool annotated,
              void (*shape)(BodyMeasures&)) {
    ScanBody s{name, StandardBodyPlan(sex, 1), tone, annotated};
    s.plan.style.softness = softness;
    shape(s.plan.m);
    return s;
}

// Turns backslashes in the relative name into slashes and creates the parent folder as a side
// effect, e.g. folder "out" and "body\anna.obj" give "out/body/anna.obj" after making "out/body".
QString Resolve(const QString& folder, const QString& relative) {
    const QString path = folder + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

}  // namespace

const std::vector<ScanBody>& ScanBodies() {
    // Built once on first call; the returned reference stays valid for the rest of the program.
    static const std::vector<ScanBody> bodies = {
        Make("anna", 2, -0.2, QColor(238, 204, 182), true,
             [](BodyMeasures& m) {
                 m.bust = 84, m.underbust = 70, m.waist = 62, m.abdomen = 74, m.hip = 93, m.thigh = 54;
                 m.shoulderWidth = 38, m.upperArm = 24, m.calf = 33, m.inseam = 86, m.kneeHeight = 51;
             }),
        Make("lena", 2, 0.6, QColor(226, 184, 156), false,
             [](BodyMeasures& m) {
                 m.bust = 96, m.underbust = 78, m.waist = 73, m.abdomen = 86, m.hip = 104, m.thigh = 60;
                 m.shoulderWidth = 40, m.upperArm = 29, m.forearm = 24, m.calf = 37, m.neck = 32;
             }),
        Make("marco", 1, 0.3, QColor(214, 170, 138), false,
             [](BodyMeasures& m) {
                 m.bust = 103, m.underbust = 94, m.waist = 86, m.abdomen = 90, m.hip = 99, m.thigh = 57;
                 m.shoulderWidth = 47, m.upperArm = 33, m.forearm = 28.5, m.neck = 38, m.calf = 38;
             }),
    };
    return bodies;
}

QString ScanMeshPath(const ScanBody& s) { return QStringLiteral("body\\") + QString::fromLatin1(s.name) + ".obj"; }
QString ScanTexturePath(const ScanBody& s) {
    return QStringLiteral("body\\") + QString::fromLatin1(s.name) + ".jpg";
}
QString ScanMeasurePath(const ScanBody& s) {
    return QStringLiteral("body\\") + QString::fromLatin1(s.name) + ".txt";
}

BodyMesh RemeshLikeAScan(const BodyMesh& mesh) {
    // Keeps every original vertex and adds one centroid vertex and one centroid texture coordinate
    // per triangle, tagged with the triangle's region; each triangle becomes three, each running
    // along one original edge to the centre, so winding is kept. A mesh of 6 vertices and 8
    // triangles gives 14 vertices and 24 triangles.
    BodyMesh out = mesh;
    out.triangles.clear();
    for (const auto& t : mesh.triangles) {
        const osg::Vec3d c = (mesh.positions[t.v[0]] + mesh.positions[t.v[1]] + mesh.positions[t.v[2]]) / 3.0;
        const osg::Vec2d uv = (mesh.uvs[t.t[0]] + mesh.uvs[t.t[1]] + mesh.uvs[t.t[2]]) / 3.0;
        const int g = static_cast<int>(out.positions.size());
        const int gt = static_cast<int>(out.uvs.size());
        out.positions.push_back(c);
        out.vertexRegion.push_back(t.region);
        out.uvs.push_back(uv);
        for (int k = 0; k < 3; ++k)
            out.triangles.push_back({{t.v[k], t.v[(k + 1) % 3], g}, {t.t[k], t.t[(k + 1) % 3], gt}, t.region});
    }
    return out;
}

std::string ScanMeasureText(const ScanBody& s, const BodyMesh& scanned) {
    const auto& params = BodyParameters();
    std::string text;
    if (s.annotated) text += "# 三维扫描测量 单位：厘米\n";
    char line[160];
    // The measures a scanner reports: stature, girths and the main lengths.
    for (size_t k = 0; k < params.size(); ++k) {
        const ParameterDef& d = params[k];
        // Plan value divided by ten for centimetres; it stays for lengths and for girths whose
        // measurement on the mesh gives no positive value.
        double cm = ParameterValue(s.plan, static_cast<int>(k)) / 10.0;
        if (d.kind == ParamKind::Stature) {
            double lo = 1e9, hi = -1e9;
            for (const auto& p : scanned.positions) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
            // Stature is the vertical extent of the scanned mesh, so it does not depend on where
            // the floor lies.
            cm = hi - lo;
        } else if (d.kind == ParamKind::Girth) {
            const double measured = MeasureGirth(scanned, d.girth);
            if (measured > 0) cm = measured;
        } else if (d.kind == ParamKind::BustSpan || d.kind == ParamKind::BackLength) {
            continue;  // not taken by the scanner
        }
        std::snprintf(line, sizeof line, "%s=%.1f\n", d.name, cm);
        text += line;
        // Inserted after the parameter with index 4, so it is missing when that parameter is one
        // of the skipped kinds.
        if (s.annotated && k == 4) text += "鞋码=38\n";  // a measure the body parameters do not have
    }
    return text;
}

void WriteScanBodies(const QString& folder, const PlacedHead& head) {
    const osg::Matrixd toStored = BodyFrameToBodyMesh();
    for (const ScanBody& s : ScanBodies()) {
        GirthScales scales;
        // The skin is painted on the finer surface of the same body; the charts are the same.
        const BodyMesh fine = BuildBody(s.plan, head, &scales);
        // Built again with the girth scales the fine build returned, so both surfaces share the
        // same proportions.
        BodyMesh scanned = RemeshLikeAScan(BuildBodyWithScales(s.plan, head, scales, 1));
        // The coarser surface reaches a little lower: the soles go back onto the floor.
        double floor = 1e9;
        for (const auto& p : scanned.positions) floor = std::min(floor, p.y());
        for (auto& p : scanned.positions) p.y() -= floor;
        WriteFileBytes(Resolve(folder, ScanMeshPath(s)).toStdString(),
                       "# scanned body " + std::string(s.name) + "\n" + BodyObjText(scanned, toStored));
        QImageWriter w(Resolve(folder, ScanTexturePath(s)), "jpg");
        w.setQuality(90);
        // The skin is painted from the fine mesh, 1024 pixels square at JPEG quality 90; a failed
        // write throws.
        if (!w.write(PaintSkinTexture(fine, s.tone, 1024)))
            throw std::runtime_error("cannot write " + ScanTexturePath(s).toStdString());
        WriteFileBytes(Resolve(folder, ScanMeasurePath(s)).toStdString(), ScanMeasureText(s, scanned));
    }
}

}  // namespace mirra::bodygen
