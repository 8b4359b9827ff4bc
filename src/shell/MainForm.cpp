/*
 * Builds the main window: in its constructor the character scene, the panels, the tool bars and
 * the helper editors, then a start-up sequence that reads catalogs, body tables and voices. The
 * first show lays the panels out, loads the standard female and dresses her. Every way of showing
 * a person (standard model, stored person, wizard, command port) writes a request into a model
 * tile and calls Image121Click, which reloads the body only when it changed and then dresses
 * according to the request. Shared state: CurrentModelSelection (sex, kind, tile row, person
 * number), CurrentPerson, BodyLoaded with loadedBodyPath_, halfBody_ and the delayed progress
 * gauge.
 */
#include "shell/MainForm.h"

#include "platform/DialogService.h"
#include "platform/Ini.h"
#include "platform/ObjectTransform.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "body/BodyEditor.h"
#include "body/StandardFrame.h"
#include "person/AutoPanel.h"
#include "person/CommandPort.h"
#include "person/PersonPage.h"
#include "person/PersonStore.h"
#include "person/PersonWizard.h"
#include "platform/ObjReader.h"
#include "expression/ExpressionPanel.h"
#include "expression/ExpressionPlayer.h"
#include "expression/SpeechController.h"
#include "face/FaceMapping.h"
#include "face/HeadEditor.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"
#include "catalog/HomeMade.h"
#include "shell/Toolbars.h"
#include "catalog/BodyChooser.h"
#include "stage/Weather.h"
#include "stage/WeatherPanel.h"
#include "stage/Lights.h"
#include "stage/BackgroundStage.h"
#include "stage/ScenePanel.h"
#include "stage/StageCamera.h"
#include "stage/CameraPanel.h"
#include "stage/Outfits.h"
#include "stage/OutfitBrowser.h"
#include "online/OnlineInstaller.h"
#include "online/OnlineSettings.h"
#include "tryon/cloth/FittingJob.h"
#include "tryon/BodyViewCapture.h"

#include <QApplication>
#include <QScreen>
#include <osg/PolygonOffset>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <future>
#include <thread>

namespace mirra {

// The scene comes first: the panels hang its root under the viewer, and the wardrobe and head
// objects are bound to it. buildPanels creates PnlBody, which the tool panels, the body editor and
// the command panel are parented to, so it must run before those builders.
Tmain_form::Tmain_form(TFStartup* startup, QWidget* parent) : QMainWindow(parent), startupWindow_(startup) {
    setObjectName(QStringLiteral("main_form"));
    setWindowTitle(QStringLiteral("Lumo网站 3D试衣间"));
    DialogService::setParentWindow(this);
    auto& t = startup_;
    t.timed("scene", [this] {
        scene_ = std::make_unique<CharacterScene>();
        adoptHeadObjects();
        wardrobe_ = std::make_unique<Wardrobe>(*scene_);
        // The wardrobe's progress goes through setGauge, so garment work shares the window's
        // single delayed progress bar.
        wardrobe_->gauge = [this](int v) { setGauge(v); };
    });

    // FormCreate
    t.timed("buildPanels", [this] { buildPanels(); });
    t.timed("buildBodyEditor", [this] { buildBodyEditor(); });
    t.timed("buildToolbars", [this] { buildToolbars(); });
    t.timed("buildWeather", [this] { buildWeather(); });
    t.timed("buildRecolour", [this] { buildRecolour(); });
    t.timed("buildHomeMade", [this] { buildHomeMade(); });
    t.timed("buildHeadEditor", [this] { buildHeadEditor(); });
    t.timed("buildWizard", [this] { buildPersonWizard(); });
    t.timed("buildPort", [this] { buildCommandPort(); });
    t.timed("buildStar", [this] { buildStar(); });
    t.timed("buildFlat", [this] { buildFlat(); });
    t.timed("buildFitting", [this] { buildFitting(); });
    t.timed("buildOnline", [this] { buildOnline(); });
    t.timed("theme", [this] {
        applyTheme();
        // PnlCon only exists after buildToolbars, so its height is fixed here, after all builders
        // have run.
        PnlCon->setFixedHeight(454);
    });
    // The start-up sequence runs while the window is being constructed, before any show. FormShow
    // relies on what it builds (catalogs_, model tiles, voices, body tables).
    LoadStartupData();
}

Tmain_form::~Tmain_form() = default;

// The scene's named objects are replaced by the head display's meshes, so the scene draws the same
// objects that the expression players and the head editor change.
void Tmain_form::adoptHeadObjects() {
    scene_->replaceObject(QStringLiteral("GLMesh2"), headDisplay_.GLMesh2);
    scene_->replaceObject(QStringLiteral("GLMeshstd"), headDisplay_.GLMeshstd);
    scene_->replaceObject(QStringLiteral("GLLines2"), headDisplay_.GLLines2);
    // The personal head lies exactly on the body's own head: draw it in front of it.
    for (HeadMeshObject* mesh : {&headDisplay_.GLMesh2, &headDisplay_.GLMeshstd})
        mesh->placement()->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -8.0f),
                                                                        osg::StateAttribute::ON);
    // When kHeadMeshQuarterTurn is false, the head tables are drawn as they stand and no extra
    // transform is inserted.
    if (!kHeadMeshQuarterTurn) return;
    // The head tables stand along y and face z; inside the head's placement they are drawn
    // turned a quarter about x (y to z), so the face looks at the camera.
    for (HeadMeshObject* mesh : {&headDisplay_.GLMesh2, &headDisplay_.GLMeshstd}) {
        // A ref_ptr holds the geometry while it is moved: replaceChild drops the placement's
        // reference, and without this one the node could be deleted before addChild re-attaches it
        // under the turn.
        osg::ref_ptr<osg::Node> geometry = mesh->placement()->getChild(0);
        osg::ref_ptr<osg::MatrixTransform> quarter =
            new osg::MatrixTransform(osg::Matrixd(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1));
        quarter->setName("quarterTurn");
        mesh->placement()->replaceChild(geometry, quarter);
        quarter->addChild(geometry);
    }
}

