// flat-garments: the 2D garments of the flat try-on. Each is a catalog garment drawn on the bare
// standard female from the four sides by the same capture code that draws the person's side
// pictures, at the same reference size, the person itself drawn into depth only, so each
// picture holds the garment alone on a clear ground and lies exactly on the person's picture.
// Written as one ".mmz" picture container per side: "cloths\favorite\" + name + "_F.mmz", …
// Also lays down the person's side pictures "model\exBody_F.bmp", … (plain ground), so the photo
// try-on program has a person to show before the fitting room first draws them.
//
// It draws through the try-on library, so it is a build tool of its own (flat-garments) rather
// than a sub-command of mirra-content, which stays independent of the window's libraries.

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/Container.h"
#include "catalog/CatalogFiles.h"
#include "tryon/BodyViewCapture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QThread>
#include <QPainter>
#include <osg/Notify>

#include <cstdio>
#include <cstring>

namespace mirra::content {

namespace {

struct FlatGarmentItem {
    const char* name;     // item name; its first character is the layer
    const char* keyname;  // the catalog garment drawn
    bool left = true;     // false: no "_L" picture
};

// Layers 1 (tops), 2 (trousers), 5 (dresses) and 7 (hosiery); the jeans come without a left side.
const FlatGarmentItem kItems[] = {
    {"1_yy", "tshirt"}, {"1_sweater", "sweater"}, {"2_trousers", "trousers"},
    {"2_jeans", "jeans", false}, {"5_sundress", "sundress"}, {"7_tights", "tights"},
};

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A contact sheet: the person's four sides (grey ground) with each garment on, one row each.
void WritePreview(const QString& folder, const std::array<QImage, kFlatSides>& person,
                  const std::vector<std::pair<QString, std::array<QImage, kFlatSides>>>& garments) {
    const int w = kFlatReferenceWidth / 3, h = kFlatReferenceHeight / 3;
    QImage sheet(w * kFlatSides, h * int(garments.size()), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t row = 0; row < garments.size(); ++row)
        for (int s = 0; s < kFlatSides; ++s) {
            const QRect cell(s * w, int(row) * h, w, h);
            p.drawImage(cell, person[size_t(s)]);
            p.drawImage(cell, garments[row].second[size_t(s)]);
            p.drawText(cell.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, garments[row].first + QLatin1String(kFlatSideSuffix[size_t(s)]));
        }
    p.end();
    QDir().mkpath(folder);
    sheet.save(QDir(folder).filePath(QStringLiteral("flat-garments.png")));
}

}  // namespace

int FlatGarments(const QStringList& args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: flat-garments PROGRAMDIR [--preview OUTDIR]\n");
        return 2;
    }
    QString preview;
    if (args.size() == 3 && args[1] == u"--preview") preview = args[2];
    else if (args.size() != 1) {
        std::fprintf(stderr, "usage: flat-garments PROGRAMDIR [--preview OUTDIR]\n");
        return 2;
    }
    SetProgramFolder(QFileInfo(args[0]).absoluteFilePath());
    // The catalogs as the program rebuilds them at start.
    BuildGarmentCatalog();
    BuildHairCatalog();
    BuildHeadCatalog();

    BodyViewCapture capture;
    QString why;
    if (!capture.loadPerson(StandardPersonOf(2), &why)) {
        std::fprintf(stderr, "flat-garments: %s\n", qPrintable(why));
        return 1;
    }
    BodyViewBackdrop grey;
    grey.colour = QColor(200, 200, 204);
    std::array<QImage, kFlatSides> person = capture.render(grey);
    if (person[0].isNull()) {
        // No GL context: once more, with OpenSceneGraph saying why.
        std::fprintf(stderr, "flat-garments: no offscreen OpenGL context on display '%s'; trying again\n",
                     qgetenv("DISPLAY").constData());
        osg::setNotifyLevel(osg::WARN);
        QThread::sleep(1);
        person = capture.render(grey);
    }
    if (!SaveBodyViews(person, ResolvePath(QStringLiteral("model\\")), QStringLiteral("exBody"), &why)) {
        std::fprintf(stderr, "flat-garments: %s\n", qPrintable(why));
        return 1;
    }

    const std::vector<TCloth> catalog = ReadGarmentCatalog();
    capture.setPersonAsMask(true);
    std::vector<std::pair<QString, std::array<QImage, kFlatSides>>> drawn;
    const QString folder = ResolvePath(QStringLiteral("cloths\\favorite\\"));
    QDir().mkpath(folder);
    for (const FlatGarmentItem& item : kItems) {
        const TCloth* garment = nullptr;
        for (const TCloth& c : catalog)
            if (c.keyname == QLatin1String(item.keyname)) garment = &c;
        capture.undress();
        if (!garment || !capture.wear(*garment)) {
            std::fprintf(stderr, "flat-garments: the garment '%s' cannot be put on\n", item.keyname);
            return 1;
        }
        BodyViewBackdrop clear;
        clear.colour = QColor(0, 0, 0, 0);
        const auto sides = capture.render(clear);
        for (int s = 0; s < kFlatSides; ++s) {
            if (sides[size_t(s)].isNull()) {
                std::fprintf(stderr, "flat-garments: no offscreen OpenGL context (needs an X display)\n");
                return 1;
            }
            if (!item.left && s == int(FlatSide::Left)) continue;
            const QString path = folder + QLatin1String(item.name) + QLatin1String(kFlatSideSuffix[size_t(s)]) + QStringLiteral(".mmz");
            const QByteArray png = PngBytes(sides[size_t(s)]);
            try {
                WriteFileBytes(path.toStdString(), PackContainerBytes(std::string_view(png.constData(), size_t(png.size()))));
            } catch (const ContainerError& e) {
                std::fprintf(stderr, "flat-garments: %s\n", e.what());
                return 1;
            }
        }
        // A garment left without a side has none of an earlier build either.
        if (!item.left) QFile::remove(folder + QLatin1String(item.name) + QStringLiteral("_L.mmz"));
        drawn.emplace_back(QString::fromLatin1(item.name), sides);
    }
    if (!preview.isEmpty()) WritePreview(preview, person, drawn);
    std::printf("%zu 2D garments in %s\n", drawn.size(), qPrintable(folder));
    return 0;
}

}  // namespace mirra::content

#ifdef MIRRA_FLAT_GARMENTS_TOOL
int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: flat-garments PROGRAMDIR [--preview OUTDIR]\n"
                    "Draws the 2D garments of the flat try-on into \"cloths\\favorite\\\" (needs a display).\n");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("OSG_NOTIFY_LEVEL")) osg::setNotifyLevel(osg::FATAL);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    mirra::RecordingDialogService::installFresh();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return mirra::content::FlatGarments(args);
}
#endif
