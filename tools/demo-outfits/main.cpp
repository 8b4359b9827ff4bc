// Lays down the demo's saved outfits: starts the program's main window hidden on the program
// folder given, dresses the standard female model three ways from the shipped catalogs and saves
// each outfit with the program's own save (its picture drawn by the offscreen renderer).
// Then it films the catwalk videos: the model in single garments, turned once around, written
// next to each garment's model as "<name>.wmv" (Motion-JPEG).
// Build step; needs an X display for OpenGL (the build runs it under a virtual display).

#include "catalog/TileWidgets.h"
#include "platform/DialogService.h"
#include "platform/MotionJpeg.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "stage/Backgrounds.h"
#include "stage/BackgroundStage.h"
#include "stage/Outfits.h"
#include "stage/StageCamera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <osg/Notify>

#include <cstdio>

using namespace mirra;

namespace {

// The n-th garment tile of the catalog on show, if there is one.
TFrameCloth* Garment(Tmain_form& form, int n) {
    const auto& tiles = form.catalogs().garmentTiles();
    return n < int(tiles.size()) ? tiles[size_t(n)] : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-outfits PROGRAMDIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("OSG_NOTIFY_LEVEL")) osg::setNotifyLevel(osg::FATAL);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MIRRA_HOME", argv[1]);
    qputenv("MIRRA_PORT", "127.0.0.1:1");  // no command port is needed
    Application app(argc, argv);
    RecordingDialogService::installFresh();

    // Made anew each build: the outfits of an earlier run go first.
    OutfitStore store;
    QDir(store.folder()).removeRecursively();

    Tmain_form form;
    form.SetWorkingMode(0);
    form.scene().PlaceCharacter(1, -40);
    form.SetCamera(StageCamera::kDefaultPosition, StageCamera::kDefaultFocal);
    form.scene().GLMesh2().setVisible(false);
    form.LoadStandardModel(2);
    if (form.scene().preview_mesh().empty()) {
        std::fprintf(stderr, "demo-outfits: the female model cannot be loaded\n");
        return 1;
    }
    const std::vector<TFrameHair*>& hair = form.catalogs().hairTiles();
    struct Look {
        std::vector<int> garments;  // tiles of the garment catalog
        int hair;
        int background;
        const char* time;
    } looks[] = {
        {{1}, 0, 0, "20261201100000"},      // a dress
        {{16, 4}, 2, 1, "20261202100000"},  // a tee and jeans
        {{12, 9}, 0, 2, "20261203100000"},  // a knit and a skirt
    };
    int saved = 0;
    for (const Look& look : looks) {
        for (int t = 1; t <= kGarmentSlots; ++t) form.scene().pant(t).setVisible(false);
        for (int n : look.garments)
            if (TFrameCloth* tile = Garment(form, n)) tile->click();
        if (!hair.empty()) hair[size_t(look.hair) % hair.size()]->click();
        if (!form.backgrounds().BackList2D.isEmpty())
            form.backgroundStage().V2ImageSelect(look.background % int(form.backgrounds().BackList2D.size()));
        // The view as large as in the window at its start-up size (the window is never shown).
        form.viewer()->resize(768, 856);
        if (!form.SaveOutfit(1.0, QString::fromLatin1(look.time))) {
            std::fprintf(stderr, "demo-outfits: an outfit cannot be saved\n");
            return 1;
        }
        ++saved;
    }
    std::printf("%d outfits in %s\n", saved, qPrintable(store.folder()));

    // Catwalk videos: 24 frames a turn, 8 a second, half the size of the view.
    QElapsedTimer clock;
    clock.start();
    int videos = 0;
    for (int n : {1, 3, 12}) {
        TFrameCloth* tile = Garment(form, n);
        if (!tile) continue;
        for (int t = 1; t <= kGarmentSlots; ++t) form.scene().pant(t).setVisible(false);
        tile->click();
        if (!hair.empty()) hair.front()->click();
        const QString model = tile->tile().record.model;
        const QString video = ResolvePath(model.left(model.lastIndexOf(u'.')) + QStringLiteral(".wmv"));
        std::vector<QImage> frames;
        for (int f = 0; f < 24; ++f) {
            QImage frame = form.Snapshot(0.5);
            frames.push_back(frame.copy(0, 0, frame.width() & ~1, frame.height() & ~1));
            form.stageCamera().TurnPerson(0, 15, 0);
        }
        QString why;
        if (!WriteMotionJpeg(video, frames, 8, 80, &why)) {
            std::fprintf(stderr, "demo-outfits: %s: %s\n", qPrintable(video), qPrintable(why));
            return 1;
        }
        ++videos;
    }
    std::printf("%d catwalk videos in %.1f s\n", videos, clock.elapsed() / 1000.0);
    return 0;
}
