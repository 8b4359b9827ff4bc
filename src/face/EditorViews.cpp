/*
 * Builds picture views on a QGraphicsScene whose units are picture pixels. PhotoView keeps pixmap
 * layers stacked by z-value, with layer 0 at the bottom. AlignView and LassoView add left-button
 * drag signals and lasso drawing on top of it. MarkerOverlay mirrors the marker lists of
 * LandmarkMarkers into ellipse and line items under one root item: it rebuilds them on every
 * change notice and writes dragged positions back into the markers. Because clearLayers clears the
 * whole scene, the lasso outline and the overlay root check their scene before reuse.
 */
#include "face/EditorViews.h"

#include <QEvent>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <set>

namespace mirra {

// ---- PhotoView -------------------------------------------------------------------------------

PhotoView::PhotoView(QWidget* parent) : QGraphicsView(parent) {
    // The view is the scene's parent, so the scene goes with the view.
    scene_ = new QGraphicsScene(this);
    setScene(scene_);
    setBackgroundBrush(QColor(0x1b, 0x1d, 0x24));
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setRenderHint(QPainter::Antialiasing, true);
}

void PhotoView::setZoom(double percent) {
    // Zero, negative values and NaN are ignored.
    if (!(percent > 0)) return;
    zoom_ = percent;
    // 150 percent scales by 1.5. zoom_ is also read by LassoView's point spacing.
    setTransform(QTransform::fromScale(percent / 100.0, percent / 100.0));
}

QGraphicsPixmapItem* PhotoView::layer(int i) const {
    // An index out of range yields nullptr.
    return i >= 0 && size_t(i) < layers_.size() ? layers_[size_t(i)] : nullptr;
}

QGraphicsPixmapItem* PhotoView::addLayer(const QImage& picture, QPointF position, qreal opacity) {
    auto* item = scene_->addPixmap(QPixmap::fromImage(picture));
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setPos(position);
    item->setOpacity(opacity);
    // The z-value equals the index, so each later layer lies above; vector items use higher
    // values.
    item->setZValue(layers_.size());
    // Only the first layer sets picture_.
    if (layers_.empty()) picture_ = picture;
    layers_.push_back(item);
    return item;
}

void PhotoView::clearLayers() {
    // This deletes every item, vector items included, so the overlay root and lasso outline must
    // be made again.
    scene_->clear();
    layers_.clear();
    picture_ = QImage();
}

void PhotoView::setPicture(const QImage& picture) {
    clearLayers();
    if (picture.isNull()) return;
    addLayer(picture);
    // The scene rect is fixed to the picture only here; later layers do not change it.
    scene_->setSceneRect(QRectF(QPointF(0, 0), picture.size()));
}

void PhotoView::removeVectorObjects() {
    // A copy of the list is iterated because the loop deletes items from the scene.
    const QList<QGraphicsItem*> items = scene_->items();
    for (QGraphicsItem* item : items) {
        // Deleting a parent also deletes its children, so only top-level items are deleted; this
        // removes the whole overlay root at once.
        if (item->parentItem()) continue;  // goes with its parent
        if (std::find(layers_.begin(), layers_.end(), item) != layers_.end()) continue;
        delete item;
    }
}

// ---- AlignView -------------------------------------------------------------------------------

void AlignView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return PhotoView::mousePressEvent(e);
    dragging_ = true;
    // Kept in scene coordinates, so the reported offset is in picture pixels. At 200 percent, a
    // 40-pixel mouse move reports 20.
    pressScene_ = mapToScene(e->position().toPoint());
    setCursor(Qt::ClosedHandCursor);
    emit dragStarted(e->position().toPoint());
}

void AlignView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return PhotoView::mouseMoveEvent(e);
    emit dragMoved(e->position().toPoint(), mapToScene(e->position().toPoint()) - pressScene_);
}

void AlignView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return PhotoView::mouseReleaseEvent(e);
    dragging_ = false;
    unsetCursor();
    emit dragFinished();
}

