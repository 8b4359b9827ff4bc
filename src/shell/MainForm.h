#pragma once
// The main window `main_form`: owns the scene, the panels and the subsystems and wires them.

#include "body/StandardFrame.h"
#include "catalog/CatalogPanel.h"
#include "expression/HeadDisplay.h"
#include "scene/CharacterScene.h"
#include "stage/Backgrounds.h"
#include "shell/StartupWindow.h"
#include "star/FaceLifting.h"
#include "star/StarModels.h"

#include <QMainWindow>
#include <QPointer>
#include <QHash>
#include <QTimer>
#include <functional>
#include <array>
#include <map>
#include <future>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QMediaPlayer;
class QTabBar;
class QUrl;
class QFile;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace mirra {

class SceneView;
class RecolourPanel;
class HomeMadeWardrobe;
class HomeMadePanel;
class BodyEditor;
struct CalibrationTable;
class HeadEditor;
class PersonWizard;
class ExpressionPanel;
class ExpressionEditor;
class SpeechController;
class ExpressionPlayers;
class CommandPort;
class AutoPanel;
class PersonPage;
class Weather;
class WeatherPanel;
class ToolPanel;
class ScenePanel;
class BackgroundStage;
class StageCamera;
class CameraPanel;
class BodyChooser;
class OutfitStore;
class OutfitBrowser;
class SceneLights;
class TFStarAdj;
class FlatTryOnPanel;
class OnlineInstaller;
class WebPage;
namespace cloth {
class FittingJob;
}
class BodyViewCapture;

class Tmain_form : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: the whole start-up load, showing its captions in `startup` when given.
    explicit Tmain_form(TFStartup* startup = nullptr, QWidget* parent = nullptr);
    ~Tmain_form() override;

    SceneView* viewer() const { return viewer_body; }
    CharacterScene& scene() { return *scene_; }
    Backgrounds& backgrounds() { return backgrounds_; }
    BackgroundStage& backgroundStage() { return *backStage_; }
    SceneLights& lights() { return *lights_; }
    ScenePanel& scenePanel() { return *PnlScene; }
    StageCamera& stageCamera() { return *camera_; }
    CameraPanel& cameraPanel() { return *PnlGlCam; }
    OutfitBrowser& outfitBrowser() { return *pnlBrowse; }
    OutfitStore& outfitStore() { return *outfitStore_; }

    // Saved outfits: "保存搭配" (asks the resolution), saving at a scale of 96 dpi, a picture of the
    // view at that scale, dressing the person in saved outfit i, and the browse views.
    void MenuItem4Click();
    // `time` names the outfit ("yyyyMMddhhmmss"); now when empty.
    bool SaveOutfit(double scale, const QString& time = {});
    QImage Snapshot(double scale);
    void RestoreOutfit(int index);
    void bBrowseClick();
    void b2DClick();
    void bBackClick();
    TBody& store() { return store_; }
    Wardrobe& wardrobe() { return *wardrobe_; }
    CatalogPanel& catalogs() { return *catalogs_; }
    HeadModel& head() { return headModel_; }
    HeadDisplay& headDisplay() { return headDisplay_; }
    BodyEditor& bodyEditor() { return *bodyEditor_; }
    PersonPage& personPage() { return *Vperson; }
    HeadEditor& headEditor() { return *headEditor_; }
    PersonWizard& personWizard() { return *wizard_; }
    CommandPort& commandPort() { return *port_; }
    ExpressionPlayers& expressionPlayers() { return *players_; }
    ExpressionPanel& expressionPanel() { return *PnlExp; }
    ExpressionEditor& expressionEditor() { return *PnlexEdt; }
    SpeechController& speech() { return *speech_; }
    Weather& weather();
    WeatherPanel& weatherPanel();
    AutoPanel& autoPanel() { return *PnlAuto; }
    // The picture on the personal head (the head editor's).
    const QString& CurrentFaceFile() const;
    THuman CurrentPerson;
    bool BodyLoaded = false;

