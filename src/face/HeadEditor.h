#pragma once
// The head editor panel `PnlHEdit` ("头像编辑"): the five-page wizard `pcHead` that brings a photo
// in (from a file, the online page, or the saved-photo list `PnlHead`), lays it under the face
// outline (placed automatically by the eyes; the user drags and scales to correct), cuts the
// 466 x 565 face picture, matches the body's skin to it (`PnlChangeSkin`), lets the landmarks be
// set and finishes the face. The manual face colour panel `PnlFaceAdj` belongs to the second page.
//
// The data and the window-free operations are HeadEditorState's (FaceMapping.h), the photo's
// placement and cut PhotoAlign's, skin matching SkinMatch's; this class turns clicks into their
// calls and shows the results. What only the main window can do (lay the panel out, the body
// texture, the camera, the wizard) it asks through HeadEditorHost.
//
// Wiring (main window):
//   HeadEditor editor(headModel, headDisplay, CurrentPerson, host, PnlRight);
//   editor.InitHeadEditor();                              // once, at start-up
//   bsFace "换脸"          -> editor.StartFaceChange()
//   wizard step to the head -> editor.OpenHeadEditor()
//   online page hook       -> editor.LoadPhotoFile(downloadedPicture)

#include "face/EditorViews.h"
#include "face/FaceMapping.h"
#include "face/PhotoAlign.h"
#include "face/SkinMatch.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QAbstractButton;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;

namespace mirra {

// How the main window shows the panel.
enum class HeadEditorPlacement {
    Wizard,      // from the person wizard: 0.45 x the window's width, 0.95 x its height, at the
                 // right edge less 5, top 0 (HeadEditor::WizardGeometry)
    FaceChange,  // "换脸": beside the 3D view, which keeps its width; the window grows to hold both
                 // but never beyond the screen's available area (HeadEditor::FaceChangeGeometry);
                 // the tool bars bpCon, bpStar, bModel and the garment strip sbCloth are hidden
};

// What the head editor asks of the main window. Every member may be left empty.
struct HeadEditorHost {
    // Show PnlHEdit laid out for `placement` and bring it to front.
    std::function<void(HeadEditorPlacement placement)> showPanel;
    // PnlHEdit was closed by "换脸" again: undo the face-change layout (tool bars back, width).
    std::function<void()> panelClosed;
    // Put the body texture (relative to the program folder) on the current standard model's body.
    std::function<void(const QString& relativePath)> applyBodyTexture;
    // The default body texture (relative) of the current person's standard model.
    std::function<QString()> defaultBodyTexture;
    // Switch the half-body camera ("半身", rHead) on when it is not.
    std::function<void()> halfBodyView;
    // The progress gauge `pro`: 0..100 shows it with `text` (may be empty), -1 hides it.
    std::function<void(int value, const QString& text)> gauge;
    // The person wizard's step to hair selection: after the face is finished and at "跳过头像调整".
    std::function<void()> continueWizard;
    // The online material page "/data/files/mirra/head/female/nv-head.html" of the content server
    // should be shown in `PnlHeadOnline` (its web view `webHead` is the main window's). The page's
    // hook gives the chosen picture to LoadPhotoFile.
    std::function<void(const QString& url, QWidget* PnlHeadOnline)> showOnlinePage;
};

class HeadEditor : public QObject {
    Q_OBJECT
public:
    // `parent` receives PnlHEdit (hidden). The model, display and person must outlive the editor.
    HeadEditor(HeadModel& model, HeadDisplay& display, THuman& currentPerson, HeadEditorHost host,
               QWidget* parent = nullptr);
    ~HeadEditor() override;

    HeadEditorState& state() { return *state_; }
    const QImage& photo() const { return photo_; }
    const PhotoLayer& photoLayer() const { return layer_; }
    // The last automatic placement (fromFace tells whether the eyes were found).
    const PhotoPlacement& placement() const { return placement_; }
    const FaceColourAdjust& faceAdjust() const { return adjust_; }

    // ---- Geometry the main window uses -------------------------------------------------------
    // Wizard: x = W - round(0.45 W) - 5, y = 0, round(0.45 W) x round(0.95 H) of the window's size.
    static QRect WizardGeometry(QSize window);
    // Face change: the window frame for a 3D view of `bodyWidth` beside a panel of `panelWidth`,
    // centred on `available` and held inside it (the view gives up width first).
    static QRect FaceChangeGeometry(int bodyWidth, int panelWidth, int height, const QRect& available);

    // ---- Operations --------------------------------------------------------------------------
    // Once at start-up: HeadEditorState::InitHeadEditor and the photo list's thumbnails.
    void InitHeadEditor();
    // From the wizard: page 0, views and skin panel hidden, half-body camera, shown (Wizard).
    void OpenHeadEditor();
    // "换脸": a toggle. Shown: PnlHEdit is hidden and panelClosed called. Hidden: bh1 gets the two
    // sources, the views are hidden, page 0, half-body camera, shown (FaceChange).
    void StartFaceChange();
    // Loads a photo into ImgSaved placed under the outline (page 1). False, and nothing changed,
    // for a missing or unreadable file.
    bool LoadPhotoFile(const QString& path);
    // The initial zoom of `view` in `panel` (PhotoAlign's fit); bTrk follows; the view is shown.
    // ImgSaved is fitted by its template, the other views by their picture.
    void FitPictureToPanel(PhotoView* view, QWidget* panel);
    // Zoom (percent) of ImgSaved and Image.
    void SetViewZoom(double percent);
    // bh2_N: the face picture, exactly as aligned, written to "res\tmp…bmp", mapped onto the head;
    // then the skin page. False (page 1 kept) when there is no photo or the file cannot be written.
    bool CutOutFace();
    // Photo list.
    void SelectListPhoto(int index);
    void UseListPhoto();
    void DeleteListPhoto();
    // Skin page.
    void OpenSkinPanel();
    void MatchBodySkin();
    void RestoreDefaultSkin();
    // Manual face colour (page 1).
    void ShowFaceAdjust();
    void SetChannelOffset(int channel, int value);  // 0 red, 1 green, 2 blue
    void SetBrightness(int value);
    void SetContrast(int value);
    void UndoFaceAdjust();
    // Landmarks and finish.
    void ShowLandmarkMode(int mode);  // -1 quick, 0 group, other precise
    void ApplyPreciseAdjustment();
    // "完成": FinishFace; on success the person takes the head key, the panel hides, page 4 and
    // the wizard continues. False when the face could not be stored (editor stays open).
    bool FinishFace();
    // "跳过头像调整": hides the editor and continues the wizard without a new face.
    void SkipHeadEditor();
    // Step 1 "下一步" with the chosen source.
    void NextFromSource();