void AlignView::wheelEvent(QWheelEvent* e) {
    // One notch is 120. Smaller deltas truncate to 0 and send nothing. The event is accepted
    // without the base handler, so the view does not scroll.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) emit wheelSteps(steps);
    e->accept();
}

// ---- LassoView -------------------------------------------------------------------------------

LassoView::LassoView(QWidget* parent) : PhotoView(parent) { setCursor(Qt::CrossCursor); }

void LassoView::setLasso(const QPolygonF& region) {
    lasso_ = region;
    drawing_ = false;
    // Shows the outline closed and emits even for an empty region, which is how clearLasso works.
    showLasso(true);
    emit lassoChanged();
}

void LassoView::showLasso(bool closed) {
    // The outline is made anew when there is none or it is not in the current scene. Its z-value
    // of 1000 keeps it above the layers and the marker root (100).
    if (!outline_ || outline_->scene() != scene_) {
        outline_ = scene_->addPath(QPainterPath());
        outline_->setZValue(1000);
    }
    QPainterPath path;
    if (!lasso_.isEmpty()) {
        path.addPolygon(lasso_);
        if (closed) path.closeSubpath();
    }
    outline_->setPath(path);
    QPen pen(QColor(255, 214, 64), 0);  // cosmetic: one screen pixel whatever the zoom
    pen.setStyle(Qt::DashLine);
    outline_->setPen(pen);
    outline_->setBrush(closed ? QColor(255, 214, 64, 50) : QColor(Qt::transparent));
}

void LassoView::mousePressEvent(QMouseEvent* e) {
    // Without a picture there is nothing to draw on.
    if (e->button() != Qt::LeftButton || picture_.isNull()) return PhotoView::mousePressEvent(e);
    // The previous outline may have gone with a cleared scene.
    if (outline_ && outline_->scene() != scene_) outline_ = nullptr;
    drawing_ = true;
    lasso_.clear();
    lasso_ << mapToScene(e->position().toPoint());
    showLasso(false);
}

void LassoView::mouseMoveEvent(QMouseEvent* e) {
    if (!drawing_) return PhotoView::mouseMoveEvent(e);
    const QPointF p = mapToScene(e->position().toPoint());
    // A point is added only when it lies at least 2 screen pixels from the last one. At 50 percent
    // zoom that means 4 picture pixels.
    if (lasso_.isEmpty() || QLineF(lasso_.back(), p).length() * zoom_ / 100 >= 2) lasso_ << p;
    showLasso(false);
}

void LassoView::mouseReleaseEvent(QMouseEvent* e) {
    if (!drawing_ || e->button() != Qt::LeftButton) return PhotoView::mouseReleaseEvent(e);
    drawing_ = false;
    // Fewer than 3 points enclose no area, so the lasso empties; the change is still reported.
    if (lasso_.size() < 3) lasso_.clear();
    showLasso(true);
    emit lassoChanged();
}

// ---- MarkerOverlay ---------------------------------------------------------------------------

class MarkerOverlay::Root : public QGraphicsObject {
public:
    // The root draws nothing. It only parents the items so they can be found and removed together.
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

class MarkerOverlay::MarkerItem : public QGraphicsEllipseItem {
public:
    MarkerItem(MarkerRef ref, MarkerOverlay* owner, QGraphicsItem* parent)
        : QGraphicsEllipseItem(parent), ref(std::move(ref)), owner_(owner) {
        // The name on a dark tag, readable over any part of the face.
        tag = new QGraphicsRectItem(this);
        tag->setPen(Qt::NoPen);
        tag->setBrush(QColor(16, 18, 24, 170));
        label = new QGraphicsSimpleTextItem(tag);
        label->setBrush(QColor(240, 255, 240));
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        setCursor(Qt::SizeAllCursor);
    }
    // A weak reference: lock() and expired() show whether the marker still lives.
    MarkerRef ref;
    QGraphicsRectItem* tag = nullptr;
    QGraphicsSimpleTextItem* label = nullptr;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
        // The base handler runs first so the item has its final position before the owner reads
        // it.
        QGraphicsEllipseItem::mouseReleaseEvent(e);
        owner_->markerReleased(this);
    }

private:
    MarkerOverlay* owner_;
};

