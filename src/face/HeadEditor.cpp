/*
 * Runs the head editor: one panel holding a five-page wizard that takes a face from a local photo,
 * an online page or the saved-photo list through to a finished head. A local photo is placed under
 * the face template, moved by dragging and scaled by sliders, then cut out and written as a BMP
 * file. The face's colour is matched onto the body texture inside a lasso, and the landmarks are
 * set in quick or precise mode before FinishFace. HeadEditorState (state_) holds the shared state:
 * markers, WorkView, the photo list, the current face file and picture. The host_ callbacks report
 * progress, place and close the panel, apply body textures and continue the outer wizard. The
 * constructor builds the widgets before the marker overlay, and InitHeadEditor fills the list and
 * tree before OpenHeadEditor or StartFaceChange shows the panel.
 */
#include "face/HeadEditor.h"

#include "catalog/CatalogFiles.h"
#include "platform/DialogService.h"
#include "platform/AtomicFile.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirra {

namespace {

// Tab titles and page headings, one per wizard step in page order. The align view's tooltip uses
// entry 1 with its first four characters dropped.
const QString kPageLabels[5] = {
    QStringLiteral("第一步：照片来源选择"),
    QStringLiteral("第二步：调整和缩放图片，使其恰好罩在脸部，将鼻头对准红点"),
    QStringLiteral("第三步：自动调整肤色"),
    QStringLiteral("第四步：定位：左右眼中心、鼻头、嘴唇两侧。"),
    QStringLiteral("第五步：发型及其他配饰"),
};
// The only source row when the panel is opened by OpenHeadEditor; row 0 of bh1 always means a
// local photo.
const QString kWizardSource = QStringLiteral("方法1,选择本机照片（最好是证件照，正面、光照明亮且均匀）");
// StartFaceChange replaces bh1's rows with this one and kOnlineSource, so row 1 selects the online
// page in NextFromSource.
const QString kLocalSource = QStringLiteral("选择本机上的照片（最好是证件照，正面、光照明亮且均匀）");
const QString kOnlineSource = QStringLiteral("选择在线素材");
// Appended to ContentServerRoot() to form the page handed to host_.showOnlinePage.
const QString kOnlinePage = QStringLiteral("/data/files/mirra/head/female/nv-head.html");

// The largest side of the photo as the align view draws it; the cut-out uses the full photo.
constexpr int kDisplayPhotoSide = 2048;
// Icon width of the photo list. The icon height keeps the face picture's aspect: width ×
// kFacePictureHeight / kFacePictureWidth, multiplied before the integer division. For a 200×250
// face picture the icon is 80×100, the grid cell 92×112 and the list 130 high.
constexpr int kThumbWidth = 80;
// How far the face-scale slider may reach for a small photo.
constexpr int kFaceScaleLimit = 1000;

// Lays every child widget over its whole area (the views "aligned to the client area").
class FillHost : public QWidget {
public:
    using QWidget::QWidget;
    // Called after the children have been resized, so a handler sees the new view sizes.
    std::function<void()> resized;

protected:
    // Every child gets the full rectangle, so the views and panels lie stacked on each other.
    // Which one the user sees depends on show/hide and raise, not on layout.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o)) w->setGeometry(rect());
        if (resized) resized();
    }
};

// An empty path stays empty instead of being passed to ResolvePath. An absolute path is kept, and
// a relative one (as stored in the photo list) is resolved.
QString RealPath(const QString& path) {
    if (path.isEmpty()) return path;
    return QDir::isAbsolutePath(path) ? path : ResolvePath(path);
}

// The "primary" property is what the stylesheet's QPushButton[primary="true"] rules select on.
QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent, bool primary = false) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    if (primary) b->setProperty("primary", true);
    return b;
}

// QSlider clamps the initial value into [lo, hi], so the value shown beside the slider is never
// outside the range.
QSlider* MakeSlider(const QString& name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// The "heading" property selects the heading rule in kStyle.
QLabel* Heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("heading", true);
    l->setWordWrap(true);
    return l;
}

// A slider row: caption, slider, value shown beside it.
void AddSliderRow(QGridLayout* grid, int row, const QString& caption, QSlider* slider, QWidget* parent) {
    // The label starts from the slider's current value, so a row added after a preset value shows
    // it correctly.
    auto* label = new QLabel(caption, parent);
    auto* value = new QLabel(QString::number(slider->value()), parent);
    value->setMinimumWidth(34);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setProperty("value", true);
    // Keeps the label in step with user moves. Blocked signals skip this, which is why SetQuietly
    // updates the label itself.
    QObject::connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
    // The label is stored on the slider as a dynamic property so SetQuietly can find it from the
    // slider alone.
    slider->setProperty("valueLabel", QVariant::fromValue<QObject*>(value));
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(value, row, 2);
}

// Sets a slider without running its handler; the value shown beside it follows.
void SetQuietly(QSlider* s, int v) {
    {
        // Blocking stops both the editor's handler and the label-updating lambda. The blocker ends
        // at the closing brace, before the label is set.
        const QSignalBlocker block(s);
        s->setValue(v);
    }
    // Reads the value back after setValue because the slider clamps. For example
    // SetQuietly(tbface, 1200) on a slider with maximum 1000 shows 1000. Sliders without a value
    // row have no property and are skipped.
    if (auto* label = qobject_cast<QLabel*>(s->property("valueLabel").value<QObject*>()))
        label->setText(QString::number(s->value()));
}

// Writes the face picture as BMP to "res\tmp" + time stamp + random 0..999 + ".bmp", created
// exclusively (another random number when the name is taken). The path, or empty.
QString WriteCutOut(const QImage& face, QString* why) {
    // Stores the reason when the caller asked for one and yields the empty path that means
    // failure.
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return QString();
    };
    // The whole BMP is encoded in memory first, so an image that cannot be encoded leaves no file
    // behind.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!face.save(&buffer, "BMP")) return fail(QStringLiteral("cannot encode the face as BMP"));
    }
    // Makes the "res" folder when it does not exist yet, so the first cut-out can be created
    // there.
    QDir().mkpath(ResolvePath(QStringLiteral("res")));
    // One time stamp for all attempts; only the random part of the name changes between tries.
    const QString stamp = TimeStampName();
    // The random suffix can repeat, so there are more attempts than the 1000 possible names before
    // giving up.
    for (int attempt = 0; attempt < 4000; ++attempt) {
        const QString path = ResolvePath(QStringLiteral("res\\") + UniqueName(QStringLiteral("tmp") + stamp, 1000) +
                                         QStringLiteral(".bmp"));
        QString reason;
        // WriteNewFile creates the file exclusively. A taken name retries with a new random
        // number, and any other failure ends the loop with its reason.
        switch (WriteNewFile(path, bytes, &reason)) {
        case NewFileResult::Written: return path;
        case NewFileResult::Exists: continue;
        case NewFileResult::Failed: return fail(reason);
        }
    }
    // Reached only when every attempt found its name already taken.
    return fail(QStringLiteral("no free name in ") + ResolvePath(QStringLiteral("res")));
}

// Every rule is scoped under #PnlHEdit, so the sheet styles only the editor panel and its
// children. The [primary], [heading], [value] and [hint] selectors match the dynamic properties
// set by MakeButton, Heading, AddSliderRow and the hint labels.
const char* kStyle = R"(
#PnlHEdit { background: #262933; }
#PnlHEdit QLabel { color: #d9dbe4; font-size: 12px; }
#PnlHEdit QLabel[heading="true"] { color: #ffffff; font-size: 13px; font-weight: 600; padding: 2px 0 4px 0; }
#PnlHEdit QLabel[value="true"] { color: #9fb6ff; }
#PnlHEdit QLabel[hint="true"] { color: #a6a9b6; }
#PnlHEdit #lblHEditTitle { color: #ffffff; font-size: 15px; font-weight: 600; padding: 9px 14px;
  background: #1f222b; border-bottom: 1px solid #3a3f4d; }
#PnlHEdit QPushButton { color: #e8e9ef; background: #353a47; border: 1px solid #4a5062; border-radius: 4px;
  padding: 5px 14px; font-size: 12px; }
