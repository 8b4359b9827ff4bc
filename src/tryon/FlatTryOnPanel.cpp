/*
 * Builds the flat try-on panel and keeps its widgets in step with a FlatLayers model. A load, side
 * button or menu action first changes the model, then copies the shown pictures into the nine
 * layer widgets, and restack sets their visibility and raise order. relayout places the person's
 * picture and every layer picture at the one scale of the reference frame, so garments drawn at
 * the reference size lie on the person at any panel size. The thumbnail list holds one item per
 * worn layer, tagged with its layer number in Qt::UserRole.
 */
#include "tryon/FlatTryOnPanel.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "tryon/BodyViewCapture.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace mirra {

FlatPicture::FlatPicture(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // Mouse events pass through the pictures to whatever lies beneath them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FlatPicture::setPicture(const QImage& image) {
    image_ = image;
    update();
}

void FlatPicture::setFrame(const QRect& frame) {
    frame_ = frame;
    update();
}

// The picture is stretched into the frame. A null picture draws nothing, so a layer without a
// shown side stays see-through.
void FlatPicture::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frame(), image_);
}

namespace {
const char* const kSideCaptions[] = {"前", "后", "左", "右"};
}  // namespace

// Finds the box of the pixels whose alpha is above 16, cuts it out with a 4-pixel margin and fits
// it into the size less 6 on each axis. A fully see-through picture leaves right at -1 and is
// fitted whole.
QImage GarmentThumbnail(const QImage& picture, QSize size) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) > 16) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // Example: visible pixels from (100,50) to (499,749) give the cut (96,46) to (503,753); for a
    // 75×100 thumbnail it is scaled to fit 69×94.
    const QImage cut = right < 0 ? argb : argb.copy(QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-4, -4, 4, 4));
    return cut.scaled(size - QSize(6, 6), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

FlatTryOnPanel::FlatTryOnPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Pnl2D"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#Pnl2D { background: #1e2027; }"));
    ImgBack = new FlatPicture(QStringLiteral("ImgBack"), this);
    // The layer pictures are created hidden, in layer order 1…9; restack decides later which of
    // them show and in what order.
    for (int k = 1; k <= kFlatLayers; ++k) {
        FlatPicture* p = new FlatPicture(QStringLiteral("ImgLayer%1").arg(k), this);
        p->hide();
        pictures_[size_t(k - 1)] = p;
    }
    for (int t = 1; t <= 4; ++t) {
        auto* b = new QPushButton(QString::fromUtf8(kSideCaptions[t - 1]), this);
        b->setObjectName(QStringLiteral("bd%1").arg(t));
        b->setProperty("tag", t);
        b->setFixedSize(48, 30);
        // Each button passes its own tag 1…4, so one handler serves all four sides.
        connect(b, &QPushButton::clicked, this, [this, t] { bd1Click(t); });
        bd[size_t(t - 1)] = b;
    }
    bEx3D = new QPushButton(QStringLiteral("我的形象"), this);
    bEx3D->setObjectName(QStringLiteral("bEx3D"));
    connect(bEx3D, &QPushButton::clicked, this, [this] { bEx3DClick(); });

    ImgClothList = new QListWidget(this);
    ImgClothList->setObjectName(QStringLiteral("ImgClothList"));
    ImgClothList->setToolTip(QStringLiteral("点击右键操作"));
    // One thumbnail under the other, each exactly thumbHeight() tall.
    ImgClothList->setViewMode(QListView::ListMode);
    ImgClothList->setWrapping(false);
    ImgClothList->setSpacing(0);
    ImgClothList->setUniformItemSizes(true);
    ImgClothList->setIconSize(QSize(kThumbWidth, thumbHeight() - 6));
    ImgClothList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImgClothList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImgClothList->setFrameShape(QFrame::NoFrame);
    ImgClothList->setStyleSheet(QStringLiteral("QListWidget { background: rgba(24, 26, 33, 190); border-radius: 4px; }"
                                               "QListWidget::item:selected { background: rgba(120, 160, 255, 90); }"));
    ImgClothList->setContextMenuPolicy(Qt::CustomContextMenu);
    Pop2D = new QMenu(this);
    Pop2D->setObjectName(QStringLiteral("Pop2D"));
    M2d1 = Pop2D->addAction(QStringLiteral("置顶显示"));
    M2d1->setObjectName(QStringLiteral("M2d1"));
    M2d2 = Pop2D->addAction(QStringLiteral("脱掉衣服"));
    M2d2->setObjectName(QStringLiteral("M2d2"));
    connect(M2d1, &QAction::triggered, this, [this] { M2d1Click(); });
    connect(M2d2, &QAction::triggered, this, [this] { M2d2Click(); });
    // A right-click first selects the item under the cursor, so the menu's actions act on that
    // garment; a click on empty space keeps the current selection.
    connect(ImgClothList, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = ImgClothList->itemAt(at)) ImgClothList->setCurrentItem(item);
        Pop2D->popup(ImgClothList->viewport()->mapToGlobal(at));
    });
    // With no items yet the list is 5 pixels tall.
    sizeList();
    hide();
}

