// Saved outfits: a 96-dpi save beside one offscreen render of the same size plus writing it as BMP;
// the peak memory of a 600-dpi picture beside the picture's own size; the first thumbnails of a
// browser holding 200 saved outfits.
// Prints "ratio snapshot96_vs_render_bmp X", "ratio snapshot600_peak_vs_bitmap X" and the time to
// the first thumbnails. Needs a display (xvfb-run) and the demo program folder (MIRRA_HOME).

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "platform/DialogService.h"
#include "platform/OffscreenRender.h"
#include "platform/SceneView.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "stage/OutfitBrowser.h"
#include "stage/Outfits.h"

#include <QFile>
#include <QListWidget>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace mirra;
using namespace mirra::bench;

namespace {

// A field of /proc/self/status in KiB.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    UseBenchSurfaceFormat(4);
    Application app(argc, argv);
    const int turns = argc > 1 ? std::max(3, atoi(argv[1])) : 5;
    RecordingDialogService::installFresh();

    Tmain_form form;
    if (!StartWindow(form, "outfit_bench")) return 1;
    SceneView* view = form.viewer();

    // 96 dpi: the whole save (picture, record, browser refresh) beside render + BMP write.
    QTemporaryDir tmp;
    const int w = std::max(64, view->width() - 350), h = view->height();
    std::vector<double> save, plain;
    for (int turn = 0; turn < turns; ++turn) {
        save.push_back(TimedMs([&] { form.SaveOutfit(1.0); }));
        plain.push_back(TimedMs([&] {
            const QImage image = RenderOffscreen(view->root(), view->camera()->getViewMatrix(),
                                                 CameraProjection(form.focalLength(), double(w) / h), w, h, {0, 0, 0, 1});
            image.save(tmp.path() + QStringLiteral("/plain.bmp"), "BMP");
        }));
    }
    std::printf("96 dpi save %.1f ms, render + BMP write %.1f ms (%dx%d)\n", Median(save), Median(plain), w, h);
    std::printf("ratio snapshot96_vs_render_bmp %.3f\n", Median(plain) > 0 ? Median(save) / Median(plain) : 0.0);

    // 600 dpi: the peak resident memory the picture takes beyond what the program held before.
    {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
        const long before = StatusKiB("VmRSS");
        const QImage big = form.Snapshot(600.0 / 96.0);
        const long peak = StatusKiB("VmHWM");
        const double bitmapKiB = double(big.sizeInBytes()) / 1024.0;
        std::printf("600 dpi picture %dx%d (%.0f MiB): peak memory %.0f MiB above the %.0f MiB before\n", big.width(), big.height(),
                    bitmapKiB / 1024, (peak - before) / 1024.0, before / 1024.0);
        std::printf("ratio snapshot600_peak_vs_bitmap %.3f\n", bitmapKiB > 0 ? (peak - before) / bitmapKiB : 0.0);
    }

    // 200 saved outfits: from opening the 3D browser to the first screenful of thumbnails.
    {
        OutfitStore& store = form.outfitStore();
        const std::vector<TExport> existing = store.ReadOutfits();
        if (existing.empty()) return 1;
        const QImage picture(store.picturePath(existing.back()));
        const int have = int(existing.size());
        for (int i = have; i < 200; ++i) {
            TExport e = existing.back();
            e.time = e.caption = QStringLiteral("2026121300%1").arg(i, 4, 10, QLatin1Char('0'));
            store.Save(e, picture);
        }
        const double first = TimedMs([&] { form.bBrowseClick(); });
        const int outfits = form.outfitBrowser().Browse->count();
        const double all = first + TimedMs([&] {
            while (form.outfitBrowser().thumbnailsPending()) QCoreApplication::processEvents();
        });
        std::printf("%d saved outfits: first thumbnails after %.0f ms, all after %.0f ms\n", outfits, first, all);
        form.bBackClick();
        // Leave the folder as it was.
        const std::vector<TExport> now = store.ReadOutfits();
        for (int i = int(now.size()) - 1; i >= have; --i) store.Delete(i);
    }
    return 0;
}
