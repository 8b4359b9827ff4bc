// The main window's star mode: the star, expression and skin panels over the viewer, the buttons
// of `bpStar`, the switch back to the personal person as it was, and the face-lifting panel.

#include "body/BodyEditor.h"
#include "online/OnlineSettings.h"
#include "expression/ExpressionPlayer.h"
#include "face/HeadEditor.h"
#include "platform/Paths.h"
#include "platform/SceneView.h"
#include "platform/Settings.h"
#include "shell/MainForm.h"
#include "shell/Toolbars.h"
#include "star/TFStarAdj.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace mirra {

namespace {

// A captioned panel with a thumbnail list; each thumbnail keeps its text in Qt::UserRole.
QWidget* ThumbnailPanel(const QString& name, const QString& caption, const QString& listName, QWidget* parent,
                        QListWidget** list) {
    // Panels start hidden at a fixed width of 140. The list comes back through list so the caller
    // keeps both the panel and the list.
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The object name goes into the selector, so the dark background applies to this frame only
    // and not to its children.
    panel->setStyleSheet(QStringLiteral("#%1 { background: rgba(24, 26, 33, 215); border: 1px solid rgba(255,255,255,40); }"
                                        "QLabel { color: white; }")
                             .arg(name));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel(caption, panel);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* l = new QListWidget(panel);
    l->setObjectName(listName);
    l->setViewMode(QListView::IconMode);
    l->setIconSize(QSize(96, 110));
    l->setResizeMode(QListView::Adjust);
    l->setMovement(QListView::Static);
    l->setSpacing(4);
    column->addWidget(l, 1);
    panel->setFixedWidth(140);
    panel->hide();
    *list = l;
    return panel;
}

void AddThumbnail(QListWidget* list, const QString& picture, const QString& caption, const QString& text) {
    // The item is owned by list. text is what the select handlers read back, and it can differ
    // from the caption: skins show a base name but keep the full texture path.
    auto* item = new QListWidgetItem(QIcon(picture), caption, list);
    item->setData(Qt::UserRole, text);
}

// Runs one start-up loader; a failure is written to stderr and the start-up goes on.
template <class F>
void Guarded(const char* what, F&& f) {
    // An exception stops only this loader, so start-up goes on with the rest. The message names it
    // as "mirra: <what>: <reason>".
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirra: %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "mirra: %s failed\n", what);
    }
}

}  // namespace

void Tmain_form::buildStar() {
    stars_ = std::make_unique<StarModels>(*scene_);
    stars_->gauge = [this](int v) { setGauge(v); };
    faceLift_ = std::make_unique<FaceLifting>(headModel_, headDisplay_);
    // Running expressions are settled first, so the base never holds a half-played expression.
    faceLift_->beforeBaseCopy = [this] { players_->SettleExpressions(); };
    // Each frame's slider shows its stored value, or 0 past the list's end. The blocker keeps
    // setValue from firing valueChanged, which would call bmiChange.
    faceLift_->slidersReset = [this] {
        for (TFStarAdj* f : AdjusterFrames) {
            const QSignalBlocker quiet(f->bmi);
            f->bmi->setValue(size_t(f->Index) < faceLift_->SliderValues.size() ? faceLift_->SliderValues[size_t(f->Index)] : 0);
        }
    };

    // The three panels share one builder and are shown by placeStarPanel.
    PnlStar = ThumbnailPanel(QStringLiteral("PnlStar"), QStringLiteral("明星模特"), QStringLiteral("imgStar"), PnlBody, &imgStar);
    PnlStarExp = ThumbnailPanel(QStringLiteral("PnlStarExp"), QStringLiteral("表情"), QStringLiteral("ImgStarExp"), PnlBody, &ImgStarExp);
    PnlFaceSkin = ThumbnailPanel(QStringLiteral("PnlFaceSkin"), QStringLiteral("换肤"), QStringLiteral("imgFaceSkin"), PnlBody, &imgFaceSkin);
    // Clicks pass the row; the handlers check its range.
    connect(imgStar, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { imgStarImageSelect(imgStar->row(it)); });
    connect(ImgStarExp, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { ImgStarExpImageSelect(ImgStarExp->row(it)); });
    connect(imgFaceSkin, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { imgFaceSkinImageSelect(imgFaceSkin->row(it)); });

    // A button missing from its bar is skipped. A found one is enabled, given its hint and bound
    // to the member handler.
    const auto wire = [this](ToolPanel* bar, const char* name, const QString& hint, void (Tmain_form::*handler)()) {
        QToolButton* b = bar->button(QString::fromLatin1(name));
        if (!b) return;
        b->setEnabled(true);
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    wire(bpStar, "sbStar", {}, &Tmain_form::sbStarClick);
    wire(bpStar, "sbStarExp", {}, &Tmain_form::sbStarExpClick);
    wire(bpStar, "bSkin", QStringLiteral("选取不同的肤色、妆容"), &Tmain_form::bSkinClick);
    wire(bpStar, "bMine", QStringLiteral("用自己的3D头模可适用整容、焕肤、表情、穿衣、发型等功能"), &Tmain_form::bMineClick);
    wire(bpStar, "bTrueFace", {}, &Tmain_form::bTrueFaceClick);
    wire(PnlCon, "bStarAdj", {}, &Tmain_form::bStarAdjClick);
    // Fat/thin goes to the star only while Star1 is checked; the return value tells the body
    // editor whether the star took it.
    bodyEditor_->starFatThin = [this](float t) {
        if (!chStar->button("Star1")->isChecked()) return false;
        stars_->ApplyStarFatThin(t);
        return true;
    };

    // Face-lifting: a column of slider frames in the scroll box `Srb`.
    auto* adj = new QFrame(PnlBody);
    adj->setObjectName(QStringLiteral("PnlStarAdj"));
    adj->setAttribute(Qt::WA_StyledBackground);
    adj->setStyleSheet(QStringLiteral("#PnlStarAdj { background: rgba(24, 26, 33, 215); border: 1px solid rgba(255,255,255,40); }"
                                      "QLabel { color: white; }"));
    auto* column = new QVBoxLayout(adj);
    column->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("整容"), adj);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    Srb = new QScrollArea(adj);
    Srb->setObjectName(QStringLiteral("Srb"));
    Srb->setWidgetResizable(true);
    auto* inner = new QWidget(Srb);
    auto* frames = new QVBoxLayout(inner);
    frames->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last, and frames are inserted before it.
    frames->addStretch(1);
    Srb->setWidget(inner);
    column->addWidget(Srb, 1);
    adj->hide();
    PnlStarAdj = adj;
}