// The body panel with the 3D view takes all spare width (stretch 1). The right-hand panel has a
// fixed 432 px width and holds the catalog and person tabs.
void Tmain_form::buildPanels() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    PnlBody = new QWidget(central);
    PnlBody->setObjectName(QStringLiteral("PnlBody"));
    auto* bodyLayout = new QVBoxLayout(PnlBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    viewer_body = new SceneView(PnlBody);
    viewer_body->setHeld(true);  // until the person is dressed (FormShow)
    bodyLayout->addWidget(viewer_body);
    viewer_body->root()->addChild(scene_->root());
    buildLights();
    buildLooks();
    // The background plane's viewport follows every resize. The full fitting (rectangle in device
    // pixels) waits for the first show, where FormShow's showBackground step does it once.
    connect(viewer_body, &SceneView::viewportResized, this, [this](int w, int h) {
        scene_->Back().setViewport(w, h);
        if (shown_) fitBack();
    });

    PnlRight = new QWidget(central);
    PnlRight->setObjectName(QStringLiteral("PnlRight"));
    PnlRight->setFixedWidth(432);
    auto* rightLayout = new QVBoxLayout(PnlRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    PnlCh = new QTabWidget(PnlRight);
    PnlCh->setObjectName(QStringLiteral("PnlCh"));
    rightLayout->addWidget(PnlCh);

    auto* catalogPage = new QWidget(PnlCh);
    catalogPage->setObjectName(QStringLiteral("tabCatalog"));
    auto* catalogLayout = new QVBoxLayout(catalogPage);
    catalogLayout->setContentsMargins(2, 2, 2, 2);
    sbCloth = new QWidget(catalogPage);
    sbCloth->setObjectName(QStringLiteral("sbCloth"));
    sbCloth->hide();  // its online section comes with the online catalog
    catalogLayout->addWidget(sbCloth);
    sSelf = new QTabWidget(catalogPage);
    sSelf->setObjectName(QStringLiteral("sSelf"));
    // With widgetResizable off, each inner widget keeps the size it is given (400×10 at the start)
    // instead of being stretched to the area, so an inner widget that is made taller scrolls.
    auto makeScroll = [this](const char* name) {
        auto* area = new QScrollArea(sSelf);
        area->setObjectName(QString::fromLatin1(name));
        area->setWidgetResizable(false);
        auto* inner = new QWidget(area);
        inner->setObjectName(QString::fromLatin1(name) + QStringLiteral("Inner"));
        inner->resize(400, 10);
        area->setWidget(inner);
        return area;
    };
    sSelfCloth = makeScroll("sSelfCloth");
    sSelfPeishi = makeScroll("sSelfPeishi");
    sSelfHair = makeScroll("sSelfHair");
    sSelf->addTab(sSelfCloth, QStringLiteral("服装"));
    sSelf->addTab(sSelfPeishi, QStringLiteral("配饰"));
    sSelf->addTab(sSelfHair, QStringLiteral("发型"));
    catalogLayout->addWidget(sSelf);
    // The catalog page is tab 0 and the person page below is tab 1; the currentChanged handler
    // relies on this order.
    PnlCh->addTab(catalogPage, QStringLiteral("    服装饰品    "));

    // The person page `vClient`: "新建人物" over the person lists; the wizard opens at its top.
    vClient = new QWidget(PnlCh);
    vClient->setObjectName(QStringLiteral("vClient"));
    auto* clientLayout = new QVBoxLayout(vClient);
    clientLayout->setContentsMargins(2, 2, 2, 2);
    auto* create = new QPushButton(QStringLiteral("新建人物"), vClient);
    create->setObjectName(QStringLiteral("bCreatePerson"));
    clientLayout->addWidget(create, 0, Qt::AlignLeft);
    Vperson = new PersonPage(vClient);
    clientLayout->addWidget(Vperson, 1);
    clientLayout->addStretch(0);  // keeps "新建人物" at the top while the lists are hidden
    PnlCh->addTab(vClient, QStringLiteral("    人物编辑    "));
    // The person page's signals all go to this window: edit and create go to the wizard, a chosen
    // person or scan loads it, and a change re-reads the stored persons.
    connect(create, &QPushButton::clicked, this, [this] { wizard_->bCreatePersonClick(); });
    connect(Vperson, &PersonPage::modifyRequested, this, [this](int index) { wizard_->ModifyPerson(index); });
    connect(Vperson, &PersonPage::personChosen, this, [this](int index) { VHumanImageSelect(index); });
    connect(Vperson, &PersonPage::scanChosen, this, [this](const QString& path) { VScanImageSelect(path); });
    connect(Vperson, &PersonPage::personsChanged, this, [this] {
        store_.persons = ReadPersons();
        FillPersonList(0);
    });
    connect(Vperson, &PersonPage::pageFillRequested, this, [this](int page) { FillPersonList(page); });
    // Switching to tab 1, the person page, refills its list for the page's current index.
    connect(PnlCh, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) FillPersonList(Vperson->currentIndex());
    });

    row->addWidget(PnlBody, 1);
    row->addWidget(PnlRight);
    setCentralWidget(central);

    // Panels of the 3D view that later features fill; placed by ApplyPanelLayout.
    buildStage();
    buildOutfits();
    // Expressions: one set of players for the personal head, the panel along the viewer's bottom.
    players_ = std::make_unique<ExpressionPlayers>(headModel_, headDisplay_);
    PnlExp = new ExpressionPanel(*players_, PnlBody);
    PnlExp->setAttribute(Qt::WA_StyledBackground);
    PnlExp->hide();
    // Opening the expression panel, or starting one of its actions, switches to the half-body view
    // unless it is already on, so the face is in view.
    connect(PnlExp, &ExpressionPanel::opened, this, [this] {
        if (!halfBody_) rHeadClick();
    });
    connect(PnlExp, &ExpressionPanel::actionStarting, this, [this] {
        if (!halfBody_) rHeadClick();
    });
    buildSpeech();
    buildExpressionEditor();

    pro = new QProgressBar(this);
    pro->setObjectName(QStringLiteral("pro"));
    pro->setRange(0, 100);
    pro->setFixedSize(320, 24);
    pro->setTextVisible(true);
    pro->hide();
    // A single-shot 150 ms timer: setGauge starts it, and showGauge runs only if no setGauge(-1)
    // stopped it first.
    gaugeDelay_.setSingleShot(true);
    gaugeDelay_.setInterval(150);
    connect(&gaugeDelay_, &QTimer::timeout, this, &Tmain_form::showGauge);

    // A frameless tool window for catalog hint pictures; ShowHintPicture places it in screen
    // coordinates next to the right-hand panel.
    TFsHint = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint);
    TFsHint->setObjectName(QStringLiteral("TFsHint"));
    auto* hintLayout = new QVBoxLayout(TFsHint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintPicture_ = new QLabel(TFsHint);
    hintPicture_->setScaledContents(true);
    hintLayout->addWidget(hintPicture_);
    TFsHint->hide();
}

void Tmain_form::buildToolbars() {
    // `later` is passed as the third argument of add for the buttons whose features are not wired
    // here; those buttons get no connection.
    const bool later = true;
    PnlCon = new ToolPanel(QStringLiteral("PnlCon"), Qt::Vertical, PnlBody);
    connect(PnlCon->add("sFront", "正反"), &QToolButton::clicked, camera_.get(), &StageCamera::sFrontClick);
    connect(PnlCon->add("bsRight", "右转"), &QToolButton::clicked, camera_.get(), &StageCamera::bsRightClick);
    connect(PnlCon->add("bssLeft", "左转"), &QToolButton::clicked, camera_.get(), &StageCamera::bssLeftClick);
    connect(PnlCon->add("bsglcam", "镜头"), &QToolButton::clicked, PnlGlCam, &CameraPanel::bsglcamClick);
    // A click on bFar toggles between the half-body and full-body views, and its context menu popb
    // sets either one directly. The menu items are checkable and applyViewPreset keeps their
    // checks in step.
    QToolButton* far = PnlCon->add("bFar", "远近");
    popb = new QMenu(this);
    popb->setObjectName(QStringLiteral("popb"));
    QAction* rHead = popb->addAction(QStringLiteral("半身"));
    rHead->setObjectName(QStringLiteral("rHead"));
    rHead->setCheckable(true);
    QAction* rbody = popb->addAction(QStringLiteral("全身"));
    rbody->setObjectName(QStringLiteral("rbody"));
    rbody->setCheckable(true);
    connect(rHead, &QAction::triggered, this, [this] { rHeadClick(); });
    connect(rbody, &QAction::triggered, this, [this] { rbodyClick(); });
    connect(far, &QToolButton::clicked, this, [this] { bFarClick(); });
    far->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(far, &QToolButton::customContextMenuRequested, this, [this, far](const QPoint& at) { popb->popup(far->mapToGlobal(at)); });
    connect(PnlCon->add("bsBack", "背景"), &QToolButton::clicked, PnlScene, &ScenePanel::bsLeftClick);
    PnlCon->add("bStarAdj", "整容", later);
    PnlCon->add("bPhoto", "照片试衣", later);
    PnlCon->add("bsSkinSpeedButton39", "天气", later);
    PnlCon->add("bbshow", "走秀", later);
    PnlCon->add("bhighlevel", "高级试衣", later);
    PnlCon->add("bbColor", "更改颜色", later);
    QToolButton* saveButton = PnlCon->add("bSave", "保存");
    // The save and browse menus open at the button's right edge (x = its width), beside the
    // vertical tool bar.
    connect(saveButton, &QToolButton::clicked, this, [this, saveButton] { popSave->popup(saveButton->mapToGlobal(QPoint(saveButton->width(), 0))); });
    QToolButton* browseButton = PnlCon->add("bBrowse", "浏览");
    connect(browseButton, &QToolButton::clicked, this, [this, browseButton] { PopBrowse->popup(browseButton->mapToGlobal(QPoint(browseButton->width(), 0))); });
    PnlCon->add("sbEx2D", "2D/3D切换");
    // The expanding spacer keeps the buttons at the top of the vertical bar, whose width is fixed
    // at 84 px.
    PnlCon->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    PnlCon->setFixedWidth(84);

    bpCon = new ToolPanel(QStringLiteral("bpCon"), Qt::Vertical, PnlBody);
    bpCon->add("bsCloth", "换服饰");
    bpCon->add("bsSex", "男女切换");
    QToolButton* fat = bpCon->add("bsFat", "调身材");
    QToolButton* face = bpCon->add("bsFace", "换脸");
    connect(face, &QToolButton::clicked, this, [this] {
        players_->SettleExpressions();  // the head editor reshapes and saves the head
        headEditor_->StartFaceChange();
    });
    QToolButton* expressions = bpCon->add("bsExp", "做表情");
    connect(expressions, &QToolButton::clicked, this, [this] { PnlExp->toggle(); });
    QToolButton* human = bpCon->add("bsHuman", "人物切换");
    // Both the personal and the star tool bars open the same measurement panel over the 3D view.
    connect(fat, &QToolButton::clicked, this, [this] { bodyEditor_->ToggleMeasurementPanel(viewer_body); });
    PopPerson = new QMenu(this);
    PopPerson->setObjectName(QStringLiteral("PopPerson"));
    QAction* p1 = PopPerson->addAction(QStringLiteral("标准人物"));
    p1->setObjectName(QStringLiteral("P1"));
    QAction* p2 = PopPerson->addAction(QStringLiteral("我的人物"));
    p2->setObjectName(QStringLiteral("P2"));
    QAction* p3 = PopPerson->addAction(QStringLiteral("保存当前人物到我的人物"));
    p3->setObjectName(QStringLiteral("p3"));
    connect(p1, &QAction::triggered, this, [this] { P1Click(); });
    connect(p2, &QAction::triggered, this, [this] { P2Click(); });
    connect(p3, &QAction::triggered, this, [this] { p3Click(); });
    // The person menu opens just below its button.
    connect(human, &QToolButton::clicked, this, [this, human] { PopPerson->popup(human->mapToGlobal(QPoint(0, human->height()))); });

    bpModel1 = new ToolPanel(QStringLiteral("bpModel1"), Qt::Vertical, PnlBody);
    connect(bpModel1->add("bsSkinSpeedButton1", "背景"), &QToolButton::clicked, PnlScene, &ScenePanel::bsLeftClick);
    bpModel1->add("bsSkinSpeedButton6", "天气", later);
    // The body chooser is created here because bpModel1's "选模特" button toggles it; SetWorkingMode
    // later opens and hides it too.
    PnlChBody = new BodyChooser(*scene_, PnlBody);
    connect(bpModel1->add("bchbody", "选模特"), &QToolButton::clicked, PnlChBody, &BodyChooser::toggle);
    bpModel1->add("bchcloth", "选服饰", later);

    bpStar = new ToolPanel(QStringLiteral("bpStar"), Qt::Vertical, PnlBody);
    bpStar->add("sbStar", "明星模特", later);
    bpStar->add("sbStarExp", "做表情", later);
    bpStar->add("bSkin", "换肤", later);
    bpStar->add("bMine", "我的头模", later);
    bpStar->add("bTrueFace", "换真人脸", later);
    connect(bpStar->add("bsSkinSpeedButton17", "调身材"), &QToolButton::clicked, this,
            [this] { bodyEditor_->ToggleMeasurementPanel(viewer_body); });
    connect(bpStar->add("bsSkinSpeedButton12", "背景"), &QToolButton::clicked, PnlScene, &ScenePanel::bsLeftClick);
    bpStar->add("bsSkinSpeedButton36", "天气", later);
    // bpStar stays hidden until SetStarMode(true) swaps it in for bpCon.
    bpStar->hide();

    bModel = new ToolPanel(QStringLiteral("bModel"), Qt::Horizontal, PnlBody);
    QToolButton* m0 = bModel->add("bModel0", "标准模式");
    QToolButton* m1 = bModel->add("bModel1", "自选模式");
    m0->setCheckable(true);
    m1->setCheckable(true);
    connect(m0, &QToolButton::clicked, this, [this] { SetWorkingMode(0); });
    connect(m1, &QToolButton::clicked, this, [this] { SetWorkingMode(1); });

    chStar = new ToolPanel(QStringLiteral("chStar"), Qt::Horizontal, PnlBody);
    QToolButton* s1 = chStar->add("Star1", "切换到明星模式");
    QToolButton* s2 = chStar->add("Star2", "切换到个性模式");
    s1->setCheckable(true);
    s2->setCheckable(true);
    // The window starts in personal mode: Star2 is checked but hidden and Star1 is unchecked and
    // visible. Star1Click and Star2Click test these checked states to decide whether to act.
    s2->setChecked(true);
    s2->hide();
    connect(s1, &QToolButton::clicked, this, [this] { Star1Click(); });
    connect(s2, &QToolButton::clicked, this, [this] { Star2Click(); });
    UpdateStarSwitch();
    // bsSex switches the standard model's sex: row 1 when the current sex is anything but 1, so
    // the -1 set at start-up also gives row 1, and row 2 when it is 1.
    connect(bpCon->button("bsSex"), &QToolButton::clicked, this,
            [this] { LoadStandardModel(CurrentModelSelection[0] == 1 ? 2 : 1); });

    // PnlCon is left out because its width is already fixed at 84 px above.
    for (ToolPanel* p : {bpCon, bpModel1, bpStar, bModel, chStar}) p->fitToButtons();
}

