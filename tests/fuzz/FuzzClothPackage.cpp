// libFuzzer target over the solver package reader (".zpac", an INI file of fabric and solver
// settings): what is accepted lies in range and reads back the same from its own text.

#include "FuzzSupport.h"
#include "tryon/cloth/ClothPackage.h"

#include <cmath>

using namespace mirra;
using mirra::fuzz::Check;

namespace {

bool same(const cloth::ClothPackage& a, const cloth::ClothPackage& b) {
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x)); };
    return a.model == b.model && near(a.stretch, b.stretch) && near(a.bend, b.bend) && near(a.density, b.density) &&
           near(a.thickness, b.thickness) && near(a.friction, b.friction) && near(a.strainLimit, b.strainLimit) &&
           near(a.damping, b.damping) && near(a.gravity, b.gravity) && a.substeps == b.substeps &&
           a.iterations == b.iterations && near(a.timeLimit, b.timeLimit) && near(a.duration, b.duration) &&
           near(a.settle, b.settle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    const QString path = scratch.Put(QStringLiteral("fit.zpac"), data, size);
    cloth::ClothPackage p;
    QString why;
    if (!cloth::ReadClothPackage(path, p, &why)) {
        Check(why.startsWith(path + u':'), "a refused package names the file");
        return 0;
    }
    Check(!p.model.isEmpty(), "an accepted package names its model");
    for (double v : {p.stretch, p.bend, p.density, p.thickness, p.friction, p.strainLimit, p.damping, p.gravity,
                     p.timeLimit, p.duration, p.settle})
        Check(std::isfinite(v) && v >= 0, "settings are finite and not negative");
    Check(p.substeps >= 1 && p.substeps <= 200 && p.iterations >= 1 && p.iterations <= 50, "counts in range");
    Check(p.duration >= 0.1 && p.duration <= 60 && p.friction <= 2 && p.strainLimit <= 0.5, "ranges hold");
    // The package's own text reads back as the same package.
    const QByteArray text = cloth::ClothPackageText(p).toUtf8();
    const QString again = scratch.Put(QStringLiteral("again.zpac"), reinterpret_cast<const uint8_t*>(text.data()), size_t(text.size()));
    cloth::ClothPackage q;
    Check(cloth::ReadClothPackage(again, q, nullptr) && same(p, q), "a package round-trips through its text");
    return 0;
}
