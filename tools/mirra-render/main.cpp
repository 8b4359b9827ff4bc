// mirra-render: what the fitting room shows for a person and an outfit, drawn without a window
// into a PNG and/or exported as OBJ and GLB. It starts the program's own main window hidden
// (the same start-up load, catalogs, scene and dressing) and draws its scene offscreen.

#include "platform/DialogService.h"
#include "platform/OffscreenRender.h"
#include "platform/SceneView.h"
#include "scene/CharacterScene.h"
#include "shell/Application.h"
#include "shell/MainForm.h"
#include "stage/BackgroundStage.h"
#include "stage/OutfitBrowser.h"
#include "stage/PersonExport.h"
#include "stage/StageCamera.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <osg/Notify>

#include "../common/ToolMain.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Shown for --help and passed to tool::Run; UsageError means status 2 and Failure status 1 as
// listed.
constexpr const char* kUsage = R"(usage:
  mirra-render [--person N | --sex 1|2] [--outfit N] [--wear KEYNAME,...] [--background NAME]
               [--view front|back|left|right] [--size WxH] [--png OUT.png] [--obj OUT.obj]
               [--glb OUT.glb]
  mirra-render --help

Draws what the fitting room shows, without a window, and/or exports the dressed person.
  --person N      stored person N (1-based, "model\ini\humans.ini")
  --sex 1|2       the standard male (1) or female (2) model
                  (neither: the standard female model dressed as at start-up)
  --outfit N      saved outfit N (1-based, "Scene\Export\Export.ini"), as "3D浏览" dresses it
  --wear K,...    puts on the garments, hairstyles and accessories with these catalog key names
  --background B  a 2D picture or 3D set of "Scene\2D" / "Scene\3D" by name (without suffix)
  --view V        the person turned: front (default), back, left (as "左转" turns), right
  --size WxH      picture size in pixels, default 600x800, at most 8192x8192
  --png FILE      the picture;  --obj FILE  OBJ + MTL + textures;  --glb FILE  binary glTF
At least one of --png, --obj, --glb. OBJ and GLB are in metres, y up, feet at 0; a file name
that is taken gets "_2", "_3", ... Each written file is printed as  KIND<TAB>PATH.
Drawing needs an X display for OpenGL (e.g. xvfb-run -a mirra-render ...); exporting does not.
Exit status: 0 done, 1 failed (unknown key, unreadable content, write failed), 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

// Pictures are drawn in tiles, so no buffer limit applies; the cap keeps a picture's memory sane.
constexpr int kMaxSide = 8192;

struct Options {
    // Optional so "not given" differs from any value: person and sex exclude each other, and none
    // of the three given triggers the default dressing.
    std::optional<int> person, sex, outfit;
    QStringList wear;
    QString background;
    QString view = QStringLiteral("front");
    int width = 600, height = 800;
    QString png, obj, glb;
};

// QString::toInt fails on non-digits and on overflow, and both bounds are inclusive, e.g. --sex 3
// is rejected with "from 1 to 2".
int ParseInt(std::string_view option, const std::string& value, int lo, int hi) {
    bool ok = false;
    const int v = QString::fromStdString(value).toInt(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError{std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + value + "'"};
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the next argument by advancing i, so an option's value is never read as an
        // option; a missing value is a usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--person") {
            o.person = ParseInt(arg, value(), 1, 1000000);
        } else if (arg == "--sex") {
            o.sex = ParseInt(arg, value(), 1, 2);
        } else if (arg == "--outfit") {
            o.outfit = ParseInt(arg, value(), 1, 1000000);
        } else if (arg == "--wear") {
            // Splits on commas and drops empty or blank names after trimming, so "a, ,b" gives a
            // and b; repeated --wear options add to the same list.
            for (const QString& k : QString::fromStdString(value()).split(u',', Qt::SkipEmptyParts))
                if (!k.trimmed().isEmpty()) o.wear << k.trimmed();
        } else if (arg == "--background") {
            o.background = QString::fromStdString(value());
        } else if (arg == "--view") {
            o.view = QString::fromStdString(value());
            if (!QStringList{"front", "back", "left", "right"}.contains(o.view))
                throw UsageError{"--view takes front, back, left or right, got '" + o.view.toStdString() + "'"};
        } else if (arg == "--size") {
            const std::string v = value();
            // Only a lowercase x separates the sides, so "600X800" gives one part and fails;
            // "1024x768" gives width 1024 and height 768.
            const QStringList wh = QString::fromStdString(v).split(u'x');
            bool okW = false, okH = false;
            if (wh.size() == 2) {
                o.width = wh[0].toInt(&okW);
                o.height = wh[1].toInt(&okH);
            }
            if (!okW || !okH || o.width < 1 || o.height < 1)
                throw UsageError{"--size takes WIDTHxHEIGHT in pixels, got '" + v + "'"};
            // Each side may be at most kMaxSide.
            if (o.width > kMaxSide || o.height > kMaxSide)
                throw UsageError{"--size is at most " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide) +
                                 " (the software renderer's buffer limit), got '" + v + "'"};
        } else if (arg == "--png") {
            // Output paths are decoded with the local 8-bit encoding.
            o.png = QString::fromLocal8Bit(value().c_str());
        } else if (arg == "--obj") {
            o.obj = QString::fromLocal8Bit(value().c_str());
        } else if (arg == "--glb") {
            o.glb = QString::fromLocal8Bit(value().c_str());
        } else {
            throw UsageError{"unknown argument '" + std::string(arg) + "'"};
        }
    }
    // Outfit and --wear combine with either person choice; only person with sex is refused.
    if (o.person && o.sex) throw UsageError{"--person and --sex exclude each other"};
    // At least one output is required before any loading starts.
    if (o.png.isEmpty() && o.obj.isEmpty() && o.glb.isEmpty()) throw UsageError{"nothing to write: give --png, --obj or --glb"};
    return o;
}