#PnlHEdit QPushButton:hover { background: #414758; }
#PnlHEdit QPushButton:pressed { background: #2d313c; }
#PnlHEdit QPushButton:disabled { color: #6b6f7c; border-color: #3a3f4d; }
#PnlHEdit QPushButton[primary="true"] { background: #4f74d8; border-color: #6a8cf0; color: white; font-weight: 600; }
#PnlHEdit QPushButton[primary="true"]:hover { background: #5b80e6; }
#PnlHEdit QPushButton[primary="true"]:disabled { background: #363c4e; border-color: #434a5e; color: #7d8396; }
#PnlHEdit QListWidget, #PnlHEdit QTreeWidget { background: #2b2e39; color: #e8e9ef; border: 1px solid #3a3f4d;
  border-radius: 4px; font-size: 12px; }
#PnlHEdit QListWidget::item { padding: 4px; }
#PnlHEdit QListWidget::item:selected, #PnlHEdit QTreeWidget::item:selected { background: #4f74d8; color: white; }
#PnlHEdit QGroupBox { color: #c9cbd6; border: 1px solid #3a3f4d; border-radius: 6px; margin-top: 16px;
  padding-top: 6px; font-size: 12px; }
#PnlHEdit QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }
#PnlHEdit QRadioButton { color: #e8e9ef; font-size: 12px; }
#PnlHEdit QTabWidget::pane { border: 0; border-top: 1px solid #3a3f4d; background: #2b2e39; }
#PnlHEdit QTabBar::tab { color: #8d90a0; background: #2b2e39; padding: 6px 8px; margin-right: 1px;
  border-bottom-left-radius: 4px; border-bottom-right-radius: 4px; font-size: 11px; min-width: 40px; }
#PnlHEdit QTabBar::tab:selected { background: #4f74d8; color: white; }
#PnlHEdit QSlider::groove:horizontal { height: 4px; background: #404556; border-radius: 2px; }
#PnlHEdit QSlider::sub-page:horizontal { background: #5b7fe0; border-radius: 2px; }
#PnlHEdit QSlider::handle:horizontal { background: #e8e9ef; width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; }
#PnlHEdit #PnlFaceAdj, #PnlHEdit #Pnladj, #PnlHEdit #PnlCam { background: #2b2e39; }
#PnlHEdit #PnlChangeSkin { background: #1b1d24; }
#PnlHEdit #skinSide { background: #262933; border-left: 1px solid #3a3f4d; }
)";

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

HeadEditor::HeadEditor(HeadModel& model, HeadDisplay& display, THuman& currentPerson, HeadEditorHost host, QWidget* parent)
    : QObject(parent), state_(std::make_unique<HeadEditorState>(model, display)), person_(currentPerson), host_(std::move(host)) {
    // The panel must exist first: the overlay is built on Image, which buildPanel creates.
    buildPanel(parent);
    // The overlay draws state_->markers as items in Image's scene; callers run overlay_->sync()
    // after each picture or marker change.
    overlay_ = std::make_unique<MarkerOverlay>(*Image, state_->markers);
}

// The overlay goes first, since its items belong to Image's scene. A panel with a parent is left
// to that parent. The guard is null once the panel is gone, so a panel already deleted is not
// deleted again.
HeadEditor::~HeadEditor() {
    // The overlay's items live in Image's scene; drop them while the view is alive.
    overlay_.reset();
    // A panel given no parent is the editor's own.
    if (panelGuard_ && !panelGuard_->parent()) delete panelGuard_.data();
}

// Builds the panel as a column: title, the stacked client area, the face-colour and precise
// panels, the saved-photo list, then the wizard tabs. showPage(0) comes last because it touches
// pcHead, PnlCam, PnlFaceAdj and Pnladj, which must all exist by then.
void HeadEditor::buildPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    PnlHEdit = panel;
    panelGuard_ = panel;
    panel->setObjectName(QStringLiteral("PnlHEdit"));
    panel->setWindowTitle(QStringLiteral("头像编辑"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QString::fromUtf8(kStyle));
    panel->setMinimumSize(440, 600);
    // Stays hidden until OpenHeadEditor or StartFaceChange shows it.
    panel->hide();

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("头像编辑"), panel);
    title->setObjectName(QStringLiteral("lblHEditTitle"));
    column->addWidget(title);

    // The work area: the views over the client area, the panels docked under them.
    auto* client = new FillHost(panel);
    // FillHost stacks every view on the same area. The placeholder is created first, so it lies
    // under the views and is seen only while they are hidden.
    client->setObjectName(QStringLiteral("PnlClient"));
    auto* placeholder = new QLabel(client);
    placeholder->setObjectName(QStringLiteral("placeholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setStyleSheet(QStringLiteral("background: #1b1d24;"));
    {
        // The template is painted at 18 % opacity and scaled to 360 pixels high as a faint guide.
        // A missing template leaves the placeholder blank.
        QImage t(ResolvePath(QString::fromLatin1(kFaceTemplatePath)));
        if (!t.isNull()) {
            QImage faint(t.size(), QImage::Format_ARGB32_Premultiplied);
            faint.fill(Qt::transparent);
            QPainter p(&faint);
            p.setOpacity(0.18);
            p.drawImage(0, 0, t);
            p.end();
            placeholder->setPixmap(QPixmap::fromImage(faint.scaledToHeight(360, Qt::SmoothTransformation)));
        }
    }
    ImgSaved = new AlignView(client);
    ImgSaved->setObjectName(QStringLiteral("ImgSaved"));
    // Scroll bars are off because the photo is moved by dragging its layer, not by scrolling the
    // view.
    ImgSaved->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImgSaved->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImgSaved->setCursor(Qt::OpenHandCursor);
    ImgSaved->setToolTip(kPageLabels[1].mid(4));
    Image = new PhotoView(client);
    Image->setObjectName(QStringLiteral("Image"));
    ImgFaceOrig = new PhotoView(client);
    ImgFaceOrig->setObjectName(QStringLiteral("ImgFaceOrig"));
    ImgSkin = new PhotoView(client);
    ImgSkin->setObjectName(QStringLiteral("ImgSkin"));
    PnlChangeSkin = new QFrame(client);
    PnlChangeSkin->setObjectName(QStringLiteral("PnlChangeSkin"));
    PnlChangeSkin->setAttribute(Qt::WA_StyledBackground, true);
    PnlHeadOnline = new QFrame(client);
    PnlHeadOnline->setObjectName(QStringLiteral("PnlHeadOnline"));
    PnlHeadOnline->setWindowTitle(QStringLiteral("在线素材"));
    PnlHeadOnline->setLayout(new QVBoxLayout);
    PnlHeadOnline->layout()->setContentsMargins(0, 0, 0, 0);
    // All views and overlaid panels start hidden; each step shows and raises the one it needs.
    for (QWidget* w : {static_cast<QWidget*>(ImgSaved), static_cast<QWidget*>(Image), static_cast<QWidget*>(ImgFaceOrig),
                       static_cast<QWidget*>(ImgSkin), PnlChangeSkin, PnlHeadOnline})
        w->hide();
    // Fills PnlChangeSkin, which must exist before buildSkinPanel runs.
    buildSkinPanel(PnlChangeSkin);
    column->addWidget(client, 1);
    // Docked panels come and go: the shown picture keeps fitting the client area.
    client->resized = [this] { refitViews(); };

    // These panels sit in the column below the client area; showPage hides them on pages where
    // they do not belong.
    buildFaceAdjust(panel);
    column->addWidget(PnlFaceAdj);
    buildPrecisePanel(panel);
    column->addWidget(Pnladj);

    // The saved-photo list.
    auto* cam = new QGroupBox(QStringLiteral("明星照片、我已保存过的照片"), panel);
    PnlCam = cam;
    cam->setObjectName(QStringLiteral("PnlCam"));
    auto* camLayout = new QVBoxLayout(cam);
    camLayout->setContentsMargins(6, 8, 6, 6);
    PnlHead = new QListWidget(cam);
    PnlHead->setObjectName(QStringLiteral("PnlHead"));
    PnlHead->setToolTip(QStringLiteral("双击图片选定"));
    PnlHead->setViewMode(QListView::IconMode);
    // Grid cells are 12 pixels larger than the icons, and the list is fixed to one row of icons
    // plus 30 pixels.
    PnlHead->setIconSize(QSize(kThumbWidth, kThumbWidth * kFacePictureHeight / kFacePictureWidth));
    PnlHead->setGridSize(QSize(kThumbWidth + 12, kThumbWidth * kFacePictureHeight / kFacePictureWidth + 12));
    PnlHead->setMovement(QListView::Static);
    PnlHead->setResizeMode(QListView::Adjust);
    PnlHead->setWrapping(true);
    PnlHead->setFixedHeight(kThumbWidth * kFacePictureHeight / kFacePictureWidth + 30);
    PnlHead->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu holds only the delete action.
    PopPhoto = new QMenu(PnlHead);
    PopPhoto->setObjectName(QStringLiteral("PopPhoto"));
    N20 = PopPhoto->addAction(QStringLiteral("删除"));
    N20->setObjectName(QStringLiteral("N20"));
    connect(N20, &QAction::triggered, this, &HeadEditor::DeleteListPhoto);
    // A right click on empty space does nothing. On an item it first makes that item current,
    // because DeleteListPhoto works on currentRow.
    connect(PnlHead, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = PnlHead->itemAt(at)) {
            PnlHead->setCurrentItem(item);
            PopPhoto->popup(PnlHead->viewport()->mapToGlobal(at));
        }
    });
    // A single selection only previews the photo; a double click adopts it as the face.
    connect(PnlHead, &QListWidget::currentRowChanged, this, &HeadEditor::SelectListPhoto);
    connect(PnlHead, &QListWidget::itemDoubleClicked, this, [this] { UseListPhoto(); });
    camLayout->addWidget(PnlHead);
    column->addWidget(cam);

    // The wizard.
    pcHead = new QTabWidget(panel);
    pcHead->setObjectName(QStringLiteral("pcHead"));
    pcHead->setTabPosition(QTabWidget::South);
    pcHead->setElideMode(Qt::ElideRight);
    pcHead->setUsesScrollButtons(false);
    pcHead->tabBar()->setExpanding(true);
    // The steps are entered by the buttons, never by clicking a tab.
    pcHead->tabBar()->setAttribute(Qt::WA_TransparentForMouseEvents);
    pcHead->tabBar()->setFocusPolicy(Qt::NoFocus);
    pcHead->addTab(buildPage0(), kPageLabels[0]);
    pcHead->addTab(buildPage1(), kPageLabels[1]);
    pcHead->addTab(buildPage2(), kPageLabels[2]);
    pcHead->addTab(buildPage3(), kPageLabels[3]);
    pcHead->addTab(buildPage4(), kPageLabels[4]);
    for (int i = 0; i < 5; ++i) pcHead->setTabToolTip(i, kPageLabels[i]);
    // A fixed height keeps the client area's size independent of the page shown.
    pcHead->setFixedHeight(168);
    column->addWidget(pcHead);

    // Drags and scaling of the photo under the outline.
    connect(ImgSaved, &AlignView::dragStarted, this, [this](QPoint mouse) {
        DragActive = true;
        DragStart = mouse;
    });
    // The offset is relative to the drag start, so each move sets the position from DragBase
    // rather than adding to the last move.
    connect(ImgSaved, &AlignView::dragMoved, this, [this](QPoint, QPointF offset) {
        if (!DragActive) return;
        layer_.position = DragBase + offset;
        applyPhotoLayer();
    });
    // Makes the final position the base for the next drag.
    connect(ImgSaved, &AlignView::dragFinished, this, [this] {
        DragActive = false;
        DragBase = layer_.position;
    });
    // Each wheel step moves the face scale by 5, so two steps from 100 give 110. setValue clamps
    // to the slider's range and emits valueChanged, which runs faceScaleChanged.
    connect(ImgSaved, &AlignView::wheelSteps, this, [this](int steps) { tbface->setValue(tbface->value() + 5 * steps); });

    // Every 500 ms each blinking precise marker toggles and the overlay is redrawn. A tree double
    // click starts the timer; the stop-blinking button and FinishFace stop it.
    blinkTimer_ = new QTimer(this);
    blinkTimer_->setInterval(500);
    connect(blinkTimer_, &QTimer::timeout, this, [this] {
        for (const auto& m : state_->markers.precise())
            if (m->blinking) m->blinkTick();
        overlay_->sync();
    });
    showPage(0);
}

