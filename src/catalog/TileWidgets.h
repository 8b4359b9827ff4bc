#pragma once
// Catalog tiles: small frames that show an item's icon and dress the person on a click.
// Icons are read the first time a tile is painted, so building hundreds of tiles never waits
// on pictures nobody sees yet.

#include "catalog/Wardrobe.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <cstddef>
#include <functional>

namespace mirra {

// The icon area of a tile (`Image1`): draws the icon scaled to fit, loaded on first paint.
class TileImage : public QLabel {
    Q_OBJECT
public:
    TileImage(const QString& iconPath, QWidget* parent);
    // Another icon for a reused tile: read when next painted.
    void setIconPath(const QString& iconPath);
    bool iconLoaded() const { return loaded_; }
    bool hasIcon() const { return !icon_.isNull(); }
    int tag() const { return hasIcon() ? 1 : 0; }

signals:
    void clicked();
    void hovered();
    void left();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void ensureLoaded();
    QString path_;
    QPixmap icon_;
    bool loaded_ = false;
};

// A child widget of a tile that makes the tile's widgets when first asked for: a page of a
// thousand tiles makes only those that scroll into view, while every tile still answers for its
// `Image1`, `CbColor` and the rest.
template <class Tile, class W>
class TileChild {
public:
    explicit TileChild(Tile* tile) : tile_(tile) {}
    TileChild(const TileChild&) = delete;
    TileChild& operator=(const TileChild&) = delete;
    W* get() const {
        tile_->makeWidgets();
        return widget_;
    }
    W* operator->() const { return get(); }
    operator W*() const { return get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    friend Tile;
    Tile* tile_;
    W* widget_ = nullptr;
};

// A garment tile's frame. The page makes frames only for the garments that come into view (or
// that a caller asks for), and a rebuilt page shows its new garments in the frames it has.
class TFrameCloth : public QFrame {
    Q_OBJECT
public:
    // Only the frame is made here, hidden; makeWidgets() adds its widgets and shows it.
    TFrameCloth(GarmentTile& tile, Wardrobe& wardrobe, QWidget* parent);
    GarmentTile& tile() { return *tile_; }
    TileChild<TFrameCloth, TileImage> Image1{this};
    TileChild<TFrameCloth, QLabel> Lbl{this};
    TileChild<TFrameCloth, QComboBox> CbColor{this};
    TileChild<TFrameCloth, QComboBox> CbSize{this};
    TileChild<TFrameCloth, QMenu> pop{this};  // null without render colours

    // Makes the icon area, caption, colour and size boxes and the menu, once, and shows the tile.
    void makeWidgets();
    bool widgetsMade() const { return made_; }
    // Shows another garment: the widgets the frame has take its icon, texts, items and menu.
    void bind(GarmentTile& tile);

    void click();                    // picture click: WearGarment
    void syncColourBox();            // shows the colour box as the tile state says
    std::function<void(const QString& path, bool visible)> showHintPicture;
    std::function<void(TFrameCloth&, int entry)> renderEntry;  // N01…N05

private:
    void fillWidgets();  // the widgets' contents from the tile
    GarmentTile* tile_;
    Wardrobe& wardrobe_;
    QMenu* menu_ = nullptr;  // made for the first tile with render colours, kept for later ones
    bool made_ = false;
};

class TFrameHair : public QFrame {
    Q_OBJECT
public:
    TFrameHair(const THair& record, Wardrobe& wardrobe, QWidget* parent);
    HairTile& tile() { return tile_; }
    TileImage* Image1 = nullptr;
    QLabel* Lbl = nullptr;
    void click() { wardrobe_.WearHairstyle(tile_); }

private:
    HairTile tile_;
    Wardrobe& wardrobe_;
};

class TFramePeishi : public QFrame {
    Q_OBJECT
public:
    TFramePeishi(const TPeishi& record, CharacterScene& scene, Wardrobe& wardrobe, QWidget* parent);
    AccessoryTile& tile() { return tile_; }
    TileImage* Image1 = nullptr;
    QLabel* Lbl = nullptr;
    void click() { wardrobe_.WearAccessory(tile_); }

private:
    AccessoryTile tile_;
    Wardrobe& wardrobe_;
};

// Opens a page address with the desktop's default handler.
void OpenPage(const QString& url);

}  // namespace mirra
