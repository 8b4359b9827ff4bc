/*
 * Catalog tiles that dress the person when clicked. A TileImage reads its icon the first time it
 * is painted, scaled down to the tile, and reports clicks, mouse moves and leaving as signals. A
 * TFrameCloth starts as a bare frame. The first use of any TileChild accessor calls makeWidgets,
 * which builds the children. fillWidgets then copies the bound GarmentTile's icon, texts, colour
 * and size names and render-colour menu into them, and bind points the same widgets at another
 * tile. Clicks go to the Wardrobe, and the tile state it changes is shown again by syncColourBox.
 * Hair and accessory tiles build their widgets right away through buildTile.
 */
#include "catalog/TileWidgets.h"

#include "platform/Paths.h"

#include <QDesktopServices>
#include <QImageReader>

#include "scene/Container.h"
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace mirra {

// An empty address does nothing. QUrl::fromUserInput gives a bare host name a scheme before the
// desktop handler opens it.
void OpenPage(const QString& url) {
    if (!url.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

TileImage::TileImage(const QString& iconPath, QWidget* parent) : QLabel(parent), path_(iconPath) {
    setObjectName(QStringLiteral("Image1"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TileImage::setIconPath(const QString& iconPath) {
    // The same path keeps the cached icon. A new path drops the pixmap and clears loaded_, so the
    // next paint reads the new file.
    if (iconPath == path_) return;
    path_ = iconPath;
    icon_ = QPixmap();
    loaded_ = false;
    update();
}

void TileImage::ensureLoaded() {
    if (loaded_) return;
    // The flag is set before reading, so a missing, empty or unreadable icon is tried once and is
    // not read again on every paint.
    loaded_ = true;
    if (path_.isEmpty()) return;
    if (path_.endsWith(QStringLiteral(".mmz"), Qt::CaseInsensitive)) {
        // A picture container (installed online items name their icon so).
        const QImage img = LoadPictureFromContainer(path_.toStdU16String());
        // The container picture is decoded whole and then scaled to the widget size times the
        // device pixel ratio, so it stays sharp on high-DPI screens.
        if (!img.isNull()) icon_ = QPixmap::fromImage(img.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    QImageReader reader(path_);
    const QSize full = reader.size();
    // The reader decodes straight to the reduced size. An 800×1200 icon in the 76×94 area at ratio
    // 1 is read as 62×94. When the reader cannot tell the size, the picture is read at full size.
    if (full.isValid()) reader.setScaledSize(full.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio));
    const QImage img = reader.read();
    if (!img.isNull()) icon_ = QPixmap::fromImage(img);
}

void TileImage::paintEvent(QPaintEvent*) {
    ensureLoaded();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_.isNull()) return;
    // The icon is centred. A 62×94 icon in a 76×94 area is drawn at x = 7, y = 0.
    const QSize s = icon_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), icon_);
}

void TileImage::mouseReleaseEvent(QMouseEvent* e) {
    // A click counts only when the left button is released inside the icon area, so pressing and
    // dragging out cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}
// Mouse tracking is on, so this fires on every move without a button held. TFrameCloth ignores the
// repeats through the tile's hover flag.
void TileImage::mouseMoveEvent(QMouseEvent*) { emit hovered(); }
void TileImage::enterEvent(QEnterEvent*) {}
void TileImage::leaveEvent(QEvent*) { emit left(); }

namespace {
// What every tile shows: its frame, the icon area `Image1` and the hidden caption label `Lbl`.
void buildTile(QFrame* f, QSize size, QRect iconArea, const QString& icon, const QString& tip, const QString& caption,
               const QString& url, TileImage*& image, QLabel*& label) {
    f->setFrameShape(QFrame::StyledPanel);
    f->setProperty("tile", true);
    f->resize(size);
    image = new TileImage(icon, f);
    image->setGeometry(iconArea);
    image->setToolTip(tip);
    label = new QLabel(caption, f);
    label->setObjectName(QStringLiteral("Lbl"));
    label->setToolTip(url);
    label->hide();
}
}  // namespace

TFrameCloth::TFrameCloth(GarmentTile& tile, Wardrobe& wardrobe, QWidget* parent)
    : QFrame(parent), tile_(&tile), wardrobe_(wardrobe) {
    setObjectName(tile.name);
    setFrameShape(QFrame::StyledPanel);
    setProperty("tile", true);
    resize(80, 120);
}

// A frame whose widgets are not made yet is filled later, when makeWidgets runs.
void TFrameCloth::bind(GarmentTile& tile) {
    // Always refills: a rebuilt page's tile may sit where the old one was.
    tile_ = &tile;
    setObjectName(tile.name);
    if (made_) fillWidgets();
}

void TFrameCloth::makeWidgets() {
    if (made_) return;
    // The flag is set before anything is built, so a second call returns at once and the widgets
    // are made only once.
    made_ = true;
    TileImage* image = nullptr;
    QLabel* label = nullptr;
    buildTile(this, {80, 120}, {2, 2, 76, 94}, {}, {}, {}, {}, image, label);
    image->show();
    Image1.widget_ = image;
    Lbl.widget_ = label;
    auto* colour = new QComboBox(this);
    CbColor.widget_ = colour;
    colour->setObjectName(QStringLiteral("CbColor"));
    colour->setGeometry(2, 97, 76, 21);
    colour->hide();
    auto* size = new QComboBox(this);
    CbSize.widget_ = size;
    size->setObjectName(QStringLiteral("CbSize"));
    size->hide();
    // These two labels are only named and stay hidden.
    for (const char* n : {"Button1", "bbuy"}) {
        auto* b = new QLabel(this);
        b->setObjectName(QString::fromLatin1(n));
        b->hide();
    }
    // The menu is looked up when the request arrives, so a frame rebound to another garment pops
    // the menu of its current tile.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QMenu* menu = pop.widget_) menu->popup(mapToGlobal(p));
    });
    connect(image, &QWidget::customContextMenuRequested, this, [this, image](const QPoint& p) {
        if (QMenu* menu = pop.widget_) menu->popup(image->mapToGlobal(p));
    });
    connect(image, &TileImage::clicked, this, [this] { click(); });
    connect(image, &TileImage::hovered, this, [this] {
        if (tile_->hover) return;
        tile_->hover = true;
        if (showHintPicture) showHintPicture(tile_->record.icon, true);
    });
    connect(image, &TileImage::left, this, [this] {
        tile_->hover = false;
        if (showHintPicture) showHintPicture({}, false);
    });
    // activated fires only on a user's choice. setCurrentIndex in syncColourBox therefore never
    // dresses the garment again.
    connect(colour, qOverload<int>(&QComboBox::activated), this, [this](int i) { wardrobe_.ChooseGarmentColour(*tile_, i); });
    fillWidgets();
    show();
}

void TFrameCloth::fillWidgets() {
    const GarmentTile& tile = *tile_;
    const TCloth& record = tile.record;
    TileImage* const image = Image1.widget_;
    image->setIconPath(record.icon);
    image->setToolTip(record.hint.isEmpty() ? record.caption : record.hint);
    Lbl.widget_->setText(record.caption);
    Lbl.widget_->setToolTip(record.url);
    // Both boxes get the new tile's names and no selection. syncColourBox later selects the tile's
    // colour.
    for (auto [box, items] : {std::pair{CbColor.widget_, &tile.colourNames}, std::pair{CbSize.widget_, &tile.sizeNames}}) {
        box->clear();
        box->addItems(*items);
        box->setCurrentIndex(-1);
    }
    // The five entries are made once per frame. Later tiles only relabel them. Entry numbers are
    // 1-based, matching ChooseRenderColour's t.
    if (tile.hasPopup && !menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("pop"));
        for (int i = 1; i <= 5; ++i) {
            QAction* a = menu_->addAction(QString());
            a->setObjectName(QStringLiteral("N0%1").arg(i));
            a->setData(i);
            connect(a, &QAction::triggered, this, [this, i] {
                // A caller-supplied renderEntry takes the place of picking the render colour
                // directly.
                if (renderEntry)
                    renderEntry(*this, i);
                else
                    wardrobe_.ChooseRenderColour(*tile_, i);
            });
        }
    }
    pop.widget_ = tile.hasPopup ? menu_ : nullptr;
    if (tile.hasPopup) {
        const QList<QAction*> entries = menu_->actions();
        for (int i = 0; i < entries.size(); ++i) {
            // Entries past the captions are hidden. With three render colours, N04 and N05 are
            // hidden.
            entries[i]->setText(i < tile.popupCaptions.size() ? tile.popupCaptions[i] : QString());
            entries[i]->setVisible(i < tile.popupCaptions.size());
        }
    }
    // With CustomContextMenu the right click reaches the popup lambdas; otherwise the default
    // handling applies.
    const Qt::ContextMenuPolicy policy = tile.hasPopup ? Qt::CustomContextMenu : Qt::DefaultContextMenu;
    setContextMenuPolicy(policy);
    image->setContextMenuPolicy(policy);
    syncColourBox();  // the state may have changed while the tile had no widgets
}

void TFrameCloth::click() {
    wardrobe_.WearGarment(*tile_);
    // Wearing a catalog garment hides the colour boxes of the other garment tiles too.
    QWidget* page = parentWidget();
    if (!page) {
        syncColourBox();
        return;
    }
    // Only direct children of the page are synced, this tile included, because WearGarment may
    // have cleared colourBoxVisible on every garment tile.
    for (TFrameCloth* t : page->findChildren<TFrameCloth*>(Qt::FindDirectChildrenOnly)) t->syncColourBox();
}

void TFrameCloth::syncColourBox() {
    if (!made_) return;  // makeWidgets() applies the state
    QComboBox* const box = CbColor.widget_;
    // A garment with one colour or none never shows its box, even when the tile state asks for it.
    const bool visible = tile_->colourBoxVisible && box->count() > 1;
    if (visible && box->font().pixelSize() != 11) {
        // Colour names fit the tile's width beside the arrow. Set when first shown: a font change
        // costs every tile's creation a little, and few tiles ever show their box.
        QFont small = box->font();
        small.setPixelSize(11);
        box->setFont(small);
    }
    box->setVisible(visible);
    // An index of -1 or one past the names leaves the box's selection as it is.
    if (tile_->colourIndex >= 0 && tile_->colourIndex < box->count()) box->setCurrentIndex(tile_->colourIndex);
}

// Hair and accessory tiles are not lazy: their icon area and label exist from the start.
TFrameHair::TFrameHair(const THair& record, Wardrobe& wardrobe, QWidget* parent) : QFrame(parent), wardrobe_(wardrobe) {
    tile_.record = record;
    buildTile(this, {75, 100}, {2, 2, 71, 96}, record.icon, record.caption, record.caption, record.url, Image1, Lbl);
    connect(Image1, &TileImage::clicked, this, [this] { click(); });
}

TFramePeishi::TFramePeishi(const TPeishi& record, CharacterScene& scene, Wardrobe& wardrobe, QWidget* parent)
    : QFrame(parent), wardrobe_(wardrobe) {
    // The target slot is chosen from the record before the widgets, so a click can dress it at
    // once.
    SetUpAccessoryTile(tile_, record, scene);
    buildTile(this, {75, 100}, {2, 2, 71, 96}, record.icon, record.caption, record.caption, record.url, Image1, Lbl);
    connect(Image1, &TileImage::clicked, this, [this] { click(); });
}

}  // namespace mirra
