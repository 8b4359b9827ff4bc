#pragma once
// Recolouring the garment last put on: its texture picture tinted by a colour picked in a
// hue/saturation/value box, previewed in the panel `pColor` and applied to the garment. The tint
// adds the colour's red, green and blue to every pixel (saturating at 255) and keeps alpha; it is
// applied to the original picture at its own size.

#include "catalog/Wardrobe.h"

#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <functional>

namespace mirra {

// The picture with (r, g, b) added to each pixel's channels, clamped to 255; alpha unchanged.
// Pictures with an alpha channel come back as ARGB32, others as RGB32.
QImage TintImage(const QImage& source, int r, int g, int b);

// The garment's slot in the scene (its type's slot, or for a home-made garment the slot that
// wears it); null when it is not worn.
FreeFormMesh* WornSlotOf(CharacterScene& scene, const GarmentTile& tile);
// The picture the garment shows now: the one of its "Pass1" material, or of the colour set the
// shader draws, or its chosen colour's picture.
QString CurrentTexturePath(CharacterScene& scene, GarmentTile& tile);

// Writes `tinted` as a new picture under the program folder ("cloths\" + yyyyMMddhhmmss + ".bmp",
// a suffix added when that name is taken) and dresses the garment with it as material "Pass1"
// (transparent when the picture has alpha), taking it off the shader pass. Nothing changes when
// the picture cannot be written or read back. Returns the written path or an empty string.
QString ApplyRecolour(Wardrobe& wardrobe, GarmentTile& tile, const QImage& tinted, const QDateTime& now);

// The image view `Icolor`: the picture at a zoom, tinted by three channel offsets as it is drawn.
class TintView : public QWidget {
    Q_OBJECT
public:
    explicit TintView(QWidget* parent);
    bool load(const QString& path);
    const QImage& picture() const { return picture_; }
    void setOffsets(int r, int g, int b);
    int red() const { return r_; }
    int green() const { return g_; }
    int blue() const { return b_; }
    void setZoom(double percent);
    double zoom() const { return zoom_; }
    // The picture as the view shows it, tinted, at the picture's own size.
    QImage tintedPicture() const { return TintImage(picture_, r_, g_, b_); }
    // Frames drawn so far (the preview follows each pick with one paint).
    quint64 paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void rescale();
    QImage picture_, shown_;  // original; scaled to the zoom
    QImage tintedShown_;
    bool tintDirty_ = true;
    int r_ = 0, g_ = 0, b_ = 0;
    double zoom_ = 100;
    quint64 paints_ = 0;
};

// The colour box `scolor`: hue across, saturation down, value in the bar on the right.
class HsvBox : public QWidget {
    Q_OBJECT
public:
    explicit HsvBox(QWidget* parent);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QSize sizeHint() const override { return {170, 150}; }

signals:
    void picked(const QColor& c);  // a click or drag in the box

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QRect boxRect() const;
    QRect barRect() const;
    void pickAt(const QPoint& p);
    QColor color_ = QColor::fromHsv(0, 200, 96);  // a dark value: the tint adds the colour
    QImage box_;
    bool inBar_ = false;
};

// The panel `pColor` ("更改颜色").
class RecolourPanel : public QFrame {
    Q_OBJECT
public:
    RecolourPanel(Wardrobe& wardrobe, QWidget* parent);

    TintView* Icolor = nullptr;
    QWidget* Pright = nullptr;
    HsvBox* scolor = nullptr;
    QFrame* tcolor = nullptr;
    QPushButton* bapply = nullptr;
    QPushButton* bbb = nullptr;
    QPushButton* pclose = nullptr;
    QString hint;  // the texture path being edited

    // The garment tile of the focused garment (FocusGarmentIndex), or null.
    std::function<GarmentTile*()> focusedTile;
    // Lays the window out around the panel: shown with its width, or closed.
    std::function<void(bool shown, int width)> layOut;
    // The time "应用" names its file after (tests set it).
    std::function<QDateTime()> clock;

    void bbColorClick();
    void scolorClick(const QColor& c);
    void bapplyClick();
    void bbbClick();
    void pcloseClick();
    void pColorClose();
    QColor swatch() const;
    QString lastApplied;

private:
    void fitZoom();
    Wardrobe& wardrobe_;
    GarmentTile* editing_ = nullptr;
};

}  // namespace mirra
