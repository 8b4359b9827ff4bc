#include "FaceCalibration.h"

#include "expression/HeadTables.h"
#include "expression/LandmarkTables.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace mirra::scenery {

namespace {

struct P {
    double x, y, z;
};

P headUnits(int k) {
    const float* r = head::kVertexTable[k];
    return {16.0 * double(r[0]) - 0.5, 16.0 * double(r[1]) - 1.4, 16.0 * double(r[2])};
}

double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// 1 inside the ellipsoid with radii r around c, 0 beyond `outer` times them.
double falloff(const P& p, const P& c, const P& r, double outer) {
    const double dx = (p.x - c.x) / r.x, dy = (p.y - c.y) / r.y, dz = (p.z - c.z) / r.z;
    return 1.0 - smooth(1.0, outer, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// How far one landmark pixel moves the head, in raw table units per unit of weight: a picture
// pixel is 1 / 19.3 head units, a head unit 1 / 16 of a raw unit, and each weight divides the
// pixel move by its constant (FaceDeformationWeights).
constexpr double kRawPerPixel = 1.0 / (19.3 * 16.0);
constexpr double kMouthWidth = kRawPerPixel * 0.00958901 * 150;   // w0 = -dX / 0.00958901 / 150
constexpr double kMouthHeight = kRawPerPixel * 0.551701 * 350;    // w1 = -dY / 0.551701 / 350
constexpr double kEyeWidth = kRawPerPixel * 0.0741299 * 350;      // w2 = dX / 0.0741299 / 350
constexpr double kEyeHeight = kRawPerPixel * 0.04716 * 310;       // w3 = dY / 0.04716 / 310

}  // namespace

std::vector<std::array<float, 6>> FaceCalibrationRows(int k) {
    const P eyeR = headUnits(head::kQuickLandmarks[0].vertex), eyeL = headUnits(head::kQuickLandmarks[2].vertex);
    const P cornerR = headUnits(head::kQuickLandmarks[1].vertex), cornerL = headUnits(head::kQuickLandmarks[4].vertex);
    const double mid = 0.5 * (eyeR.x + eyeL.x);
    double neckY = 1e9;
    for (int j = 0; j < head::kVertexCount; ++j) neckY = std::min(neckY, headUnits(j).y);
    const P mouth{mid, 0.5 * (cornerR.y + cornerL.y), 0.5 * (cornerR.z + cornerL.z)};
    const double halfWidth = 0.5 * std::abs(cornerL.x - cornerR.x);
    // The left eye's eyeball centre, an eyeball radius behind the pupil; the right eye mirrors it.
    const P eyeCentre{2 * mid - eyeR.x, eyeR.y, eyeR.z - 1.65};

    std::vector<std::array<float, 6>> rows(size_t(head::kVertexCount));
    for (int j = 0; j < head::kVertexCount; ++j) {
        const P p = headUnits(j);
        const double side = p.x - mid;  // < 0: the person's right
        const double neck = smooth(neckY + 1.5, neckY + 4.0, p.y);
        const P pm{mid + std::abs(side), p.y, p.z};  // mirrored onto the left half
        std::array<double, 6> a{0, 0, 0, 0, 0, 0};
        if (k == 0 || k == 1) {
            const double f = neck * falloff(pm, mouth, {halfWidth + 0.6, 1.5, 3.6}, 2.3);
            if (k == 0) {
                a[0] = std::clamp(side / halfWidth, -1.0, 1.0);
                a[3] = kMouthWidth * f;
            } else {
                a[1] = 1;
                a[4] = kMouthHeight * f;
            }
        } else {
            const double f = neck * falloff(pm, eyeCentre, {2.5, 2.0, 3.4}, 1.9);
            if (k == 2) {
                // Both eyes towards the nose or away from it; nothing sideways on the midline.
                a[0] = (side < 0 ? 1 : -1) * smooth(0.0, 1.5, std::abs(side));
                a[3] = kEyeWidth * f;
            } else {
                a[1] = -1;
                a[4] = kEyeHeight * f;
            }
        }
        for (int i = 0; i < 6; ++i) rows[size_t(j)][size_t(i)] = float(a[size_t(i)]);
    }
    return rows;
}

void WriteFaceCalibrationTables(const QString& programFolder) {
    const char* labels[4] = {"嘴宽", "嘴高", "眼宽", "眼高"};
    for (int k = 0; k < 4; ++k) {
        const QString path = programFolder + QStringLiteral("/model/3ds/fcal-") + QString::fromUtf8(labels[k]) + QStringLiteral(".ini");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray text;
        char buf[160];
        for (const auto& r : FaceCalibrationRows(k)) {
            std::snprintf(buf, sizeof buf, "%.7g,%.7g,%.7g,%.7g,%.7g,%.7g\r\n", double(r[0]), double(r[1]), double(r[2]),
                          double(r[3]), double(r[4]), double(r[5]));
            text += buf;
        }
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace mirra::scenery