int FlatTryOnPanel::thumbHeight() const {
    // The thumbnail keeps the reference aspect: 75 × 800 / 600 = 100 pixels.
    return int(std::lround(double(kThumbWidth) * kFlatReferenceHeight / kFlatReferenceWidth));
}

double FlatTryOnPanel::scale() const {
    // The smaller of the two ratios keeps the whole frame inside the panel; the floor of 0.01
    // keeps the frame from collapsing in an empty panel. Example: a 900×1000 panel gives min(1.5,
    // 1.25) = 1.25.
    return std::max(0.01, std::min(double(width()) / kFlatReferenceWidth, double(height()) / kFlatReferenceHeight));
}

QRect FlatTryOnPanel::frameRect() const {
    const double s = scale();
    // Continuing the example: the frame is 750×1000, centred at (75, 0).
    const int w = int(std::lround(kFlatReferenceWidth * s)), h = int(std::lround(kFlatReferenceHeight * s));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QString FlatTryOnPanel::sidePicturePath(int tag) const {
    static const char* const suffix[] = {"_F.bmp", "_B.bmp", "_L.bmp", "_R.bmp"};
    if (tag < 1 || tag > 4) return {};
    // Example: tag 2 with BodyViewName "std" resolves "model\std_B.bmp".
    return ResolvePath(QStringLiteral("model\\") + BodyViewName + QLatin1String(suffix[tag - 1]));
}

bool FlatTryOnPanel::Load2DGarment(const QString& itemPath, int k, bool quiet) {
    // A bad layer is refused before any container is read.
    if (!FlatLayers::valid(k)) return false;
    return Load2DGarment(ReadFlatGarment(itemPath), k, quiet);
}

bool FlatTryOnPanel::Load2DGarment(FlatGarment garment, int k, bool quiet) {
    const QString item = garment.itemPath;
    // The name and front are taken before the garment is moved into the layers.
    const QImage front = garment.sides[0];
    switch (layers_.load(k, std::move(garment))) {
    case FlatLayers::Load::NoLayer:
        return false;
    case FlatLayers::Load::NoFront:
        if (!quiet)
            DialogService::instance().message(QStringLiteral("提示"), QString::fromUtf8(kNoFrontPicture) + item, MessageIcon::Warning);
        return false;
    case FlatLayers::Load::Loaded:
        break;
    }
    // Any earlier thumbnail of this layer is removed, so a reload replaces it instead of adding a
    // second one.
    for (int i = ImgClothList->count() - 1; i >= 0; --i)
        if (ImgClothList->item(i)->data(Qt::UserRole).toInt() == k) delete ImgClothList->takeItem(i);
    auto* thumb = new QListWidgetItem(QIcon(QPixmap::fromImage(GarmentThumbnail(front, QSize(kThumbWidth, thumbHeight())))), QString());
    thumb->setData(Qt::UserRole, k);
    thumb->setSizeHint(QSize(kThumbWidth, thumbHeight()));
    thumb->setToolTip(QFileInfo(QString(item).replace(u'\\', u'/')).fileName());
    ImgClothList->addItem(thumb);
    ImgClothList->setCurrentItem(thumb);
    // The new garment always shows its front, whatever side the person shows; restack then makes
    // it visible and raises it to the top.
    layerPicture(k)->setPicture(front);
    restack();
    sizeList();
    return true;
}

void FlatTryOnPanel::Show2DPanel(bool show, const QString& picture) {
    // Hiding hands the place back to the 3D viewer and marks 3D mode.
    if (!show) {
        ThreeDMode = true;
        hide();
        if (showViewer) showViewer(true);
        return;
    }
    if (showViewer) showViewer(false);
    ThreeDMode = false;
    // A missing or unreadable picture keeps the person picture already shown.
    if (!picture.isEmpty() && QFileInfo::exists(picture)) {
        const QImage image(picture);
        if (!image.isNull()) ImgBack->setPicture(image);
    }
    // Geometry is set before showing, so the first paint uses the current panel size.
    relayout();
    QWidget::show();
    raise();
}

void FlatTryOnPanel::bd1Click(int tag) {
    if (tag < 1 || tag > 4) return;
    // A side picture of the person that cannot be read stops here: the layers keep theirs.
    const QImage back(sidePicturePath(tag));
    // An unreadable side picture of the person leaves the person, the layers and their pictures as
    // they were.
    if (back.isNull()) return;
    ImgBack->setPicture(back);
    // Each layer lacking the side gets a message of its own: two such garments give two messages.
    for (int k : layers_.showSide(tag - 1)) {
        (void)k;
        DialogService::instance().message(QStringLiteral("提示"), QString::fromUtf8(kNoSidePicture), MessageIcon::Information);
    }
    // Layers lacking the side get a null picture and so draw nothing.
    for (int k : layers_.list()) layerPicture(k)->setPicture(layers_.shownPicture(k));
    restack();
}

int FlatTryOnPanel::selectedLayer() const {
    const QListWidgetItem* item = ImgClothList->currentItem();
    // Gives 0 when nothing is selected; layer 0 is not valid, so the menu actions then do nothing.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

void FlatTryOnPanel::M2d1Click() {
    const int k = selectedLayer();
    if (!layers_.bringToFront(k)) return;
    restack();
}

void FlatTryOnPanel::M2d2Click() {
    const int k = selectedLayer();
    if (!layers_.takeOff(k)) return;
    for (int i = ImgClothList->count() - 1; i >= 0; --i)
        if (ImgClothList->item(i)->data(Qt::UserRole).toInt() == k) delete ImgClothList->takeItem(i);
    restack();
    sizeList();
}

void FlatTryOnPanel::restack() {
    // All nine layers are checked, so layers taken off or lacking the side are hidden.
    for (int k = 1; k <= kFlatLayers; ++k) layerPicture(k)->setVisible(layers_.showing(k));
    // Raising bottom first leaves the last-raised layer on top of the pictures.
    for (int k : layers_.stacking()) layerPicture(k)->raise();
    // The controls are raised after the pictures, so no garment covers them.
    for (QPushButton* b : bd) b->raise();
    bEx3D->raise();
    ImgClothList->raise();
    relayout();
}

void FlatTryOnPanel::sizeList() {
    // Every item is one thumbnail tall: three garments give 3 × 100 + 5 = 305 pixels.
    ImgClothList->setFixedSize(80, ImgClothList->count() * thumbHeight() + 5);
}

void FlatTryOnPanel::relayout() {
    // The person's widget covers the whole panel but draws only inside the frame.
    ImgBack->setGeometry(rect());
    const QRect frame = frameRect();
    ImgBack->setFrame(frame);
    // Every garment picture at the one scale of the frame, from its top-left corner.
    const double s = scale();
    for (int k = 1; k <= kFlatLayers; ++k) {
        FlatPicture* p = layerPicture(k);
        const QSize size = p->picture().size();
        // A garment picture drawn at the reference size of 600×800 fills the frame exactly; a
        // smaller one keeps its place from the frame's top-left corner.
        p->setGeometry(frame.x(), frame.y(), int(std::lround(size.width() * s)), int(std::lround(size.height() * s)));
    }
    // The side buttons sit in one row at the top left, the 3D button at the top right, and the
    // list below it.
    for (int t = 0; t < 4; ++t) bd[size_t(t)]->move(t * bd[0]->width(), 0);
    bEx3D->setGeometry(width() - 80, 0, 80, bd[0]->height());
    ImgClothList->move(width() - 80, bEx3D->height());
}

void FlatTryOnPanel::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace mirra