void Tmain_form::LoadStarBodyDeltas() {
    Guarded("star body data", [this] { stars_->LoadStarBodyDeltas(); });
}

void Tmain_form::LoadFaceLiftAdjusters() {
    Guarded("face-lifting adjusters", [this] {
        // Old frames are deleted before one new frame is made per adjuster, each with its index.
        // Each slider sends its index and value to bmiChange.
        faceLift_->LoadFaceLiftAdjusters();
        for (TFStarAdj* f : AdjusterFrames) delete f;
        AdjusterFrames.clear();
        auto* frames = static_cast<QVBoxLayout*>(Srb->widget()->layout());
        for (size_t i = 0; i < faceLift_->StarAdjList.size(); ++i) {
            auto* f = new TFStarAdj(int(i), faceLift_->StarAdjList[i].Name, Srb->widget());
            frames->insertWidget(frames->count() - 1, f);  // above the stretch: the frames stack downwards
            connect(f->bmi, &QSlider::valueChanged, this, [this, f](int v) { faceLift_->bmiChange(f->Index, v); });
            AdjusterFrames.push_back(f);
        }
    });
}

void Tmain_form::LoadStarExpressions() {
    Guarded("star expressions", [this] {
        // The list is cleared before loading. Names and pictures are read at the same index, so
        // both lists must have the same length.
        ImgStarExp->clear();
        stars_->LoadStarExpressions();
        for (qsizetype i = 0; i < stars_->StarExpNames.size(); ++i)
            AddThumbnail(ImgStarExp, stars_->StarExpPictures[i], stars_->StarExpNames[i], stars_->StarExpNames[i]);
    });
}

void Tmain_form::placeStarPanel(QWidget* panel) {
    const int top = bpStar->y() + bpStar->height();
    // The height is the smaller of the window height less the bar and 30, and the body below the
    // bar, but at least 120. The panel sits 2 pixels from the viewer's right edge.
    const int h = std::max(120, std::min(height() - bpStar->height() - 30, PnlBody->height() - top));
    panel->setGeometry(viewer_body->width() - panel->width() - 2, top, panel->width(), h);
    panel->show();
    panel->raise();
}

void Tmain_form::sbStarClick() {
    // A second click on the button hides the panel.
    if (PnlStar->isVisible()) {
        PnlStar->hide();
        return;
    }
    imgStar->clear();
    // The list is rebuilt at each opening from StarNames, with pictures at model\diy\<name>.png.
    const QString folder = ResolvePath(QStringLiteral("model\\diy\\"));
    for (const QString& n : StarModels::StarNames()) AddThumbnail(imgStar, folder + n + QStringLiteral(".png"), n, n);
    // Opening one of the three panels hides the other two.
    PnlStarExp->hide();
    PnlFaceSkin->hide();
    placeStarPanel(PnlStar);
}

void Tmain_form::imgStarImageSelect(int index) {
    if (index < 0 || index >= imgStar->count()) return;
    // When the star loads, the current fat/thin slider value is applied to it. The switch is
    // updated either way.
    if (stars_->LoadStarModel(imgStar->item(index)->data(Qt::UserRole).toString()))
        stars_->ApplyStarFatThin(float(bodyEditor_->tbmi->value()));
    UpdateStarSwitch();
}

