// Saved outfits: saving the dressed person with a picture, browsing the saved outfits in 3D (the
// person is dressed again) or flat (pictures, slide show), and deleting them.

#include "catalog/TileWidgets.h"
#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "face/FaceMapping.h"
#include "face/HeadEditor.h"
#include "platform/DialogService.h"
#include "platform/OffscreenRender.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "shell/MainForm.h"
#include "shell/Toolbars.h"
#include "stage/OutfitBrowser.h"
#include "stage/Outfits.h"
#include "stage/ScenePanel.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace mirra {

namespace {

// TFExOption ("保存选项"): the picture's resolution; -1 when closed without "保存".
int ChooseSnapshotDpi(QWidget* parent) {
    // Runs modally. Each radio button's id in the group is its dpi, so checkedId() gives the dpi
    // directly; picking the third button returns 300.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TFExOption"));
    dialog.setWindowTitle(QStringLiteral("保存选项"));
    auto* column = new QVBoxLayout(&dialog);
    auto* group = new QButtonGroup(&dialog);
    const int dpis[] = {96, 192, 300, 600};
    const char* const captions[] = {"正常精度：96dpi", "中高精度：192dpi", "高精度：300dpi", "超高精度：600dpi"};
    // The 96 dpi button starts checked, so pressing the save button returns one of the four dpi
    // values.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(captions[i]), &dialog);
        group->addButton(b, dpis[i]);
        column->addWidget(b);
        b->setChecked(i == 0);
    }
    auto* save = new QPushButton(QStringLiteral("保存"), &dialog);
    save->setObjectName(QStringLiteral("bAuto"));
    column->addWidget(save);
    // Stays -1 unless the save button sets it, so closing the dialog any other way returns -1,
    // which MenuItem4Click treats as cancel.
    int result = -1;
    // The lambda captures result and dialog by reference. This works only because exec() below
    // blocks until the dialog closes inside this function.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        result = group->checkedId();
        dialog.accept();
    });
    dialog.exec();
    return result;
}

// The browse bar on demand: once the pointer has been in the picture grid, the bar shows while the
// pointer is in the bottom strip of the view and hides elsewhere, leaving the arrow buttons.
class BrowseBarWatcher : public QObject {
public:
    // Parented to body, so it is deleted with it. browsing reports whether browse mode is on;
    // showBar is called with the wanted visibility of the bar.
    BrowseBarWatcher(QWidget* body, OutfitBrowser* bar, std::function<bool()> browsing, std::function<void(bool)> showBar)
        : QObject(body), body_(body), bar_(bar), browsing_(std::move(browsing)), showBar_(std::move(showBar)) {}
    // Set when the pointer enters the grid's viewport. bBrowseClick, b2DClick and bBackClick clear
    // it, so after each switch the bar ignores the pointer until the grid has been entered again.
    bool entered = false;

protected:
    // The filter sits on several widgets. Enter counts only on the grid viewport, while a move
    // over any watched widget is measured in body coordinates from its global position.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter && watched == bar_->Browse->viewport()) entered = true;
        if (event->type() == QEvent::MouseMove && browsing_() && entered) {
            const int y = body_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()).y();
            // The bar shows while y lies in the bottom bar-height pixels of body. With a 600-pixel
            // body and a 100-pixel bar, y of 500 or more shows it and y of 499 hides it.
            showBar_(y >= body_->height() - bar_->height());
        }
        // Returns false so the watched widgets still get every event.
        return false;
    }

private:
    QWidget* body_;
    OutfitBrowser* bar_;
    std::function<bool()> browsing_;
    std::function<void(bool)> showBar_;
};

}  // namespace

