#pragma once
// The picture views of the head editor on QGraphicsView: scene coordinates are picture pixels,
// a layer is a pixmap item with an opacity, markers, links and the lasso are vector items.
//   PhotoView    a zoomable picture view with layers (Image, ImgFaceOrig, ImgSkin)
//   AlignView    the photo under the face outline (ImgSaved): drags of the photo layer, wheel steps
//   LassoView    the lasso on the face picture (ImgFace)
//   MarkerOverlay the landmark markers drawn over a PhotoView, referring to LandmarkMarkers

#include "face/Landmarks.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QImage>
#include <QPointer>
#include <QPolygonF>

#include <functional>
#include <vector>

class QGraphicsPathItem;
class QGraphicsPixmapItem;

namespace mirra {

class PhotoView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PhotoView(QWidget* parent = nullptr);

    // Zoom in percent (100 = one screen pixel per picture pixel).
    void setZoom(double percent);
    double zoom() const { return zoom_; }

    // Layers in order; layer 0 lies lowest.
    int layerCount() const { return int(layers_.size()); }
    QGraphicsPixmapItem* layer(int i) const;
    QGraphicsPixmapItem* addLayer(const QImage& picture, QPointF position = {}, qreal opacity = 1.0);
    // Removes every layer and every vector object.
    void clearLayers();
    // The picture of layer 0, as loaded (null when there is none).
    const QImage& picture() const { return picture_; }
    // Clears the view and shows `picture` as its single layer.
    void setPicture(const QImage& picture);
    // Removes every item that is not a layer (markers, links, lasso).
    void removeVectorObjects();

protected:
    QGraphicsScene* scene_ = nullptr;
    std::vector<QGraphicsPixmapItem*> layers_;
    QImage picture_;
    double zoom_ = 100;
};

// The photo under the outline template. A left drag reports the mouse offset since the press in
// picture pixels (the photo follows the cursor whatever the zoom); a wheel notch reports a step.
class AlignView : public PhotoView {
    Q_OBJECT
public:
    explicit AlignView(QWidget* parent = nullptr) : PhotoView(parent) {}

signals:
    void dragStarted(QPoint mouse);
    void dragMoved(QPoint mouse, QPointF pictureOffset);
    void dragFinished();
    void wheelSteps(int steps);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool dragging_ = false;
    QPointF pressScene_;
};

// A closed region drawn with the left mouse button held down.
class LassoView : public PhotoView {
    Q_OBJECT
public:
    explicit LassoView(QWidget* parent = nullptr);

    // The region in picture pixels; empty when none was drawn.
    QPolygonF lasso() const { return lasso_; }
    void setLasso(const QPolygonF& region);
    void clearLasso() { setLasso({}); }

signals:
    void lassoChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void showLasso(bool closed);
    QPolygonF lasso_;
    bool drawing_ = false;
    QGraphicsPathItem* outline_ = nullptr;  // owned by the scene; re-made after clearLayers()
};

// The landmark markers over a picture view. The items are the view's (children of one root item
// of its scene) and hold only MarkerRef: clearing the view deletes them and leaves the markers
// alone; rebuilding the marker lists leaves the items with expired references, which the next
// sync removes. The overlay syncs whenever LandmarkMarkers reports a change.
class MarkerOverlay : public QObject {
    Q_OBJECT
public:
    MarkerOverlay(PhotoView& view, LandmarkMarkers& markers);
    ~MarkerOverlay() override;

    // Brings the items up to date with the lists: new markers get items, dead ones lose theirs,
    // places, colours and visibility follow the markers.
    void sync();
    // The items currently drawn for live markers (shown or not).
    int markerItemCount() const;
    int linkItemCount() const;
    // The marker items' references (for tests).
    std::vector<MarkerRef> drawnMarkers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Root;
    class MarkerItem;
    class LinkItem;
    Root* root();
    void markerReleased(MarkerItem* item);

    PhotoView& view_;
    LandmarkMarkers& markers_;
    QPointer<QGraphicsObject> root_;
    int subscription_ = 0;
    bool syncing_ = false;
    bool rightDrag_ = false;
};

}  // namespace mirra
