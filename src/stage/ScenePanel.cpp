/*
 * Builds the bottom panel with a tab widget holding a 2D page (picture grid plus mode boxes), a 3D
 * page (set grid plus a hidden check box) and a light page whose layout is left empty for the
 * host. The thumbnail grids are filled from the Backgrounds lists on the first show and later only
 * extended at their ends, so a grid row is the same index the stage's V2ImageSelect and
 * V3ImageSelect take. Each control that changes the stage then calls syncModeBoxes, so the boxes,
 * colour button and its enabled state always mirror the stage. The stage and backgrounds are held
 * by reference and must outlive the panel.
 */
#include "stage/ScenePanel.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "stage/BackgroundStage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirra {

namespace {

// Icon size of each thumbnail; every item is given 8 pixels more each way, 120 × 80.
constexpr QSize kThumb(112, 72);

// One unwrapped row scrolled sideways, with static items so no drag can reorder rows and break the
// row-to-list-index match.
QListWidget* makeGrid(const char* name, QWidget* parent) {
    auto* grid = new QListWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setViewMode(QListView::IconMode);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(false);
    grid->setMovement(QListView::Static);
    grid->setIconSize(kThumb);
    grid->setSpacing(4);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return grid;
}

// "本地素材" holding the grid and "在线素材", the content site's page, made when first shown.
QTabWidget* makeSourcePages(const char* name, QWidget* grid, QWidget* parent) {
    // The online page gets only an empty margin-free layout, into which the host later places its
    // content.
    auto* pages = new QTabWidget(parent);
    pages->setObjectName(QString::fromLatin1(name));
    pages->setTabPosition(QTabWidget::West);
    pages->addTab(grid, QStringLiteral("本地素材"));
    auto* online = new QWidget(pages);
    online->setObjectName(QString::fromLatin1(name) + QStringLiteral("Online"));
    auto* layout = new QVBoxLayout(online);
    layout->setContentsMargins(0, 0, 0, 0);
    pages->addTab(online, QStringLiteral("在线素材"));
    return pages;
}

// QColor::name() gives "#rrggbb", so pure red becomes "background-color: #ff0000;".
QString colourStyle(const QColor& c) { return QStringLiteral("background-color: %1;").arg(c.name()); }

}  // namespace