    // Body-model tile click: loads the body once, undresses, dresses by the tile's request.
    void Image121Click(ModelTile& tile);
    void DressStandardModel(int row);
    // The progress gauge: 0…100 shows it with the value, -1 hides it.
    void setGauge(int value);
    const StartupSequence& startupSequence() const { return startup_; }

    // Main-window state.
    QString HairPageUrl, ClothPageUrl, PendingItemPath;
    int ModelPitch = 45, ModelRoll = 180;
    std::array<int, 4> CurrentModelSelection{-1, -1, -1, -1};
    bool PersonShown = false;
    int WorkingMode = 0;

    void LoadStartupData();
    void FormShow();
    void ComputePanelLayout();
    void ApplyPanelLayout();
    void SetWorkingMode(int mode);
    void SetStarMode(bool star);
    void Star1Click();
    void Star2Click();
    // The star switch is offered once a star model is loaded; until then it says it comes later.
    void UpdateStarSwitch();
    void LoadStandardModel(int row);

    // Star mode (MainFormStar.cpp): the star panels and buttons, and face-lifting.
    StarModels& starModels() { return *stars_; }
    FaceLifting& faceLifting() { return *faceLift_; }
    void LoadStarBodyDeltas();
    void LoadStarExpressions();
    void LoadFaceLiftAdjusters();
    void sbStarClick();
    void imgStarImageSelect(int index);
    void sbStarExpClick();
    void ImgStarExpImageSelect(int index);
    void bSkinClick();
    void imgFaceSkinImageSelect(int index);
    void bMineClick();
    void bTrueFaceClick();
    void bStarAdjClick();

    // Persons.
    void LoadPerson(int number);           // 1-based
    void VHumanImageSelect(int index);     // 0-based; -1 does nothing
    void VScanImageSelect(const QString& objPath);
    void UseScanBody(const QString& objPath);
    void DressStoredPerson(int number);
    void FillPersonList(int page);
    void P1Click();
    void P2Click();
    void p3Click();
    // Camera presets: half body and full body.
    void rHeadClick();
    void rbodyClick();
    void bFarClick();
    bool halfBodyView() const { return halfBody_; }
    void ShowHintPicture(const QString& path, bool visible);
    // "导出人物模型": the dressed person as OBJ (with its MTL and textures) and GLB in the program
    // folder, named by the time.
    void MenuItem5Click();

    // Camera `glcam`: looks at `Effect` (the origin) from `position` with the focal length.
    void SetCamera(const osg::Vec3d& position, double focalLength);
    osg::Vec3d cameraPosition() const { return camPosition_; }
    double focalLength() const { return focalLength_; }

    struct PanelRow {
        QString name;
        int left, top, width, height;
    };
    const std::vector<PanelRow>& PanelLayout() const { return panelLayout_; }

    // Flat try-on (MainFormFlat.cpp): the panel Pnl2D, the side pictures "model\exBody_F.bmp" …
    // (drawn from a copy of the bare standard person; `setName` makes them the panel's), "2D/3D切换"
    // and "照片试衣".
    FlatTryOnPanel& flatPanel();
    bool CaptureBodyViews(bool setName = true);
    void sbEx2DClick();
    void bPhotoClick();

    // Advanced fitting and catwalk video (MainFormFitting.cpp). bhighlevelClick returns whether a
    // fitting started.
    bool bhighlevelClick();
    void Timer1Timer();
    void bbshowClick();
    cloth::FittingJob& fittingJob() { return *fitting_; }
    QProgressBar* fittingGauge() const { return pro1; }
    QWidget* videoPanel() const { return pshow; }
    QMediaPlayer* videoPlayer() const { return mp; }  // null until the first video plays

    // Online content (MainFormOnline.cpp).
    OnlineInstaller& onlineInstaller() { return *installer_; }
    void webDocumentComplete(int browser, const QUrl& address);
    // Installs the item named by PendingItemPath (handed over by another process).
    bool InstallPendingItem();
    void HandTo2DTryOn(const QString& Folder, const QString& Name, int garmentType);
    void sbClothChange(int section);
    void sOnlineChange(int page);
    // Opens the link buttons' pages (the system's browser; tests record them).
    std::function<void(const QUrl&)> openUrl;