// A warning the program would have shown in a message box ends the run.
void CheckMessages(mirra::RecordingDialogService& dialogs, const char* during) {
    // Only warnings and errors end the run; other messages pass. The list is cleared after each
    // check, so a later stage reports only the messages it caused.
    for (const mirra::ShownMessage& m : dialogs.shown)
        if (m.icon == mirra::MessageIcon::Warning || m.icon == mirra::MessageIcon::Error)
            throw Failure{std::string(during) + ": " + m.text.toStdString()};
    dialogs.shown.clear();
}

// Searches garments, then hairstyles, then accessories, and the first case-insensitive key match
// is clicked as a user would. For garments the index found in the wardrobe's list is clicked in
// the catalog's list, so the two lists must stay in the same order.
void Wear(mirra::Tmain_form& form, const QString& key) {
    auto& c = form.catalogs();
    const auto& garments = form.wardrobe().garmentTiles;
    for (size_t i = 0; i < garments.size(); ++i)
        if (garments[i]->record.keyname.compare(key, Qt::CaseInsensitive) == 0) return c.garmentTiles()[i]->click();
    for (mirra::TFrameHair* t : c.hairTiles())
        if (t->tile().record.keyname.compare(key, Qt::CaseInsensitive) == 0) return t->click();
    for (mirra::TFramePeishi* t : c.accessoryTiles())
        if (t->tile().record.keyname.compare(key, Qt::CaseInsensitive) == 0) return t->click();
    throw Failure{"no garment, hairstyle or accessory has the key name '" + key.toStdString() + "'"};
}

void ChooseBackground(mirra::Tmain_form& form, const QString& name) {
    // Matches the name without its suffix or the full file name, ignoring case: "beach" and
    // "beach.jpg" both match beach.jpg, and for "a.b.jpg" the name without suffix is "a.b".
    auto matches = [&](const QString& path) {
        const QFileInfo fi(path);
        return fi.completeBaseName().compare(name, Qt::CaseInsensitive) == 0 ||
               fi.fileName().compare(name, Qt::CaseInsensitive) == 0;
    };
    const mirra::Backgrounds& b = form.backgrounds();
    // 2D pictures are searched before 3D sets, so a name found in both picks the 2D picture.
    for (qsizetype i = 0; i < b.BackList2D.size(); ++i)
        if (matches(b.BackList2D[i])) {
            if (!form.backgroundStage().V2ImageSelect(int(i))) throw Failure{"background '" + name.toStdString() + "' cannot be shown"};
            return;
        }
    for (qsizetype i = 0; i < b.BackList3D.size(); ++i)
        if (matches(b.BackList3D[i])) {
            if (!form.backgroundStage().V3ImageSelect(int(i))) throw Failure{"background '" + name.toStdString() + "' cannot be shown"};
            return;
        }
    throw Failure{"no background named '" + name.toStdString() + "' in Scene\\2D or Scene\\3D"};
}

// The view matrix comes from the viewer's camera and the projection from the stage camera's focal
// length and the picture's aspect, e.g. 600x800 gives 0.75. The background colour is drawn fully
// opaque.
QImage Draw(mirra::Tmain_form& form, int width, int height) {
    mirra::CharacterScene& scene = form.scene();
    mirra::SceneView* view = form.viewer();
    const QColor c = view->backgroundColor();
    // The 2D background fills the picture as it fills the view, each tile drawing its share.
    return mirra::RenderOffscreen(view->root(), view->camera()->getViewMatrix(),
                                  mirra::CameraProjection(form.stageCamera().focalLength(), double(width) / height),
                                  width, height, osg::Vec4(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f),
                                  [&scene](const mirra::OffscreenTile& t) {
                                      // Points the 2D background's viewport, rectangle and window
                                      // at the current tile's bounds so each tile shows only its
                                      // part of the picture.
                                      scene.Back().setViewport(t.width, t.height);
                                      scene.Back().setRect(t.width / 2.0, t.height / 2.0, t.width, t.height);
                                      scene.Back().setWindow(t.x0, t.y0, t.x1, t.y1);
                                  });
}

