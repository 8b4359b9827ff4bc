#pragma once
// Landmark markers over the face picture, window-free: the landmark tables, the projection of head
// vertices onto the picture, the three marker lists (quick landmarks, precise markers with their
// links, group markers) and the precise adjustment that moves head vertices after the markers.
//
// Ownership: the lists own their markers (shared_ptr). An editor view keeps only MarkerRef
// (weak_ptr) to the markers it draws and listens to LandmarkMarkers::subscribe; when a list is
// rebuilt the old markers die, the view's references expire and the view is told to redraw, so
// a view can never reach a freed marker.

#include "expression/HeadModel.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirra {

class HeadDisplay;

// Face picture pixels per head unit.
constexpr float FaceProjectionScale = 19.3f;
// The size of the face cut-out.
constexpr QSize kFacePictureSize{466, 565};

// ---- Projection ------------------------------------------------------------------------------
// One projection for markers, texture coordinates and the precise adjustment, so that a marker
// left where it was placed changes nothing. Centre of a w x h picture: (Round(w/2), h - Round(h/2)),
// which is (233, 283) for 466 x 565; pixel rows count from the top, head y grows upwards.
QPoint ProjectionCentre(QSize picture);
// The pixel a head-unit point (x, y) shows at: (Round(x S) + cx, cy - Round(y S)).
QPoint ProjectToPicture(float x, float y, QSize picture, float scale = FaceProjectionScale);
// The head-unit (x, y) a pixel stands for: ((px - cx) / S, (cy - py) / S).
QPointF PictureToHead(QPoint pixel, QSize picture, float scale = FaceProjectionScale);
// Texture coordinates of a head-unit point: u = (Round(x S) + Round(w/2)) / w,
// v = (Round(y S) + Round(h/2)) / h (v = 1 is the top row). They address ProjectToPicture's pixel.
std::array<float, 2> PictureTexCoord(float x, float y, QSize picture, float scale = FaceProjectionScale);

// ---- Tables ----------------------------------------------------------------------------------
struct QuickLandmark {
    int32_t vertex = 0;
    QString name;
};
// One precise marker: its vertex and the vertices moved with it.
struct tFeature {
    int32_t vertex = 0;
    std::vector<int32_t> members;
};
struct tFaceReg {
    QString region;
    QString name;      // the region item's name
    int32_t link = 0;  // 1: drawn as a chain of links through the vertices in order
    std::vector<int32_t> vertices;
};
struct tFaceRegion {
    QString name;
    std::vector<tFaceReg> items;
};
struct tGroup {
    std::vector<int32_t> vertices;
    std::vector<int32_t> labels;  // quick-landmark numbers that move with the group
};
// A texture-share row: a listed vertex takes its texture coordinates from its source vertex.
struct tRegVScale {
    int32_t low = 0, high = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // vertex, source
};

struct LandmarkTables {
    std::vector<QuickLandmark> quick;  // 右眼中心, 右嘴角, 左眼中心, 鼻头, 左嘴角
    std::vector<tFeature> features;
    std::vector<tFaceRegion> regions;
    std::vector<tGroup> groups;
    std::array<tRegVScale, 2> share;

    // The tables compiled in with the head.
    static const LandmarkTables& BuiltIn();
    // For every vertex 0..count-1 the vertex whose position gives it its texture coordinates:
    // its row-0 source, else (unless row0Only) its row-1 source, else itself.
    std::vector<int32_t> TextureSources(int count, bool row0Only) const;
};

// ---- Markers ---------------------------------------------------------------------------------
enum class MarkerStyle : uint8_t { Large = 0, Small = 11 };

// A marker on the face picture.
struct TNode {
    static constexpr QRgb kGreen = 0x008000;
    static constexpr QRgb kWhite = 0xFFFFFF;

    int32_t number = 0;  // also the object's text; group markers are 10000 + entry number (from 1)
    MarkerStyle style = MarkerStyle::Large;
    bool dragging = false;
    QPoint original;   // where it was placed
    QPoint current;    // where it is after the last move
    bool moved = false;  // current != original
    std::array<float, 3> vertexCoordinates{};    // the vertex's x, y, z when placed
    std::array<float, 3> adjustedCoordinates{};  // after the precise adjustment
    int32_t vertexIndex = 0;
    QString name;                 // quick landmarks: the table's name
    std::vector<int32_t> labels;  // group markers: quick landmarks that move with it
    bool blinking = false;
    bool blinkWhite = false;
    int transparency = 0;  // 0 hidden, 255 shown
    bool pickable = false;  // the user may select and move it
    QPoint objectTopLeft;   // the ellipse object's left/top

