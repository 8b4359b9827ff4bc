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
#include <functional>

namespace mirra {

// The icon area of a tile (`Image1`): draws the icon scaled to fit, loaded on first paint.
class TileImage : public QLabel {
    Q_OBJECT
public:
    TileImage(const QString& iconPath, QWidget* parent);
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

class TFrameCloth : public QFrame {
    Q_OBJECT
public:
    TFrameCloth(const TCloth& record, CharacterScene& scene, Wardrobe& wardrobe, QWidget* parent);
    GarmentTile& tile() { return tile_; }
    TileImage* Image1 = nullptr;
    QLabel* Lbl = nullptr;
    QComboBox* CbColor = nullptr;
    QComboBox* CbSize = nullptr;
    QMenu* pop = nullptr;

    void click();                    // picture click: WearGarment
    void syncColourBox();            // shows the colour box as the tile state says
    std::function<void(const QString& path, bool visible)> showHintPicture;
    std::function<void(TFrameCloth&, int entry)> renderEntry;  // N01…N05

private:
    GarmentTile tile_;
    Wardrobe& wardrobe_;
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
