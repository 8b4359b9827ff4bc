/*
 * Turns the head tables into markers on the face picture and turns moved markers back into head
 * changes. Every placement goes through ProjectionCentre, ProjectToPicture and PictureToHead, and
 * texture coordinates go through PictureTexCoord, so markers, texture and adjustment agree pixel
 * for pixel. LandmarkMarkers owns the quick, precise and group lists plus the links. Each build,
 * show, blink or drag step ends in changed(), which calls every subscriber. BuildPreciseGraph must
 * run before ApplyPreciseAdjustment, because the adjustment reads the precise markers' numbers as
 * feature indices and also reads their moved flags and stored coordinates.
 */
#include "face/Landmarks.h"

#include "expression/HeadDisplay.h"
#include "expression/HeadTables.h"
#include "expression/LandmarkTables.h"
#include "platform/Numbers.h"

#include <algorithm>

namespace mirra {

QPoint ProjectionCentre(QSize picture) {
    const int cx = int(Round(float(picture.width()) / 2));
    const int cy = picture.height() - int(Round(float(picture.height()) / 2));
    return {cx, cy};
}

QPoint ProjectToPicture(float x, float y, QSize picture, float scale) {
    const QPoint c = ProjectionCentre(picture);
    // Example with the default scale on a 466 x 565 picture: head point (2, 3) gives Round(38.6) =
    // 39 and Round(57.9) = 58, so the pixel is (233 + 39, 283 - 58) = (272, 225); y is subtracted
    // because pixel rows grow downwards.
    return {int(Round(x * scale)) + c.x(), c.y() - int(Round(y * scale))};
}

QPointF PictureToHead(QPoint pixel, QSize picture, float scale) {
    const QPoint c = ProjectionCentre(picture);
    // The inverse is not exact because ProjectToPicture rounded: pixel (272, 225) gives ((272 -
    // 233) / 19.3, (283 - 225) / 19.3) = (2.0207, 3.0052), not (2, 3). This is why
    // ApplyPreciseAdjustment only touches markers flagged as moved.
    return {double(float(pixel.x() - c.x()) / scale), double(float(c.y() - pixel.y()) / scale)};
}

std::array<float, 2> PictureTexCoord(float x, float y, QSize picture, float scale) {
    const float w = float(picture.width()), h = float(picture.height());
    // Since cx = Round(w/2) and cy = h - Round(h/2), u equals ProjectToPicture's pixel column
    // divided by w (272 / 466 for the point (2, 3)), and v equals (h - row) / h, the same pixel
    // counted from the bottom edge.
    return {float(Round(x * scale) + Round(w / 2)) / w, float(Round(y * scale) + Round(h / 2)) / h};
}

// ---- Tables ----------------------------------------------------------------------------------

const LandmarkTables& LandmarkTables::BuiltIn() {
    // Built once, on the first call, and kept for the program's life; a function-local static
    // initialises only once even with concurrent callers. Every row is copied from the compiled
    // arrays into vectors, so later code can use size() and range-for instead of separate counts.
    static const LandmarkTables t = [] {
        LandmarkTables out;
        for (const auto& q : head::kQuickLandmarks) out.quick.push_back({q.vertex, QString::fromUtf8(q.name)});
        for (int i = 0; i < head::kFeatureCount; ++i) {
            const head::FeatureRow& f = head::kFeatures[i];
            out.features.push_back({f.vertex, std::vector<int32_t>(f.members, f.members + f.count)});
        }
        for (const head::RegionRow& r : head::kFaceRegions) {
            tFaceRegion region{QString::fromUtf8(r.name), {}};
            for (int i = 0; i < r.count; ++i) {
                const head::RegionItemRow& it = r.items[i];
                region.items.push_back({QString::fromUtf8(it.region), QString::fromUtf8(it.name), it.link,
                                        std::vector<int32_t>(it.vertices, it.vertices + it.count)});
            }
            out.regions.push_back(std::move(region));
        }
        for (int i = 0; i < head::kGroupCount; ++i) {
            const head::GroupRow& g = head::kGroups[i];
            out.groups.push_back({std::vector<int32_t>(g.vertices, g.vertices + g.count),
                                  std::vector<int32_t>(g.labels, g.labels + g.labelCount)});
        }
        // Exactly two share rows are read, matching the two-element share array.
        for (int r = 0; r < 2; ++r) {
            const head::ShareRow& row = head::kTextureShare[r];
            out.share[size_t(r)].low = row.low;
            out.share[size_t(r)].high = row.high;
            for (int i = 0; i < row.count; ++i) out.share[size_t(r)].pairs.push_back({row.pairs[i][0], row.pairs[i][1]});
        }
        return out;
    }();
    return t;
}

std::vector<int32_t> LandmarkTables::TextureSources(int count, bool row0Only) const {
    // A negative count yields an empty vector and the loop below does not run. Every vertex starts
    // as its own source.
    std::vector<int32_t> src(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) src[size_t(i)] = i;
    auto apply = [&](const tRegVScale& row, bool overwrite) {
        for (const auto& [v, s] : row.pairs) {
            // Pairs are checked against count, so a table pair naming a vertex beyond the given
            // head is dropped instead of indexing out of range.
            if (v < 0 || v >= count || s < 0 || s >= count) continue;  // a bad pair names no vertex
            if (overwrite || src[size_t(v)] == v) src[size_t(v)] = s;
        }
    };
    // Sources are one step only: if row 1 gives vertex 5 the source 7 and vertex 7 has source 9 in
    // turn, vertex 5 still reads 7. Within one row, a later pair for the same vertex replaces an
    // earlier one.
    if (!row0Only) apply(share[1], true);
    apply(share[0], true);  // row 0 wins where both list a vertex
    return src;
}

// ---- Markers ---------------------------------------------------------------------------------

QRect TNode::shape() const {
    // The box starts at objectTopLeft, which placeAt set to the position minus offset(); a large
    // marker at (100, 100) is drawn as a 30-wide rectangle from (88, 88).
    const int size = style == MarkerStyle::Large ? 30 : 8;
    return {objectTopLeft, QSize(size, size)};
}

void TNode::placeAt(QPoint p) {
    original = current = p;
    moved = false;
    // Storing the object's corner rather than the position lets positionOfObject() recover p
    // exactly, so an untouched marker never reads as moved.
    objectTopLeft = p - QPoint(offset(), offset());
}

void TNode::objectMovedTo(QPoint topLeft) {
    objectTopLeft = topLeft;
    current = positionOfObject();
    // moved is recomputed from the positions, so a marker dragged away and then back to its
    // original pixel counts as not moved.
    moved = current != original;
}

void TNode::blinkTick() { blinkWhite = !blinkWhite; }

LandmarkMarkers::LandmarkMarkers(const LandmarkTables& tables) : tables_(tables) {}

namespace {

// With a null vertex the coordinate arrays keep their zero defaults; group markers are made this
// way because they stand for no single vertex.
std::shared_ptr<TNode> makeMarker(int number, MarkerStyle style, const HeadVertex* v, QPoint at) {
    auto n = std::make_shared<TNode>();
    n->number = number;
    n->style = style;
    if (v) n->vertexCoordinates = n->adjustedCoordinates = {v->x, v->y, v->z};
    n->placeAt(at);
    return n;
}

const HeadVertex* vertexAt(const std::vector<HeadVertex>& head, int32_t k) {
    // Negative indices and indices past the end both give null, which callers treat as making or
    // moving no marker.
    return k >= 0 && size_t(k) < head.size() ? &head[size_t(k)] : nullptr;
}

}  // namespace

void LandmarkMarkers::CreateQuickLandmarks(const std::vector<HeadVertex>& head, QSize picture, float scale) {
    quick_.clear();
    for (size_t i = 0; i < tables_.quick.size(); ++i) {
        const QuickLandmark& q = tables_.quick[i];
        const HeadVertex* v = vertexAt(head, q.vertex);
        if (!v) continue;  // a table entry naming no vertex makes no marker
        // The marker number is the table index i, not the count of markers made, so numbers keep
        // their table positions even when entries are skipped. Quick markers start hidden and not
        // pickable until ShowMarkers(-1).
        auto n = makeMarker(int(i), MarkerStyle::Large, v, ProjectToPicture(v->x, v->y, picture, scale));
        n->name = q.name;
        n->vertexIndex = q.vertex;
        n->transparency = 0;
        quick_.push_back(std::move(n));
    }
    changed();
}

void LandmarkMarkers::PlaceQuickLandmarks(const std::vector<HeadVertex>& head, QSize picture, float scale) {
    for (const auto& n : quick_)
        if (const HeadVertex* v = vertexAt(head, n->vertexIndex)) {
            n->vertexCoordinates = n->adjustedCoordinates = {v->x, v->y, v->z};
            n->placeAt(ProjectToPicture(v->x, v->y, picture, scale));
        }
    changed();
}

void LandmarkMarkers::BuildPreciseGraph(const std::vector<HeadVertex>& head, QSize picture, bool pickable, float scale) {
    precise_.clear();
    links_.clear();
    for (size_t i = 0; i < tables_.features.size(); ++i) {
        const tFeature& f = tables_.features[i];
        const HeadVertex* v = vertexAt(head, f.vertex);
        if (!v) continue;
        // As with quick landmarks, the number is the feature index. ApplyPreciseAdjustment uses it
        // to find the feature's members, so it must stay the index even when features are skipped.
        auto n = makeMarker(int(i), MarkerStyle::Small, v, ProjectToPicture(v->x, v->y, picture, scale));
        n->vertexIndex = f.vertex;
        n->pickable = pickable;
        n->transparency = 255;
        precise_.push_back(std::move(n));
    }
    // BuildGroupMarkers calls changed() itself, so listeners hear once here while links_ is still
    // empty, and again at the end.
    BuildGroupMarkers(head, picture, scale);
    for (const tFaceRegion& r : tables_.regions)
        for (const tFaceReg& item : r.items) {
            if (item.link != 1) continue;
            for (size_t k = 1; k < item.vertices.size(); ++k) {
                // Links join consecutive vertices of the item. A vertex without a precise marker
                // breaks the chain there, dropping both links that touch it.
                auto a = preciseOfVertex(item.vertices[k - 1]), b = preciseOfVertex(item.vertices[k]);
                if (!a || !b) continue;
                a->transparency = b->transparency = 255;
                links_.push_back({a, b});
            }
        }
    changed();
}

void LandmarkMarkers::BuildGroupMarkers(const std::vector<HeadVertex>& head, QSize picture, float scale) {
    groups_.clear();
    for (size_t i = 0; i < tables_.groups.size(); ++i) {
        const tGroup& g = tables_.groups[i];
        int64_t sx = 0, sy = 0;
        int count = 0;
        for (int32_t k : g.vertices)
            if (const HeadVertex* v = vertexAt(head, k)) {
                const QPoint p = ProjectToPicture(v->x, v->y, picture, scale);
                sx += p.x();
                sy += p.y();
                ++count;
            }
        if (count == 0) continue;
        // The mean is taken of projected pixels, not of head units; e.g. pixels (100, 200), (110,
        // 210) and (121, 200) sum to (331, 610) and give (110, 203) after rounding.
        const QPoint at(int(Round(float(sx) / float(count))), int(Round(float(sy) / float(count))));
        // Group 0 becomes node10001. A group with no valid vertex is skipped without renumbering
        // the rest.
        auto n = makeMarker(10000 + int(i) + 1, MarkerStyle::Large, nullptr, at);
        n->labels = g.labels;
        n->transparency = 0;
        groups_.push_back(std::move(n));
    }
    changed();
}

bool LandmarkMarkers::ShowMarkers(int mode) {
    // Any mode other than -1 and 0 counts as precise, e.g. 3.
    const bool quickMode = mode == -1, groupMode = mode == 0, preciseMode = !quickMode && !groupMode;
    for (const auto& n : precise_) n->transparency = preciseMode ? 255 : 0;
    for (const auto& n : quick_) {
        n->transparency = quickMode ? 255 : 0;
        // pickable is only ever set here and is never cleared when the mode is left. Precise
        // markers keep the pickable value that BuildPreciseGraph gave them.
        if (quickMode) n->pickable = true;
    }
    for (const auto& n : groups_) {
        n->transparency = groupMode ? 255 : 0;
        if (groupMode) n->pickable = true;
    }
    changed();
    return !preciseMode;
}

void LandmarkMarkers::StopBlinking() {
    // Only precise markers ever blink, so only their flags are cleared.
    for (const auto& n : precise_) n->blinking = n->blinkWhite = false;
    changed();
}

void LandmarkMarkers::BlinkSelection(int region, int item) {
    for (const auto& n : precise_) n->blinking = n->blinkWhite = false;
    // An out-of-range region, or an item at or past the region's item count, leaves every marker
    // still; the change is announced anyway.
    if (region >= 0 && size_t(region) < tables_.regions.size()) {
        const tFaceRegion& r = tables_.regions[size_t(region)];
        std::vector<int32_t> vertices;
        if (item < 0) {
            // For item < 0 the vertices of all items are joined; duplicates do no harm because
            // each marker is only tested for membership.
            for (const tFaceReg& it : r.items) vertices.insert(vertices.end(), it.vertices.begin(), it.vertices.end());
        } else if (size_t(item) < r.items.size()) {
            vertices = r.items[size_t(item)].vertices;
        }
        for (const auto& n : precise_)
            if (std::find(vertices.begin(), vertices.end(), n->vertexIndex) != vertices.end()) n->blinking = true;
    }
    changed();
}

void LandmarkMarkers::BeginDrag(QPoint mouse, std::optional<MarkerStyle> onlyStyle) {
    pressAt_ = mouse;
    dragStart_.clear();
    // Hidden markers stay where they are: a drag in one mode must not move another mode's markers.
    for (const auto* list : {&quick_, &precise_, &groups_})
        for (const auto& n : *list) {
            // Each moving marker is held by shared_ptr together with its corner at press time, so
            // it stays alive until EndDrag even if its list is rebuilt meanwhile. No change is
            // announced until the first DragTo.
            if (n->transparency == 0 || (onlyStyle && n->style != *onlyStyle)) continue;
            n->dragging = true;
            dragStart_.push_back({n, n->objectTopLeft});
        }
}

void LandmarkMarkers::DragTo(QPoint mouse) {
    // Offsets are measured from the press point and added to the saved starting corners, so
    // repeated DragTo calls never accumulate error. A press at (10, 10) with the mouse at (15, 8)
    // moves every marker by (5, -2) from where it began; current is only updated in EndDrag.
    const QPoint d = mouse - pressAt_;
    for (auto& [n, start] : dragStart_) n->objectTopLeft = start + d;
    if (!dragStart_.empty()) changed();
}

void LandmarkMarkers::EndDrag() {
    for (auto& [n, start] : dragStart_) {
        n->dragging = false;
        // objectMovedTo turns the final corner into current and moved, so a marker dropped back on
        // its start is not moved.
        n->objectMovedTo(n->objectTopLeft);
    }
    dragStart_.clear();
    changed();
}

void LandmarkMarkers::QuickMarkerMoved(TNode& marker, QPoint topLeft) {
    marker.objectMovedTo(topLeft);
    // Unlike EndDrag, this forces moved to true even when the marker returns to its original
    // place.
    marker.moved = true;
    changed();
}

int LandmarkMarkers::subscribe(std::function<void()> listener) {
    // Ids start at 1 and only grow, so no id is reused after unsubscribe; unsubscribing an unknown
    // id erases nothing.
    listeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void LandmarkMarkers::unsubscribe(int id) { listeners_.erase(id); }

void LandmarkMarkers::changed() {
    // A listener may unsubscribe while being told.
    const auto copy = listeners_;
    // Because the loop runs over a copy, a listener removed by an earlier one during this call is
    // still called once. One added during the call waits for the next change, and empty functions
    // are skipped.
    for (const auto& [id, f] : copy)
        if (f) f();
}

std::shared_ptr<TNode> LandmarkMarkers::preciseOfVertex(int32_t vertex) const {
    // Linear search; returns the first precise marker with that vertex, or null.
    for (const auto& n : precise_)
        if (n->vertexIndex == vertex) return n;
    return nullptr;
}

// ---- Precise adjustment ----------------------------------------------------------------------

int ApplyPreciseAdjustment(HeadModel& model, LandmarkMarkers& markers, QSize picture, float scale) {
    // An empty picture returns 0 before PictureToHead and PictureTexCoord could divide by a zero
    // size.
    if (picture.width() <= 0 || picture.height() <= 0) return 0;
    std::vector<HeadVertex>& hv = model.HeadVertices;
    const int count = int(hv.size());
    // Sources are worked out once for the whole head, with both share rows.
    const std::vector<int32_t> source = markers.tables().TextureSources(count, false);
    auto reproject = [&](int k, int from) {
        const auto uv = PictureTexCoord(hv[size_t(from)].x, hv[size_t(from)].y, picture, scale);
        hv[size_t(k)].u = uv[0];
        hv[size_t(k)].v = uv[1];
    };
    int applied = 0;
    for (const auto& n : markers.precise()) {
        if (!n->moved || n->vertexIndex < 0 || n->vertexIndex >= count) continue;
        // Example at the default scale: a marker placed for vertex (2, 3) at pixel (272, 225) and
        // dragged to (291, 225) gives x = 58 / 19.3 = 3.0052 and y = 3.0052. That makes dx =
        // 1.0052 and dy = 0.0052 from projection rounding alone. z comes from the stored
        // coordinates, since a pixel carries no depth.
        const QPointF p = PictureToHead(n->current, picture, scale);
        const float x = float(p.x()), y = float(p.y()), z = n->vertexCoordinates[2];
        // dx and dy are measured from the coordinates stored at placement or at the last apply,
        // not from the vertex as it is now. Each move is therefore applied once, and a member
        // shared by two moved features shifts by both offsets.
        const float dx = x - n->vertexCoordinates[0], dy = y - n->vertexCoordinates[1];
        n->adjustedCoordinates = {x, y, z};
        HeadVertex& v = hv[size_t(n->vertexIndex)];
        v.x = x;
        v.y = y;
        v.z = z;
        reproject(n->vertexIndex, n->vertexIndex);
        // The feature's members follow.
        const size_t f = size_t(n->number);
        // n->number is the feature index that BuildPreciseGraph gave the marker.
        if (f < markers.tables().features.size())
            for (int32_t m : markers.tables().features[f].members) {
                if (m < 0 || m >= count || m == n->vertexIndex) continue;
                hv[size_t(m)].x += dx;
                hv[size_t(m)].y += dy;
            }
        // Members move in one pass and get texture coordinates in a second, because a member's
        // share source may be another member that must already be in its new place. A member whose
        // source is itself is reprojected from its own new position.
        if (f < markers.tables().features.size())
            for (int32_t m : markers.tables().features[f].members)
                if (m >= 0 && m < count && m != n->vertexIndex) reproject(m, source[size_t(m)]);
        // The marker now stands where its vertex is.
        n->vertexCoordinates = n->adjustedCoordinates;
        n->original = n->current;
        n->moved = false;
        ++applied;
    }
    return applied;
}

int ApplyPreciseAdjustment(HeadModel& model, HeadDisplay& display, LandmarkMarkers& markers, QSize picture, float scale) {
    const int n = ApplyPreciseAdjustment(model, markers, picture, scale);
    // The meshes are rebuilt even when no marker was applied.
    display.BuildHeadMeshes();
    return n;
}

}  // namespace mirra