void WritePng(const QImage& image, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // Creates missing folders first.
    if (!QDir().mkpath(folder)) throw Failure{"cannot create the folder " + folder.toStdString()};
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed
    // write leaves no partial PNG.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "PNG") || !f.commit())
        throw Failure{"cannot write " + path.toStdString() + ": " + f.errorString().toStdString()};
}

int Render(int argc, char** argv) {
    // Parsing comes first, so a bad command line fails before the costly start-up.
    const Options o = Parse(argc, argv);
    // Standard output carries the written files only: the scene library's notices stay quiet.
    if (qEnvironmentVariableIsEmpty("OSG_NOTIFY_LEVEL")) osg::setNotifyLevel(osg::WARN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    mirra::Application app(argc, argv);
    // Installed before the form is built so that messages from the start-up load are recorded and
    // checked.
    mirra::RecordingDialogService* dialogs = mirra::RecordingDialogService::installFresh();
    mirra::Tmain_form form;  // the start-up load; never shown
    CheckMessages(*dialogs, "start-up");

    // The scene as the window's first showing sets it.
    form.SetWorkingMode(0);
    form.scene().PlaceCharacter(1, -40);
    form.SetCamera(mirra::StageCamera::kDefaultPosition, mirra::StageCamera::kDefaultFocal);
    form.scene().GLMesh2().setVisible(false);
    form.scene().Back().setMaterial(&form.backgrounds().BackLib, mirra::Backgrounds::materialName(0));
    form.scene().Back().setVisible(form.backgrounds().BackLib.find(mirra::Backgrounds::materialName(0)) != nullptr);

    if (o.person) {
        const size_t count = form.store().persons.size();
        // The parser guarantees at least 1; the upper bound is the store's count. The number is
        // passed on 1-based.
        if (size_t(*o.person) > count)
            throw Failure{"there is no person " + std::to_string(*o.person) + " (the store holds " + std::to_string(count) + ")"};
        form.LoadPerson(*o.person);
    } else {
        // Female (2) when no sex is given. The first garment tile is clicked only when nothing at
        // all was asked for: no sex, no outfit and no --wear.
        form.LoadStandardModel(o.sex.value_or(2));
        if (!o.sex && !o.outfit && o.wear.isEmpty() && !form.catalogs().garmentTiles().empty())
            form.catalogs().garmentTiles().front()->click();
    }
    // An empty preview mesh means the body failed to load, whichever way it was chosen.
    if (form.scene().preview_mesh().empty()) throw Failure{"the body model cannot be loaded"};
    CheckMessages(*dialogs, "loading the person");
    if (o.outfit) {
        // Refreshed before counting so the check sees the outfits on disk.
        form.outfitBrowser().refresh();
        const size_t count = form.outfitBrowser().outfits().size();
        if (size_t(*o.outfit) > count)
            throw Failure{"there is no saved outfit " + std::to_string(*o.outfit) + " (there are " + std::to_string(count) + ")"};
        // Outfits are passed 0-based, unlike persons.
        form.RestoreOutfit(*o.outfit - 1);
        CheckMessages(*dialogs, "dressing in the outfit");
    }
    // After the outfit, so these items are put on over it.
    for (const QString& key : o.wear) Wear(form, key);
    CheckMessages(*dialogs, "dressing");
    if (!o.background.isEmpty()) ChooseBackground(form, o.background);
    CheckMessages(*dialogs, "background");

    mirra::StageCamera& camera = form.stageCamera();
    // Back uses the front toggle; left and right turn the person by plus or minus 90 on the second
    // axis.
    if (o.view == u"back") camera.sFrontClick();
    if (o.view == u"left") camera.TurnPerson(0, 90, 0);
    if (o.view == u"right") camera.TurnPerson(0, -90, 0);
    // Lets queued updates from dressing and turning run before anything is drawn or exported.
    QCoreApplication::processEvents();

    if (!o.png.isEmpty()) {
        const QImage image = Draw(form, o.width, o.height);
        // A null image is taken as no OpenGL context.
        if (image.isNull()) throw Failure{"no offscreen OpenGL context (drawing needs an X display, e.g. xvfb-run -a)"};
        WritePng(image, o.png);
        std::printf("png\t%s\n", qPrintable(QFileInfo(o.png).absoluteFilePath()));
    }
    // Read after all dressing, so the exports see the final hair and head.
    const mirra::ExportKeys keys{form.wardrobe().CurrentHairKey, form.wardrobe().CurrentHeadKey};
    if (!o.obj.isEmpty()) {
        const mirra::ExportResult r = mirra::ExportObj(form.scene(), o.obj, keys);
        if (!r.ok()) throw Failure{r.error.toStdString()};
        // r.path is printed, not o.obj, since a taken name is written under another name.
        std::printf("obj\t%s\n", qPrintable(r.path));
    }
    if (!o.glb.isEmpty()) {
        const mirra::ExportResult r = mirra::ExportGlb(form.scene(), o.glb, keys);
        if (!r.ok()) throw Failure{r.error.toStdString()};
        std::printf("glb\t%s\n", qPrintable(r.path));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is printed before any Qt object exists.
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    return mirra::tool::Run("mirra-render", kUsage, [&] { return Render(argc, argv); });
}