ScenePanel::ScenePanel(BackgroundStage& stage, Backgrounds& backgrounds, QWidget* parent)
    : QFrame(parent), stage_(stage), backgrounds_(backgrounds) {
    setObjectName(QStringLiteral("PnlScene"));
    setWindowTitle(QStringLiteral("变换背景"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 4);
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("变换背景"), this));
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("PnlSceneClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    header->addWidget(close);
    column->addLayout(header);

    PcBack = new QTabWidget(this);
    PcBack->setObjectName(QStringLiteral("PcBack"));
    column->addWidget(PcBack, 1);

    // "2D背景": the pictures, and beside them the mode boxes.
    auto* page2D = new QWidget(PcBack);
    page2D->setObjectName(QStringLiteral("tab2D"));
    auto* row2D = new QHBoxLayout(page2D);
    row2D->setContentsMargins(2, 2, 2, 2);
    V2 = makeGrid("V2", page2D);
    pg2D = makeSourcePages("pg2D", V2, page2D);
    row2D->addWidget(pg2D, 1);
    auto* modes = new QWidget(page2D);
    modes->setObjectName(QStringLiteral("bsSkinPanel15"));
    auto* modeColumn = new QVBoxLayout(modes);
    modeColumn->setContentsMargins(4, 0, 4, 0);
    b2 = new QRadioButton(QStringLiteral("2D背景效果"), modes);
    b2->setObjectName(QStringLiteral("b2"));
    b1 = new QRadioButton(QStringLiteral("纯色背景效果"), modes);
    b1->setObjectName(QStringLiteral("b1"));
    bColor = new QPushButton(modes);
    bColor->setObjectName(QStringLiteral("bColor"));
    bColor->setText(QStringLiteral("颜色"));
    bOther = new QPushButton(QStringLiteral("其他背景>>"), modes);
    bOther->setObjectName(QStringLiteral("bOther"));
    for (QWidget* w : {static_cast<QWidget*>(b2), static_cast<QWidget*>(b1), static_cast<QWidget*>(bColor),
                       static_cast<QWidget*>(bOther)})
        modeColumn->addWidget(w);
    modeColumn->addStretch(1);
    row2D->addWidget(modes);
    PcBack->addTab(page2D, QStringLiteral("2D背景"));

    // "3D场景": the sets; b3 is set by the program, not shown.
    auto* page3D = new QWidget(PcBack);
    page3D->setObjectName(QStringLiteral("tab3D"));
    auto* row3D = new QHBoxLayout(page3D);
    row3D->setContentsMargins(2, 2, 2, 2);
    V3 = makeGrid("V3", page3D);
    pg3D = makeSourcePages("pg3D", V3, page3D);
    row3D->addWidget(pg3D, 1);
    b3 = new QCheckBox(QStringLiteral("添加3D背景效果"), page3D);
    b3->setObjectName(QStringLiteral("b3"));
    b3->hide();
    PcBack->addTab(page3D, QStringLiteral("3D场景"));
    for (QTabWidget* pages : {pg2D, pg3D})
        connect(pages, &QTabWidget::currentChanged, this, [this, pages](int page) {
            if (page == 1 && showOnlinePage) showOnlinePage(pages == pg3D, pages->widget(1));
        });

    tabLight = new QWidget(PcBack);
    tabLight->setObjectName(QStringLiteral("tabLight"));
    lightLayout = new QVBoxLayout(tabLight);
    lightLayout->setContentsMargins(2, 2, 2, 2);
    PcBack->addTab(tabLight, QStringLiteral("灯光调整"));

    // The boxes act on the state they had before the click (kept by the stage), for mouse and
    // keyboard alike; the boxes then show the stage's state.
    connect(b1, &QRadioButton::clicked, this, [this] { stage_.b1MouseUp(1), syncModeBoxes(); });
    connect(b2, &QRadioButton::clicked, this, [this] { stage_.b1MouseUp(2), syncModeBoxes(); });
    connect(b3, &QCheckBox::clicked, this, [this] { stage_.b1MouseUp(3), syncModeBoxes(); });
    connect(bColor, &QPushButton::clicked, this, &ScenePanel::bColorClick);
    connect(bOther, &QPushButton::clicked, this, &ScenePanel::bOtherClick);
    // The clicked row is passed as the picture index, which holds because addThumbnail adds an
    // item for every list entry, readable or not.
    connect(V2, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        stage_.V2ImageSelect(V2->row(item));
        syncModeBoxes();
    });
    connect(V3, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        stage_.V3ImageSelect(V3->row(item));
        syncModeBoxes();
    });
    connect(PcBack, &QTabWidget::currentChanged, this, &ScenePanel::PcBackChange);
    syncModeBoxes();
    // The panel starts hidden; bsLeftClick shows it.
    hide();
}