void Tmain_form::applyTheme() {
    // The tool-panel rules match any QFrame whose dynamic property toolPanel is "true"; the other
    // rules match the object names given in buildPanels and the other builders.
    setStyleSheet(QStringLiteral(
        "QMainWindow, #central { background: #1e2027; }"
        "#PnlRight { background: #262933; }"
        "QFrame[toolPanel=\"true\"] { background: rgba(24, 26, 33, 190); border: 1px solid rgba(255,255,255,30);"
        " border-radius: 6px; }"
        "QFrame[toolPanel=\"true\"] QToolButton { color: #e8e9ef; background: rgba(255,255,255,18);"
        " border: 1px solid rgba(255,255,255,28); border-radius: 4px; padding: 2px 6px; font-size: 12px; }"
        "QFrame[toolPanel=\"true\"] QToolButton:hover { background: rgba(120,160,255,70); }"
        "QFrame[toolPanel=\"true\"] QToolButton:checked { background: rgba(120,160,255,120); }"
        "QFrame[toolPanel=\"true\"] QToolButton:disabled { color: rgba(232,233,239,90); }"
        "QTabWidget::pane { border: 0; background: #2b2e39; }"
        "QTabBar::tab { color: #d9dae2; background: #30343f; padding: 6px 10px; border-top-left-radius: 4px;"
        " border-top-right-radius: 4px; margin-right: 2px; }"
        "QTabBar::tab:selected { background: #3d4252; color: white; }"
        "QTabBar::tab:disabled { color: #6b6f7c; }"
        "QScrollArea { background: #2b2e39; border: 0; }"
        "#Vperson QLabel { color: #e8e9ef; }"
        "#PnlConBody, #pBmi { background: #2b2e39; }"
        "#PnlExp { background: rgba(24, 26, 33, 200); border-top: 1px solid rgba(255,255,255,30); }"
        "#PnlExp QToolButton { color: #e8e9ef; background: rgba(255,255,255,18); border: 1px solid rgba(255,255,255,28);"
        " border-radius: 4px; padding: 2px 6px; }"
        "#PnlExp QToolButton:hover { background: rgba(120,160,255,70); }"
        "#PnlConBody QLabel, #pBmi QLabel { color: #e8e9ef; }"
        "QScrollArea > QWidget > QWidget { background: #2b2e39; }"
        "QProgressBar { color: white; background: rgba(20,22,28,220); border: 1px solid #555b70; border-radius: 4px;"
        " text-align: center; }"
        "QProgressBar::chunk { background: #5b7fe0; border-radius: 3px; }"));
}