void Tmain_form::buildOutfits() {
    // The store must exist before OutfitBrowser is made, because the browser takes a reference to
    // it.
    outfitStore_ = std::make_unique<OutfitStore>();
    pnlBrowse = new OutfitBrowser(*outfitStore_, PnlBody);
    connect(pnlBrowse, &OutfitBrowser::outfitChosen, this, [this](int i) { RestoreOutfit(i); });
    connect(pnlBrowse, &OutfitBrowser::backRequested, this, [this] { bBackClick(); });
    // Any mode change re-lays out the bar and the flat view.
    connect(pnlBrowse, &OutfitBrowser::modeChanged, this, [this](int) { layoutBrowse(); });

    // The arrow buttons: over the 3D view (bl1, br1) and over the flat view (bl2, br2).
    auto arrow = [this](const char* name, const char* text, QWidget* parent, bool next) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setFixedSize(40, 64);
        // Made hidden. showBrowseBar places them and decides when they show; bBackClick hides them
        // again.
        b->hide();
        // The next flag picks the browser's next or previous handler.
        connect(b, &QToolButton::clicked, pnlBrowse, next ? &OutfitBrowser::bNextClick : &OutfitBrowser::priClick);
        // showBrowseBar tells flat from 3D by the parent, and right from left by the "br" name
        // prefix, so both the parent and the name matter.
        browseArrows_.push_back(b);
    };
    arrow("bl1", "◀", PnlBody, false);
    arrow("br1", "▶", PnlBody, true);
    arrow("bl2", "◀", pnlBrowse->ExView, false);
    arrow("br2", "▶", pnlBrowse->ExView, true);
    // The callbacks read browsing_ and call showBrowseBar at event time, so the watcher always
    // sees the current state.
    auto* watcher = new BrowseBarWatcher(PnlBody, pnlBrowse, [this] { return browsing_; }, [this](bool show) { showBrowseBar(show); });
    // Kept as its base type; the browse entry points cast it back to reset entered.
    browseWatcher_ = watcher;
    for (QWidget* w : {static_cast<QWidget*>(PnlBody), static_cast<QWidget*>(viewer_body), static_cast<QWidget*>(pnlBrowse),
                       static_cast<QWidget*>(pnlBrowse->ExView), pnlBrowse->Browse->viewport()}) {
        // Mouse tracking delivers MouseMove with no button held. Every widget that can lie under
        // the pointer in browse mode gets the filter.
        w->setMouseTracking(true);
        w->installEventFilter(watcher);
    }

    popSave = new QMenu(this);
    popSave->setObjectName(QStringLiteral("popSave"));
    QAction* save = popSave->addAction(QStringLiteral("保存搭配"));
    save->setObjectName(QStringLiteral("MenuItem4"));
    connect(save, &QAction::triggered, this, [this] { MenuItem4Click(); });
    QAction* exportPerson = popSave->addAction(QStringLiteral("导出人物模型"));
    exportPerson->setObjectName(QStringLiteral("MenuItem5"));
    connect(exportPerson, &QAction::triggered, this, [this] { MenuItem5Click(); });
    PopBrowse = new QMenu(this);
    PopBrowse->setObjectName(QStringLiteral("PopBrowse"));
    QAction* flat = PopBrowse->addAction(QStringLiteral("平面效果浏览"));
    flat->setObjectName(QStringLiteral("MenuItem6"));
    QAction* threeD = PopBrowse->addAction(QStringLiteral("3D浏览"));
    threeD->setObjectName(QStringLiteral("MenuItem7"));
    // Flat browsing goes to b2DClick, 3D browsing to bBrowseClick.
    connect(flat, &QAction::triggered, this, [this] { b2DClick(); });
    connect(threeD, &QAction::triggered, this, [this] { bBrowseClick(); });
}

QImage Tmain_form::Snapshot(double scale) {
    // The picture leaves out the strip the tool bar covers; at least 64 pixels wide.
    const int vw = viewer_body->width(), vh = viewer_body->height();
    // The 350 pixels come off before scaling. A 1350x700 viewer at scale 2 (192 dpi) gives a
    // 2000x1400 picture; at scale 1, a viewer 413 pixels wide or less falls to the 64-pixel
    // minimum.
    const int w = std::max(64, int(std::nearbyint((vw - 350) * scale)));
    const int h = std::max(64, int(std::nearbyint(vh * scale)));
    osg::Camera* cam = viewer_body->camera();
    const QColor c = viewer_body->backgroundColor();
    // The background sprite draws each tile's share of the picture.
    const QImage image = RenderOffscreen(viewer_body->root(), cam->getViewMatrix(), CameraProjection(focalLength_, double(w) / h), w, h,
                                         osg::Vec4(c.redF(), c.greenF(), c.blueF(), 1), [this](const OffscreenTile& t) {
                                             // Each tile gets a centred tile-sized viewport and
                                             // rect, and its own window span, so the tiles'
                                             // backgrounds join up.
                                             scene_->Back().setViewport(t.width, t.height);
                                             scene_->Back().setRect(t.width / 2.0, t.height / 2.0, t.width, t.height);
                                             scene_->Back().setWindow(t.x0, t.y0, t.x1, t.y1);
                                         });
    // The tile callback left the sprite set for the last tile; fitBack sets it for the viewer
    // again.
    fitBack();
    return image;
}

