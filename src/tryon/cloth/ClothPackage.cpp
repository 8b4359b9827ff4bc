/*
 * Reads and writes the solver package. ReadClothPackage starts from a ClothPackage holding its
 * default values and requires a non-empty [garment] model. It then passes each fabric and solve
 * key through Reader::number, which leaves absent keys at their defaults and records the first
 * unparsable or out-of-range value as an error. The package is copied to the caller only when
 * every key has passed, so a failed read leaves `out` untouched. ClothPackageText writes the same
 * keys back as INI text.
 */
#include "tryon/cloth/ClothPackage.h"

#include "body/StandardFrame.h"
#include "platform/Ini.h"

#include <QFileInfo>
#include <cmath>

namespace mirra::cloth {

// A metre is 100 centimetres; multiplying by kWorldUnitsPerCm and dividing by kBodyMeshScale turns
// those centimetres into stored body-mesh coordinates.
double MeshUnitsPerMetre() { return 100.0 * kWorldUnitsPerCm / kBodyMeshScale; }

namespace {

struct Reader {
    const IniFile& ini;
    QString error;

    template <class T>
    void number(const char* section, const char* key, T& value, double lo, double hi) {
        // Once one key has failed, every later key is skipped, so the message names the first bad
        // value in reading order.
        if (!error.isEmpty()) return;
        const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
        if (!ini.valueExists(s, k)) return;
        const QString text = ini.readString(s, k).trimmed();
        bool ok = false;
        double v = 0;
        // Integer fields parse with toInt, so "30.5" for substeps fails as not a number rather
        // than being truncated. The range check then runs on the parsed value as a double, e.g.
        // substeps=0 fails as outside 1 .. 200.
        if constexpr (std::is_integral_v<T>) {
            v = text.toInt(&ok);
        } else {
            v = text.toDouble(&ok);
        }
        if (!ok || !std::isfinite(v)) {
            error = QStringLiteral("%1: [%2] %3: \"%4\" is not a number").arg(ini.path(), s, k, text);
        } else if (v < lo || v > hi) {
            error = QStringLiteral("%1: [%2] %3: %4 is outside %5 .. %6").arg(ini.path(), s, k, text).arg(lo).arg(hi);
        } else {
            value = T(v);
        }
    }
};

}  // namespace

bool ReadClothPackage(const QString& path, ClothPackage& out, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!QFileInfo(path).isFile()) return fail(path + QStringLiteral(": no such package"));
    IniFile ini(path);
    IniReadBatch batch(ini);
    ClothPackage p;
    p.model = ini.readString(QStringLiteral("garment"), QStringLiteral("model")).trimmed();
    if (p.model.isEmpty()) return fail(path + QStringLiteral(": [garment] model: missing"));
    Reader r{ini, {}};
    r.number("fabric", "stretch", p.stretch, 1e-3, 1e7);
    r.number("fabric", "bend", p.bend, 0, 1e5);
    r.number("fabric", "density", p.density, 1e-3, 10);
    r.number("fabric", "thickness", p.thickness, 0, 50);
    r.number("fabric", "friction", p.friction, 0, 2);
    r.number("fabric", "strain_limit", p.strainLimit, 0, 0.5);
    r.number("fabric", "damping", p.damping, 0, 100);
    r.number("solve", "gravity", p.gravity, 0, 100);
    r.number("solve", "substeps", p.substeps, 1, 200);
    r.number("solve", "iterations", p.iterations, 1, 50);
    r.number("solve", "time_limit", p.timeLimit, 0.1, 86400);
    r.number("solve", "duration", p.duration, 0.1, 60);
    r.number("solve", "settle", p.settle, 0, 10);
    // Reached only after the model check, so a missing model is reported before any bad number.
    if (!r.error.isEmpty()) return fail(r.error);
    out = p;
    return true;
}

QString ClothPackageText(const ClothPackage& p) {
    // Plain concatenation: a model path may itself hold "%1"-like text.
    auto n = [](double v) { return QString::number(v, 'g', 10); };
    return QStringLiteral("[garment]\nmodel=") + p.model + QStringLiteral("\n[fabric]\nstretch=") + n(p.stretch) +
           QStringLiteral("\nbend=") + n(p.bend) + QStringLiteral("\ndensity=") + n(p.density) +
           QStringLiteral("\nthickness=") + n(p.thickness) + QStringLiteral("\nfriction=") + n(p.friction) +
           QStringLiteral("\nstrain_limit=") + n(p.strainLimit) + QStringLiteral("\ndamping=") + n(p.damping) +
           QStringLiteral("\n[solve]\ngravity=") + n(p.gravity) + QStringLiteral("\nsubsteps=") +
           QString::number(p.substeps) + QStringLiteral("\niterations=") + QString::number(p.iterations) +
           QStringLiteral("\ntime_limit=") + n(p.timeLimit) + QStringLiteral("\nduration=") + n(p.duration) +
           QStringLiteral("\nsettle=") + n(p.settle) + u'\n';
}

}  // namespace mirra::cloth