// The source step: bh1 lists the photo sources, and Next or a double click on a row continues.
QWidget* HeadEditor::buildPage0() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page1"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(kPageLabels[0], page));
    bh1 = new QListWidget(page);
    bh1->setObjectName(QStringLiteral("bh1"));
    bh1->addItem(kWizardSource);
    bh1->setCurrentRow(0);
    bh1->setFixedHeight(58);
    v->addWidget(bh1);
    auto* row = new QHBoxLayout;
    bsSkinSpeedButton2 = MakeButton(QStringLiteral("bsSkinSpeedButton2"), QStringLiteral("跳过头像调整"), page);
    bh1_N = MakeButton(QStringLiteral("bh1_N"), QStringLiteral("下一步"), page, true);
    row->addWidget(bsSkinSpeedButton2);
    row->addStretch(1);
    row->addWidget(bh1_N);
    v->addLayout(row);
    v->addStretch(1);
    connect(bh1_N, &QPushButton::clicked, this, &HeadEditor::NextFromSource);
    connect(bh1, &QListWidget::itemDoubleClicked, this, [this] { NextFromSource(); });
    // Skipping leaves the editor without cutting out or finishing a face.
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &HeadEditor::SkipHeadEditor);
    return page;
}

// The align step: bTrk zooms both photo views, tbface scales the photo under the template, and
// Next cuts the face out.
QWidget* HeadEditor::buildPage1() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page2"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(kPageLabels[1], page));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    bTrk = MakeSlider(QStringLiteral("bTrk"), kViewZoomMin, kViewZoomMax, kViewZoomDefault, page);
    tbface = MakeSlider(QStringLiteral("tbface"), kFaceScaleMin, kFaceScaleMax, kFaceScaleDefault, page);
    AddSliderRow(grid, 0, QStringLiteral("整体缩放："), bTrk, page);
    AddSliderRow(grid, 1, QStringLiteral("头像缩放："), tbface, page);
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    BtnFaceAdj = MakeButton(QStringLiteral("BtnFaceAdj"), QStringLiteral("手动调整脸部肤色"), page);
    bhSet = MakeButton(QStringLiteral("bhSet"), QStringLiteral("设置"), page);
    bsSkinSpeedButton29 = MakeButton(QStringLiteral("bsSkinSpeedButton29"), QStringLiteral("上一步"), page);
    bh2_P = MakeButton(QStringLiteral("bh2_P"), QStringLiteral("上一步"), page);
    bh2_P->hide();
    bh2_N = MakeButton(QStringLiteral("bh2_N"), QStringLiteral("下一步"), page, true);
    row->addWidget(BtnFaceAdj);
    row->addWidget(bhSet);
    row->addStretch(1);
    row->addWidget(bsSkinSpeedButton29);
    row->addWidget(bh2_P);
    row->addWidget(bh2_N);
    v->addLayout(row);
    v->addStretch(1);
    connect(bTrk, &QSlider::valueChanged, this, [this](int zoom) { SetViewZoom(zoom); });
    // faceScaleChanged resizes the photo layer around the template centre.
    connect(tbface, &QSlider::valueChanged, this, &HeadEditor::faceScaleChanged);
    connect(BtnFaceAdj, &QPushButton::clicked, this, &HeadEditor::ShowFaceAdjust);
    connect(bhSet, &QPushButton::clicked, this, [] {
        // There is no video capture source to configure.
        DialogService::instance().message(QString(), QStringLiteral("视频输入不支持."), MessageIcon::Information);
    });
    // Going back reopens the editor in wizard mode at the source page with the views hidden.
    connect(bsSkinSpeedButton29, &QPushButton::clicked, this, &HeadEditor::OpenHeadEditor);
    // A hidden alternative back button: it also hides the photo views and undoes the colour
    // adjustment.
    connect(bh2_P, &QPushButton::clicked, this, [this] {
        showPage(0);
        ImgSaved->hide();
        Image->hide();
        UndoFaceAdjust();
    });
    // CutOutFace moves on to the skin page only when the face file was written.
    connect(bh2_N, &QPushButton::clicked, this, [this] { CutOutFace(); });
    return page;
}

