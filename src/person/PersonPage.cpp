/*
 * Shows the stored persons and the scanned body files as two tabs of thumbnail grids, three
 * thumbnails per row. FillPersonList collects a caption and a picture path for each entry of one
 * tab. It reads every picture at the size it is shown, on two threads when there are eight or
 * more, then builds one PersonThumbnail per entry and lays them out. Thumbnails report clicks by
 * their index. The page keeps the selection, a copy of the persons and a count of fills, and turns
 * menu actions and delete buttons into store calls and signals.
 */
#include "person/PersonPage.h"

#include "catalog/CatalogFiles.h"
#include "person/PersonStore.h"
#include "platform/DialogService.h"
#include "platform/Paths.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <thread>

namespace mirra {

namespace {

// Every thumbnail has this fixed height; only its width follows the scroll area.
constexpr int kThumbHeight = 150;
constexpr int kCaptionHeight = 18;
// Example: an area 200 wide gives (200 - 20) / 3 = 60; an area not yet laid out, say 100 wide,
// would give 26 but gets 60.
constexpr int kMinThumbWidth = 60;  // before the grid is laid out its width means nothing yet
constexpr QSize kDeleteButton{24, 18};

// Leaves a 2-pixel margin on each side and room for the caption. Example: a 120x150 thumbnail
// gives a 116x128 picture box. Each side is kept at least 1, so a tiny thumbnail never yields an
// empty box.
QSize pictureBox(QSize thumb) { return {std::max(1, thumb.width() - 4), std::max(1, thumb.height() - kCaptionHeight - 4)}; }

// A neutral head-and-shoulders outline on a light ground.
QImage drawnPlaceholder(QSize box) {
    // Example with a 116x128 box: r = 23.2, the head ellipse sits at (58, 51.2), and the shoulders
    // begin 32.5 below its centre, 92.8 wide. The shoulders are h tall, so the image clips their
    // bottom and only the rounded top shows.
    QImage img(box, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(236, 236, 236));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190));
    const qreal w = box.width(), h = box.height();
    const qreal r = std::min(w, h) * 0.2;
    p.drawEllipse(QPointF(w / 2, h * 0.4), r, r * 1.2);
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(w / 2 - r * 2, h * 0.4 + r * 1.4, r * 4, h), r, r);
    p.drawPath(shoulders);
    return img;
}

// Little-endian reads, as the BMP header stores its fields.
uint32_t u32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uchar* p) { return uint16_t(p[0] | p[1] << 8); }

