#pragma once
// The panel `PnlScene` ("变换背景") along the bottom of the viewer: the page control `PcBack` with
// "2D背景" (pictures, the mode boxes b2/b1, the colour button and "其他背景>>"), "3D场景" (sets)
// and "灯光调整" (`tabLight`, filled by the window with the light controls).

#include <QFrame>

#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace mirra {

class BackgroundStage;
class Backgrounds;

class ScenePanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 235;
    static constexpr int kLightsHeight = 265;

    ScenePanel(BackgroundStage& stage, Backgrounds& backgrounds, QWidget* parent);

    // The three "背景" buttons: shows or hides the panel along the bottom of the viewer.
    void bsLeftClick();
    void PcBackChange(int page);
    // Places the panel for the page on show (after a resize of the viewer too).
    void place();
    // "其他背景>>": copies a chosen picture into "Scene\2D" and shows it.
    void bOtherClick();
    // Picks the colour of bColor.
    void bColorClick();
    // Fills the thumbnail grids from the lists (done when the panel is first shown).
    void fillGrids();
    // Adds the newest list entries to the grids (after RegisterBackground or "其他背景>>").
    void syncGrids();
    // Mirrors the stage's mode into the boxes.
    void syncModeBoxes();

    // "在线素材" of pg2D (threeD false) or pg3D came to the front: the host puts the content
    // site's page into `page` (the browsers web2D and web3D).
    std::function<void(bool threeD, QWidget* page)> showOnlinePage;

    QTabWidget* PcBack = nullptr;
    QTabWidget* pg2D = nullptr;
    QTabWidget* pg3D = nullptr;
    QListWidget* V2 = nullptr;
    QListWidget* V3 = nullptr;
    QRadioButton* b1 = nullptr;
    QRadioButton* b2 = nullptr;
    QCheckBox* b3 = nullptr;
    QPushButton* bColor = nullptr;
    QPushButton* bOther = nullptr;
    QWidget* tabLight = nullptr;
    QVBoxLayout* lightLayout = nullptr;

private:
    void addThumbnail(QListWidget* grid, const QString& picture);
    BackgroundStage& stage_;
    Backgrounds& backgrounds_;
    bool filled_ = false;
};

}  // namespace mirra