// The skin step: the user lassos part of the face and matches the body texture to it.
QWidget* HeadEditor::buildPage2() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page3"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(kPageLabels[2], page));
    auto* hint = new QLabel(QStringLiteral("系统将自动生成与人脸一致的身体肤色"), page);
    hint->setProperty("hint", true);
    v->addWidget(hint);
    auto* row = new QHBoxLayout;
    bh3_P = MakeButton(QStringLiteral("bh3_P"), QStringLiteral("上一步"), page);
    bh3_P->hide();
    bh3_N = MakeButton(QStringLiteral("bh3_N"), QStringLiteral("下一步"), page, true);
    row->addStretch(1);
    row->addWidget(bh3_P);
    row->addWidget(bh3_N);
    v->addLayout(row);
    v->addStretch(1);
    connect(bh3_P, &QPushButton::clicked, this, [this] {
        PnlChangeSkin->hide();
        ImgSaved->show();
        showPage(1);
    });
    // Enters the landmark page in quick mode, then runs FinishFace at once. When FinishFace
    // returns false the landmark page stays open for the user.
    connect(bh3_N, &QPushButton::clicked, this, [this] {
        enterStep(4);
        showPage(3);
        PnlChangeSkin->hide();
        Image->show();
        Image->raise();
        FinishFace();
    });
    return page;
}

// The landmark step: quick or precise marker mode, finishing with or without adjustments.
QWidget* HeadEditor::buildPage3() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page4"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(kPageLabels[3], page));
    auto* modes = new QGroupBox(page);
    modes->setObjectName(QStringLiteral("rbh4"));
    modes->setFlat(true);
    modes->setStyleSheet(QStringLiteral("QGroupBox { border: 0; margin-top: 0; padding-top: 0; }"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    rbh4Quick = new QRadioButton(QStringLiteral("快捷方式"), modes);
    rbh4Quick->setObjectName(QStringLiteral("rbh4_0"));
    rbh4Precise = new QRadioButton(QStringLiteral("精确方式"), modes);
    rbh4Precise->setObjectName(QStringLiteral("rbh4_1"));
    rbh4Quick->setChecked(true);
    modeRow->addWidget(rbh4Quick);
    modeRow->addWidget(rbh4Precise);
    modeRow->addStretch(1);
    v->addWidget(modes);
    auto* row = new QHBoxLayout;
    bh4_P = MakeButton(QStringLiteral("bh4_P"), QStringLiteral("上一步"), page);
    bh4_P->hide();
    bsSkinSpeedButton42 = MakeButton(QStringLiteral("bsSkinSpeedButton42"), QStringLiteral("不做调整，直接完成"), page);
    bSave = MakeButton(QStringLiteral("bSave"), QStringLiteral("完成"), page, true);
    row->addWidget(bsSkinSpeedButton42);
    row->addStretch(1);
    row->addWidget(bh4_P);
    row->addWidget(bSave);
    v->addLayout(row);
    v->addStretch(1);
    // toggled fires for both the button turning off and the one turning on; only the one turned on
    // acts. Quick mode hides the precise panel and shows markers with mode -1.
    connect(rbh4Quick, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        Pnladj->hide();
        ShowLandmarkMode(-1);
    });
    // Precise mode docks the adjustment panel and shows markers with mode 1.
    connect(rbh4Precise, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        Pnladj->show();
        ShowLandmarkMode(1);
    });
    // A hidden back button returns to the skin page and reopens the skin panel over the views.
    connect(bh4_P, &QPushButton::clicked, this, [this] {
        showPage(2);
        Pnladj->hide();
        PnlChangeSkin->show();
        PnlChangeSkin->raise();
    });
    // Both buttons finish; this page adds no step of its own before FinishFace.
    connect(bSave, &QPushButton::clicked, this, [this] { FinishFace(); });
    connect(bsSkinSpeedButton42, &QPushButton::clicked, this, [this] { FinishFace(); });
    return page;
}

// The last step has only its heading; FinishFace switches to it after hiding the panel.
QWidget* HeadEditor::buildPage4() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page5"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(kPageLabels[4], page));
    v->addStretch(1);
    return page;
}