// Uncompressed 24- and 32-bit BMP pictures larger than `box` (the head pictures) are read by
// averaging kSamples x kSamples samples per thumbnail pixel, without decoding the whole picture. False when the
// file is anything else, which QImageReader then reads.
bool readBmpThumbnail(const QString& path, QSize box, QImage* out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    uchar head[54];
    // The 54 bytes are the file header plus the fixed part of the info header, and every field
    // read below lies inside them.
    if (file.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head) || head[0] != 'B' || head[1] != 'M') return false;
    const uint32_t offset = u32(head + 10);
    const uint32_t infoSize = u32(head + 14);
    const int32_t width = int32_t(u32(head + 18));
    const int32_t signedHeight = int32_t(u32(head + 22));
    const int bits = u16(head + 28);
    // Only the plain layout is taken: an info header of at least 40 bytes, one plane, 24 or 32
    // bits per pixel and compression 0 (uncompressed). Anything else falls back to QImageReader.
    if (infoSize < 40 || u16(head + 26) != 1 || (bits != 24 && bits != 32) || u32(head + 30) != 0) return false;
    // A negative height marks rows stored top-down, a positive one bottom-up. The bounds keep
    // width * bits and stride * height far from overflow.
    if (width <= 0 || width > 32768 || signedHeight == 0 || signedHeight < -32768 || signedHeight > 32768) return false;
    const int height = signedHeight < 0 ? -signedHeight : signedHeight;
    // A picture that already fits the box is left to QImageReader, which then reads it at its own
    // size.
    if (width <= box.width() && height <= box.height()) return false;
    // Each row is padded to a multiple of 4 bytes. Example: 101 pixels at 24 bits gives (2424 +
    // 31) / 32 * 4 = 304 bytes, against 303 bytes of pixels.
    const qint64 stride = (qint64(width) * bits + 31) / 32 * 4;
    const qint64 need = qint64(offset) + stride * height;
    // Checking `need` against the file size means the pixel read below can only fail on an I/O
    // error, never run past the data.
    if (offset < 54 || need > file.size() || !file.seek(offset)) return false;
    // One buffer per thread, reused from picture to picture: a fresh one would cost a page fault
    // per 4 KiB.
    thread_local std::vector<uchar> pixels;
    pixels.resize(size_t(stride * height));
    if (file.read(reinterpret_cast<char*>(pixels.data()), qint64(pixels.size())) != qint64(pixels.size())) return false;

    // The largest size with the picture's aspect that fits in `box`. Example: 1000x800 into
    // 116x128 gives 116x93.
    const QSize size = QSize(width, height).scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1});
    const int bpp = bits / 8;
    constexpr int kSamples = 2;
    std::vector<int> xs(size_t(size.width()) * kSamples);
    for (int x = 0; x < size.width(); ++x)
        for (int k = 0; k < kSamples; ++k)
            xs[size_t(x) * kSamples + size_t(k)] = std::min(width - 1, int((x + (k + 0.5) / kSamples) * width / size.width())) * bpp;
    QImage img(size, QImage::Format_RGB32);
    const uchar* base = pixels.data();
    for (int y = 0; y < size.height(); ++y) {
        const uchar* rows[kSamples];
        for (int k = 0; k < kSamples; ++k) {
            const int sy = std::min(height - 1, int((y + (k + 0.5) / kSamples) * height / size.height()));
            // Bottom-up files keep source row sy at height - 1 - sy.
            rows[k] = base + stride * (signedHeight > 0 ? height - 1 - sy : sy);
        }
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            unsigned r = 0, g = 0, b = 0;
            for (const uchar* row : rows)
                for (int k = 0; k < kSamples; ++k) {
                    const uchar* p = row + xs[size_t(x) * kSamples + size_t(k)];
                    // Pixels are stored blue, green, red. For 32-bit pictures the fourth byte is
                    // skipped because the offsets step by bpp.
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
            constexpr unsigned n = kSamples * kSamples;
            // The average of the four samples, rounded. Example: a sum of 10 gives (10 + 2) / 4 =
            // 3.
            line[x] = qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
        }
    }
    if (pixels.capacity() > (16u << 20)) std::vector<uchar>().swap(pixels);  // a rare huge picture is not kept
    *out = std::move(img);
    return true;
}

}  // namespace

// Large uncompressed BMPs are sampled directly. Anything else is decoded by QImageReader, scaled
// down while reading only when it exceeds `box`. Smaller pictures come back at their own size and
// are scaled when painted.
QImage ReadThumbnailPicture(const QString& path, QSize box) {
    QImage bmp;
    if (readBmpThumbnail(path, box, &bmp)) return bmp;
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1}));
    return reader.read();
}

PersonThumbnail::PersonThumbnail(int index, QSize size, const QString& text, QWidget* parent) : QFrame(parent), index(index) {
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
    caption = new QLabel(text, this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    resizeTo(size);
}

void PersonThumbnail::resizeTo(QSize size) {
    resize(size);
    // The caption sits in the strip pictureBox leaves free at the bottom, and the delete button in
    // the bottom-right corner.
    caption->setGeometry(0, size.height() - kCaptionHeight - 2, size.width(), kCaptionHeight);
    if (deleteButton) deleteButton->move(size.width() - deleteButton->width(), size.height() - deleteButton->height());
}

void PersonThumbnail::setPicture(QImage picture, bool placeholder) {
    picture_ = std::move(picture);
    placeholder_ = placeholder;
    update();
}

void PersonThumbnail::setSelected(bool selected) {
    // An unchanged state skips the repaint, since select() calls this for every thumbnail.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void PersonThumbnail::setCaptionRed(bool red) {
    red_ = red;
    // The caption's own style wins over the window's theme; without one it takes the theme's.
    caption->setStyleSheet(red ? QStringLiteral("color: red") : QString());
}

void PersonThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Paint order: the selection fill first, then the picture over it, then the highlight frame on
    // top.
    if (selected_) p.fillRect(rect(), palette().color(QPalette::Highlight).lighter(170));
    if (!picture_.isNull()) {
        const QRect area(QPoint(2, 2), pictureBox(size()));
        const QSize s = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is scaled to fit the box with its aspect kept, and centred in it.
        p.drawImage(QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(), s.height()),
                    picture_);
    }
    if (selected_) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void PersonThumbnail::mousePressEvent(QMouseEvent* e) {
    // Right-press on a stored person selects it before the menu pops up, so the menu acts on that
    // thumbnail.
    if (e->button() == Qt::RightButton) emit rightClicked(index);
    QFrame::mousePressEvent(e);
}