class MarkerOverlay::LinkItem : public QGraphicsLineItem {
public:
    LinkItem(MarkerRef from, MarkerRef to, QGraphicsItem* parent) : QGraphicsLineItem(parent), from(std::move(from)), to(std::move(to)) {}
    MarkerRef from, to;
};

MarkerOverlay::MarkerOverlay(PhotoView& view, LandmarkMarkers& markers) : view_(view), markers_(markers) {
    // The id is kept for unsubscribing in the destructor. Each reported change calls sync().
    subscription_ = markers_.subscribe([this] { sync(); });
    // Mouse events of a QGraphicsView arrive at its viewport, so the filter sits there.
    view_.viewport()->installEventFilter(this);
}

bool MarkerOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A right-button drag moves every shown marker (or the armed group) by the mouse offset.
    if (watched != view_.viewport()) return false;
    auto* e = dynamic_cast<QMouseEvent*>(event);
    if (!e) return false;
    // Scene coordinates, rounded to whole picture pixels.
    const QPoint at = view_.mapToScene(e->position().toPoint()).toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::RightButton) return false;
        rightDrag_ = true;
        markers_.BeginDrag(at);
        // Returning true consumes the right-button events, so neither the view nor the items see
        // them. Left-button events pass on, which keeps marker items movable.
        return true;
    case QEvent::MouseMove:
        if (!rightDrag_) return false;
        markers_.DragTo(at);
        return true;
    case QEvent::MouseButtonRelease:
        if (!rightDrag_ || e->button() != Qt::RightButton) return false;
        rightDrag_ = false;
        markers_.EndDrag();
        view_.viewport()->unsetCursor();
        return true;
    default:
        return false;
    }
}

MarkerOverlay::~MarkerOverlay() {
    markers_.unsubscribe(subscription_);
    // If the scene has already deleted the root, the QPointer reads null.
    delete root_.data();
}

MarkerOverlay::Root* MarkerOverlay::root() {
    // A cleared view took the root and its items with it: start a new one.
    if (!root_ || root_->scene() != view_.scene()) {
        // A root left in an earlier scene is deleted before a new one is added to the current
        // scene.
        delete root_.data();
        auto* r = new Root;
        r->setZValue(100);
        view_.scene()->addItem(r);
        root_ = r;
    }
    // root_ is only ever given a Root, so the cast holds.
    return static_cast<Root*>(root_.data());
}