// Manual face colour: per-channel offsets from -255 to 255, a brightness slider that sets all
// three channels, and contrast from -100 to 100. The panel stays hidden until ShowFaceAdjust.
void HeadEditor::buildFaceAdjust(QWidget* parent) {
    auto* box = new QFrame(parent);
    PnlFaceAdj = box;
    box->setObjectName(QStringLiteral("PnlFaceAdj"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(QStringLiteral("手动调整脸部肤色"), box));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    tbRed = MakeSlider(QStringLiteral("tbRed"), -255, 255, 0, box);
    tbGreen = MakeSlider(QStringLiteral("tbGreen"), -255, 255, 0, box);
    tbBlue = MakeSlider(QStringLiteral("tbBlue"), -255, 255, 0, box);
    tbb = MakeSlider(QStringLiteral("tbb"), -255, 255, 0, box);
    bstbc = MakeSlider(QStringLiteral("bstbc"), -100, 100, 0, box);
    AddSliderRow(grid, 0, QStringLiteral("红色调"), tbRed, box);
    AddSliderRow(grid, 1, QStringLiteral("绿色调"), tbGreen, box);
    AddSliderRow(grid, 2, QStringLiteral("蓝色调"), tbBlue, box);
    AddSliderRow(grid, 3, QStringLiteral("亮度"), tbb, box);
    AddSliderRow(grid, 4, QStringLiteral("对比度"), bstbc, box);
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    BtnFaceUndo = MakeButton(QStringLiteral("BtnFaceUndo"), QStringLiteral("恢复默认"), box);
    row->addStretch(1);
    row->addWidget(BtnFaceUndo);
    v->addLayout(row);
    box->hide();
    // Each channel slider changes only its own offset, then the display copy is redrawn.
    connect(tbRed, &QSlider::valueChanged, this, [this](int x) { SetChannelOffset(0, x); });
    connect(tbGreen, &QSlider::valueChanged, this, [this](int x) { SetChannelOffset(1, x); });
    connect(tbBlue, &QSlider::valueChanged, this, [this](int x) { SetChannelOffset(2, x); });
    connect(tbb, &QSlider::valueChanged, this, &HeadEditor::SetBrightness);
    connect(bstbc, &QSlider::valueChanged, this, &HeadEditor::SetContrast);
    connect(BtnFaceUndo, &QPushButton::clicked, this, &HeadEditor::UndoFaceAdjust);
}

// Builds the skin page: the lasso view with its zoom slider on the left and a fixed 190-pixel side
// column with the buttons and a status label.
void HeadEditor::buildSkinPanel(QWidget* host) {
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    ImgFace = new LassoView(host);
    ImgFace->setObjectName(QStringLiteral("ImgFace"));
    left->addWidget(ImgFace, 1);
    faceTrk = MakeSlider(QStringLiteral("faceTrk"), kViewZoomMin, kViewZoomMax, kViewZoomDefault, host);
    faceTrk->setContentsMargins(8, 4, 8, 4);
    left->addWidget(faceTrk);
    h->addLayout(left, 1);

    auto* side = new QFrame(host);
    side->setObjectName(QStringLiteral("skinSide"));
    side->setAttribute(Qt::WA_StyledBackground, true);
    side->setFixedWidth(190);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    v->addWidget(Heading(QStringLiteral("自动调整肤色"), side));
    for (const char* text : {"1.按住鼠标左键在照片上拖出一个封闭区域;", "2.点击自动调整按钮"}) {
        auto* l = new QLabel(QString::fromUtf8(text), side);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    bSkinAuto = MakeButton(QStringLiteral("bSkinAuto"), QStringLiteral("自动调整身体肤色"), side, true);
    bUndo = MakeButton(QStringLiteral("bUndo"), QStringLiteral("恢复默认"), side);
    v->addWidget(bSkinAuto);
    v->addWidget(bUndo);
    // Rich text so MatchBodySkin can show colour swatches.
    skinStatus_ = new QLabel(side);
    skinStatus_->setObjectName(QStringLiteral("skinStatus"));
    skinStatus_->setProperty("hint", true);
    skinStatus_->setWordWrap(true);
    skinStatus_->setTextFormat(Qt::RichText);
    v->addWidget(skinStatus_);
    v->addStretch(1);
    h->addWidget(side);

    // The face view's zoom is separate from bTrk, which zooms the photo views.
    connect(faceTrk, &QSlider::valueChanged, this, [this](int x) { ImgFace->setZoom(x); });
    connect(bSkinAuto, &QPushButton::clicked, this, &HeadEditor::MatchBodySkin);
    connect(bUndo, &QPushButton::clicked, this, &HeadEditor::RestoreDefaultSkin);
}

// Builds the precise panel: a tree of marker regions, apply, stop blinking, restore defaults and
// finish.
void HeadEditor::buildPrecisePanel(QWidget* parent) {
    auto* box = new QFrame(parent);
    Pnladj = box;
    box->setObjectName(QStringLiteral("Pnladj"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(Heading(QStringLiteral("精确调整"), box));
    TreeView1 = new QTreeWidget(box);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedHeight(110);
    v->addWidget(TreeView1);
    auto* row = new QHBoxLayout;
    bAdjust = MakeButton(QStringLiteral("bAdjust"), QStringLiteral("应用调整效果"), box);
    bsSkinSpeedButton23 = MakeButton(QStringLiteral("bsSkinSpeedButton23"), QStringLiteral("控制闪烁"), box);
    bsSkinSpeedButton25 = MakeButton(QStringLiteral("bsSkinSpeedButton25"), QStringLiteral("恢复默认位置"), box);
    bt1 = MakeButton(QStringLiteral("bt1"), QStringLiteral("完成"), box, true);
    row->addWidget(bAdjust);
    row->addWidget(bsSkinSpeedButton23);
    row->addWidget(bsSkinSpeedButton25);
    row->addStretch(1);
    row->addWidget(bt1);
    v->addLayout(row);
    box->hide();
    connect(bAdjust, &QPushButton::clicked, this, &HeadEditor::ApplyPreciseAdjustment);
    // Stops both the markers' blinking and the timer that toggles them.
    connect(bsSkinSpeedButton23, &QPushButton::clicked, this, [this] {
        state_->markers.StopBlinking();
        blinkTimer_->stop();
    });
    connect(bsSkinSpeedButton25, &QPushButton::clicked, this, [this] {
        // The positions are reset in the state. The picture is redrawn only when a face picture
        // exists, so an empty picture never replaces the view's content.
        state_->RestoreDefaultPositions();
        if (!state_->facePicture.isNull()) {
            Image->setPicture(state_->facePicture);
            overlay_->sync();
        }
    });
    connect(bt1, &QPushButton::clicked, this, [this] { FinishFace(); });
    // Each item carries its region in UserRole and its entry in UserRole + 1. InitHeadEditor gives
    // region rows the entry -1.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const int region = item->data(0, Qt::UserRole).toInt();
        const int entry = item->data(0, Qt::UserRole + 1).toInt();
        state_->markers.BlinkSelection(region, entry);
        blinkTimer_->start();
    });
}

// ---- Geometry --------------------------------------------------------------------------------

QRect HeadEditor::WizardGeometry(QSize window) {
    // The wizard takes 45 % of the window's width and 95 % of its height, docked 5 pixels from the
    // right edge at the top. A 1920×1080 window gives x 1051, width 864 and height 1026.
    const int w = int(std::lround(0.45 * window.width()));
    const int h = int(std::lround(0.95 * window.height()));
    return {window.width() - w - 5, 0, w, h};
}

// Body plus panel width, cut to the available area and centred in it. Body 600, panel 440, height
// 1100 in an area of 1920×1040 at (0,0) gives width 1040, height 1040 and position (440, 0).
QRect HeadEditor::FaceChangeGeometry(int bodyWidth, int panelWidth, int height, const QRect& available) {
    const int w = std::min(bodyWidth + panelWidth, available.width());
    const int h = std::min(height, available.height());
    return {available.left() + (available.width() - w) / 2, available.top() + (available.height() - h) / 2, w, h};
}

// ---- Pages -----------------------------------------------------------------------------------

void HeadEditor::gauge(int value, const QString& text) {
    // Progress goes to the host only when it supplied a gauge; each operation ends with gauge(-1).
    if (host_.gauge) host_.gauge(value, text);
}

// WorkView 2 is the photo under the template (set by LoadPhotoFile). 1 (the cut-out) and 0 (a list
// photo) both use Image.
PhotoView* HeadEditor::workingView() const { return state_->WorkView == 2 ? ImgSaved : Image; }

// The saved-photo list appears only on page 0. The face-colour and precise panels are hidden on
// every page but their own, and showPage never shows them.
void HeadEditor::showPage(int page) {
    pcHead->setCurrentIndex(page);
    PnlCam->setVisible(page == 0);
    if (page != 1) PnlFaceAdj->hide();
    if (page != 3) Pnladj->hide();
}

// Resets the controls of a step. Step 1 zeroes only the red, green and blue sliders quietly;
// adjust_ keeps its values until LoadPhotoFile or UndoFaceAdjust clears it.
void HeadEditor::enterStep(int step) {
    switch (step) {
    case 1:
        for (QSlider* s : {tbRed, tbGreen, tbBlue}) SetQuietly(s, 0);
        break;
    case 3:
        // Zooms out to 95 % of the current zoom for the skin page: 120 becomes 114. The slider
        // clamps the value, and SetViewZoom then applies it.
        SetQuietly(bTrk, int(Round(float(bTrk->value() * 0.95))));
        SetViewZoom(bTrk->value());
        break;
    case 4: {
        // The blocker keeps the radio's toggled handler from running; quick mode is then shown
        // directly, even if the button was already checked.
        const QSignalBlocker block(rbh4Quick);
        rbh4Quick->setChecked(true);
        ShowLandmarkMode(-1);
        break;
    }
    default:
        break;
    }
}

// The state is initialised before the list and tree, since both read from it.
void HeadEditor::InitHeadEditor() {
    state_->InitHeadEditor();
    fillPhotoList();
    // The regions of the feature tables, for blinking their markers.
    TreeView1->clear();
    const auto& regions = state_->markers.tables().regions;
    for (size_t r = 0; r < regions.size(); ++r) {
        auto* top = new QTreeWidgetItem(TreeView1, {regions[r].name});
        top->setData(0, Qt::UserRole, int(r));
        top->setData(0, Qt::UserRole + 1, -1);
        for (size_t i = 0; i < regions[r].items.size(); ++i) {
            auto* child = new QTreeWidgetItem(top, {regions[r].items[i].name});
            child->setData(0, Qt::UserRole, int(r));
            child->setData(0, Qt::UserRole + 1, int(i));
        }
    }
}

// Signals are blocked so clearing and refilling the list do not preview photos through
// SelectListPhoto. Each thumbnail is scaled while it is decoded to fit the icon box. An unreadable
// file still gets a row with an empty icon, so row numbers stay equal to photoList indices.
void HeadEditor::fillPhotoList() {
    const QSignalBlocker block(PnlHead);
    PnlHead->clear();
    const QSize box = PnlHead->iconSize();
    for (const PhotoListEntry& entry : state_->photoList) {
        QImageReader reader(RealPath(entry.head.image));
        const QSize size = reader.size();
        if (size.isValid()) reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
        const QImage thumb = reader.read();
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QString(), PnlHead);
        item->setToolTip(entry.head.caption.isEmpty() ? entry.head.keyname : entry.head.caption);
        item->setSizeHint(PnlHead->gridSize());
    }
    // Selects the stored index when it is in range, otherwise the first row, or none when the list
    // is empty.
    const int sel = state_->SelectedPhotoIndex;
    PnlHead->setCurrentRow(sel >= 0 && sel < PnlHead->count() ? sel : (PnlHead->count() ? 0 : -1));
}

// Opens in wizard placement. The half-body view is set before the host places the panel.
void HeadEditor::OpenHeadEditor() {
    showPage(0);
    enterStep(1);
    Image->hide();
    ImgSaved->hide();
    PnlChangeSkin->hide();
    PnlHeadOnline->hide();
    if (host_.halfBodyView) host_.halfBodyView();
    shownAs_ = HeadEditorPlacement::Wizard;
    if (host_.showPanel) host_.showPanel(HeadEditorPlacement::Wizard);
    PnlHEdit->show();
    PnlHEdit->raise();
}

// Acts as a toggle: when the panel is visible it is closed and the host told. Otherwise the source
// list gets the local and online rows.
void HeadEditor::StartFaceChange() {
    if (!PnlHEdit->isHidden()) {
        PnlHEdit->hide();
        if (host_.panelClosed) host_.panelClosed();
        return;
    }
    bh1->clear();
    bh1->addItems({kLocalSource, kOnlineSource});
    bh1->setCurrentRow(0);
    Image->hide();
    ImgSaved->hide();
    PnlChangeSkin->hide();
    PnlHeadOnline->hide();
    showPage(0);
    enterStep(1);
    if (host_.halfBodyView) host_.halfBodyView();
    shownAs_ = HeadEditorPlacement::FaceChange;
    if (host_.showPanel) host_.showPanel(HeadEditorPlacement::FaceChange);
    PnlHEdit->show();
    PnlHEdit->raise();
}

void HeadEditor::NextFromSource() {
    // No current row counts as row 0, the local photo.
    const int source = std::max(0, bh1->currentRow());
    if (source == 1) {
        // A second Next while the online page is already shown asks the user to pick from that
        // page instead of reloading it.
        if (!PnlHeadOnline->isHidden()) {
            DialogService::instance().message(QString(), QStringLiteral("请选择在线素材！"), MessageIcon::Information);
            return;
        }
        Image->hide();
        ImgSaved->hide();
        PnlHeadOnline->show();
        PnlHeadOnline->raise();
        if (host_.showOnlinePage) host_.showOnlinePage(ContentServerRoot() + kOnlinePage, PnlHeadOnline);
    } else {
        // A cancelled dialog returns an empty name and nothing changes.
        const QString file = DialogService::instance().openFile(
            QString(), QString(), QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp);;* (*)"));
        if (!file.isEmpty()) {
            ImgSaved->clearLayers();
            PnlHeadOnline->hide();
            LoadPhotoFile(file);
        }
    }
    bTrk->show();
}

// ---- The photo under the outline -------------------------------------------------------------

bool HeadEditor::LoadPhotoFile(const QString& path) {
    // Loads a photo, places it under the face template and opens the align page. The photo is
    // loaded before any state is touched, so an unreadable file leaves the editor as it was.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    gauge(10);
    const LoadedPhoto loaded = LoadPhoto(path, true);
    if (loaded.image.isNull()) {
        gauge(-1);
        std::fprintf(stderr, "mirra: photo %s not loaded: %s\n", qPrintable(path), qPrintable(loaded.error));
        DialogService::instance().message(QString(), QStringLiteral("无法读取此照片。\n%1：%2").arg(path, loaded.error),
                                          MessageIcon::Information);
        return false;
    }
    // The template is read on each load. When it is missing, a blank image of the face picture's
    // size takes its place, so the frame, centre and fit still have sizes.
    templ_ = QImage(ResolvePath(QString::fromLatin1(kFaceTemplatePath)));
    if (templ_.isNull()) templ_ = QImage(kFacePictureWidth, kFacePictureHeight, QImage::Format_ARGB32);
    ImgSaved->clearLayers();
    // A new photo resets the colour state: no backup, no adjustment, and the five sliders quietly
    // at 0.
    state_->WorkView = 2;
    photo_ = loaded.image;
    photoBackup_ = QImage();
    PhotoWidth = photo_.width();
    PhotoHeight = photo_.height();
    adjust_ = {};
    for (QSlider* s : {tbRed, tbGreen, tbBlue, tbb, bstbc}) SetQuietly(s, 0);

    // The automatic placement: the eyes on the template's pupils. A small photo whose face needs
    // more than the slider's 300 % gets a slider that reaches that far.
    placement_ = PlacePhoto(loaded.face, photo_.size(), templ_.size(), kFaceScaleMin, kFaceScaleLimit);
    layer_ = placement_.layer;
    DragBase = layer_.position;
    // The maximum is raised before the value is set, because setValue would otherwise clamp a
    // larger placement scale to the old maximum.
    tbface->setMaximum(std::max(kFaceScaleMax, placement_.faceScale));
    SetQuietly(tbface, placement_.faceScale);

    // Layer 0 is always the photo; refreshPhotoPixmap replaces its pixmap and scales it to the
    // layer size.
    ImgSaved->addLayer(photo_);  // replaced by the display copy below
    // Photo outside the frame is dimmed, so the user sees what the cut takes.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    const QRectF frame(QPointF(0, 0), templ_.size());
    outside.addRect(frame.adjusted(-20000, -20000, 20000, 20000));
    outside.addRect(frame);
    auto* shade = ImgSaved->scene()->addPath(outside, Qt::NoPen, QColor(10, 11, 16, 150));
    shade->setZValue(0.5);
    // The template's alpha constant is turned into an opacity fraction; 128 would give about 0.5.
    ImgSaved->addLayer(templ_, QPointF(0, 0), kFaceTemplateAlpha / 255.0);
    // The scene reaches one frame size beyond the frame on each side: a 200×250 frame gives the
    // rectangle (-200, -250, 600, 750). This leaves room to centre the view on the frame at any
    // zoom.
    ImgSaved->scene()->setSceneRect(frame.adjusted(-frame.width(), -frame.height(), frame.width(), frame.height()));
    refreshPhotoPixmap();

    Image->hide();
    PnlHeadOnline->hide();
    PnlChangeSkin->hide();
    showPage(1);
    // Fitting runs after showPage(1), so the layout measured is the one of the align page.
    FitPictureToPanel(ImgSaved, PnlHEdit);
    gauge(100, QStringLiteral("加载完毕"));
    gauge(-1);
    return true;
}

// Redraws the photo layer from photo_ with the current colour adjustment. Only a display copy with
// its longest side capped at 2048 is adjusted: 4000×3000 becomes 2048×1536. CutOutFace still uses
// the full photo.
void HeadEditor::refreshPhotoPixmap() {
    QGraphicsPixmapItem* item = ImgSaved->layer(0);
    if (!item || photo_.isNull()) return;
    QImage shown = photo_;
    if (std::max(shown.width(), shown.height()) > kDisplayPhotoSide)
        shown = shown.scaled(kDisplayPhotoSide, kDisplayPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    item->setPixmap(QPixmap::fromImage(ApplyFaceColourAdjust(shown, adjust_)));
    // The pixmap's pixel size may have changed, so the layer's scale must be recomputed.
    applyPhotoLayer();
}

// Scales the pixmap to layer_.size in scene units, so the displayed copy, whatever its pixel size,
// covers the same area. A 2048×1536 pixmap on a 1000×750 layer is scaled by about 0.488.
void HeadEditor::applyPhotoLayer() {
    QGraphicsPixmapItem* item = ImgSaved->layer(0);
    if (!item || photo_.isNull()) return;
    const QSizeF shown = item->pixmap().size();
    item->setPos(layer_.position);
    item->setTransform(QTransform::fromScale(layer_.size.width() / shown.width(), layer_.size.height() / shown.height()));
}

// Example: template 200×250 (centre 100, 125), layer at (0, 0) sized 400×300 gives the fraction
// (0.25, 0.4167). At the new size 800×600 the layer moves to (-100, -125). DragBase follows, so
// the next drag starts from there.
void HeadEditor::faceScaleChanged(int value) {
    if (photo_.isNull() || layer_.size.isEmpty()) return;
    // The photo point under the template's centre stays there.
    const QPointF centre(templ_.width() / 2.0, templ_.height() / 2.0);
    const QPointF fraction((centre.x() - layer_.position.x()) / layer_.size.width(),
                           (centre.y() - layer_.position.y()) / layer_.size.height());
    layer_.size = FaceScaleLayerSize(photo_.size(), value);
    layer_.position = centre - QPointF(fraction.x() * layer_.size.width(), fraction.y() * layer_.size.height());
    DragBase = layer_.position;
    applyPhotoLayer();
}

void HeadEditor::FitPictureToPanel(PhotoView* view, QWidget* panel) {
    if (!view) return;
    // The view is hidden while the layout is activated and measured, then shown and raised on top
    // of the stack.
    view->hide();
    // The client area as the current page lays it out.
    if (PnlHEdit->layout()) PnlHEdit->layout()->activate();
    // The align view fits the template frame, not the photo, because that frame is what will be
    // cut out.
    const QSize picture = view == ImgSaved ? templ_.size() : view->picture().size();
    QSize area = view->size();
    // A view not laid out yet has no size; the panel's size is used instead.
    if (area.isEmpty() && panel) area = panel->size();
    if (picture.isEmpty() || area.isEmpty()) {
        view->show();
        return;
    }
    // Fits into 94 % of the area to leave a margin. The slider is set quietly, so SetViewZoom does
    // not run again over this zoom.
    const FitZoom z = mirra::FitPictureToPanel(QSizeF(picture), QSizeF(area) * 0.94);
    view->setZoom(z.zoom);
    SetQuietly(bTrk, z.slider);
    view->show();
    view->raise();
    view->centerOn(QRectF(QPointF(0, 0), QSizeF(picture)).center());
}

// Refits only the visible photo views, with the same 94 % margin as FitPictureToPanel; the skin
// views are not refitted.
void HeadEditor::refitViews() {
    for (PhotoView* view : {static_cast<PhotoView*>(ImgSaved), Image}) {
        if (view->isHidden()) continue;
        const QSize picture = view == ImgSaved ? templ_.size() : view->picture().size();
        if (picture.isEmpty() || view->size().isEmpty()) continue;
        const FitZoom z = mirra::FitPictureToPanel(QSizeF(picture), QSizeF(view->size()) * 0.94);
        view->setZoom(z.zoom);
        SetQuietly(bTrk, z.slider);
        view->centerOn(QRectF(QPointF(0, 0), QSizeF(picture)).center());
    }
}

// Both photo views share one zoom; the align view is recentred on the template.
void HeadEditor::SetViewZoom(double percent) {
    ImgSaved->setZoom(percent);
    Image->setZoom(percent);
    if (!templ_.isNull()) ImgSaved->centerOn(QRectF(QPointF(0, 0), QSizeF(templ_.size())).center());
}

bool HeadEditor::CutOutFace() {
    // Only works on the photo under the template; a list photo or an already cut face returns
    // false.
    if (state_->WorkView != 2 || photo_.isNull()) return false;
    // Cuts from the full-size photo, not the display copy, and applies the colour adjustment to
    // the cut itself.
    const QImage face = ApplyFaceColourAdjust(mirra::CutOutFace(photo_, layer_, templ_.size()), adjust_);
    QString why;
    const QString file = WriteCutOut(face, &why);
    // The file is written before any state changes, so a failed write leaves the align page as it
    // was.
    if (file.isEmpty()) {
        std::fprintf(stderr, "mirra: the cut-out face was not written: %s\n", qPrintable(why));
        DialogService::instance().message(QString(), QStringLiteral("保存文件出错.\n") + why, MessageIcon::Information);
        return false;
    }
    Image->setPicture(face);
    overlay_->sync();
    // WorkView must be 1 before OpenSkinPanel, which takes its picture from workingView(), now
    // Image with the cut face.
    state_->WorkView = 1;
    ImgSaved->hide();
    Image->hide();
    state_->SelectedPhotoIndex = -1;  // before mapping: no list entry's stored points apply
    state_->CurrentFaceFile = file;
    state_->ApplyFaceImage(file);
    OpenSkinPanel();
    showPage(2);
    // The zoom-out of step 3 follows the page change.
    enterStep(3);
    PnlFaceAdj->hide();
    return true;
}

// ---- Photo list ------------------------------------------------------------------------------

void HeadEditor::SelectListPhoto(int index) {
    // Out-of-range rows are ignored, such as -1 when the list has no current row.
    if (index < 0 || size_t(index) >= state_->photoList.size()) return;
    Image->hide();
    Image->setPicture(QImage(RealPath(state_->photoList[size_t(index)].head.image)));
    overlay_->sync();
    ImgSaved->hide();
    PnlChangeSkin->hide();
    bhSet->setEnabled(false);
    // A list photo is shown in Image and marked as WorkView 0.
    state_->WorkView = 0;
    // Syncs the row when called from outside the list, without emitting currentRowChanged again.
    if (PnlHead->currentRow() != index) {
        const QSignalBlocker block(PnlHead);
        PnlHead->setCurrentRow(index);
    }
    FitPictureToPanel(Image, PnlHEdit);
}

// Adopts the current list photo as the face and goes to the landmark page in quick mode.
void HeadEditor::UseListPhoto() {
    const int index = PnlHead->currentRow();
    if (index >= 0 && size_t(index) < state_->photoList.size()) {
        const PhotoListEntry& entry = state_->photoList[size_t(index)];
        state_->SelectedPhotoIndex = index;
        state_->CurrentFaceFile = RealPath(entry.head.image);
        state_->CurrentHeadKey = entry.head.keyname;
        // The picture's size comes from the file's header; an unreadable file falls back to the
        // standard face picture size.
        const QSize picture = QImageReader(state_->CurrentFaceFile).size();
        state_->markers.BuildPreciseGraph(state_->model().HeadVertices, picture.isValid() ? picture : kFacePictureSize, true,
                                          state_->FaceProjectionScale);
        state_->ApplyFaceImage(state_->CurrentFaceFile);
        showPage(3);
        PnlCam->hide();
        if (!state_->facePicture.isNull()) {
            Image->setPicture(state_->facePicture);
            overlay_->sync();
            FitPictureToPanel(Image, PnlHEdit);
        }
        enterStep(4);
    }
    // The list is hidden even when no valid row is current.
    PnlCam->hide();
    bTrk->raise();
}

// An index outside the list, such as 0 on an empty list, clears the current face file and key.
void HeadEditor::makeCurrentFace(int index) {
    if (index < 0 || size_t(index) >= state_->photoList.size()) {
        state_->CurrentFaceFile.clear();
        state_->CurrentHeadKey.clear();
        return;
    }
    const THead& head = state_->photoList[size_t(index)].head;
    state_->CurrentFaceFile = RealPath(head.image);
    state_->CurrentHeadKey = head.keyname;
    state_->ApplyFaceImage(state_->CurrentFaceFile);
}

void HeadEditor::DeleteListPhoto() {
    const int index = PnlHead->currentRow();
    if (index < 0 || size_t(index) >= state_->photoList.size()) return;
    const THead& head = state_->photoList[size_t(index)].head;
    // Only entries whose status is -1 can be deleted; others are ignored without a message.
    if (head.status != -1) return;
    auto& dialogs = DialogService::instance();
    // A face that stored persons wear is refused before anything is asked.
    if (!PersonsWearingFace(head.keyname).isEmpty()) {
        const DeleteResult refused = state_->DeleteUserFace(index);
        if (!refused.deleted) {
            dialogs.message(QString(), refused.message, MessageIcon::Information);
            return;
        }
    } else {
        if (!dialogs.ask(QString(), QStringLiteral("确实要删除此照片么？"))) return;
        const DeleteResult r = state_->DeleteUserFace(index);
        if (!r.deleted) {
            dialogs.message(QString(), r.message, MessageIcon::Information);
            return;
        }
    }
    // After a deletion the first entry becomes current. The list is rebuilt and the graph rebuilt
    // for the state's picture size before the face is remade.
    state_->SelectedPhotoIndex = 0;
    fillPhotoList();
    state_->WorkView = 0;
    state_->markers.BuildPreciseGraph(state_->model().HeadVertices, state_->pictureSize, false, state_->FaceProjectionScale);
    makeCurrentFace(0);
    Image->hide();
    Image->setPicture(state_->facePicture);
    overlay_->sync();
}

// ---- Skin ------------------------------------------------------------------------------------

void HeadEditor::OpenSkinPanel() {
    PnlChangeSkin->show();
    PnlChangeSkin->raise();
    QImageReader reader(ResolvePath(person_.bodyTexture));
    skin_ = person_.bodyTexture.isEmpty() ? QImage() : reader.read();
    skinError_ = person_.bodyTexture.isEmpty() ? QStringLiteral("the person has no body texture")
                 : skin_.isNull()              ? reader.errorString()
                                               : QString();
    ImgSkin->setPicture(skin_);
    // The lasso view gets the working picture, the cut face after CutOutFace, and any earlier
    // lasso is cleared.
    const QImage picture = workingView()->picture();
    ImgFace->setPicture(picture);
    ImgFace->clearLasso();
    ImgFaceOrig->setPicture(picture);
    skinStatus_->clear();
    if (picture.isNull()) return;
    if (PnlChangeSkin->layout()) PnlChangeSkin->layout()->activate();
    const QSize area = ImgFace->viewport()->size();
    // Fits the picture at 90 %. An area of 500×400 and a 250×300 picture give min(2, 1.333) × 90 =
    // 120. The slider is clamped to its range.
    const double zoom = std::min(double(area.width()) / picture.width(), double(area.height()) / picture.height()) * 90;
    // An empty viewport gives zoom 0, and the old zoom is kept.
    if (zoom > 0) {
        ImgFace->setZoom(zoom);
        SetQuietly(faceTrk, std::clamp(int(Round(float(zoom))), faceTrk->minimum(), faceTrk->maximum()));
    }
    ImgFace->centerOn(QRectF(QPointF(0, 0), QSizeF(picture.size())).center());
}

void HeadEditor::MatchBodySkin() {
    auto& dialogs = DialogService::instance();
    const QImage face = ImgFace->picture();
    // A lasso that covers no pixel is refused before any progress is shown.
    if (AverageColour(face, ImgFace->lasso()).pixels == 0) {
        dialogs.message(QStringLiteral("提示"), QStringLiteral("请用鼠标拖选区域"), MessageIcon::Information);
        return;
    }
    gauge(0);
    const SkinMatchResult r = MatchSkinToFace(face, ImgFace->lasso(), skin_, person_);
    // Shows a colour as a small filled block followed by its three components.
    auto swatch = [](Rgb c) {
        return QStringLiteral("<span style='background:rgb(%1,%2,%3)'>&nbsp;&nbsp;&nbsp;&nbsp;</span> %1, %2, %3")
            .arg(c.r)
            .arg(c.g)
            .arg(c.b);
    };
    switch (r.status) {
    // The new texture replaces skin_, and the status shows the face colour above the matched skin
    // colour. The host applies the texture by its relative path.
    case SkinMatchStatus::Matched:
        skin_ = r.texture;
        ImgSkin->setPicture(skin_);
        gauge(20);
        gauge(40);
        skinStatus_->setText(swatch(r.face) + QStringLiteral("<br>") + swatch(r.skin));
        if (host_.applyBodyTexture) {
            gauge(60);
            host_.applyBodyTexture(r.relativePath);
            gauge(80);
        }
        break;
    case SkinMatchStatus::NoSkin:
        // Reports the reason OpenSkinPanel kept when reading the texture.
        std::fprintf(stderr, "mirra: body texture %s cannot be read: %s\n", qPrintable(person_.bodyTexture), qPrintable(skinError_));
        dialogs.message(QString(), QStringLiteral("无法读取身体贴图。\n%1\n%2").arg(ResolvePath(person_.bodyTexture), skinError_),
                        MessageIcon::Information);
        break;
    case SkinMatchStatus::WriteFailed:
        std::fprintf(stderr, "mirra: %s\n", qPrintable(r.error));
        dialogs.message(QString(), QStringLiteral("保存文件出错.\n%1").arg(r.error), MessageIcon::Information);
        break;
    // No message here, because the empty lasso was already handled above.
    case SkinMatchStatus::NoRegion:
        break;
    }
    // Every outcome ends the progress display.
    gauge(-1);
}

void HeadEditor::RestoreDefaultSkin() {
    // Without a default from the host, the texture is kept; the panel is still reloaded, which
    // clears the lasso.
    const QString texture = host_.defaultBodyTexture ? host_.defaultBodyTexture() : QString();
    if (!texture.isEmpty()) {
        person_.bodyTexture = texture;
        if (host_.applyBodyTexture) host_.applyBodyTexture(texture);
    }
    OpenSkinPanel();
}

// ---- Manual face colour ----------------------------------------------------------------------

void HeadEditor::ShowFaceAdjust() {
    // The backup is taken when the panel opens, so UndoFaceAdjust returns to the photo as it was
    // then. ImgFaceOrig shows it unadjusted.
    photoBackup_ = photo_;
    ImgFaceOrig->setPicture(photo_);
    PnlFaceAdj->show();
}

void HeadEditor::SetChannelOffset(int channel, int value) {
    int* slot[3] = {&adjust_.red, &adjust_.green, &adjust_.blue};
    // Channels other than 0, 1 and 2 change nothing.
    if (channel < 0 || channel > 2) return;
    *slot[channel] = std::clamp(value, -255, 255);
    refreshPhotoPixmap();
}

void HeadEditor::SetBrightness(int value) {
    // Brightness sets all three channels to one value and moves their sliders quietly. Brightness
    // 40 makes red, green and blue 40, replacing any earlier per-channel values.
    value = std::clamp(value, -255, 255);
    adjust_.red = adjust_.green = adjust_.blue = value;
    for (QSlider* s : {tbRed, tbGreen, tbBlue}) SetQuietly(s, value);
    SetQuietly(tbb, value);
    refreshPhotoPixmap();
}

void HeadEditor::SetContrast(int value) {
    adjust_.contrast = std::clamp(value, -100, 100);
    refreshPhotoPixmap();
}

// Clears every offset and contrast and resets the sliders quietly. It restores the photo from the
// backup only when ShowFaceAdjust took one.
void HeadEditor::UndoFaceAdjust() {
    adjust_ = {};
    for (QSlider* s : {tbRed, tbGreen, tbBlue, tbb, bstbc}) SetQuietly(s, 0);
    if (!photoBackup_.isNull()) photo_ = photoBackup_;
    refreshPhotoPixmap();
}

// ---- Landmarks and finish ----------------------------------------------------------------------

void HeadEditor::ShowLandmarkMode(int mode) {
    // The finish button of the precise panel is enabled only when ShowMarkers reports success.
    bt1->setEnabled(state_->markers.ShowMarkers(mode));
    overlay_->sync();
}

// Applies the precise marker positions to the head model and display, using the face picture's
// size and projection scale.
void HeadEditor::ApplyPreciseAdjustment() {
    mirra::ApplyPreciseAdjustment(state_->model(), state_->display(), state_->markers, state_->pictureSize,
                                  state_->FaceProjectionScale);
    overlay_->sync();
}

bool HeadEditor::FinishFace() {
    const FinishResult r = state_->FinishFace();
    // When the state refuses to finish, nothing is changed here and the panel stays open.
    if (!r.finished) return false;
    // The person wears the finished head, and the list is refilled, since finishing can add a
    // saved face.
    person_.headKey = r.headKey;
    fillPhotoList();
    blinkTimer_->stop();
    Pnladj->hide();
    PnlHEdit->hide();
    showPage(4);
    // Only the face-change placement tells the host its panel closed; both placements continue the
    // outer wizard.
    if (shownAs_ == HeadEditorPlacement::FaceChange && host_.panelClosed) host_.panelClosed();
    if (host_.continueWizard) host_.continueWizard();
    return true;
}

// Leaves without finishing: the person's head key and the state are not touched.
void HeadEditor::SkipHeadEditor() {
    PnlHEdit->hide();
    if (shownAs_ == HeadEditorPlacement::FaceChange && host_.panelClosed) host_.panelClosed();
    if (host_.continueWizard) host_.continueWizard();
}

}  // namespace mirra