// Steps are added in the order they depend on one another. The store must be read before the body
// parameters, the model tiles before the catalog tiles, and the body tables are collected last,
// after the other steps have given their threads time to work.
void Tmain_form::buildStartupSequence() {
    auto& s = startup_;
    s.add("检测当前版本，请稍等...", "flags", [this] {
        PersonShown = false;
        HairPageUrl = HairstylePageUrl(false);
        ClothPageUrl = GarmentPageUrl(false);
    });
    s.add({}, "angles", [this] {
        IniFile models(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
        // The pitch and roll default to 45 and 180 when models.ini or its Angle section lacks
        // them.
        ModelPitch = models.readInteger(QStringLiteral("Angle"), QStringLiteral("Pitch"), 45);
        ModelRoll = models.readInteger(QStringLiteral("Angle"), QStringLiteral("Roll"), 180);
    });
    s.add({}, "orientation", [this] { scene_->ApplyStartupOrientation(ModelPitch, ModelRoll); });
    s.add({}, "focal", [this] { SetCamera(camPosition_, 129); });
    s.add("初始化系统，请稍等...", "system", [this] {
        headModel_.LoadFaceParameters();
        headModel_.LoadExpressionLists();
        PnlExp->refreshCaptions();
    });
    s.add({}, "panels", [this] {
        PnlRight->show();
        PnlCh->show();
        sSelf->show();
        PnlBody->lower();
    });
    s.add({}, "store", [this] {
        // The panel first: a damaged store must not leave the program without its tiles.
        catalogs_ = std::make_unique<CatalogPanel>(store_, *scene_, *wardrobe_, sSelfCloth, sSelfPeishi, sSelfHair);
        catalogs_->showHintPicture = [this](const QString& path, bool visible) { ShowHintPicture(path, visible); };
        store_.ReadStore();
    });
    s.add({}, "bodyParameters", [this] {
        // Body sliders: calibration tables named after the female row's items.
        const TModelClass* female = nullptr;
        for (const TModelClass& r : store_.bodyModels)
            if (r.sex == 2) female = &r;
        if (!female && !store_.bodyModels.empty()) female = &store_.bodyModels.back();
        QStringList paths;  // resolved here: the path caches belong to this thread
        if (female)
            for (const tItemClass& item : female->items)
                paths << ResolvePath(QStringLiteral("model\\3ds\\fcal-") + item.name + QStringLiteral(".ini"));
        // The tables are large text files, read on two threads while the next steps run; the body
        // editor gets them at the end of the sequence.
        bodyTables_ = std::async(std::launch::async, [paths] {
            // The vector is sized before either thread starts and never resized, and each index is
            // written by exactly one thread, so the two loops never touch the same element.
            std::vector<CalibrationTable> tables(size_t(paths.size()));
            std::thread helper([&] {
                // The helper catches everything because an exception leaving a std::thread
                // function ends the program. An exception also stops the helper's remaining
                // odd-index tables, which stay empty.
                try {
                    for (qsizetype i = 1; i < paths.size(); i += 2) tables[size_t(i)] = ReadCalibrationTable(paths[i]);
                } catch (...) {
                    // a table that cannot be read stays empty, as a missing one
                }
            });
            // Join waits for the helper when the function leaves, even when the even-index loop
            // throws: destroying a joinable std::thread ends the program. Such an exception is
            // stored in the future and rethrown by get().
            struct Join {
                std::thread& t;
                ~Join() { t.join(); }
            } join{helper};
            // This thread reads the even indices and the helper the odd ones: with 5 paths, this
            // thread reads 0, 2 and 4 and the helper reads 1 and 3.
            for (qsizetype i = 0; i < paths.size(); i += 2) tables[size_t(i)] = ReadCalibrationTable(paths[i]);
            return tables;
        });
    });
    s.add({}, "accessorySlots", [] {});
    s.add("正在装载模特信息，请稍等...", "models", [this] {
        LoadFaceLiftAdjusters();
        LoadStarBodyDeltas();
        // The photo editor's set-up: the head catalogue rebuilt from the picture folders, the
        // standard head built.
        BuildHeadCatalog();
        // The head catalogue rebuilt just above is read back before the standard head and the head
        // editor are set up.
        store_.heads = ReadHeadCatalog();
        headDisplay_.InitStandardHead();
        headEditor_->InitHeadEditor();
        catalogs_->BuildModelTiles();
    });
    s.add("正在搜索服饰，请稍等...", "homeMade", [] {});
    s.add({}, "catalogBuild", [this] {
        // The three catalog files are deleted first, so nothing of a previous run's catalogs is
        // left when the Build… calls below make them again.
        for (const char* f : {"cloths\\cloths.ini", "hair\\Hair.ini", "Peishi\\Peishi.ini"}) QFile::remove(ResolvePath(QString::fromLatin1(f)));
        BuildGarmentCatalog();
        BuildHairCatalog();
        BuildAccessoryCatalog(store_.accessoryKinds);
    });
    s.add({}, "catalogRead", [this] {
        store_.garments = ReadGarmentCatalog();
        // The heads are read again after the catalog rebuild, replacing the list read in the
        // models step.
        store_.heads = ReadHeadCatalog();
        store_.hairstyles = ReadHairCatalog();
        store_.accessories = ReadAccessoryCatalog();
    });
    s.add("正在装载服饰信息，请稍等...", "tiles", [this] {
        catalogs_->BuildGarmentTiles();
        catalogs_->BuildHairTiles();
        catalogs_->BuildAccessoryTiles();
    });
    s.add("初始化场景，请稍等...", "backgrounds", [this] { backgrounds_.ListBackgrounds(); });
    s.add("初始化表情动作，请稍等...", "starExpressions", [this] { LoadStarExpressions(); });
    s.add({}, "voices", [this] {
        speech_->FillVoiceList();
        auto* voices = PnlExp->findChild<QComboBox*>(QStringLiteral("cbVoices"));
        const QSignalBlocker quiet(voices);  // the list selects its first voice itself
        for (const SpeechVoice& v : speech_->voices()) voices->addItem(v.name, v.id);
    });
    s.add("检查系统更新...", "update", [] {});
    s.add({}, "bodyTables", [this] {
        // valid() is false when no task was started or its result was already taken; get() can be
        // called only once. Without tables the body editor is not given parameters.
        if (!bodyTables_.valid()) return;
        std::vector<CalibrationTable> tables = bodyTables_.get();
        bodyEditor_->SetParameters(store_.bodyModels, std::move(tables),
                                   ReadShapeDeltas(ResolvePath(QStringLiteral("model\\3ds\\fcal-fat-male.mz"))),
                                   ReadShapeDeltas(ResolvePath(QStringLiteral("model\\3ds\\fcal-fat-female.mz"))));
    });
    // -1 in every field means no model has been chosen yet; FormShow's LoadStandardModel(2)
    // replaces it.
    s.add("正在进入系统...", "enter", [this] { CurrentModelSelection = {-1, -1, -1, -1}; });
}

void Tmain_form::LoadStartupData() {
    buildStartupSequence();
    // The sequence runs with the start-up window, which showPort closes later, after the first
    // show.
    startup_.run(startupWindow_);
}

void Tmain_form::SetCamera(const osg::Vec3d& position, double focalLength) { camera_->set(position, focalLength); }

void Tmain_form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shown_ makes FormShow run only on the first show. It also lets resizes apply the panel
    // layout and fit the background plane.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The steps lay out the window, fit the background, open the catalog tab, load the standard female
// and dress her, then start the command port. The viewer is released only afterwards, so its first
// drawn frame shows the dressed person.
void Tmain_form::FormShow() {
    auto& t = startup_;
    t.timed("showLayout", [this] {
        // 902 x 856 leaves a 470 px wide 3D view on which the tool bars overlap; 1200 gives them room.
        resize(1200, 856);
        bpCon->button("bsCloth")->hide();
        bpCon->button("bsSex")->hide();
        bpCon->fitToButtons();
        SetWorkingMode(0);
        scene_->PlaceCharacter(1, -40);
        // The camera keeps its x and moves to y 31, z -31 at the current focal length.
        SetCamera({camPosition_.x(), 31, -31}, focalLength_);
        // The personal head stays hidden until a person is loaded; LoadStandardModel shows it
        // again two steps later.
        scene_->GLMesh2().setVisible(false);
    });
    t.timed("showBackground", [this] {
        fitBack();
        scene_->Back().setMaterial(&backgrounds_.BackLib, Backgrounds::materialName(0));
        // Without any background picture the viewer's own colour stays behind the person.
        scene_->Back().setVisible(backgrounds_.BackLib.find(Backgrounds::materialName(0)) != nullptr);
    });
    t.timed("showCatalog", [this] {
        PnlCh->setCurrentIndex(0);
        // The catalog panel shows tab 0 with whichever tab of sSelf is current, and the panel
        // layout is computed once before the person appears.
        catalogs_->PnlChChange(0, sSelf->currentIndex());
        ApplyPanelLayout();
    });
    t.timed("showPerson", [this] { LoadStandardModel(2); });
    // Start dressed in the first catalog garment.
    t.timed("showGarment", [this] {
        // Clicking the first garment tile dresses the person as a user click would; an empty
        // garment catalog leaves the person undressed.
        if (!catalogs_->garmentTiles().empty()) catalogs_->garmentTiles().front()->click();
    });
    t.timed("showPort", [this] {
        UpdateStarSwitch();
        // The command port: a port that cannot be bound is written to stderr and start-up goes on.
        port_->start();
        // The start-up window is closed only once the command port has been started, as the last
        // start-up step.
        if (startupWindow_) startupWindow_->close();
    });
    viewer_body->setHeld(false);
    emit startupFinished();
}

void Tmain_form::fitBack() {
    // Back: centred on the viewer and as large as it, in device pixels.
    const qreal r = viewer_body->devicePixelRatioF();
    // Sizes are in device pixels: an 800×600 view at ratio 1.5 gives 1200×900, with the rectangle
    // centred at (600, 450). Conversion to int truncates.
    const int w = int(viewer_body->width() * r), h = int(viewer_body->height() * r);
    scene_->Back().setViewport(w, h);
    scene_->Back().setRect(w / 2, h / 2, w, h);
}

void Tmain_form::ComputePanelLayout() {
    const int w = width();
    // Both panels are anchored to the window's right edge, 85 px from the top. In a 1200 px wide
    // window, PnlScene starts at -44 and PnlExp at -69. Entry 0 is PnlScene and entry 1 is PnlExp;
    // ApplyPanelLayout reads them by these indices.
    panelLayout_ = {{QStringLiteral("PnlScene"), w - 1244, 85, 1244, 275}, {QStringLiteral("PnlExp"), w - 1269, 85, 1264, 220}};
}

void Tmain_form::ApplyPanelLayout() {
    try {
        ComputePanelLayout();
        // A shown scene panel places itself; a hidden one gets the computed frame, so it opens
        // there. The expression panel is moved only while hidden, so an open panel does not jump.
        if (PnlScene->isVisible())
            PnlScene->place();
        else
            PnlScene->setGeometry(panelLayout_[0].left, panelLayout_[0].top, panelLayout_[0].width, panelLayout_[0].height);
        if (!PnlExp->isVisible())
            PnlExp->setGeometry(panelLayout_[1].left, panelLayout_[1].top, panelLayout_[1].width, panelLayout_[1].height);
        const int vw = viewer_body->width();
        // bModel is centred at the top of the 3D view. bpCon, bpModel1 and bpStar share the
        // top-right corner, since the working mode and star mode show only one of them at a time.
        bModel->move((vw - bModel->width()) / 2, 0);
        PnlCon->move(0, 0);
        for (ToolPanel* p : {bpCon, bpModel1, bpStar}) p->move(vw - p->width(), 0);
        QToolButton* star1 = chStar->button("Star1");
        // chStar is made as wide as Star1 plus 10 px and sits just left of bpStar.
        chStar->resize(star1->sizeHint().width() + 2 + 8, chStar->sizeHint().height());
        chStar->move(bpStar->x() - chStar->width(), 0);
        // The tool panels are raised after the layout so they lie above the 3D view and the panels
        // placed over it.
        PnlCon->raise();
        for (QWidget* p : {static_cast<QWidget*>(bModel), static_cast<QWidget*>(bpCon),
                           static_cast<QWidget*>(bpModel1), static_cast<QWidget*>(bpStar), static_cast<QWidget*>(chStar)})
            p->raise();
    } catch (...) {
        // panels keep their previous place
    }
}

void Tmain_form::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Before the first show there is no layout to keep up with; PnlAuto is placed again only while
    // it is visible.
    if (shown_) ApplyPanelLayout();
    if (PnlAuto && PnlAuto->isVisible()) PnlAuto->place();
}

void Tmain_form::SetWorkingMode(int mode) {
    // Any value other than 0 or 1 leaves the mode and the buttons unchanged.
    if (mode != 0 && mode != 1) return;
    WorkingMode = mode;
    QToolButton* m0 = bModel->button("bModel0");
    QToolButton* m1 = bModel->button("bModel1");
    m0->setChecked(mode == 0);
    m1->setChecked(mode == 1);
    // The chosen mode's button is drawn bold, italic and underlined; the other one is plain. Both
    // fonts start from bModel0's font.
    QFont chosen = m0->font(), plain = m0->font();
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    m0->setFont(mode == 0 ? chosen : plain);
    m1->setFont(mode == 1 ? chosen : plain);
    // bpCon belongs to mode 0 and bpModel1 to mode 1; exactly one of them is visible afterwards.
    bpCon->setVisible(mode == 0);
    bpModel1->setVisible(mode == 1);
    scene_->ShowWorkingMode(mode);
    // Self mode without a mannequin yet: the shipped one goes on, as "选模特" would put it.
    if (mode == 1 && scene_->sbody().empty() && PnlChBody) {
        PnlChBody->offerShippedMannequin();
        // The mannequin is loaded only when the chooser put a model path into its box; otherwise
        // mode 1 starts with an empty body slot.
        if (!PnlChBody->modelBox->text().isEmpty()) LoadMannequin(*scene_, PnlChBody->modelBox->text(), PnlChBody->pictureBox->text());
    }
    // Leaving for mode 0 closes the body chooser.
    if (PnlChBody && mode == 0) PnlChBody->hide();
}

