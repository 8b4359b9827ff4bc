/*
 * Recolours a worn garment's texture by adding a fixed RGB offset to every pixel. The panel
 * previews the result, saves it as a new picture and rebinds the garment to that picture. TintView
 * keeps the picture, a zoomed copy, and a tinted copy of that zoomed copy that is remade lazily on
 * paint. HsvBox is a colour picker; its picked signal feeds the offsets to the view.
 * RecolourPanel::bbColorClick must come first: it fixes the tile being edited and loads that
 * tile's current texture. Apply and restore then work on that tile's worn slot, found through
 * WornSlotOf.
 */
#include "catalog/Recolour.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "scene/Texture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>

namespace mirra {

QImage TintImage(const QImage& source, int r, int g, int b) {
    if (source.isNull()) return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Converting to a 32-bit format lets each scanline be read as 32-bit words with the same
    // layout for every input.
    const QImage in = source.format() == format ? source : source.convertToFormat(format);
    // Zero offsets return the converted copy without a per-pixel pass.
    if (r == 0 && g == 0 && b == 0) return in;
    // Negative offsets are clamped to 0, so the tint can only brighten channels.
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    QImage out(in.size(), format);
    const int w = in.width();
    // Saturating byte adds; alpha gets 0 added. Pixels are 0xAARRGGBB words (B, G, R, A in memory).
    const uint32_t add = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
#ifdef __SSE2__
    // The alpha byte of add is 0, so the saturating byte add below leaves alpha unchanged,
    // matching the scalar loop.
    const __m128i offsets = _mm_set1_epi32(int(add));
#endif
    for (int y = 0; y < in.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(in.constScanLine(y));
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= w; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_adds_epu8(p, offsets));
        }
#endif
        for (; x < w; ++x) {
            const uint32_t p = src[x];
            // Example: pixel 0xFF80F010 with offsets (20, 30, 0). Red is 128 + 20 = 148, green is
            // 240 + 30 = 270, clamped to 255, and blue stays 16. The result is 0xFF94FF10.
            const auto ch = [&](int shift) { return std::min<uint32_t>(255, ((p >> shift) & 0xff) + ((add >> shift) & 0xff)) << shift; };
            dst[x] = (p & 0xff000000u) | ch(16) | ch(8) | ch(0);
        }
    }
    return out;
}

FreeFormMesh* WornSlotOf(CharacterScene& scene, const GarmentTile& tile) {
    // A tile with a fixed target is worn only while that target is visible; the pant slots are not
    // searched for it.
    if (tile.target) return tile.target->visible() ? tile.target : nullptr;
    for (int t = 1; t <= kGarmentSlots; ++t)
        if (scene.pant(t).visible() && scene.pant(t).hint == tile.record.keyname) return &scene.pant(t);
    return nullptr;
}

QString CurrentTexturePath(CharacterScene& scene, GarmentTile& tile) {
    FreeFormMesh* slot = WornSlotOf(scene, tile);
    // The shader's diffuse path counts only when this tile's slot is the shaded one and is still
    // bound to the tile's shader library.
    if (slot && scene.RenderDirectGL().shadedSlot() == slot && slot->materialLibrary() == &tile.MatLib)
        if (const Material* m = tile.MatLib.find(QStringLiteral("diffuse")); m && !m->imagePath.isEmpty()) return m->imagePath;
    if (const Material* m = tile.Lib.find(QStringLiteral("Pass1")); m && !m->imagePath.isEmpty()) return m->imagePath;
    // The fallback is the record's picture for the current colour. A negative index reads entry 0,
    // and an index past the list gives an empty path.
    return tile.record.images.value(std::max(0, tile.colourIndex));
}