void PersonThumbnail::mouseReleaseEvent(QMouseEvent* e) {
    // A click counts only when the release is still inside the thumbnail; pressing and dragging
    // off cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked(index);
}

PersonPage::PersonPage(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("Vperson"));
    auto grid = [this](const char* name, const QString& title) {
        auto* area = new QScrollArea(this);
        area->setObjectName(QString::fromLatin1(name));
        area->setWidget(new QWidget);
        // An initial non-zero size for the grid widget; layOut sets the real one.
        area->widget()->resize(10, 10);
        // layOut makes the grid 3 thumbnail widths, at most the area width minus 20, so only
        // vertical scrolling is needed.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Resizes of either area reach eventFilter, which lays the grid out again.
        area->installEventFilter(this);
        addTab(area, title);
        return area;
    };
    VHuman = grid("VHuman", QStringLiteral("已建人物"));
    VScan = grid("VScan", QStringLiteral("扫描人物"));

    PopHuman = new QMenu(this);
    PopHuman->setObjectName(QStringLiteral("PopHuman"));
    MenuItem3 = PopHuman->addAction(QStringLiteral("修改"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    N2 = PopHuman->addAction(QStringLiteral("删除"));
    N2->setObjectName(QStringLiteral("N2"));
    N4 = PopHuman->addAction(QStringLiteral("设置为默认人物"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(MenuItem3, &QAction::triggered, this, &PersonPage::MenuItem3Click);
    connect(N2, &QAction::triggered, this, &PersonPage::N2Click);
    connect(N4, &QAction::triggered, this, &PersonPage::N4Click);
    // A scroll area takes its viewport's context menu events, with viewport positions.
    VHuman->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(VHuman, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopHuman->popup(VHuman->viewport()->mapToGlobal(at)); });
    // Switching tabs refills the tab being shown; see VpersonChange.
    connect(this, &QTabWidget::currentChanged, this, &PersonPage::VpersonChange);
}

void PersonPage::setCaptionFont(const QFont& font) {
    captionFont_ = font;
    haveCaptionFont_ = true;
    // The font is kept, so thumbnails created by later fills take it too.
    for (auto* list : {&humans_, &scans_})
        for (PersonThumbnail* t : *list) t->caption->setFont(font);
}

void PersonPage::clear(std::vector<PersonThumbnail*>& thumbs) {
    // Deleting a thumbnail also deletes its child caption and delete button.
    for (PersonThumbnail* t : thumbs) delete t;
    thumbs.clear();
}

QSize PersonPage::thumbnailSize(QScrollArea* area) const {
    // Example: an area 380 wide gives thumbnails (380 - 20) / 3 = 120 wide and 150 high.
    return {std::max(kMinThumbWidth, (area->width() - 20) / 3), kThumbHeight};
}

void PersonPage::layOut(QScrollArea* area, std::vector<PersonThumbnail*>& thumbs) {
    const QSize size = thumbnailSize(area);
    for (size_t i = 0; i < thumbs.size(); ++i) {
        thumbs[i]->resizeTo(size);
        thumbs[i]->move(int(i % 3) * size.width(), int(i / 3) * size.height());
    }
    // Rounds up to whole rows. Example: 7 thumbnails give 3 rows, and thumbnail 4 goes to column
    // 1, row 1, at (120, 150) for 120x150 thumbnails. The grid is at least 10 high even when
    // empty.
    const int rows = int(thumbs.size() + 2) / 3;
    area->widget()->resize(3 * size.width(), std::max(10, rows * size.height()));
}

QImage PersonPage::placeholderPicture(QSize box) {
    const QString noface = ResolvePath(QStringLiteral("model\\pic\\noface.png"));
    // When the picture file is missing or unreadable, a drawn outline of the same box is used
    // instead.
    QImage img = QFileInfo::exists(noface) ? ReadThumbnailPicture(noface, box) : QImage();
    return img.isNull() ? drawnPlaceholder(box) : img;
}

void PersonPage::FillPersonList(int page, const std::vector<THuman>& persons) {
    QScrollArea* area = page == 0 ? VHuman : VScan;
    std::vector<PersonThumbnail*>& thumbs = page == 0 ? humans_ : scans_;
    clear(thumbs);
    const QSize size = thumbnailSize(area);
    const QSize box = pictureBox(size);

    QStringList captions, pictures, objPaths;
    if (page == 0) {
        // Counting fills lets DeletePerson see whether a personsChanged() handler refilled this
        // tab.
        ++humanFills_;
        persons_ = persons;
        // The new thumbnails start unselected, and the old index may no longer name the same
        // person.
        selected_ = -1;
        PathResolver paths;
        for (const THuman& h : persons_) {
            captions << h.name;
            pictures << paths.resolve(PersonPicturePath(h));
        }
    } else {
        const QString folder = ResolvePath(QStringLiteral("body\\"));
        for (const QString& file : FindFiles(folder, QStringLiteral("*.obj"))) {
            const qsizetype dot = file.indexOf(u'.');
            // The caption is the name up to the first dot. Example: "a.b.obj" is captioned "a" and
            // its picture is looked for as "a.b.jpg", then "a.jpg".
            const QString base = dot < 0 ? file : file.left(dot);
            captions << base;
            objPaths << QDir(folder).filePath(file);
            QString jpg = ResolvePathIn(folder, QFileInfo(file).completeBaseName() + QStringLiteral(".jpg"));
            if (!QFileInfo::exists(jpg)) jpg = ResolvePathIn(folder, base + QStringLiteral(".jpg"));
            pictures << jpg;
        }
    }

    // Pictures are read at thumbnail size, shared between two threads when there are many.
    std::vector<QImage> images(size_t(pictures.size()));
    auto read = [&](size_t first, size_t step) {
        // Thread `first` handles every `step`-th index, so each thread writes only its own
        // elements of `images`. The BMP row buffer is thread_local, so the threads do not share
        // it.
        for (size_t i = first; i < images.size(); i += step) images[i] = ReadThumbnailPicture(pictures[qsizetype(i)], box);
    };
    if (images.size() >= 8) {
        // The helper takes the odd indices while this thread takes the even ones; join() comes
        // before any image is used.
        std::thread helper(read, 1, 2);
        read(0, 2);
        helper.join();
    } else {
        read(0, 1);
    }

    QImage placeholder;
    QWidget* grid = area->widget();
    thumbs.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        auto* t = new PersonThumbnail(int(i), size, captions[qsizetype(i)], grid);
        if (haveCaptionFont_) t->caption->setFont(captionFont_);
        if (images[i].isNull()) {
            // A missing picture keeps its place: thumbnail i stays person i.
            if (placeholder.isNull()) placeholder = placeholderPicture(box);
            t->setPicture(placeholder, true);
        } else {
            t->setPicture(std::move(images[i]), false);
        }
        if (page == 0) {
            t->deleteButton = new QPushButton(QStringLiteral("删"), t);
            t->deleteButton->setObjectName(QStringLiteral("ld%1").arg(i));
            t->deleteButton->resize(kDeleteButton);
            t->deleteButton->setCursor(Qt::ArrowCursor);
            const int index = int(i);
            // Queued: the delete refills the grid, which frees this button.
            connect(t->deleteButton, &QPushButton::clicked, this, [this, index] { DeletePerson(index); }, Qt::QueuedConnection);
            connect(t, &PersonThumbnail::clicked, this, &PersonPage::VHumanImageSelect);
            connect(t, &PersonThumbnail::rightClicked, this, &PersonPage::select);
        } else {
            t->objPath = objPaths[qsizetype(i)];
            connect(t, &PersonThumbnail::clicked, this, &PersonPage::VScanImageSelect);
        }
        thumbs.push_back(t);
    }
    layOut(area, thumbs);
    // Thumbnails are shown only after layOut has given them their final size and position.
    for (PersonThumbnail* t : thumbs) t->show();
    if (page == 0) recolour();
}

void PersonPage::recolour() {
    const QString name = DefaultPersonName();
    // An empty default name marks nobody. Otherwise every person with that exact name gets a red
    // caption, duplicates included.
    for (size_t i = 0; i < humans_.size(); ++i) humans_[i]->setCaptionRed(!name.isEmpty() && persons_[i].name == name);
}

void PersonPage::select(int index) {
    // An index outside the grid clears the selection, so no thumbnail stays highlighted.
    selected_ = index >= 0 && size_t(index) < humans_.size() ? index : -1;
    for (PersonThumbnail* t : humans_) t->setSelected(t->index == selected_);
}

void PersonPage::VHumanImageSelect(int index) {
    if (index < 0 || size_t(index) >= humans_.size()) return;
    select(index);
    emit personChosen(index);
}

void PersonPage::VScanImageSelect(int index) {
    if (index < 0 || size_t(index) >= scans_.size()) return;
    const QString path = scans_[size_t(index)]->objPath;
    // The path is checked again when clicked, since the file may have gone since the fill.
    if (QFileInfo::exists(path)) emit scanChosen(path);
}

void PersonPage::VpersonChange(int page) {
    // The scan tab is read from disk anew on every switch. Other tabs ask the owner to fill them,
    // since the page has no person list of its own to show.
    if (page == 1)
        FillPersonList(1, {});
    else
        emit pageFillRequested(page);
}

void PersonPage::MenuItem3Click() {
    if (selected_ < 0) {
        DialogService::instance().message(QString(), QStringLiteral("您尚未选择要修改的人物，请点击选择."), MessageIcon::Information);
        return;
    }
    emit modifyRequested(selected_);
}

void PersonPage::N2Click() {
    if (selected_ < 0) {
        DialogService::instance().message(QString(), QStringLiteral("您尚未选择要删除的人物，请点击选择."), MessageIcon::Information);
        return;
    }
    DeletePerson(selected_);
}

void PersonPage::N4Click() {
    if (selected_ < 0) {
        DialogService::instance().message(QString(), QStringLiteral("您尚未选择人物，请点击选择."), MessageIcon::Information);
        return;
    }
    SetDefaultPerson(selected_);
}

void PersonPage::DeletePerson(int index) {
    if (index < 0 || size_t(index) >= persons_.size()) return;
    const QString text = QStringLiteral("确实要删除“") + persons_[size_t(index)].name + QStringLiteral("\"的信息么？");
    if (!DialogService::instance().ask(QStringLiteral("确认删除"), text)) return;
    emit deleteStarting();
    // `index` is 0-based here and in the store; the store's sections are numbered from 1.
    DeletePersonAt(index);
    // Whoever listens re-reads the persons and refills the page; with nobody to, the page does.
    const int fills = humanFills_;
    emit personsChanged();
    // If no handler refilled the tab during the emit, the counter is unchanged and the page
    // re-reads the store itself.
    if (humanFills_ == fills) FillPersonList(0, ReadPersons());
}

void PersonPage::SetDefaultPerson(int index) {
    if (index < 0 || size_t(index) >= persons_.size()) return;
    SetDefaultPersonName(persons_[size_t(index)].name);
    // Only the captions change, so no refill is needed.
    recolour();
    emit personsChanged();
}

bool PersonPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == VHuman) layOut(VHuman, humans_);
        if (watched == VScan) layOut(VScan, scans_);
    }
    // The event is passed on, so the scroll area still handles its own resize.
    return QTabWidget::eventFilter(watched, event);
}

}  // namespace mirra