void Tmain_form::SetStarMode(bool star) {
    starModeChanged(star);
    QToolButton* s1 = chStar->button("Star1");
    QToolButton* s2 = chStar->button("Star2");
    // The visible switch button is always the one that leads to the other mode: Star2 in star mode
    // and Star1 in personal mode.
    s1->setChecked(star);
    s2->setChecked(!star);
    s2->setVisible(star);
    s1->setVisible(!star);
    bpCon->setVisible(!star);
    bpStar->setVisible(star);
    // Star mode hides the personal body, head and head lines and shows the five star meshes;
    // personal mode does the reverse.
    scene_->preview_mesh().setVisible(!star);
    scene_->GLMesh2().setVisible(!star);
    scene_->GLLines2().setVisible(!star);
    for (const char* n : {"starbody", "stareye", "starhead", "starteeth", "starhair"}) scene_->star(n).setVisible(star);
}

void Tmain_form::UpdateStarSwitch() {
    QToolButton* s1 = chStar->button("Star1");
    // Star1 is enabled when a star body is already loaded or a complete star can be found;
    // otherwise its tooltip gives the later-feature hint.
    const bool ready = !scene_->star(QStringLiteral("starbody")).empty() || !StarModels::FirstCompleteStar().isEmpty();
    s1->setEnabled(ready);
    s1->setToolTip(ready ? QString() : QString::fromUtf8(kLaterFeatureHint));
}

void Tmain_form::Star1Click() {
    // When star mode is already on (Star2 shown and Star1 checked), a further click does nothing.
    if (chStar->button("Star2")->isVisible() && chStar->button("Star1")->isChecked()) return;
    SetStarMode(true);
    // The light tab of the scene panel is offered only in star mode; Star2Click hides it again.
    PnlScene->PcBack->setTabVisible(PnlScene->PcBack->indexOf(PnlScene->tabLight), true);
    scene_->hair().setVisible(false);
    scene_->pant(6).setVisible(true);
    ApplyPanelLayout();
}

void Tmain_form::Star2Click() {
    // Star2Click does nothing unless star mode is on.
    if (!chStar->button("Star1")->isChecked()) return;
    SetStarMode(false);
    PnlScene->PcBack->setTabVisible(PnlScene->PcBack->indexOf(PnlScene->tabLight), false);
    // The personal person comes back as it was (dressed, its own body and head); the standard
    // female only when nothing was kept.
    if (!restorePersonalMode()) {
        LoadStandardModel(2);
        scene_->hair().setVisible(true);
        scene_->pant(6).setVisible(false);
    }
    ApplyPanelLayout();
}

// `row` is both the sex and the model tile row (1-based). For row 2 the selection becomes {2, 1,
// 2, -1}: sex 2, kind 1 (standard model), tile 2, no stored person. Image121Click then calls
// DressStandardModel(2). A row outside the tiles skips the body but still updates CurrentPerson.
void Tmain_form::LoadStandardModel(int row) {
    pro->setRange(0, 100);
    pro->setFormat(QStringLiteral("装载中,请稍候..."));
    // The gauge is set to 20 and then hidden at the end with -1; a load that finishes within the
    // gauge delay never shows the bar.
    setGauge(20);
    PersonShown = true;
    scene_->HideGarmentSlots();
    scene_->HideAccessorySlots();
    PnlBody->show();
    PnlCon->show();
    PnlCon->raise();
    // Only row 1 points the online garment and hairstyle pages at their male variant; every other
    // row uses the other variant.
    pointOnlinePagesAt(row);
    CurrentModelSelection = {row, 1, row, -1};
    auto& tiles = catalogs_->modelTiles();
    if (row >= 1 && size_t(row) <= tiles.size()) {
        tiles[size_t(row - 1)].request = CurrentModelSelection;
        Image121Click(tiles[size_t(row - 1)]);
    }
    scene_->GLMesh2().setVisible(true);
    scene_->hair().setVisible(true);
    CurrentPerson.sex = row;
    CurrentPerson.model = row;
    CurrentPerson.standard = 1;
    // The body texture is recorded only for a row that names a tile; otherwise CurrentPerson keeps
    // its previous texture.
    if (row >= 1 && size_t(row) <= tiles.size()) CurrentPerson.bodyTexture = tiles[size_t(row - 1)].model.image3ds;
    setGauge(-1);
}

void Tmain_form::pointOnlinePagesAt(int sex) {
    const bool male = sex == 1;
    ClothPageUrl = GarmentPageUrl(male);
    HairPageUrl = HairstylePageUrl(male);
}

ModelTile* Tmain_form::currentModelTile() {
    auto& tiles = catalogs_->modelTiles();
    // The selection's tile row is used when set (≥ 1); otherwise CurrentPerson.model is used. Rows
    // are 1-based, so row 3 is tiles[2]. Null is returned when the row is outside the tiles.
    const int row = CurrentModelSelection[2] >= 1 ? CurrentModelSelection[2] : CurrentPerson.model;
    return row >= 1 && size_t(row) <= tiles.size() ? &tiles[size_t(row - 1)] : nullptr;
}

void Tmain_form::skinBody(ModelTile& tile, const QString& picture) {
    // The tile's library is cleared before AttachTexture, so the body mesh points at a single
    // material of this tile.
    tile.libbody.clear();
    AttachTexture(scene_->preview_mesh(), tile.libbody, UniqueName(QStringLiteral("Body_lib"), 1000000000u), picture, false);
}

void Tmain_form::setGauge(int value) {
    // The gauge appears only for work that is still going when the window next gets to draw:
    // a quick operation shows and hides nothing (and costs no repaint of the window).
    if (value < 0) {
        // A negative value hides the bar and cancels a pending show.
        gaugeDelay_.stop();
        pro->hide();
        return;
    }
    // The value is stored even while the bar is hidden, so showGauge shows the latest one.
    pro->setValue(value);
    // A pending timer is not restarted, so a stream of updates does not keep pushing the bar's
    // appearance back. For example, setGauge(20) starts the 150 ms delay, and a setGauge(-1)
    // within it means the bar never appears.
    if (!pro->isVisible() && !gaugeDelay_.isActive()) gaugeDelay_.start();
}

void Tmain_form::showGauge() {
    // The bar is centred in the window and raised above the 3D view's panels.
    pro->move((width() - pro->width()) / 2, (height() - pro->height()) / 2);
    pro->show();
    pro->raise();
}

void Tmain_form::Image121Click(ModelTile& tile) {
    setGauge(5);
    // The body is read again when another body (or none, or a scanned one) is on show.
    if (!BodyLoaded || loadedBodyPath_ != tile.model.file3ds) {
        std::string error;
        // When loading fails, LoadSlotFromContainer leaves the body mesh as it was, and BodyLoaded
        // and loadedBodyPath_ keep their values.
        const SlotLoad r = LoadSlotFromContainer(tile.model.file3ds, scene_->preview_mesh(), LineRule::AllCapped, &error);
        setGauge(40);
        if (r == SlotLoad::Loaded) {
            skinBody(tile, ResolvePath(tile.model.image3ds));
            BodyLoaded = true;
            loadedBodyPath_ = tile.model.file3ds;
            scene_->preview_mesh().setVisible(true);
        } else {
            std::fprintf(stderr, "mirra: body model %s not loaded: %s\n", qPrintable(tile.model.file3ds), error.c_str());
        }
    } else if (bodyEditor_->shaper().vertexCount() == scene_->preview_mesh().data().positions.size()) {
        // Same body: back to its own shape, no reload.
        scene_->preview_mesh().data().positions = bodyEditor_->shaper().base();
        scene_->preview_mesh().updateVertices();
    }
    // The body editor is told about the tile after a new load and also when the same body is shown
    // again, so its sliders start from the tile's values.
    if (BodyLoaded) bodyMeshLoaded(tile);
    setGauge(60);
    // Worn garments and accessories are hidden before dressing. request[1] chooses the dressing: 1
    // dresses the standard model of sex request[0], 2 the stored person number request[3], and any
    // other kind (3 from the command port) dresses nothing here.
    scene_->HideGarmentSlots();
    scene_->HideAccessorySlots();
    if (tile.request[1] == 1) DressStandardModel(tile.request[0]);
    if (tile.request[1] == 2) DressStoredPerson(tile.request[3]);
}

// Results are cached per sex, a failed or missing load included: an empty vector is stored and the
// load is not tried again.
const std::vector<Vec3>& Tmain_form::referenceBody(int sex) {
    auto it = referenceBodies_.find(sex);
    if (it != referenceBodies_.end()) return it->second;
    std::vector<Vec3>& out = referenceBodies_[sex];
    // The standard model of the sex: the first model of that sex with the plain body kind.
    for (const ModelTile& t : catalogs_->modelTiles()) {
        // Only the first tile of the requested sex is tried; the loop stops there whether or not
        // its container loads.
        if (t.model.sex != sex) continue;
        MeshData mesh;
        if (LoadMeshDataFromContainer(t.model.file3ds, mesh, LineRule::AllCapped) == SlotLoad::Loaded) out = std::move(mesh.positions);
        break;
    }
    return out;
}

