// Demo content for self mode: the mannequin and a set of home-made garments the user can add in
// the panel "服装选择". They are copies of the standard female body and of catalog garments, scaled
// from the catalog slots' scale (0.03) to the self-mode slots' (0.1), with their texture and a
// display picture beside each.

#include "GarmentContent.h"

#include "scene/Container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <sstream>
#include <stdexcept>

namespace mirra::garmentgen {

namespace {

constexpr double kSelfScale = 0.03 / 0.1;

QString InFolder(const QString& programDir, const QString& relative) {
    QString path = programDir + QLatin1Char('/') + QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// The container with every vertex scaled about the origin, scrambled as self mode reads it (the
// first 501 lines).
void WriteScaled(const QString& from, const QString& to, LineRule fromRule = LineRule::Head501) {
    std::string text = InflateContainerBytes(ReadFileBytes(from.toStdString()));
    UnscramblePayload(text, fromRule);
    std::istringstream in(text);
    std::string out, line;
    out.reserve(text.size());
    while (std::getline(in, line)) {
        if (line.size() > 2 && line[0] == 'v' && line[1] == ' ') {
            std::istringstream v(line.substr(2));
            double x = 0, y = 0, z = 0;
            v >> x >> y >> z;
            char buf[96];
            std::snprintf(buf, sizeof buf, "v %.5f %.5f %.5f", x * kSelfScale, y * kSelfScale, z * kSelfScale);
            line = buf;
        }
        out += line;
        out += '\n';
    }
    ScramblePayload(out, LineRule::Head501);
    WriteFileBytes(to.toStdString(), PackContainerBytes(out));
}

void Copy(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy " + from.toStdString());
}

}  // namespace

void WriteHomeMadeContent(const QString& programDir) {
    WriteScaled(InFolder(programDir, QStringLiteral("model\\3ds\\woman.mz")), InFolder(programDir, QStringLiteral("model\\mannequin\\mannequin.mz")),
                LineRule::AllCapped);  // the standard bodies are scrambled throughout
    Copy(InFolder(programDir, QStringLiteral("model\\3ds\\woman.jpg")), InFolder(programDir, QStringLiteral("model\\mannequin\\mannequin.jpg")));
    // Garments that can be worn together; the tights have a transparent texture.
    for (const char* key : {"sweater", "pleated", "trench", "tights", "aline", "jeans"}) {
        const GarmentDef* def = nullptr;
        for (const GarmentDef& d : DemoGarments())
            if (QLatin1String(d.key) == QLatin1String(key)) def = &d;
        if (!def || def->colours.empty()) throw std::runtime_error(std::string("no demo garment ") + key);
        const QString folder = GarmentFolder(*def);
        const QString name = QString::fromLatin1(key);
        const QString picture = PictureName(*def, def->colours.front());
        WriteScaled(InFolder(programDir, folder + name + QStringLiteral(".mz")), InFolder(programDir, QStringLiteral("cloths\\diy\\") + name + QStringLiteral(".mz")));
        Copy(InFolder(programDir, folder + picture),
             InFolder(programDir, QStringLiteral("cloths\\diy\\") + name + QLatin1Char('.') + QFileInfo(picture).suffix()));
        Copy(InFolder(programDir, folder + name + QStringLiteral(".png")), InFolder(programDir, QStringLiteral("cloths\\diy\\") + name + QStringLiteral("_icon.png")));
    }
}

}  // namespace mirra::garmentgen