void MarkerOverlay::sync() {
    // A sync requested while one runs returns at once.
    if (syncing_) return;
    syncing_ = true;
    Root* r = root();
    std::vector<std::shared_ptr<TNode>> live;
    // The live markers are gathered in this order: quick, precise, then groups.
    for (const auto* list : {&markers_.quick(), &markers_.precise(), &markers_.groups()})
        live.insert(live.end(), list->begin(), list->end());
    std::set<const TNode*> liveSet;
    for (const auto& m : live) liveSet.insert(m.get());

    // Items of markers that died or left the lists go; links are made again below.
    std::map<const TNode*, MarkerItem*> items;
    for (QGraphicsItem* child : r->childItems()) {
        if (auto* link = dynamic_cast<LinkItem*>(child)) {
            delete link;
            continue;
        }
        auto* item = dynamic_cast<MarkerItem*>(child);
        if (!item) continue;
        const auto m = item->ref.lock();
        // An item goes when its marker died, left the lists, or already has an item.
        if (!m || !liveSet.count(m.get()) || items.count(m.get())) {
            delete item;
            continue;
        }
        items[m.get()] = item;
    }
    // The item under a mouse drag keeps its position, so the drag is not pulled back.
    QGraphicsItem* grabbed = view_.scene()->mouseGrabberItem();
    for (const auto& m : live) {
        // operator[] inserts a null entry for a marker that has no item yet, and the next line
        // fills it.
        MarkerItem*& item = items[m.get()];
        if (!item) item = new MarkerItem(m, this, r);
        const QRect shape = m->shape();
        item->setRect(QRectF(QPointF(0, 0), shape.size()));
        if (item != grabbed) item->setPos(m->objectTopLeft);
        const QColor fill = m->brush();
        // Large markers are filled faintly (alpha 90) and the others nearly opaque (230).
        item->setBrush(QColor(fill.red(), fill.green(), fill.blue(), m->style == MarkerStyle::Large ? 90 : 230));
        item->setPen(QPen(m->blinkWhite ? QColor(Qt::white) : QColor(80, 230, 120), 0));
        item->setVisible(m->transparency > 0);
        item->setFlag(QGraphicsItem::ItemIsMovable, m->pickable);
        // Large markers lie above small ones; links use z 0 below both.
        item->setZValue(m->style == MarkerStyle::Large ? 2 : 1);
        const QString text = m->style == MarkerStyle::Large ? m->name : QString();
        item->label->setText(text);
        item->tag->setVisible(!text.isEmpty());
        const QRectF box = item->label->boundingRect();
        item->tag->setRect(QRectF(0, 0, box.width() + 6, box.height() + 2));
        // The tag sits 3 px right of the ellipse, centred vertically. For a shape height of 20 and
        // a label height of 14, y = 3 - 1 = 2.
        item->tag->setPos(shape.width() + 3, (shape.height() - box.height()) / 2.0 - 1);
        item->label->setPos(3, 1);
        item->setToolTip(m->name.isEmpty() ? m->objectName() : m->name);
    }
    for (const TLink& link : markers_.links()) {
        // A link with a missing end is skipped.
        if (!link.from || !link.to) continue;
        auto* item = new LinkItem(link.from, link.to, r);
        item->setLine(QLineF(link.fromEnd(), link.toEnd()));
        item->setPen(QPen(QColor(0, 128, 0), 2));
        // A link shows only when both of its ends show.
        item->setVisible(link.from->transparency > 0 && link.to->transparency > 0);
        item->setZValue(0);
    }
    syncing_ = false;
}

void MarkerOverlay::markerReleased(MarkerItem* item) {
    const auto m = item->ref.lock();
    // The marker may have died while the item was being dragged.
    if (!m) return;
    const QPoint topLeft = item->pos().toPoint();
    const auto& quick = markers_.quick();
    // Quick markers are moved through LandmarkMarkers. Other markers are moved directly.
    if (std::any_of(quick.begin(), quick.end(), [&](const auto& q) { return q == m; })) {
        markers_.QuickMarkerMoved(*m, topLeft);
    } else {
        m->objectMovedTo(topLeft);
    }
    // A sync runs afterwards so every item follows the updated markers.
    sync();
}

int MarkerOverlay::markerItemCount() const {
    if (!root_) return 0;
    int n = 0;
    for (QGraphicsItem* child : root_->childItems())
        if (auto* item = dynamic_cast<MarkerItem*>(child); item && !item->ref.expired()) ++n;
    return n;
}

int MarkerOverlay::linkItemCount() const {
    if (!root_) return 0;
    int n = 0;
    for (QGraphicsItem* child : root_->childItems())
        if (dynamic_cast<LinkItem*>(child)) ++n;
    return n;
}

std::vector<MarkerRef> MarkerOverlay::drawnMarkers() const {
    std::vector<MarkerRef> out;
    if (!root_) return out;
    for (QGraphicsItem* child : root_->childItems())
        if (auto* item = dynamic_cast<MarkerItem*>(child)) out.push_back(item->ref);
    return out;
}

}  // namespace mirra