void Tmain_form::bodyMeshLoaded(const ModelTile& tile) {
    // Every sex other than 1 is treated as 2.
    const int sex = tile.model.sex == 1 ? 1 : 2;
    std::vector<Vec3> reference = referenceBody(sex);
    // A reference with a different vertex count from the shown body is replaced by an empty one,
    // so the editor never pairs vertices of unrelated meshes.
    if (reference.size() != scene_->preview_mesh().data().positions.size()) reference.clear();
    bodyEditor_->BodyLoaded(sex, reference, tile.model.values);
}

const QString& Tmain_form::CurrentFaceFile() const { return headEditor_->state().CurrentFaceFile; }

void Tmain_form::setFaceFile(const QString& path, const QString& key) {
    // Running expression players are settled before the face image changes, as before every head
    // change in this window.
    players_->SettleExpressions();
    headEditor_->state().CurrentFaceFile = path;
    headEditor_->state().CurrentHeadKey = key;
    ApplyFaceImage(headModel_, headDisplay_, path);
}

void Tmain_form::buildHeadEditor() {
    HeadEditorHost host;
    // In the wizard the head editor panel floats over the window at WizardGeometry. Otherwise the
    // catalog tabs make room for it in a 600 px wide right-hand panel and the window grows.
    host.showPanel = [this](HeadEditorPlacement placement) {
        QWidget* panel = PnlHEditHost;
        if (placement == HeadEditorPlacement::Wizard) {
            panel->setParent(this);
            panel->setGeometry(HeadEditor::WizardGeometry(size()));
            panel->show();
            panel->raise();
            return;
        }
        // Beside the 3D view, in the right-hand panel, the window as wide as both allow.
        if (!frameBeforeFaceChange_.isValid()) frameBeforeFaceChange_ = geometry();
        const int bodyWidth = PnlBody->width();  // before the panel takes its room
        PnlCh->hide();
        const int panelWidth = 600;
        PnlRight->setFixedWidth(panelWidth);
        static_cast<QVBoxLayout*>(PnlRight->layout())->addWidget(panel);
        panel->show();
        for (QWidget* w : {static_cast<QWidget*>(bpCon), static_cast<QWidget*>(bpStar), static_cast<QWidget*>(bModel), sbCloth})
            w->hide();
        // Without a screen the geometry is fitted into a 1600×1000 area at the origin.
        const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
        setGeometry(HeadEditor::FaceChangeGeometry(bodyWidth, panelWidth, height(), available));
    };
    host.panelClosed = [this] {
        PnlHEditHost->hide();
        PnlRight->setFixedWidth(432);
        PnlCh->show();
        // bpCon comes back only in working mode 0, as SetWorkingMode would show it.
        bpCon->setVisible(WorkingMode == 0);
        bModel->show();
        if (frameBeforeFaceChange_.isValid()) setGeometry(frameBeforeFaceChange_);
        // The remembered frame is cleared so the next face change records the window's frame
        // again.
        frameBeforeFaceChange_ = {};
        ApplyPanelLayout();
    };
    host.applyBodyTexture = [this](const QString& relativePath) {
        ModelTile* tile = currentModelTile();
        if (!tile) return;
        skinBody(*tile, ResolvePath(relativePath));
        // CurrentPerson keeps the relative path, as stored persons do; skinBody gets the resolved
        // one. Nothing happens when no current tile exists.
        CurrentPerson.bodyTexture = relativePath;
    };
    host.defaultBodyTexture = [this] {
        const ModelTile* tile = currentModelTile();
        return tile ? tile->model.image3ds : QString();
    };
    host.halfBodyView = [this] {
        if (!halfBody_) rHeadClick();
    };
    host.continueWizard = [this] {
        wizard_->b4_2Click();
        if (PnlAuto) PnlAuto->setEditing(false);
    };
    host.showOnlinePage = [this](const QString&, QWidget* panel) { showHeadPage(panel); };
    host.gauge = [this](int value, const QString& text) {
        if (!text.isEmpty()) pro->setFormat(text);
        setGauge(value);
    };
    // PnlHEdit may be null; every later use of PnlHEditHost in this window, except showPanel,
    // checks for that.
    headEditor_ = std::make_unique<HeadEditor>(headModel_, headDisplay_, CurrentPerson, std::move(host), PnlRight);
    PnlHEditHost = headEditor_->PnlHEdit;
    if (PnlHEditHost) PnlHEditHost->hide();
}

void Tmain_form::buildPersonWizard() {
    PersonWizardHost host;
    host.currentPerson = [this] { return CurrentPerson; };
    host.loadPerson = [this](int number) { LoadPerson(number); };
    host.showBodySliders = [this](bool shown, BodySliderLayout layout) {
        // In the wizard the sliders lie in the person page under Pnlnew (scrolled), so the person
        // stays in view; otherwise in the panel's own place over the 3D view.
        QWidget* panel = bodyEditor_->PnlConBody;
        // The scroll area under the person page is created once, on the first call, and reused
        // afterwards.
        if (!wizardSliders_) {
            wizardSliders_ = new QScrollArea(vClient);
            wizardSliders_->setObjectName(QStringLiteral("PnlConBodyScroll"));
            wizardSliders_->setWidgetResizable(false);
            wizardSliders_->hide();
        }
        if (!shown) {
            // takeWidget hands the slider panel back to the caller; it is returned to PnlBody so
            // that, hidden, it belongs to the 3D view panel again.
            if (wizardSliders_->widget() == panel) {
                wizardSliders_->takeWidget();
                panel->setParent(PnlBody);
            }
            wizardSliders_->hide();
            bodyEditor_->LayOutSliders();
            panel->hide();
            return;
        }
        // In the wizard each slider frame is placed by SliderFramePosition for the given layout;
        // with BodySliderLayout::FromName the BMI panel is hidden as well.
        bodyEditor_->LayOutSliders(
            [layout](int i, QSize frame) { return PersonWizard::SliderFramePosition(i, frame, layout); });
        if (layout == BodySliderLayout::FromName) bodyEditor_->pBmi->hide();
        if (wizardSliders_->widget() != panel) wizardSliders_->setWidget(panel);
        panel->show();
        const int top = wizard_->Pnlnew->geometry().bottom() + 4;
        // The scroll area starts 4 px below Pnlnew and fills the person page's width and the rest
        // of its height, but is never less than 120 px tall.
        wizardSliders_->setGeometry(0, top, vClient->width(), std::max(120, vClient->height() - top));
        wizardSliders_->show();
        wizardSliders_->raise();
    };
    host.sliderValues = [this] { return bodyEditor_->SliderValues(); };
    host.measureInWizard = [this](double heightCm, double weightKg) { bodyEditor_->MeasureInWizard(heightCm, weightKg); };
    // The pair is (bHigh, bHeight), which p3Click saves as height and weight.
    host.bodyMeasures = [this] { return std::pair<int, int>(bodyEditor_->bHigh->value(), bodyEditor_->bHeight->value()); };
    host.modelRows = [this] {
        std::vector<TModelInstant> rows;
        for (const ModelTile& t : catalogs_->modelTiles()) rows.push_back(t.model);
        return rows;
    };
    // Rows are 1-based, and a row outside the tiles returns false. A standard selection (kind 1)
    // is switched to the row's sex and tile; any other kind keeps its person number, so
    // Image121Click still dresses that person.
    host.loadBody = [this](int row) {
        auto& tiles = catalogs_->modelTiles();
        if (row < 1 || size_t(row) > tiles.size()) return false;
        ModelTile& tile = tiles[size_t(row - 1)];
        if (CurrentModelSelection[1] == 1) CurrentModelSelection = {tile.model.sex, 1, row, -1};
        tile.request = CurrentModelSelection;
        Image121Click(tile);
        CurrentPerson.model = row;
        CurrentPerson.sex = tile.model.sex;
        return true;
    };
    host.openHeadEditor = [this] {
        players_->SettleExpressions();
        headEditor_->OpenHeadEditor();
    };
    host.hideHeadEditor = [this] {
        if (PnlHEditHost) PnlHEditHost->hide();
    };
    host.hairstyles = [this] {
        std::vector<std::pair<int, THair>> out;
        const auto& tiles = catalogs_->hairTiles();
        // Each hairstyle is paired with its tile index, the index that wearHair clicks.
        for (size_t i = 0; i < tiles.size(); ++i) out.emplace_back(int(i), tiles[i]->tile().record);
        return out;
    };
    host.wearHair = [this](int tileIndex) {
        const auto& tiles = catalogs_->hairTiles();
        if (tileIndex >= 0 && size_t(tileIndex) < tiles.size()) tiles[size_t(tileIndex)]->click();
    };
    host.fullBodyView = [this] {
        if (halfBody_) rbodyClick();
    };
    host.gauge = [this](int value) { setGauge(value); };
    host.showPersonList = [this](bool shown) {
        Vperson->setVisible(shown);
        if (shown) Vperson->setCurrentIndex(0);
    };
    host.hideSkinPanel = [this] {
        if (headEditor_->PnlChangeSkin) headEditor_->PnlChangeSkin->hide();
    };
    wizard_ = new PersonWizard(std::move(host), vClient);
    // After the wizard saves, the persons are re-read, page 0 is refilled and the person lists are
    // shown again.
    connect(wizard_, &PersonWizard::personsChanged, this, [this] {
        store_.persons = ReadPersons();
        FillPersonList(0);
        Vperson->show();
    });
}