    // Saves a picture of the window once the first frames are drawn (automation; see main.cpp).
    void screenshotWhenReady(const QString& path, bool quitAfter);

signals:
    void startupFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FormCloseQuery();
    void buildPanels();
    void buildToolbars();
    void buildStartupSequence();
    void applyTheme();

    void fitBack();
    void buildBodyEditor();
    void buildHeadEditor();
    void buildPersonWizard();
    void buildCommandPort();
    void buildSpeech();
    void buildExpressionEditor();
    void buildWeather();
    void buildStage();
    void buildOutfits();
    void layoutBrowse();
    void buildLights();
    void buildLooks();
    void buildStar();
    // Star mode on or off: panels, the face-lifting button, and the personal person kept aside.
    void starModeChanged(bool star);
    void placeStarPanel(QWidget* panel);
    // Back to the personal person as it was when star mode began; false when nothing was kept.
    bool restorePersonalMode();
    void buildRecolour();
    void buildHomeMade();
    void buildFlat();
    void buildFitting();
    void buildOnline();
    WebPage* webPage(int browser, QWidget* container);
    void installOnlineItem(int kind, const QString& Folder, const QString& Name, const QString& folder);
    void showHeadPage(QWidget* panel);
    void fittingFinished(bool ok, const QString& path, const QString& message);
    QString ShowVideoFile() const;
    // Draws the side pictures when the background changed since they were last drawn.
    void ensureBodyViews();
    void pointOnlinePagesAt(int sex);
    // The model tile of the person on show, or null.
    ModelTile* currentModelTile();
    // Puts `picture` on the body as the tile's skin material.
    void skinBody(ModelTile& tile, const QString& picture);
    void setFaceFile(const QString& path, const QString& key);
    void applyViewPreset(const CameraPreset& preset, bool halfBody);
    // The standard body of a sex (1 male, 2 female) as loaded: what garment maps were made on.
    const std::vector<Vec3>& referenceBody(int sex);
    void bodyMeshLoaded(const ModelTile& tile);
    void adoptHeadObjects();

    HeadModel headModel_;
    HeadDisplay headDisplay_{headModel_};
    std::unique_ptr<CharacterScene> scene_;
    std::unique_ptr<SceneLights> lights_;
    Backgrounds backgrounds_;
    TBody store_;
    std::unique_ptr<Wardrobe> wardrobe_;
    std::unique_ptr<CatalogPanel> catalogs_;
    StartupSequence startup_;
    QPointer<TFStartup> startupWindow_;
    bool shown_ = false;
    osg::Vec3d camPosition_{0, 31, -31};
    double focalLength_ = 129;
    std::vector<PanelRow> panelLayout_;