    // ---- State (documented names) -----------------------------------------------------------
    int PhotoWidth = 0, PhotoHeight = 0;
    bool DragActive = false;
    QPoint DragStart;
    QPointF DragBase;

    // ---- Controls ----------------------------------------------------------------------------
    QWidget* PnlHEdit = nullptr;
    QTabWidget* pcHead = nullptr;
    AlignView* ImgSaved = nullptr;
    PhotoView* Image = nullptr;
    PhotoView* ImgFaceOrig = nullptr;  // hidden backup of the working picture
    // Page 0.
    QListWidget* bh1 = nullptr;
    QPushButton* bh1_N = nullptr;
    QPushButton* bsSkinSpeedButton2 = nullptr;
    QWidget* PnlCam = nullptr;
    QListWidget* PnlHead = nullptr;
    QMenu* PopPhoto = nullptr;
    QAction* N20 = nullptr;
    QWidget* PnlHeadOnline = nullptr;
    // Page 1.
    QPushButton* bh2_N = nullptr;
    QPushButton* bh2_P = nullptr;  // hidden
    QPushButton* bsSkinSpeedButton29 = nullptr;
    QPushButton* bhSet = nullptr;
    QSlider* bTrk = nullptr;
    QSlider* tbface = nullptr;
    QPushButton* BtnFaceAdj = nullptr;
    QWidget* PnlFaceAdj = nullptr;
    QSlider* tbRed = nullptr;
    QSlider* tbGreen = nullptr;
    QSlider* tbBlue = nullptr;
    QSlider* tbb = nullptr;
    QSlider* bstbc = nullptr;
    QPushButton* BtnFaceUndo = nullptr;
    // Page 2.
    QPushButton* bh3_N = nullptr;
    QPushButton* bh3_P = nullptr;  // hidden
    QWidget* PnlChangeSkin = nullptr;
    LassoView* ImgFace = nullptr;
    PhotoView* ImgSkin = nullptr;  // hidden
    QSlider* faceTrk = nullptr;
    QPushButton* bSkinAuto = nullptr;
    QPushButton* bUndo = nullptr;
    // Page 3.
    QPushButton* bSave = nullptr;
    QPushButton* bh4_P = nullptr;  // hidden
    QRadioButton* rbh4Quick = nullptr;    // "快捷方式"
    QRadioButton* rbh4Precise = nullptr;  // "精确方式"
    QWidget* Pnladj = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* bAdjust = nullptr;
    QPushButton* bsSkinSpeedButton23 = nullptr;
    QPushButton* bsSkinSpeedButton25 = nullptr;
    QPushButton* bsSkinSpeedButton42 = nullptr;
    QPushButton* bt1 = nullptr;

    MarkerOverlay& markerOverlay() { return *overlay_; }

private:
    void buildPanel(QWidget* parent);
    QWidget* buildPage0();
    QWidget* buildPage1();
    QWidget* buildPage2();
    QWidget* buildPage3();
    QWidget* buildPage4();
    void buildFaceAdjust(QWidget* area);
    void buildSkinPanel(QWidget* host);
    void buildPrecisePanel(QWidget* host);
    void fillPhotoList();
    void showPage(int page);       // with the step's entry actions
    void enterStep(int step);
    void applyPhotoLayer();        // layer_ -> ImgSaved's layer 0
    void refitViews();             // the shown views fit the client area again
    void refreshPhotoPixmap();
    void faceScaleChanged(int value);
    void makeCurrentFace(int index);
    PhotoView* workingView() const;
    void gauge(int value, const QString& text = {});

    std::unique_ptr<HeadEditorState> state_;
    THuman& person_;
    HeadEditorHost host_;
    std::unique_ptr<MarkerOverlay> overlay_;
    QPointer<QWidget> panelGuard_;  // PnlHEdit, while it lives

    QImage photo_;           // the loaded photo, upright, untouched
    QImage templ_;           // the outline template
    PhotoLayer layer_;       // the photo layer under the template
    PhotoPlacement placement_;
    FaceColourAdjust adjust_;
    QImage photoBackup_;     // BtnFaceAdj: the photo as it was
    QImage skin_;            // ImgSkin's picture
    QString skinError_;      // why the body texture could not be read
    QLabel* skinStatus_ = nullptr;
    QTimer* blinkTimer_ = nullptr;  // 500 ms ticks of the blinking precise markers
    HeadEditorPlacement shownAs_ = HeadEditorPlacement::Wizard;
};

}  // namespace mirra