void Tmain_form::buildSpeech() {
    // Speech in the expression panel: voice, text, 发言 / 暂停 / 停止 and the rate; each viseme starts
    // the mouth's player for as long as it sounds.
    speech_ = new SpeechController(this);
    QHBoxLayout* row = PnlExp->speechRow();
    auto* voices = new QComboBox(PnlExp);
    voices->setObjectName(QStringLiteral("cbVoices"));
    auto* text = new QLineEdit(PnlExp);
    text->setObjectName(QStringLiteral("edtSpeak"));
    text->setPlaceholderText(QStringLiteral("输入要说的话"));
    text->setMinimumWidth(160);
    auto* rate = new QSlider(Qt::Horizontal, PnlExp);
    rate->setObjectName(QStringLiteral("bRate"));
    // The rate runs from -15 to 1 and starts at the controller's own rate.
    rate->setRange(-15, 1);
    rate->setValue(speech_->rate());
    rate->setFixedWidth(90);
    rate->setToolTip(QStringLiteral("语速"));
    row->addWidget(voices);
    row->addWidget(text, 1);
    // The three buttons are found again by object name in the connections below, so "bs", "bp" and
    // "bst" must stay as they are.
    for (const auto& [name, caption] : {std::pair{"bs", "发言"}, std::pair{"bp", "暂停"}, std::pair{"bst", "停止"}}) {
        auto* b = new QToolButton(PnlExp);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        row->addWidget(b);
    }
    row->addWidget(rate);
    row->addStretch(1);
    connect(voices, &QComboBox::currentIndexChanged, speech_, [this](int i) { speech_->cbVoicesChange(i); });
    connect(rate, &QSlider::valueChanged, speech_, [this](int r) { speech_->bRateChange(r); });
    connect(PnlExp->findChild<QToolButton*>(QStringLiteral("bs")), &QToolButton::clicked, this, [this, text] {
        if (!halfBody_) rHeadClick();
        speech_->bsClick(text->text());
    });
    connect(PnlExp->findChild<QToolButton*>(QStringLiteral("bp")), &QToolButton::clicked, speech_, [this] { speech_->bpClick(); });
    connect(PnlExp->findChild<QToolButton*>(QStringLiteral("bst")), &QToolButton::clicked, speech_, [this] { speech_->bstClick(); });
    connect(speech_, &SpeechController::viseme, this, [this](int v, int durationMs, int next) {
        if (v == 0 && durationMs == 0) {  // a cut word: the mouth closes now
            players_->SettleExpressions();
            return;
        }
        // A viseme is turned into a mouth player; a facIndex of 0 or less means no mouth shape and
        // no player is started.
        const MouthPlayer m = SpVoiceViseme(durationMs, next, v, players_->StepTime);
        if (m.facIndex > 0) players_->Create(QStringLiteral("viseme"), m.facIndex, m.steps, m.hold)->Start();
    });
    connect(speech_, &SpeechController::failed, this,
            [](const QString& why) { std::fprintf(stderr, "mirra: speech: %s\n", qPrintable(why)); });
}

void Tmain_form::buildCommandPort() {
    // The command port's messages and refusals go to the automatic panel, which stays hidden until
    // a person is built.
    port_ = new CommandPort(this);
    PnlAuto = new AutoPanel(PnlBody);
    PnlAuto->hide();
    connect(port_, &CommandPort::MessageReceived, PnlAuto, &AutoPanel::MessageReceived);
    connect(port_, &CommandPort::messageRefused, PnlAuto, &AutoPanel::showRefused);
    connect(PnlAuto, &AutoPanel::personBuilt, this, [this](const THuman& person) {
        setGauge(0);
        auto& tiles = catalogs_->modelTiles();
        if (person.model >= 1 && size_t(person.model) <= tiles.size()) {
            // A built person gets kind 3, which Image121Click loads but does not dress. Its
            // sliders are then set, flushed to the body, and CurrentPerson becomes the built
            // person. An out-of-range model changes only the panel.
            CurrentModelSelection = {person.sex, 3, person.model, -1};
            ModelTile& tile = tiles[size_t(person.model - 1)];
            tile.request = CurrentModelSelection;
            Image121Click(tile);
            bodyEditor_->SetSliderValues(person.measures);
            bodyEditor_->flush();
            CurrentPerson = person;
        }
        PnlAuto->place();
        PnlAuto->show();
        PnlAuto->raise();
        setGauge(-1);
    });
    connect(PnlAuto, &AutoPanel::paramRequested, this, [this] {
        QWidget* panel = bodyEditor_->PnlConBody;
        // The parameter panel is placed 5 px below the automatic panel, at the same x, 380 px
        // tall.
        panel->setGeometry(PnlAuto->x(), PnlAuto->geometry().bottom() + 5, panel->width(), 380);
        panel->show();
        panel->raise();
        PnlAuto->setEditing(true);
    });
    connect(PnlAuto, &AutoPanel::headRequested, this, [this](const QString& picture) {
        PnlAuto->setEditing(true);
        headEditor_->StartFaceChange();
        headEditor_->LoadPhotoFile(picture);
    });
    connect(PnlAuto, &AutoPanel::saveRequested, this, [this] {
        // The head made from the message's picture, or the one worn.
        const QString head = headEditor_->state().CurrentHeadKey.isEmpty() ? wardrobe_->CurrentHeadKey
                                                                            : headEditor_->state().CurrentHeadKey;
        const AutoSaveResult r = PnlAuto->save(bodyEditor_->SliderValues(), wardrobe_->CurrentHairKey, head);
        bodyEditor_->PnlConBody->hide();
        // A saved person is reported as information and a refusal as a warning; the stored persons
        // are re-read only after a save.
        DialogService::instance().message({}, r.message, r.saved ? MessageIcon::Information : MessageIcon::Warning);
        if (r.saved) {
            store_.persons = ReadPersons();
            FillPersonList(0);
        }
    });
}

void Tmain_form::buildBodyEditor() {
    bodyEditor_ = std::make_unique<BodyEditor>(scene_->preview_mesh(), PnlBody);
    // The offsets are kept in the wardrobe, so garments put on later can follow the reshaped body
    // too.
    bodyEditor_->followGarments = [this](const std::vector<Vec3>& offsets) {
        wardrobe_->BodyOffsets = offsets;
        wardrobe_->FollowBodyWithGarments();
    };
    bodyEditor_->followHead = [this](const Vec3& offset) {
        // Body-mesh units to the world, by the body mesh's own turn and scale.
        const osg::Vec3d delta = osg::Matrixd::transform3x3(osg::Vec3d(offset.x, offset.y, offset.z),
                                                            scene_->preview_mesh().worldMatrix());
        scene_->SetHeadShift(delta);
    };
    // Height and weight from the editor go straight into CurrentPerson, so a later save stores
    // them.
    bodyEditor_->measuresChanged = [this](int heightCm, int weightKg) {
        CurrentPerson.height = heightCm;
        CurrentPerson.weight = weightKg;
    };
}

void Tmain_form::DressStoredPerson(int number) {
    // Person numbers are 1-based; 0 or a number past the stored persons does nothing.
    if (number < 1 || size_t(number) > store_.persons.size()) return;
    const THuman& person = store_.persons[size_t(number - 1)];
    // The head changes only when the key differs and is in the head catalogue; the hair tile is
    // clicked only when the hair key differs. CurrentPerson then takes whatever keys the wardrobe
    // ended with.
    if (wardrobe_->CurrentHeadKey != person.headKey) {
        for (const THead& h : store_.heads)
            if (h.keyname == person.headKey) {
                wardrobe_->CurrentHeadKey = h.keyname;
                setFaceFile(h.image, h.keyname);
                break;
            }
    }
    setGauge(80);
    if (wardrobe_->CurrentHairKey != person.hairKey)
        for (TFrameHair* h : catalogs_->hairTiles())
            if (h->tile().record.keyname == person.hairKey) {
                h->click();
                break;
            }
    setGauge(90);
    CurrentPerson.headKey = wardrobe_->CurrentHeadKey;
    CurrentPerson.hairKey = wardrobe_->CurrentHairKey;
}

void Tmain_form::LoadPerson(int number) {
    if (number < 1 || size_t(number) > store_.persons.size()) return;
    pro->setRange(0, 100);
    setGauge(0);
    PersonShown = true;
    wardrobe_->ScannedPersonShown = false;
    scene_->HideGarmentSlots();
    scene_->HideAccessorySlots();
    // The stored person is copied and marked non-standard. The selection {sex, 2, model, number}
    // makes Image121Click call DressStoredPerson(number) for the head and hair.
    CurrentPerson = store_.persons[size_t(number - 1)];
    CurrentPerson.standard = 0;
    const int sex = CurrentPerson.sex == 1 ? 1 : 2;
    CurrentModelSelection = {sex, 2, CurrentPerson.model, number};
    auto& tiles = catalogs_->modelTiles();
    if (CurrentPerson.model >= 1 && size_t(CurrentPerson.model) <= tiles.size()) {
        ModelTile& tile = tiles[size_t(CurrentPerson.model - 1)];
        tile.request = CurrentModelSelection;
        Image121Click(tile);
        // The person's own skin.
        const QString texture = ResolvePath(CurrentPerson.bodyTexture);
        // The person's own skin replaces the tile's only when a texture is stored and the file
        // exists.
        if (!CurrentPerson.bodyTexture.isEmpty() && QFile::exists(texture)) skinBody(tile, texture);
    }
    setGauge(80);
    std::vector<std::pair<int, double>> measures = CurrentPerson.measures;
    // Stored measures are applied only when present; flush applies the sliders to the body either
    // way.
    if (!measures.empty()) bodyEditor_->SetSliderValues(measures);
    bodyEditor_->flush();
    pointOnlinePagesAt(sex);
    scene_->GLMesh2().setVisible(true);
    scene_->hair().setVisible(true);
    PnlBody->show();
    PnlCon->show();
    PnlCon->raise();
    setGauge(-1);
}