bool Tmain_form::SaveOutfit(double scale, const QString& time) {
    setGauge(0);
    setGauge(20);
    // The browser is refreshed both before and after the save, whatever the save's result.
    pnlBrowse->refresh();
    setGauge(40);
    setGauge(50);
    // The picture is taken first, from the scene as shown.
    const QImage picture = Snapshot(scale);
    setGauge(70);
    TExport record;
    // An empty time uses TimeStampName(); time and caption start out equal.
    record.time = record.caption = time.isEmpty() ? TimeStampName() : time;
    // The first entry of the model selection is stored as sex. RestoreOutfit compares it with the
    // same entry.
    record.sex = CurrentModelSelection[0];
    record.headIndex = headEditor_->state().SelectedPhotoIndex;
    record.head = wardrobe_->CurrentHeadKey;
    record.hair = wardrobe_->CurrentHairKey;
    // Only slots both visible and non-empty are recorded, each as slot and hint. Accessory slots
    // count from 0; garment slots count from 1 to kGarmentSlots.
    for (int i = 0; i < kAccessorySlots; ++i)
        if (scene_->hat(i).visible() && !scene_->hat(i).empty()) record.accessories.push_back({i, scene_->hat(i).hint});
    setGauge(90);
    for (int t = 1; t <= kGarmentSlots; ++t)
        if (scene_->pant(t).visible() && !scene_->pant(t).empty()) record.garments.push_back({t, scene_->pant(t).hint});
    QString error;
    // The record is moved into the store. On failure, error carries the store's reason, which is
    // appended to the warning.
    const bool saved = outfitStore_->Save(std::move(record), picture, &error);
    // The gauge gets -1 before the message box, as at the end of RestoreOutfit.
    setGauge(-1);
    if (saved)
        DialogService::instance().message(QString(), QStringLiteral("导出完毕，您可通过“浏览”查看."), MessageIcon::Information);
    else
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("保存搭配失败：") + error, MessageIcon::Warning);
    pnlBrowse->refresh();
    return saved;
}

void Tmain_form::MenuItem4Click() {
    const int dpi = ChooseSnapshotDpi(this);
    // A negative dpi means the dialog was closed without saving.
    if (dpi < 0) return;
    // 96 dpi is scale 1, so 300 dpi renders at 3.125 times the viewer's size.
    SaveOutfit(dpi / 96.0);
}

void Tmain_form::RestoreOutfit(int index) {
    const std::vector<TExport>& outfits = pnlBrowse->outfits();
    // An index outside the browser's list returns before any progress or change.
    if (index < 0 || size_t(index) >= outfits.size()) return;
    const TExport& e = outfits[size_t(index)];
    setGauge(0);
    // Everything worn is hidden first, so afterwards the person wears only what the record lists.
    scene_->HideAccessorySlots();
    for (int t = 1; t <= kGarmentSlots; ++t) scene_->pant(t).setVisible(false);
    setGauge(5);
    // The model switches only when the sex differs and at least two model tiles exist. Sex 2 picks
    // the second tile; any other value picks the first.
    if (e.sex != CurrentModelSelection[0] && catalogs_->modelTiles().size() >= 2) {
        ModelTile& tile = catalogs_->modelTiles()[e.sex == 2 ? 1 : 0];
        Image121Click(tile);
        CurrentModelSelection = tile.request;
    }
    setGauge(10);
    // The head changes only when its index differs and the key passes IsPlainFileKey. Keys
    // starting with "tmp" are looked up under Head\person\; others go under the female or male
    // folder by sex, so key "abc" with sex 2 resolves Head\female\abc.bmp.
    if (e.headIndex != headEditor_->state().SelectedPhotoIndex && IsPlainFileKey(e.head)) {
        const QString folder = e.head.startsWith(QLatin1String("tmp")) ? QStringLiteral("Head\\person\\")
                               : e.sex == 2                            ? QStringLiteral("Head\\female\\")
                                                                       : QStringLiteral("Head\\male\\");
        const QString file = ResolvePath(folder + e.head + QStringLiteral(".bmp"));
        // A missing picture leaves the head, index and key unchanged.
        if (QFileInfo::exists(file)) {
            headEditor_->state().SelectedPhotoIndex = e.headIndex;
            wardrobe_->CurrentHeadKey = e.head;
            setFaceFile(file, e.head);
        }
    }
    setGauge(15);
    if (wardrobe_->CurrentHairKey != e.hair) {
        // Hair tiles are built on demand. The first tile with the key is clicked, and no match
        // leaves CurrentHairKey as it was.
        if (catalogs_->hairTiles().empty()) catalogs_->BuildHairTiles();
        for (TFrameHair* tile : catalogs_->hairTiles())
            if (tile->tile().record.keyname == e.hair) {
                tile->click();
                wardrobe_->CurrentHairKey = e.hair;
                break;
            }
    }
    setGauge(20);
    // Accessory tiles are built only when the record has accessories.
    if (!e.accessories.empty() && catalogs_->accessoryTiles().empty()) catalogs_->BuildAccessoryTiles();
    for (const OutfitItem& item : e.accessories) {
        // Stored slots outside 0 to kAccessorySlots-1 are skipped.
        if (item.slot < 0 || item.slot >= kAccessorySlots) continue;
        for (TFramePeishi* tile : catalogs_->accessoryTiles())
            if (tile->tile().record.keyname == item.key) {
                // Each matching tile is pointed at the record's slot before the click, so the
                // click fills that slot. Every tile with the key is clicked, not just the first.
                tile->tile().target = &scene_->hat(item.slot);
                tile->click();
            }
    }
    setGauge(60);
    if (!e.garments.empty() && catalogs_->garmentTiles().empty()) catalogs_->BuildGarmentTiles();
    for (const OutfitItem& item : e.garments) {
        // Garment slots outside 1 to kGarmentSlots are skipped.
        if (item.slot < 1 || item.slot > kGarmentSlots) continue;
        // Only the frames of the garments worn are made.
        for (size_t i = 0; i < wardrobe_->garmentTiles.size(); ++i)
            if (wardrobe_->garmentTiles[i]->record.keyname == item.key) {
                // The match uses the wardrobe's records, but the click goes to the catalog frame
                // at the same index, so both lists must keep one order.
                wardrobe_->garmentTiles[i]->target = &scene_->pant(item.slot);
                catalogs_->garmentTiles()[i]->click();
            }
    }
    setGauge(-1);
}