QString ApplyRecolour(Wardrobe& wardrobe, GarmentTile& tile, const QImage& tinted, const QDateTime& now) {
    FreeFormMesh* slot = WornSlotOf(wardrobe.scene(), tile);
    if (!slot || tinted.isNull()) return {};
    // A BMP keeps no alpha: a picture with transparency is written as PNG.
    const QString ext = tinted.hasAlphaChannel() ? QStringLiteral(".png") : QStringLiteral(".bmp");
    // The file stem comes from the current time to the second, in the cloths folder under the
    // program folder.
    const QString stem = ResolvePathIn(ProgramFolder(), QStringLiteral("cloths\\") + now.toString(QStringLiteral("yyyyMMddhhmmss")));
    QString path = stem + ext;
    // A clash appends _1, then _2, and so on, so an earlier save within the same second is not
    // overwritten.
    for (int n = 1; QFileInfo::exists(path); ++n) path = stem + QStringLiteral("_%1").arg(n) + ext;
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path, ext == QLatin1String(".png") ? "png" : "bmp");
    if (!writer.write(tinted)) return {};
    // The written file is loaded into a throwaway library first. If it fails to load, the file is
    // removed and the tile's library is kept.
    MaterialLibrary fresh(tile.Lib.name());
    Material* m = fresh.addTextureMaterial(QStringLiteral("Pass1"), path);
    if (!m) {
        QFile::remove(path);
        return {};
    }
    tile.Lib.clear();
    Material* pass1 = tile.Lib.addTextureMaterial(QStringLiteral("Pass1"), m->image());
    pass1->imagePath = path;
    if (tinted.hasAlphaChannel()) MaterialLibrary::setTransparency(*pass1, true);
    // The shader is stopped before rebinding, so the shaded slot does not keep the shader's
    // material.
    if (wardrobe.scene().RenderDirectGL().shadedSlot() == slot) wardrobe.StopShaderGarment();
    slot->setMaterial(&tile.Lib, QStringLiteral("Pass1"));
    slot->setVisible(true);
    return path;
}

// ---- TintView

TintView::TintView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Icolor"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool TintView::load(const QString& path) {
    QImageReader reader(path);
    QImage image = reader.read();
    picture_ = image;
    // The picture is replaced even when the read fails, leaving a null picture and an empty view;
    // the return value reports which.
    rescale();
    update();
    return !image.isNull();
}

void TintView::setOffsets(int r, int g, int b) {
    r_ = std::clamp(r, 0, 255), g_ = std::clamp(g, 0, 255), b_ = std::clamp(b, 0, 255);
    // Only a flag is set here; the tint is made on the next paint, so several changes in a row are
    // tinted once.
    tintDirty_ = true;
    update();
}

void TintView::setZoom(double percent) {
    // Non-positive or unchanged zoom is ignored, so no rescale is done for it.
    if (percent <= 0 || percent == zoom_) return;
    zoom_ = percent;
    rescale();
    update();
}

void TintView::rescale() {
    if (picture_.isNull()) {
        shown_ = {};
    } else {
        // zoom_ is a percentage. Example: a 400x600 picture at 50 shows as 200x300. Each side is
        // at least 1 pixel.
        const QSize s(std::max(1, int(std::lround(picture_.width() * zoom_ / 100))),
                      std::max(1, int(std::lround(picture_.height() * zoom_ / 100))));
        shown_ = picture_.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    tintDirty_ = true;
}

void TintView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is filled because the tinted picture may not cover the whole widget.
    p.fillRect(rect(), palette().window());
    if (tintDirty_) {
        // Only the shown size is tinted here; "应用" tints the picture itself.
        tintedShown_ = TintImage(shown_, r_, g_, b_);
        tintDirty_ = false;
    }
    if (!tintedShown_.isNull()) p.drawImage(QPoint(0, 0), tintedShown_);
    ++paints_;
}

// ---- HsvBox

HsvBox::HsvBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scolor"));
    setMinimumSize(120, 100);
    setCursor(Qt::CrossCursor);
}

// The colour box takes the width minus 22 pixels, leaving a 6-pixel gap before the 16-pixel value
// bar on the right.
QRect HsvBox::boxRect() const { return QRect(0, 0, std::max(1, width() - 22), height()); }
QRect HsvBox::barRect() const { return QRect(width() - 16, 0, 16, height()); }

// The cached box image is dropped so the next paint redraws it at the new size.
void HsvBox::resizeEvent(QResizeEvent*) { box_ = {}; }

void HsvBox::setColor(const QColor& c) {
    color_ = c.toHsv();
    box_ = {};
    update();
}

void HsvBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect box = boxRect(), bar = barRect();
    const int value = std::max(0, color_.value());
    // The box depends only on its size and the value, so it is cached and rebuilt only when box_
    // has been reset.
    if (box_.isNull()) {
        box_ = QImage(box.size(), QImage::Format_RGB32);
        for (int y = 0; y < box.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(box_.scanLine(y));
            // Saturation runs from 255 at the top row to 0 at the bottom row. Hue runs across,
            // with x * 360 / width, clamped to 359.
            const int s = 255 - y * 255 / std::max(1, box.height() - 1);
            for (int x = 0; x < box.width(); ++x)
                row[x] = QColor::fromHsv(std::min(359, x * 360 / std::max(1, box.width())), s, value).rgb();
        }
    }
    p.drawImage(box.topLeft(), box_);
    for (int y = 0; y < bar.height(); ++y) {
        const int v = 255 - y * 255 / std::max(1, bar.height() - 1);
        // hsvHue is -1 for a grey colour, so it is clamped to 0 here to draw the bar.
        p.setPen(QColor::fromHsv(std::max(0, color_.hsvHue()), color_.hsvSaturation(), v));
        p.drawLine(bar.left(), y, bar.right(), y);
    }
    // Markers: the picked hue and saturation, the value.
    const int hx = std::max(0, color_.hsvHue()) * box.width() / 360;
    const int sy = (255 - color_.hsvSaturation()) * (box.height() - 1) / 255;
    // The marker pen is black on bright boxes and white on dark ones so it stays visible.
    p.setPen(value > 128 ? Qt::black : Qt::white);
    p.drawEllipse(QPoint(hx, sy), 4, 4);
    const int vy = (255 - value) * (bar.height() - 1) / 255;
    p.setPen(Qt::black);
    p.drawRect(bar.left() - 2, vy - 2, bar.width() + 3, 4);
}

void HsvBox::pickAt(const QPoint& pos) {
    const QRect box = boxRect(), bar = barRect();
    int h = std::max(0, color_.hsvHue()), s = color_.hsvSaturation(), v = color_.value();
    // Dragging in the bar changes only the value, and the box is redrawn at the new brightness.
    // Dragging in the box changes only hue and saturation.
    if (inBar_) {
        v = std::clamp(255 - (pos.y() - bar.top()) * 255 / std::max(1, bar.height() - 1), 0, 255);
        box_ = {};
    } else {
        h = std::clamp((pos.x() - box.left()) * 360 / std::max(1, box.width()), 0, 359);
        s = std::clamp(255 - (pos.y() - box.top()) * 255 / std::max(1, box.height() - 1), 0, 255);
    }
    color_ = QColor::fromHsv(h, s, v);
    update();
    emit picked(color_.toRgb());
}

void HsvBox::mousePressEvent(QMouseEvent* e) {
    // The axis is chosen once at press and kept while dragging. The bar counts from 3 pixels left
    // of its edge; for example, with a width of 200, a press at x = 181 counts as the bar.
    inBar_ = e->position().x() >= barRect().left() - 3;
    pickAt(e->position().toPoint());
}

void HsvBox::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) pickAt(e->position().toPoint());
}

// ---- RecolourPanel

RecolourPanel::RecolourPanel(Wardrobe& wardrobe, QWidget* parent) : QFrame(parent), wardrobe_(wardrobe) {
    setObjectName(QStringLiteral("pColor"));
    setWindowTitle(QStringLiteral("更改颜色"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    Icolor = new TintView(this);
    row->addWidget(Icolor, 1);
    Pright = new QWidget(this);
    Pright->setObjectName(QStringLiteral("Pright"));
    Pright->setFixedWidth(172);
    row->addWidget(Pright);
    auto* col = new QVBoxLayout(Pright);
    col->setContentsMargins(0, 0, 0, 0);
    scolor = new HsvBox(Pright);
    scolor->setFixedHeight(150);
    col->addWidget(scolor);
    tcolor = new QFrame(Pright);
    tcolor->setObjectName(QStringLiteral("tcolor"));
    tcolor->setFixedHeight(28);
    tcolor->setFrameShape(QFrame::Box);
    tcolor->setAutoFillBackground(true);
    col->addWidget(tcolor);
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), Pright);
        b->setObjectName(QString::fromLatin1(name));
        col->addWidget(b);
        return b;
    };
    bapply = button("bapply", "应用");
    bbb = button("bbb", "恢复");
    pclose = button("pclose", "关闭");
    col->addStretch(1);
    connect(scolor, &HsvBox::picked, this, &RecolourPanel::scolorClick);
    connect(bapply, &QPushButton::clicked, this, &RecolourPanel::bapplyClick);
    connect(bbb, &QPushButton::clicked, this, &RecolourPanel::bbbClick);
    connect(pclose, &QPushButton::clicked, this, &RecolourPanel::pcloseClick);
    hide();
}

QColor RecolourPanel::swatch() const { return tcolor->palette().color(QPalette::Window); }

