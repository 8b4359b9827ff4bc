/*
 * Displays a picture of the person and lays garment images over it on a scene of fixed reference
 * size, then renders and saves the result. One background pixmap sits at z -1, and each worn
 * garment pairs its per-side images with a movable pixmap item stacked above it. showSide swaps
 * the background and turns every garment that has that side. Qt's scene selection picks the
 * garment that the raise, lower, remove and scale calls act on. composite renders the scene with
 * no selection frame, and save encodes it once and writes it under the first free time-stamped
 * name.
 */
#include "PhotoBoard.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "tryon/BodyViewCapture.h"

#include <QBuffer>
#include <QDirIterator>
#include <QGraphicsPixmapItem>
#include <QPainter>

#include <algorithm>

namespace mirra::photo {

// back_ starts with an empty pixmap so setBack only ever replaces its picture. Its z of -1 keeps
// it under every garment, whose z values start at 1.
PhotoBoard::PhotoBoard(QObject* parent) : QGraphicsScene(parent) {
    setSceneRect(0, 0, kFlatReferenceWidth, kFlatReferenceHeight);
    setBackgroundBrush(QColor(40, 42, 50));
    back_ = addPixmap({});
    back_->setZValue(-1);
    back_->setTransformationMode(Qt::SmoothTransformation);
}

void PhotoBoard::setBack(const QImage& image) {
    // Fitted into the board, keeping its proportions; the person's pictures fill it exactly.
    const QImage fitted = image.scaled(FlatReferenceSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    back_->setPixmap(QPixmap::fromImage(fitted));
    // Centres the fitted picture, so any space left over by the kept proportions is split evenly
    // between the two margins.
    back_->setPos((kFlatReferenceWidth - fitted.width()) / 2.0, (kFlatReferenceHeight - fitted.height()) / 2.0);
}

// An out-of-range side or an unreadable picture returns false and leaves the board as it was.
// Garments that lack the new side keep the picture they had.
bool PhotoBoard::showSide(int side) {
    static const char* const suffix[] = {"_F.bmp", "_B.bmp", "_L.bmp", "_R.bmp"};
    if (side < 0 || side >= kFlatSides) return false;
    const QImage person(ResolvePath(QStringLiteral("model\\exBody") + QLatin1String(suffix[side])));
    if (person.isNull()) return false;
    setBack(person);
    side_ = side;
    for (Worn& w : garments_)
        if (w.garment.hasSide(side)) w.item->setPixmap(QPixmap::fromImage(w.garment.sides[size_t(side)]));
    return true;
}

bool PhotoBoard::usePhoto(const QString& path) {
    const QImage photo(path);
    if (photo.isNull()) return false;
    setBack(photo);
    return true;
}

bool PhotoBoard::wear(const QString& itemPath) {
    FlatGarment g = ReadFlatGarment(itemPath);
    // Falls back to the front (0) when the garment lacks the current side. It fails only when the
    // front is missing too.
    const int shown = g.hasSide(side_) ? side_ : 0;
    if (!g.hasSide(shown)) return false;
    auto* item = addPixmap(QPixmap::fromImage(g.sides[size_t(shown)]));
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    // Clicks land on the garment's own pixels only, so garments under see-through parts stay
    // within reach.
    item->setShapeMode(QGraphicsPixmapItem::MaskShape);
    // The origin sits at the centre so that setScale grows and shrinks the garment about its
    // middle.
    item->setTransformOriginPoint(item->boundingRect().center());
    // Each new garment takes the highest z so far, so it lands on top.
    item->setZValue(nextZ_++);
    item->setToolTip(itemPath);
    clearSelection();
    item->setSelected(true);
    garments_.push_back({std::move(g), item});
    return true;
}

// Returns the first selected garment in the order they were worn. wear clears the selection first,
// so normally at most one is selected.
PhotoBoard::Worn* PhotoBoard::selected() {
    for (Worn& w : garments_)
        if (w.item->isSelected()) return &w;
    return nullptr;
}

void PhotoBoard::raiseSelected() {
    if (Worn* w = selected()) w->item->setZValue(nextZ_++);
}

void PhotoBoard::lowerSelected() {
    Worn* w = selected();
    if (!w) return;
    qreal lowest = w->item->zValue();
    // Example: z values 1, 2, 3 with the top one selected. lowest is 1, so it becomes 0, and the
    // shift below turns the set back into 1, 2, 3 with it at the bottom. nextZ_ then becomes 4.
    for (const Worn& o : garments_) lowest = std::min(lowest, o.item->zValue());
    w->item->setZValue(lowest - 1);
    // Garments stay above the person's picture: the lowest at 1 or more.
    if (lowest - 1 < 1)
        for (Worn& o : garments_) o.item->setZValue(o.item->zValue() + 1);
    for (const Worn& o : garments_) nextZ_ = std::max(nextZ_, o.item->zValue() + 1);
}

void PhotoBoard::removeSelected() {
    for (auto it = garments_.begin(); it != garments_.end(); ++it)
        if (it->item->isSelected()) {
            // Deleting the item also takes it out of the scene. Only the first selected garment is
            // removed.
            delete it->item;
            garments_.erase(it);
            return;
        }
}

void PhotoBoard::scaleSelected(double factor) {
    // The scale multiplies by the factor and is clamped to 0.2–5.0, so repeated presses stop at
    // those limits.
    if (Worn* w = selected()) w->item->setScale(std::clamp(w->item->scale() * factor, 0.2, 5.0));
}

// The fill colour shows wherever the fitted background leaves margins. The selection is restored
// afterwards, so the user's choice survives a save.
QImage PhotoBoard::composite() {
    QImage out(FlatReferenceSize(), QImage::Format_ARGB32);
    out.fill(backgroundBrush().color());
    const QList<QGraphicsItem*> chosen = selectedItems();
    clearSelection();  // no selection frame in the picture
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    render(&p, QRectF(0, 0, out.width(), out.height()), sceneRect());
    p.end();
    for (QGraphicsItem* i : chosen) i->setSelected(true);
    return out;
}

// The PNG is encoded in memory before any name is tried, so an encoding failure creates no file.
QString PhotoBoard::save(QString* why) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!composite().save(&buffer, "PNG")) {
        if (why) *why = QStringLiteral("the picture cannot be encoded");
        return {};
    }
    const QString folder = ResolvePath(QStringLiteral("photo\\out\\"));
    if (!QDir().mkpath(folder)) {
        if (why) *why = QStringLiteral("cannot create the folder ") + folder;
        return {};
    }
    const QString stamp = TimeStampName();
    // Names are tried in order: stamp.png, stamp_2.png, … up to stamp_999.png. An existing name
    // moves on to the next one, and a write failure stops at once.
    for (int n = 1; n < 1000; ++n) {
        const QString path = folder + stamp + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".png");
        switch (WriteNewFile(path, png, why)) {
        case NewFileResult::Written:
            return path;
        case NewFileResult::Exists:
            continue;
        case NewFileResult::Failed:
            return {};
        }
    }
    if (why) *why = QStringLiteral("no free name in ") + folder;
    return {};
}

// Paths are made relative to the program folder and use backslashes, and the 6-character "_F.mmz"
// is chopped off. For example, cloths/favorite/1_yy_F.mmz becomes "cloths\favorite\1_yy".
QStringList PhotoBoard::AvailableGarments() {
    QStringList items;
    const QString root = ProgramFolder();
    const QString cloths = ResolvePath(QStringLiteral("cloths"));
    QDirIterator it(cloths, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral("_F.mmz"), Qt::CaseInsensitive)) continue;
        QString rel = QDir(root).relativeFilePath(path);
        rel.chop(6);
        items << rel.replace(u'/', u'\\');
    }
    items.sort(Qt::CaseInsensitive);
    return items;
}

}  // namespace mirra::photo