    // Widgets, named as the window's components.
    QWidget* PnlBody = nullptr;
    SceneView* viewer_body = nullptr;
    QWidget* PnlRight = nullptr;
    QTabWidget* PnlCh = nullptr;
    QWidget* sbCloth = nullptr;
    QTabWidget* sSelf = nullptr;
    QScrollArea* sSelfCloth = nullptr;
    QScrollArea* sSelfPeishi = nullptr;
    QScrollArea* sSelfHair = nullptr;
    PersonPage* Vperson = nullptr;
    QMenu* PopPerson = nullptr;
    QMenu* popb = nullptr;
    std::unique_ptr<BodyEditor> bodyEditor_;
    std::future<std::vector<CalibrationTable>> bodyTables_;  // read during start-up
    std::unique_ptr<HeadEditor> headEditor_;
    PersonWizard* wizard_ = nullptr;  // owned by vClient
    CommandPort* port_ = nullptr;
    AutoPanel* PnlAuto = nullptr;
    QWidget* vClient = nullptr;
    QScrollArea* wizardSliders_ = nullptr;
    QWidget* PnlHEditHost = nullptr;
    QRect frameBeforeFaceChange_;
    QString loadedBodyPath_;
    std::map<int, std::vector<Vec3>> referenceBodies_;
    bool halfBody_ = false;
    RecolourPanel* pColor = nullptr;
    HomeMadePanel* PnlChCloth = nullptr;
    std::unique_ptr<HomeMadeWardrobe> homeMade_;
    ToolPanel* PnlCon = nullptr;
    ToolPanel* bpCon = nullptr;
    ToolPanel* bpModel1 = nullptr;
    ToolPanel* bpStar = nullptr;
    ToolPanel* bModel = nullptr;
    ToolPanel* chStar = nullptr;
    ScenePanel* PnlScene = nullptr;
    std::unique_ptr<BackgroundStage> backStage_;
    std::unique_ptr<StageCamera> camera_;
    CameraPanel* PnlGlCam = nullptr;
    BodyChooser* PnlChBody = nullptr;
    std::unique_ptr<OutfitStore> outfitStore_;
    OutfitBrowser* pnlBrowse = nullptr;
    QMenu* popSave = nullptr;
    QMenu* PopBrowse = nullptr;
    bool browsing_ = false;
    std::vector<QToolButton*> browseArrows_;
    QObject* browseWatcher_ = nullptr;
    void showBrowseBar(bool show);
    QTimer gaugeDelay_;
    void showGauge();
    ExpressionPanel* PnlExp = nullptr;
    ExpressionEditor* PnlexEdt = nullptr;
    std::unique_ptr<ExpressionPlayers> players_;
    SpeechController* speech_ = nullptr;
    std::unique_ptr<Weather> weather_;
    WeatherPanel* PnlWeather = nullptr;
    QProgressBar* pro = nullptr;
    QWidget* TFsHint = nullptr;
    QLabel* hintPicture_ = nullptr;
    std::unique_ptr<StarModels> stars_;
    std::unique_ptr<FaceLifting> faceLift_;
    QWidget* PnlStar = nullptr;
    QWidget* PnlStarExp = nullptr;
    QWidget* PnlFaceSkin = nullptr;
    QListWidget* imgStar = nullptr;
    QListWidget* ImgStarExp = nullptr;
    QListWidget* imgFaceSkin = nullptr;
    QWidget* PnlStarAdj = nullptr;
    QScrollArea* Srb = nullptr;
    std::vector<TFStarAdj*> AdjusterFrames;
    // What the personal mode showed when star mode began (the star's hair takes slot pant6).
    struct PersonalModeState {
        bool saved = false;
        std::vector<std::pair<SceneObject*, bool>> visible;
        MeshData pant6;
        MaterialLibrary* pant6Library = nullptr;
        QString pant6Material;
    } personal_;
    FlatTryOnPanel* Pnl2D = nullptr;
    std::unique_ptr<BodyViewCapture> bodyViews_;
    bool bodyViewsStale_ = true;
    std::vector<QWidget*> flatHidden_;  // tool bars the panel hid, shown again with the viewer
    std::unique_ptr<cloth::FittingJob> fitting_;
    QProgressBar* pro1 = nullptr;
    QToolButton* proCancel_ = nullptr;
    QTimer Timer1;
    int fittingDots_ = 3;
    QString fittingModel_;  // the model of the garment the running fitting is for
    QString scanBodyPath_;  // the scan on show, for the fitting
    QWidget* pshow = nullptr;
    QMediaPlayer* mp = nullptr;
    QFile* videoFile_ = nullptr;  // the video playing, owned by mp
    OnlineInstaller* installer_ = nullptr;
    QTabBar* sbClothBar = nullptr;
    QTabWidget* sOnline = nullptr;
    std::map<int, WebPage*> webPages_;        // by browser number, made when first shown
    QHash<QString, int> requestBrowser_;      // the browser an item request came from
    void stopVideo();
    void createVideoPlayer();
};

}  // namespace mirra