void Tmain_form::VHumanImageSelect(int index) {
    if (index < 0 || size_t(index) >= store_.persons.size()) return;
    // Clearing BodyLoaded makes Image121Click read the body container again, even when it is the
    // one on show.
    BodyLoaded = false;
    LoadPerson(index + 1);
}

void Tmain_form::VScanImageSelect(const QString& objPath) { UseScanBody(objPath); }

void Tmain_form::UseScanBody(const QString& objPath) {
    // The scan is plain OBJ text, read without unpacking or unscrambling. A missing or unreadable
    // file is ignored silently; only a parse error is reported.
    if (objPath.isEmpty() || !QFile::exists(objPath)) return;
    QFile f(objPath);
    MeshData mesh;
    std::string error;
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray text = f.readAll();
    if (!ParseObj(std::string_view(text.constData(), size_t(text.size())), mesh, &error)) {
        DialogService::instance().message(QStringLiteral("提示"), QStringLiteral("无法读取扫描人物：") + objPath + QStringLiteral("\n") + QString::fromStdString(error), MessageIcon::Warning);
        return;
    }
    scene_->GLMesh2().setVisible(false);
    scene_->hair().setVisible(false);
    // The personal head, the hair, garment slots 1 to 7 and the accessories are hidden, and the
    // head shift is reset, so only the scanned body is shown.
    for (int t = 1; t <= 7; ++t) scene_->pant(t).setVisible(false);
    scene_->HideAccessorySlots();
    scene_->SetHeadShift({});
    scene_->preview_mesh().setData(std::move(mesh));
    scene_->preview_mesh().setVisible(true);
    auto& tiles = catalogs_->modelTiles();
    if (!tiles.empty()) {
        // The skin is taken from the picture with the scan's name next to it: "/scans/a.b.obj"
        // gives "/scans/a.b.jpg". It goes into the first tile's library.
        skinBody(tiles.front(), QFileInfo(objPath).path() + u'/' + QFileInfo(objPath).completeBaseName() + QStringLiteral(".jpg"));
    }
    // With BodyLoaded cleared and no path remembered, the next tile click reads its body again.
    // The garment offsets are dropped, since they belonged to the previous body.
    BodyLoaded = false;
    loadedBodyPath_.clear();
    wardrobe_->ScannedPersonShown = true;
    scanBodyPath_ = objPath;
    wardrobe_->BodyOffsets.clear();
    bodyEditor_->ScanBodyShown();
}

void Tmain_form::FillPersonList(int page) {
    // Page 0 lists the stored persons; every other page is filled with an empty list.
    if (page == 0)
        Vperson->FillPersonList(0, store_.persons);
    else
        Vperson->FillPersonList(1, {});
}

void Tmain_form::P1Click() { LoadStandardModel(2); }

void Tmain_form::P2Click() {
    // The person list is re-read before LoadPerson, so the number from DefaultSlotPerson indexes
    // the current list.
    const int n = DefaultSlotPerson(CurrentPerson);
    store_.persons = ReadPersons();
    BodyLoaded = false;
    LoadPerson(n);
    FillPersonList(0);
}

void Tmain_form::p3Click() {
    THuman person = CurrentPerson;
    // Every selection sex other than 1 is saved as 2, and the model row is taken only when the
    // selection has one (≥ 1).
    person.sex = CurrentModelSelection[0] == 1 ? 1 : 2;
    person.headKey = wardrobe_->CurrentHeadKey;
    person.hairKey = wardrobe_->CurrentHairKey;
    person.height = bodyEditor_->bHigh->value();
    person.weight = bodyEditor_->bHeight->value();
    if (CurrentModelSelection[2] >= 1) person.model = CurrentModelSelection[2];
    person.measures = bodyEditor_->SliderValues();
    person.measureCount = int(person.measures.size());
    person.standard = 0;
    SaveAsDefaultPerson(person);
    CurrentPerson = person;
    // Only the window's CurrentPerson is named "default"; the saved record keeps the name it had.
    CurrentPerson.name = QStringLiteral("default");
    store_.persons = ReadPersons();
    FillPersonList(0);
    DialogService::instance().message({}, QStringLiteral("保存完毕."), MessageIcon::Information);
}

void Tmain_form::rHeadClick() { applyViewPreset(kHalfBodyView, true); }

void Tmain_form::rbodyClick() { applyViewPreset(kFullBodyView, false); }

void Tmain_form::applyViewPreset(const CameraPreset& preset, bool halfBody) {
    // The camera keeps its x and takes y, z and the focal length from the preset. The menu's two
    // checks are kept opposite to each other.
    SetCamera({camPosition_.x(), preset.eye.y(), preset.eye.z()}, preset.focalLength);
    scene_->PlaceCharacter(1, preset.personHeight);
    halfBody_ = halfBody;
    if (popb) {
        popb->findChild<QAction*>(QStringLiteral("rHead"))->setChecked(halfBody);
        popb->findChild<QAction*>(QStringLiteral("rbody"))->setChecked(!halfBody);
    }
}

void Tmain_form::bFarClick() {
    // The two views alternate, so repeated clicks swap half-body and full-body.
    if (halfBody_)
        rbodyClick();
    else
        rHeadClick();
}

void Tmain_form::DressStandardModel(int row) {
    const auto& persons = store_.persons;
    auto& hairTiles = catalogs_->hairTiles();
    auto applyHead = [this](const QString& key) {
        wardrobe_->CurrentHeadKey = key;
        for (const THead& h : store_.heads)
            if (h.keyname == key) {
                setFaceFile(h.image, h.keyname);
                break;
            }
    };
    // With exactly two stored persons, the head with key "0", the first person's hairstyle and the
    // first person's record are used. Otherwise the first head and the first hair tile whose sex
    // equals `row` are worn and their keys recorded.
    if (persons.size() == 2) {
        applyHead(QStringLiteral("0"));
        for (TFrameHair* h : hairTiles)
            if (h->tile().record.keyname == persons[0].hairKey) {
                h->click();
                break;
            }
        CurrentPerson = persons[0];
    } else {
        for (const THead& h : store_.heads)
            if (h.sex == row) {
                applyHead(h.keyname);
                CurrentPerson.headKey = h.keyname;
                break;
            }
        setGauge(80);
        for (TFrameHair* h : hairTiles)
            if (h->tile().record.sex == row) {
                h->click();
                CurrentPerson.hairKey = h->tile().record.keyname;
                break;
            }
    }
    setGauge(90);
}

void Tmain_form::ShowHintPicture(const QString& path, bool visible) {
    if (!visible) {
        TFsHint->hide();
        return;
    }
    // A missing picture keeps the previous one; the hint window is shown anyway.
    if (QFile::exists(path)) hintPicture_->setPixmap(QPixmap(path));
    TFsHint->resize(302, 410);
    // The hint window is placed in screen coordinates, left of the right-hand panel with a 5 px
    // gap and 50 px below the window's top. With x 100, width 1200 and the panel 432 px wide it
    // lands at x 561.
    TFsHint->move(x() + width() - PnlRight->width() - 302 - 5, y() + 50);
    TFsHint->show();
}

void Tmain_form::screenshotWhenReady(const QString& path, bool quitAfter) {
    // The connection is held in a shared_ptr captured by the handler itself, so the handler can
    // disconnect itself after the first finished frame.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(viewer_body, &SceneView::frameDrawn, this, [this, path, quitAfter, conn] {
        // The view draws on demand: once it has drawn and nothing more is asked for, it shows
        // the finished start-up.
        if (viewer_body->framePending()) return;
        disconnect(*conn);
        // The grab is queued with a zero timer so it runs after the current frame signal has
        // returned. The program exits with 0 when the picture was saved and 1 when it was not.
        QTimer::singleShot(0, this, [this, path, quitAfter] {
            const QImage shot = grab().toImage();
            const bool ok = shot.save(path);
            std::fprintf(stderr, ok ? "mirra: screenshot saved to %s\n" : "mirra: cannot save screenshot %s\n",
                         qPrintable(path));
            if (quitAfter) QApplication::exit(ok ? 0 : 1);
        });
    });
}

bool Tmain_form::FormCloseQuery() {
    return DialogService::instance().ask(QStringLiteral("提示"), QStringLiteral("确实要关闭Mirra么？"));
}

void Tmain_form::closeEvent(QCloseEvent* event) {
    // Closing goes ahead only when the question is confirmed; otherwise the close event is ignored
    // and the window stays open.
    if (FormCloseQuery()) {
        players_->Shutdown();  // a looping action ends and the face settles
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace mirra