void RecolourPanel::bbColorClick() {
    // An empty ShowVideoPath is taken to mean no garment is chosen, and only a message is shown.
    if (wardrobe_.ShowVideoPath.isEmpty()) {
        DialogService::instance().message(QStringLiteral("警告"), QStringLiteral("请先选择服装后，再更改颜色."), MessageIcon::Information);
        return;
    }
    // The tile comes from the focusedTile callback; with no callback set, or no tile returned,
    // nothing opens.
    GarmentTile* tile = focusedTile ? focusedTile() : nullptr;
    if (!tile) return;
    editing_ = tile;
    hint = CurrentTexturePath(wardrobe_.scene(), *tile);
    QPalette pal = tcolor->palette();
    pal.setColor(QPalette::Window, scolor->color());
    tcolor->setPalette(pal);
    // Offsets are reset before loading, so the new picture starts untinted.
    Icolor->setOffsets(0, 0, 0);
    Icolor->load(hint);
    const QImage& pic = Icolor->picture();
    // The fallback width is used when the picture fails to load. Otherwise the width is the
    // picture's aspect times the view height, plus 180 for the right column; for example, 400x800
    // at height 600 gives 300 + 180 = 480.
    int width = 180 + 320;
    if (!pic.isNull() && pic.height() > 0) {
        const int viewHeight = std::max(1, height() > 10 ? Icolor->height() : (parentWidget() ? parentWidget()->height() : 600));
        width = int(std::lround(double(pic.width()) / pic.height() * viewHeight)) + 180;
    }
    if (layOut) layOut(true, width);
    show();
    raise();
    // The zoom is fitted after layOut and show, so the view has its new size.
    fitZoom();
}

void RecolourPanel::fitZoom() {
    const QImage& pic = Icolor->picture();
    if (pic.isNull() || Icolor->height() <= 0 || Icolor->width() <= 0) return;
    const double viewAspect = double(Icolor->width()) / Icolor->height();
    const double picAspect = double(pic.width()) / pic.height();
    // When the view is relatively wider than the picture, the picture is scaled to the view's
    // width; otherwise it is scaled to the view's height. Example: view 400x300 and picture
    // 200x300 give 200%.
    Icolor->setZoom(viewAspect >= picAspect ? 100.0 * Icolor->width() / pic.width() : 100.0 * Icolor->height() / pic.height());
}

void RecolourPanel::scolorClick(const QColor& c) {
    QPalette pal = tcolor->palette();
    pal.setColor(QPalette::Window, c);
    tcolor->setPalette(pal);
    // The picture is reloaded from hint if it was not loaded, so a pick still shows a preview.
    if (Icolor->picture().isNull()) Icolor->load(hint);
    Icolor->setOffsets(c.red(), c.green(), c.blue());
}

void RecolourPanel::bapplyClick() {
    if (!editing_ || Icolor->picture().isNull()) return;
    // The clock callback, when set, gives the time used to name the file; otherwise the current
    // time is used.
    const QString path = ApplyRecolour(wardrobe_, *editing_, Icolor->tintedPicture(),
                                       clock ? clock() : QDateTime::currentDateTime());
    if (path.isEmpty()) {
        DialogService::instance().message(QStringLiteral("警告"), QStringLiteral("无法保存更改后的颜色。"), MessageIcon::Warning);
        return;
    }
    // On success the saved path is kept in lastApplied; a failure shows a warning and keeps the
    // old value.
    lastApplied = path;
}

void RecolourPanel::bbbClick() {
    if (!editing_) return;
    FreeFormMesh* slot = WornSlotOf(wardrobe_.scene(), *editing_);
    const QString own = editing_->record.images.value(std::max(0, editing_->colourIndex));
    // The preview's tint is cleared even when the garment is no longer worn.
    Icolor->setOffsets(0, 0, 0);
    if (!slot) return;
    MaterialLibrary fresh(editing_->Lib.name());
    // The record's own picture is proven to load before the tile's library is cleared.
    if (!fresh.addTextureMaterial(QStringLiteral("Pass1"), own)) return;
    editing_->Lib.clear();
    // Record image type 2 attaches the texture with transparency on.
    AttachTexture(*slot, editing_->Lib, QStringLiteral("Pass1"), own, editing_->record.imageType == 2);
    if (wardrobe_.scene().RenderDirectGL().shadedSlot() == slot) wardrobe_.StopShaderGarment();
    slot->setMaterial(&editing_->Lib, QStringLiteral("Pass1"));
    // hint points back at the record's picture, so a later pick previews the restored texture.
    hint = own;
    Icolor->load(own);
}

void RecolourPanel::pcloseClick() {
    hide();
    // Hiding is followed by the layOut callback, so the layout can give back the panel's space.
    pColorClose();
}

void RecolourPanel::pColorClose() {
    if (layOut) layOut(false, 0);
}

}  // namespace mirra