void ScenePanel::addThumbnail(QListWidget* grid, const QString& picture) {
    QImageReader reader(picture);
    const QSize full = reader.size();
    // Decodes straight at thumbnail size: a 1920 × 1080 picture fits 112 × 72 as 112 × 63. When
    // the size cannot be read, the picture is read at full size.
    if (full.isValid()) reader.setScaledSize(full.scaled(kThumb, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    auto* item = new QListWidgetItem(grid);
    item->setToolTip(QFileInfo(picture).completeBaseName());
    // An unreadable picture keeps its place, so grid, list and material indexes stay equal.
    if (!image.isNull()) item->setIcon(QIcon(QPixmap::fromImage(image)));
    item->setSizeHint(kThumb + QSize(8, 8));
}

// Rebuilds both grids from scratch and marks them filled, so syncGrids may append from then on.
void ScenePanel::fillGrids() {
    V2->clear();
    V3->clear();
    for (const QString& p : backgrounds_.BackList2D) addThumbnail(V2, p);
    for (const QString& p : backgrounds_.BackList3D) addThumbnail(V3, p);
    filled_ = true;
}

void ScenePanel::syncGrids() {
    // Before the first fill there is nothing to extend; fillGrids will read the whole lists.
    // Appending from the current count assumes the lists only grow at their ends.
    if (!filled_) return;
    for (int i = V2->count(); i < backgrounds_.BackList2D.size(); ++i) addThumbnail(V2, backgrounds_.BackList2D[i]);
    for (int i = V3->count(); i < backgrounds_.BackList3D.size(); ++i) addThumbnail(V3, backgrounds_.BackList3D[i]);
}

void ScenePanel::syncModeBoxes() {
    // Blocks all signals of the boxes so mirroring the stage triggers no handlers.
    const QSignalBlocker block1(b1), block2(b2), block3(b3);
    // An auto-exclusive radio button refuses to uncheck itself, so exclusivity is lifted while
    // setting both; this lets the stage's state have neither box checked.
    b1->setAutoExclusive(false);
    b2->setAutoExclusive(false);
    b1->setChecked(stage_.b1);
    b2->setChecked(stage_.b2);
    b1->setAutoExclusive(true);
    b2->setAutoExclusive(true);
    b3->setChecked(stage_.b3);
    bColor->setEnabled(stage_.colourEnabled);
    bColor->setStyleSheet(colourStyle(stage_.colour));
}

void ScenePanel::place() {
    QWidget* viewer = parentWidget();
    if (!viewer) return;
    // The light page (index 2) needs 265 pixels, the others 235. In an 800 × 600 viewer on page 0
    // the panel goes to (2, 365) at 795 × 235; the width never falls below 200.
    const int h = PcBack->currentIndex() == 2 ? kLightsHeight : kHeight;
    setGeometry(2, viewer->height() - h, std::max(200, viewer->width() - 5), h);
}

void ScenePanel::bsLeftClick() {
    // Toggles visibility; both source tab widgets go back to their local page whether the panel
    // was shown or hidden.
    setVisible(!isVisible());
    pg2D->setCurrentIndex(0);
    pg3D->setCurrentIndex(0);
    if (!isVisible()) return;
    if (!filled_) fillGrids();
    // Selecting page 0 may also call place through PcBackChange; place is still called directly,
    // since the index may already be 0 and then no change signal comes.
    PcBack->setCurrentIndex(0);
    place();
    // Raises the panel above its siblings in the viewer.
    raise();
}

void ScenePanel::PcBackChange(int) { place(); }

void ScenePanel::bOtherClick() {
    const QString file = DialogService::instance().openFile(QStringLiteral("Open picture"), QString(), Backgrounds::pictureFilter());
    // An empty name means the dialog was cancelled.
    if (file.isEmpty()) return;
    QString error;
    // A negative index means failure with `error` set; otherwise it is the new entry's index in
    // BackList2D.
    const int index = backgrounds_.AddPicture(file, &error);
    if (index < 0) {
        DialogService::instance().message(QStringLiteral("提示"), error, MessageIcon::Warning);
        return;
    }
    // A first fill already includes the new entry, leaving syncGrids nothing to add; otherwise
    // syncGrids appends it.
    if (!filled_) fillGrids();
    syncGrids();
    // Selects the same index in the grid and on the stage so the highlight matches the shown
    // picture.
    V2->setCurrentRow(index);
    stage_.V2ImageSelect(index);
    syncModeBoxes();
}

void ScenePanel::bColorClick() {
    const QColor c = DialogService::instance().chooseColor(QStringLiteral("背景颜色"), stage_.colour);
    // An invalid colour means the dialog was cancelled; the stage is left unchanged.
    if (!c.isValid()) return;
    stage_.bColorChangeColor(c);
    syncModeBoxes();
}

}  // namespace mirra