void Tmain_form::layoutBrowse() {
    // The bar takes its preferred height along the bottom of PnlBody. The flat view is moved into
    // PnlBody and fills the space above the bar.
    const int h = pnlBrowse->sizeHint().height();
    pnlBrowse->setGeometry(0, PnlBody->height() - h, PnlBody->width(), h);
    OutfitView* view = pnlBrowse->ExView;
    view->setParent(PnlBody);
    view->setGeometry(0, 0, PnlBody->width(), PnlBody->height() - h);
    // The flat view shows only in mode 1. The bar is raised last so it stays on top.
    view->setVisible(pnlBrowse->mode() == 1);
    if (pnlBrowse->mode() == 1) view->raise();
    pnlBrowse->raise();
}

void Tmain_form::showBrowseBar(bool show) {
    pnlBrowse->setVisible(show);
    // Arrows show only while the bar is hidden and no slide show runs.
    const bool arrows = !show && !pnlBrowse->slideShowRunning();
    // vh is used only by the 3D arrows: the body height, less the bar's height in mode 1.
    const int vh = PnlBody->height() - (pnlBrowse->mode() == 1 ? pnlBrowse->height() : 0);
    for (QToolButton* b : browseArrows_) {
        const bool flat = b->parentWidget() == pnlBrowse->ExView;
        const bool right = b->objectName().startsWith(QLatin1String("br"));
        QWidget* host = b->parentWidget();
        // Right arrows sit 8 pixels from the right edge and left ones 8 from the left, centred
        // vertically; a 64-pixel button on a 600-pixel height gets y 268.
        b->move(right ? host->width() - b->width() - 8 : 8, (flat ? host->height() : vh) / 2 - b->height() / 2);
        // Only the pair matching the mode shows: the flat arrows in mode 1, the 3D pair otherwise.
        b->setVisible(arrows && flat == (pnlBrowse->mode() == 1));
        b->raise();
    }
}

void Tmain_form::bBrowseClick() {
    // The panels over the viewer are hidden. browsing_ turns on the watcher, and clearing entered
    // keeps the bar from following the pointer until it enters the grid.
    PnlScene->hide();
    PnlExp->hide();
    pnlBrowse->refresh();
    pnlBrowse->setMode(0);
    pnlBrowse->show();
    layoutBrowse();
    browsing_ = true;
    static_cast<BrowseBarWatcher*>(browseWatcher_)->entered = false;
}

void Tmain_form::b2DClick() {
    PnlScene->hide();
    PnlExp->hide();
    pnlBrowse->refresh();
    pnlBrowse->setMode(1);
    pnlBrowse->show();
    layoutBrowse();
    browsing_ = true;
    static_cast<BrowseBarWatcher*>(browseWatcher_)->entered = false;
    // Flat browsing starts the slide show unless it is already running.
    if (!pnlBrowse->slideShowRunning()) pnlBrowse->bAutoClick();
}

void Tmain_form::bBackClick() {
    // A running slide show is stopped with the same call b2DClick uses to start it.
    if (pnlBrowse->slideShowRunning()) pnlBrowse->bAutoClick();
    pnlBrowse->hide();
    pnlBrowse->ExView->hide();
    browsing_ = false;
    static_cast<BrowseBarWatcher*>(browseWatcher_)->entered = false;
    for (QToolButton* b : browseArrows_) b->hide();
    // The background is fitted to the viewer again.
    fitBack();
}

}  // namespace mirra