    QString objectName() const { return QStringLiteral("node") + QString::number(number); }
    // Large markers: 30 x 30 drawn from position - 12; small ones: 8 x 8 drawn from the position.
    int offset() const { return style == MarkerStyle::Large ? 12 : 0; }
    QRect shape() const;
    QColor brush() const { return QColor::fromRgb(blinkWhite ? kWhite : kGreen); }
    // The position the object's left/top stands for.
    QPoint positionOfObject() const { return objectTopLeft + QPoint(offset(), offset()); }

    // Sets original and current to p, moved off, and the object there.
    void placeAt(QPoint p);
    // The object now lies at `topLeft`: current follows, moved when it differs from original.
    void objectMovedTo(QPoint topLeft);
    // One tick of the 500 ms blink timer: white and green in turn.
    void blinkTick();
};

// A line between two markers; each end is that marker object's left/top + 4.
struct TLink {
    std::shared_ptr<TNode> from, to;
    QPointF fromEnd() const { return QPointF(from->objectTopLeft + QPoint(4, 4)); }
    QPointF toEnd() const { return QPointF(to->objectTopLeft + QPoint(4, 4)); }
};

// What the view may keep of a marker: never a dangling pointer.
using MarkerRef = std::weak_ptr<TNode>;

class LandmarkMarkers {
public:
    explicit LandmarkMarkers(const LandmarkTables& tables = LandmarkTables::BuiltIn());

    const LandmarkTables& tables() const { return tables_; }
    void setTables(const LandmarkTables& tables) { tables_ = tables; }

    const std::vector<std::shared_ptr<TNode>>& quick() const { return quick_; }
    const std::vector<std::shared_ptr<TNode>>& precise() const { return precise_; }
    const std::vector<std::shared_ptr<TNode>>& groups() const { return groups_; }
    const std::vector<TLink>& links() const { return links_; }

    // One large hidden marker per quick-landmark entry at the projection of its vertex (number =
    // entry, name and object text = the entry's name).
    void CreateQuickLandmarks(const std::vector<HeadVertex>& head, QSize picture, float scale = FaceProjectionScale);
    // Places the quick landmarks at the projections of their vertices again (a new face picture).
    void PlaceQuickLandmarks(const std::vector<HeadVertex>& head, QSize picture, float scale = FaceProjectionScale);
    // Empties the precise and link lists and makes one small marker per feature (shown,
    // pickable as asked), then the group markers, then the links of every linked region item.
    void BuildPreciseGraph(const std::vector<HeadVertex>& head, QSize picture, bool pickable,
                           float scale = FaceProjectionScale);
    // One hidden large marker per group at the mean of its vertices' projections.
    void BuildGroupMarkers(const std::vector<HeadVertex>& head, QSize picture, float scale = FaceProjectionScale);

    // -1 quick mode, 0 group mode, other = precise mode. Returns whether the finish button bt1
    // is enabled (not in precise mode).
    bool ShowMarkers(int mode);

    void StopBlinking();
    // Blinks the precise markers of region item (region, item), or of the whole region when
    // item < 0; stops every other blink first.
    void BlinkSelection(int region, int item);

    // Right-button drags on the picture. `onlyStyle` set: a group drag armed by a marker's own
    // click moves only markers of that style; otherwise every shown marker moves.
    void BeginDrag(QPoint mouse, std::optional<MarkerStyle> onlyStyle = std::nullopt);
    void DragTo(QPoint mouse);
    void EndDrag();

    // The view moved a quick landmark's object to `topLeft`.
    void QuickMarkerMoved(TNode& marker, QPoint topLeft);

    // The view is told after every change of the lists or of markers' places and looks.
    int subscribe(std::function<void()> listener);
    void unsubscribe(int id);

private:
    void changed();
    std::shared_ptr<TNode> preciseOfVertex(int32_t vertex) const;

    LandmarkTables tables_;
    std::vector<std::shared_ptr<TNode>> quick_, precise_, groups_;
    std::vector<TLink> links_;
    QPoint pressAt_;
    std::vector<std::pair<std::shared_ptr<TNode>, QPoint>> dragStart_;  // marker, object left/top at press
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
};

// Moves the head after the precise markers that were moved: each such marker's vertex goes to the
// marker's place (z kept) and its texture coordinates are projected again; its feature's members
// move by the same (dx, dy) and take texture coordinates from their share source. The markers
// then count as placed where they are (applying twice moves nothing more). Returns the number of
// markers applied. The overload with a display rebuilds the meshes afterwards.
int ApplyPreciseAdjustment(HeadModel& model, LandmarkMarkers& markers, QSize picture, float scale = FaceProjectionScale);
int ApplyPreciseAdjustment(HeadModel& model, HeadDisplay& display, LandmarkMarkers& markers, QSize picture,
                           float scale = FaceProjectionScale);

}  // namespace mirra