void Tmain_form::sbStarExpClick() {
    if (PnlStarExp->isVisible()) {
        PnlStarExp->hide();
        return;
    }
    PnlStar->hide();
    PnlFaceSkin->hide();
    placeStarPanel(PnlStarExp);
}

// The row goes on without a range check.
void Tmain_form::ImgStarExpImageSelect(int index) { stars_->ApplyStarExpression(index); }

void Tmain_form::bSkinClick() {
    if (PnlFaceSkin->isVisible()) {
        PnlFaceSkin->hide();
        return;
    }
    imgFaceSkin->clear();
    for (const StarModels::SkinEntry& s : StarModels::Skins())
        AddThumbnail(imgFaceSkin, s.picture, QFileInfo(s.texture).completeBaseName(), s.texture);
    PnlStar->hide();
    PnlStarExp->hide();
    placeStarPanel(PnlFaceSkin);
}

void Tmain_form::imgFaceSkinImageSelect(int index) {
    if (index < 0 || index >= imgFaceSkin->count()) return;
    stars_->ApplySkin(imgFaceSkin->item(index)->data(Qt::UserRole).toString());
}

void Tmain_form::bMineClick() {
    openUrl(QUrl(ContentFolderUrl() + QStringLiteral("head3d.html")));
}

void Tmain_form::bTrueFaceClick() {
    // Star2Click leaves the star first, and expressions are settled before the head editor starts.
    Star2Click();
    players_->SettleExpressions();  // the head editor reshapes and saves the head
    headEditor_->StartFaceChange();
}

void Tmain_form::bStarAdjClick() {
    if (PnlStarAdj->isVisible()) {
        PnlStarAdj->hide();
        return;
    }
    // Face-lifting needs the head view, so rHeadClick runs unless halfBody_ is set.
    if (!halfBody_) rHeadClick();
    // The current head becomes the base and every slider reads 0 (players settled first).
    faceLift_->BeginAdjusting();
    // The panel sits right of PnlCon, starting at its middle. It is 280 wide and reaches 40 pixels
    // above the body's bottom, with a 120-pixel minimum height.
    const int top = PnlCon->y() + PnlCon->height() / 2;
    PnlStarAdj->setGeometry(PnlCon->width() + 2, top, 280, std::max(120, PnlBody->height() - top - 40));
    PnlStarAdj->show();
    PnlStarAdj->raise();
}

void Tmain_form::starModeChanged(bool star) {
    // Face-lifting is disabled while in star mode.
    if (QToolButton* adj = PnlCon->button(QStringLiteral("bStarAdj"))) adj->setEnabled(!star);
    if (star) {
        PnlStarAdj->hide();
        // Keep the personal person aside: what was shown, and the garment in pant6 (the star's hair
        // is drawn there).
        personal_ = {};
        personal_.saved = true;
        // Objects named "star..." are left out. Each garment slot, the hair, both meshes and the
        // preview are recorded with their visibility.
        for (SceneObject* o : scene_->personObjects())
            if (!o->name().startsWith(QLatin1String("star"))) personal_.visible.push_back({o, o->visible()});
        for (int t = 1; t <= kGarmentSlots; ++t) personal_.visible.push_back({&scene_->pant(t), scene_->pant(t).visible()});
        for (SceneObject* o : std::initializer_list<SceneObject*>{&scene_->hair(), &scene_->GLMesh2(), &scene_->GLLines2(), &scene_->preview_mesh()})
            personal_.visible.push_back({o, o->visible()});
        // pant6's data and material are copied because the star's hair overwrites that slot.
        personal_.pant6 = scene_->pant(6).data();
        personal_.pant6Library = scene_->pant(6).materialLibrary();
        personal_.pant6Material = scene_->pant(6).materialName();
        // The first switch loads the first star; later ones put its hair back in the slot.
        if (scene_->star(QStringLiteral("starbody")).empty()) {
            const QString first = StarModels::FirstCompleteStar();
            if (!first.isEmpty()) stars_->LoadStarModel(first);
        } else
            stars_->PutHairOn();
    } else {
        // Leaving star mode hides the star panels.
        for (QWidget* p : {PnlStar, PnlStarExp, PnlFaceSkin}) p->hide();
    }
}

bool Tmain_form::restorePersonalMode() {
    // Returns false when nothing was saved, or when it has already been restored.
    if (!personal_.saved) return false;
    // A copy is moved in, so personal_ keeps its own mesh.
    MeshData pant6 = personal_.pant6;
    scene_->pant(6).setData(std::move(pant6));
    scene_->pant(6).setMaterial(personal_.pant6Library, personal_.pant6Material);
    // Each recorded object gets back the visibility it had when star mode began.
    for (const auto& [o, v] : personal_.visible) o->setVisible(v);
    personal_.saved = false;
    return true;
}

}  // namespace mirra
