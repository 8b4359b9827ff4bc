#pragma once
// `Pnl2D`: the flat try-on panel that takes the 3D viewer's place. The person's side picture
// (`ImgBack`), one picture per garment layer over it, the side buttons `bd1`…`bd4`, `bEx3D` back
// to the 3D viewer and the list of garments on (`ImgClothList`, menu `Pop2D`). The side picture
// and the garment pictures share the reference size and are drawn at one scale, fitted into the
// panel, so the garments lie on the person at any panel size.

#include "tryon/FlatLayers.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class QListWidget;
class QMenu;
class QAction;
class QPushButton;

namespace mirra {

// A picture drawn into the widget's frame rectangle (the whole widget unless set).
class FlatPicture : public QWidget {
    Q_OBJECT
public:
    explicit FlatPicture(const QString& name, QWidget* parent);
    void setPicture(const QImage& image);
    const QImage& picture() const { return image_; }
    void setFrame(const QRect& frame);
    QRect frame() const { return frame_.isNull() ? rect() : frame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    QRect frame_;
};

class FlatTryOnPanel : public QWidget {
    Q_OBJECT
public:
    explicit FlatTryOnPanel(QWidget* parent);

    // Shows or hides the 3D viewer and its tool bars (set by the window).
    std::function<void(bool)> showViewer;

    FlatLayers& layers() { return layers_; }
    const FlatLayers& layers() const { return layers_; }
    bool ThreeDMode = true;
    QString BodyViewName;  // base name of the side pictures under "model\"

    // Loads the 2D garment at item path P (relative to the program folder) into layer k and
    // shows its front. False when its front picture cannot be read (what was on stays on), with a
    // warning unless `quiet` (a 3D garment carried over that has no 2D pictures); false without
    // one for a layer outside 1…9.
    bool Load2DGarment(const QString& itemPath, int k, bool quiet = false);
    // The loaded garment itself (what Load2DGarment reads from the containers).
    bool Load2DGarment(FlatGarment garment, int k, bool quiet = false);
    // Switches between the panel (with the side picture F) and the 3D viewer.
    void Show2DPanel(bool show, const QString& picture = {});
    // The side button with tag t (1 前, 2 后, 3 左, 4 右).
    void bd1Click(int tag);
    void bEx3DClick() { Show2DPanel(false); }
    void M2d1Click();  // "置顶显示"
    void M2d2Click();  // "脱掉衣服"

    // The side picture path of tag t: program folder + "model\" + BodyViewName + suffix.
    QString sidePicturePath(int tag) const;
    // Where the reference frame lies in the panel, and its scale.
    QRect frameRect() const;
    double scale() const;

    FlatPicture* ImgBack = nullptr;
    std::array<QPushButton*, 4> bd{};
    QPushButton* bEx3D = nullptr;
    QListWidget* ImgClothList = nullptr;
    QMenu* Pop2D = nullptr;
    QAction* M2d1 = nullptr;
    QAction* M2d2 = nullptr;
    FlatPicture* layerPicture(int k) const { return pictures_.at(size_t(k - 1)); }

    static constexpr int kThumbWidth = 75;
    int thumbHeight() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    void restack();
    void sizeList();
    int selectedLayer() const;

    FlatLayers layers_;
    std::array<FlatPicture*, kFlatLayers> pictures_{};
};

// A garment's thumbnail: the picture cut to what is not see-through, fitted into `size`.
QImage GarmentThumbnail(const QImage& picture, QSize size);

// Texts of the flat try-on.
inline constexpr const char* kNoSidePicture = "没有当前角度的服装图片.";
inline constexpr const char* kNoFrontPicture = "无法读取服装的正面图片：";

}  // namespace mirra
