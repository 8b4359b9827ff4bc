// Landmark markers, the face-picture projection, the precise adjustment and the built-in landmark
// and face deformation tables.

#include "expression/HeadTables.h"
#include "face/FaceShape.h"
#include "face/Landmarks.h"
#include "platform/Numbers.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

using namespace mirra;

namespace {

// Builds a fresh head with the standard tables, so each test that changes vertices starts from the
// same untouched head.
HeadModel builtModel() {
    HeadModel m;
    m.BuildStandardHeadTables();
    return m;
}

// ---- Projection ------------------------------------------------------------------------------

struct ProjectionCase {
    // x and y are the head-space position; w and h are the picture size; pixel is the expected
    // marker pixel, and u, v the expected texture coordinate.
    float x, y;
    int w, h;
    QPoint pixel;
    float u, v;
};

TEST(FaceProjection, MarkersAndTextureCoordinatesAgree) {
    // The cases assume 19.3 pixels per head unit, with half-way values rounded to even. For
    // example, x = -1, y = 2 on 466x565 gives column 233 - 19 = 214. The row is 565 - (282 +
    // Round(38.6)) = 565 - 321 = 244, with v = 321/565.
    const ProjectionCase cases[] = {
        {0, 0, 466, 565, {233, 283}, 0.5f, 282.0f / 565},                      // centre: Round(282.5) = 282
        {1, 0, 466, 565, {252, 283}, (19.0f + 233) / 466, 282.0f / 565},       // Round(19.3) = 19
        {-1, 2, 466, 565, {214, 244}, (-19.0f + 233) / 466, (39.0f + 282) / 565},
        {0.5f / 19.3f, 0, 466, 565, {233, 283}, 0.5f, 282.0f / 565},           // 0.5 rounds to even 0
        {1.5f / 19.3f, 0, 466, 565, {235, 283}, 235.0f / 466, 282.0f / 565},   // 1.5 rounds to even 2
        {0, 0, 100, 81, {50, 41}, 0.5f, 40.0f / 81},                           // odd height: 81 - Round(40.5)
    };
    // Each case checks four things: the projection, the texture coordinate, that the two agree,
    // and that a round trip through PictureToHead returns the same pixel.
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " on " << c.w << "x" << c.h);
        const QSize size(c.w, c.h);
        EXPECT_EQ(ProjectToPicture(c.x, c.y, size), c.pixel);
        const auto uv = PictureTexCoord(c.x, c.y, size);
        EXPECT_FLOAT_EQ(uv[0], c.u);
        EXPECT_FLOAT_EQ(uv[1], c.v);
        // The texture coordinate addresses the marker's pixel (v = 1 is the top row).
        EXPECT_FLOAT_EQ(uv[0] * float(c.w), float(c.pixel.x()));
        // v counts up from the bottom row, so 1 - v times the height gives the marker's row
        // counted from the top.
        EXPECT_FLOAT_EQ((1 - uv[1]) * float(c.h), float(c.pixel.y()));
        // Back from the pixel lands on the same pixel.
        const QPointF back = PictureToHead(c.pixel, size);
        // Projecting back must not drift by a pixel; rounding to even in both directions is what
        // makes the half-way cases land back exactly.
        EXPECT_EQ(ProjectToPicture(float(back.x()), float(back.y()), size), c.pixel);
    }
}

// ---- Markers ---------------------------------------------------------------------------------

LandmarkTables smallTables() {
    LandmarkTables t;
    // Two quick landmarks, on vertices 5 and 6, with names kept as given.
    t.quick = {{5, QStringLiteral("右眼中心")}, {6, QStringLiteral("右嘴角")}};
    // Three features: vertex 10 with members 11 and 12, vertex 20 with member 21, and vertex 30
    // with no members.
    t.features = {{10, {11, 12}}, {20, {21}}, {30, {}}};
    // One region with two items. Only the first item, flagged 1, produces links (10-20 and 20-30).
    // The second item (20, 30) is the one blinked as item 1 below.
    t.regions = {{QStringLiteral("嘴"), {{QStringLiteral("嘴"), QStringLiteral("上唇"), 1, {10, 20, 30}},
                                         {QStringLiteral("嘴"), QStringLiteral("唇缝"), 0, {20, 30}}}}};
    // One group over vertices 10 and 20, labelled 1.
    t.groups = {{{10, 20}, {1}}};
    // Share row 0 lists only vertex 12, so low and high are both 12. Vertex 12 takes its texture
    // coordinates from vertex 13, which PreciseAdjustment checks.
    t.share[0] = {12, 12, {{12, 13}}};
    return t;
}

HeadModel smallHead() {
    HeadModel m;
    // Forty vertices on a grid seven wide, with x from -3 to 3 and y from -2 upward. z grows with
    // the index, so every vertex differs. Vertex 10, for example, is at (0, -1, 1.0).
    m.HeadVertices.resize(40);
    for (int k = 0; k < 40; ++k) {
        m.HeadVertices[size_t(k)].x = float(k % 7) - 3.0f;
        m.HeadVertices[size_t(k)].y = float(k / 7) - 2.0f;
        m.HeadVertices[size_t(k)].z = float(k) * 0.1f;
    }
    return m;
}

TEST(LandmarkMarkers, EmptyTablesMakeNoMarkersAndLeaveTheHead) {
    HeadModel m = builtModel();
    const std::vector<HeadVertex> before = m.HeadVertices;
    // Tables with nothing in them must give empty marker, group and link lists; every operation
    // below then has to be a no-op.
    LandmarkMarkers markers{LandmarkTables{}};
    markers.CreateQuickLandmarks(m.HeadVertices, kFacePictureSize);
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
    EXPECT_TRUE(markers.quick().empty());
    EXPECT_TRUE(markers.precise().empty());
    EXPECT_TRUE(markers.groups().empty());
    EXPECT_TRUE(markers.links().empty());
    // With no markers there is nothing moved, so the count is 0, the weights are all zero, and the
    // deformation reports Unchanged.
    EXPECT_EQ(ApplyPreciseAdjustment(m, markers, kFacePictureSize), 0);
    EXPECT_EQ(FaceDeformationWeights(markers), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(ApplyLandmarkDeformation(m, markers), DeformResult::Unchanged);
    // A byte-for-byte comparison of the whole vertex array catches a change to any field,
    // including u and v, not just the positions.
    EXPECT_EQ(std::memcmp(before.data(), m.HeadVertices.data(), before.size() * sizeof(HeadVertex)), 0);
}

TEST(LandmarkMarkers, GraphsFollowTheTables) {
    const HeadModel m = smallHead();
    LandmarkMarkers markers{smallTables()};
    markers.CreateQuickLandmarks(m.HeadVertices, kFacePictureSize);
    ASSERT_EQ(markers.quick().size(), 2u);
    // Entry 1 is the second quick landmark, on vertex 6, whose marker starts at the vertex's
    // projected pixel.
    const TNode& q = *markers.quick()[1];
    EXPECT_EQ(q.name, QStringLiteral("右嘴角"));
    EXPECT_EQ(q.vertexIndex, 6);
    EXPECT_EQ(q.current, ProjectToPicture(m.HeadVertices[6].x, m.HeadVertices[6].y, kFacePictureSize));
    // A large marker's 30x30 object is offset 12 pixels up and left of the landmark position.
    EXPECT_EQ(q.objectTopLeft, q.current - QPoint(12, 12));  // large marker
    EXPECT_EQ(q.shape().size(), QSize(30, 30));
    EXPECT_EQ(q.transparency, 0);

    // Built with false here, and the precise markers come out not pickable. Later tests build with
    // true and drag them.
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, false);
    ASSERT_EQ(markers.precise().size(), 3u);
    const TNode& p = *markers.precise()[1];
    EXPECT_EQ(p.objectName(), QStringLiteral("node1"));
    // A small marker's 8x8 object has its top-left at the position itself. Link ends sit 4 pixels
    // in, at the object's centre.
    EXPECT_EQ(p.objectTopLeft, p.current);  // small marker
    EXPECT_EQ(p.shape().size(), QSize(8, 8));
    EXPECT_FALSE(p.pickable);
    // Links only along the linked item: 10-20 and 20-30, ends at the objects' left/top + 4.
    ASSERT_EQ(markers.links().size(), 2u);
    EXPECT_EQ(markers.links()[0].from->vertexIndex, 10);
    EXPECT_EQ(markers.links()[1].to->vertexIndex, 30);
    EXPECT_EQ(markers.links()[0].toEnd(), QPointF(p.objectTopLeft + QPoint(4, 4)));
    // The group marker sits at the mean of its vertices' projections, numbered from 10001.
    ASSERT_EQ(markers.groups().size(), 1u);
    const TNode& g = *markers.groups()[0];
    EXPECT_EQ(g.number, 10001);
    const QPoint a = ProjectToPicture(m.HeadVertices[10].x, m.HeadVertices[10].y, kFacePictureSize);
    const QPoint b = ProjectToPicture(m.HeadVertices[20].x, m.HeadVertices[20].y, kFacePictureSize);
    // The group position is the rounded mean of member pixels. With two members this is (a + b) /
    // 2 per axis, rounded half to even.
    EXPECT_EQ(g.current, QPoint(int(Round(float(a.x() + b.x()) / 2)), int(Round(float(a.y() + b.y()) / 2))));
    EXPECT_EQ(g.labels, std::vector<int32_t>{1});

    // Modes: the finish button is off in precise mode only.
    EXPECT_FALSE(markers.ShowMarkers(1));
    EXPECT_EQ(markers.precise()[0]->transparency, 255);
    EXPECT_TRUE(markers.ShowMarkers(-1));
    EXPECT_EQ(markers.precise()[0]->transparency, 0);
    EXPECT_EQ(markers.quick()[0]->transparency, 255);
    EXPECT_TRUE(markers.quick()[0]->pickable);
    EXPECT_TRUE(markers.ShowMarkers(0));
    EXPECT_EQ(markers.groups()[0]->transparency, 255);
    EXPECT_EQ(markers.quick()[0]->transparency, 0);

    // Blinking a region item, then a whole region, then stopping.
    markers.BlinkSelection(0, 1);
    EXPECT_FALSE(markers.precise()[0]->blinking);
    EXPECT_TRUE(markers.precise()[1]->blinking);
    markers.BlinkSelection(0, -1);
    EXPECT_TRUE(markers.precise()[0]->blinking);
    // One blink tick switches the brush to white. StopBlinking clears the flag and restores the
    // green brush.
    markers.precise()[0]->blinkTick();
    EXPECT_EQ(markers.precise()[0]->brush(), QColor::fromRgb(TNode::kWhite));
    markers.StopBlinking();
    EXPECT_FALSE(markers.precise()[0]->blinking);
    EXPECT_EQ(markers.precise()[0]->brush(), QColor::fromRgb(TNode::kGreen));
}

TEST(LandmarkMarkers, DragsMoveShownMarkersAndKeepTheirPositions) {
    const HeadModel m = smallHead();
    LandmarkMarkers markers{smallTables()};
    markers.CreateQuickLandmarks(m.HeadVertices, kFacePictureSize);
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
    markers.ShowMarkers(1);  // precise mode: quick landmarks hidden
    const QPoint quickBefore = markers.quick()[0]->current;
    const QPoint start = markers.precise()[0]->current;

    // The drag offset is measured from the BeginDrag point: (107, 95) - (100, 100) = (7, -5).
    // During the drag only objectTopLeft follows; current is updated at EndDrag.
    markers.BeginDrag({100, 100});
    markers.DragTo({107, 95});
    EXPECT_TRUE(markers.precise()[0]->dragging);
    EXPECT_EQ(markers.precise()[0]->objectTopLeft, start + QPoint(7, -5));
    markers.EndDrag();
    EXPECT_EQ(markers.precise()[0]->current, start + QPoint(7, -5));
    // moved is set because the new position differs from where the marker was built.
    EXPECT_TRUE(markers.precise()[0]->moved);
    // Hidden quick landmarks did not move, so "完成" will not deform the head.
    EXPECT_EQ(markers.quick()[0]->current, quickBefore);
    EXPECT_FALSE(markers.quick()[0]->moved);

    // Dragged back exactly: not moved.
    markers.BeginDrag({0, 0});
    markers.DragTo({-7, 5});
    markers.EndDrag();
    EXPECT_EQ(markers.precise()[0]->current, start);
    EXPECT_FALSE(markers.precise()[0]->moved);

    // A large marker's position is its object's left/top + 12, also after a drag.
    markers.ShowMarkers(-1);
    const QPoint q0 = markers.quick()[0]->current;
    // MarkerStyle::Large makes the drag act on the quick landmarks shown in mode -1. Their
    // position keeps the 12-pixel offset from the object.
    markers.BeginDrag({0, 0}, MarkerStyle::Large);
    markers.DragTo({3, 4});
    markers.EndDrag();
    EXPECT_EQ(markers.quick()[0]->current, q0 + QPoint(3, 4));
    // QuickMarkerMoved takes the object's new top-left. (50, 60) plus the 12-pixel offset gives
    // the position (62, 72).
    markers.QuickMarkerMoved(*markers.quick()[1], QPoint(50, 60));
    EXPECT_EQ(markers.quick()[1]->current, QPoint(62, 72));
    EXPECT_TRUE(markers.quick()[1]->moved);
}

TEST(LandmarkMarkers, ViewReferencesExpireWhenTheListsAreRebuilt) {
    const HeadModel m = smallHead();
    LandmarkMarkers markers{smallTables()};
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
    // MarkerRef is held weakly. Rebuilding the lists replaces the markers, so an old reference
    // reports expired instead of pointing at a dropped marker.
    MarkerRef held = markers.precise()[0];
    int told = 0;
    // Subscribers are called when the lists change. After unsubscribe, even a call that could
    // notify leaves the count unchanged.
    const int id = markers.subscribe([&] { ++told; });
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
    EXPECT_TRUE(held.expired());
    EXPECT_GT(told, 0);
    markers.unsubscribe(id);
    const int after = told;
    markers.StopBlinking();
    EXPECT_EQ(told, after);
}

// ---- Precise adjustment ----------------------------------------------------------------------

TEST(PreciseAdjustment, MovesTheMarkerVertexAndItsMembersOnly) {
    HeadModel m = smallHead();
    const std::vector<HeadVertex> before = m.HeadVertices;
    LandmarkMarkers markers{smallTables()};
    markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
    // Marker 0 is on vertex 10, with feature members 11 and 12. A move of (38, -19) is 19 pixels
    // up the picture, which is +y in head space.
    TNode& n = *markers.precise()[0];  // vertex 10, members 11 and 12
    n.objectMovedTo(n.objectTopLeft + QPoint(38, -19));
    ASSERT_TRUE(n.moved);

    // The return value counts the moved markers applied, here one.
    EXPECT_EQ(ApplyPreciseAdjustment(m, markers, kFacePictureSize), 1);
    // The vertex takes the head position of its marker's pixel, keeps its z, and projects back
    // onto that same pixel.
    const QPointF at = PictureToHead(n.current, kFacePictureSize);
    const HeadVertex& v = m.HeadVertices[10];
    EXPECT_FLOAT_EQ(v.x, float(at.x()));
    EXPECT_FLOAT_EQ(v.y, float(at.y()));
    EXPECT_FLOAT_EQ(v.z, before[10].z);
    EXPECT_EQ(ProjectToPicture(v.x, v.y, kFacePictureSize), n.current);
    const float dx = v.x - before[10].x, dy = v.y - before[10].y;
    // The offset matches the pixel move in head units, to within half a pixel. The vertex lands on
    // a pixel's grid point, not on the exact unrounded offset.
    EXPECT_NEAR(dx, 38 / FaceProjectionScale, 0.5f / FaceProjectionScale);
    EXPECT_NEAR(dy, 19 / FaceProjectionScale, 0.5f / FaceProjectionScale);  // up
    // Members move rigidly by the same dx and dy as the marker vertex, and keep their z.
    for (int k : {11, 12}) {
        EXPECT_FLOAT_EQ(m.HeadVertices[size_t(k)].x, before[size_t(k)].x + dx) << k;
        EXPECT_FLOAT_EQ(m.HeadVertices[size_t(k)].y, before[size_t(k)].y + dy) << k;
        EXPECT_FLOAT_EQ(m.HeadVertices[size_t(k)].z, before[size_t(k)].z) << k;
    }
    // Member 11 takes its own new place's coordinates, member 12 those of its share source 13.
    const auto uv11 = PictureTexCoord(m.HeadVertices[11].x, m.HeadVertices[11].y, kFacePictureSize);
    const auto uv13 = PictureTexCoord(m.HeadVertices[13].x, m.HeadVertices[13].y, kFacePictureSize);
    EXPECT_EQ(m.HeadVertices[11].u, uv11[0]);
    EXPECT_EQ(m.HeadVertices[12].u, uv13[0]);
    EXPECT_EQ(m.HeadVertices[12].v, uv13[1]);
    // Every vertex outside the marker and its members must stay byte-for-byte as before.
    for (int k = 0; k < 40; ++k) {
        if (k == 10 || k == 11 || k == 12) continue;
        EXPECT_EQ(std::memcmp(&m.HeadVertices[size_t(k)], &before[size_t(k)], sizeof(HeadVertex)), 0) << k;
    }
    // Applying again moves nothing more.
    const std::vector<HeadVertex> once = m.HeadVertices;
    EXPECT_EQ(ApplyPreciseAdjustment(m, markers, kFacePictureSize), 0);
    EXPECT_EQ(std::memcmp(once.data(), m.HeadVertices.data(), once.size() * sizeof(HeadVertex)), 0);
}

TEST(PreciseAdjustment, AMarkerLeftInPlaceKeepsItsVertexsPixel) {
    // A marker applied where it was placed moves its vertex at most onto its pixel's grid line,
    // and its members by no more: markers and adjustment share one projection centre.
    const HeadModel base = builtModel();
    // Default-constructed markers give a non-empty precise graph on the built head, as the
    // assertion requires. This first build only fixes how many markers to try.
    LandmarkMarkers markers;
    markers.BuildPreciseGraph(base.HeadVertices, kFacePictureSize, true);
    ASSERT_FALSE(markers.precise().empty());
    // Half a pixel in head units, plus a small float slack.
    const float halfPixel = 0.5f / FaceProjectionScale + 1e-5f;
    for (size_t i = 0; i < markers.precise().size(); ++i) {
        // Each marker is tried alone, on a fresh copy of the head with freshly built markers, so
        // earlier applies cannot leak into the next one.
        HeadModel m = base;
        markers.BuildPreciseGraph(m.HeadVertices, kFacePictureSize, true);
        TNode& n = *markers.precise()[i];
        // Flagging the marker as moved without moving it makes the apply snap its vertex to the
        // marker's own pixel.
        n.moved = true;
        ASSERT_EQ(ApplyPreciseAdjustment(m, markers, kFacePictureSize), 1);
        const HeadVertex& a = base.HeadVertices[size_t(n.vertexIndex)];
        const HeadVertex& b = m.HeadVertices[size_t(n.vertexIndex)];
        // The vertex keeps its pixel, and its u, v equal the texture coordinate of its original
        // position. The loop below bounds every vertex's move by half a pixel.
        EXPECT_EQ(ProjectToPicture(b.x, b.y, kFacePictureSize), ProjectToPicture(a.x, a.y, kFacePictureSize));
        EXPECT_EQ(b.u, PictureTexCoord(a.x, a.y, kFacePictureSize)[0]);
        EXPECT_EQ(b.v, PictureTexCoord(a.x, a.y, kFacePictureSize)[1]);
        for (size_t k = 0; k < m.HeadVertices.size(); ++k) {
            ASSERT_LE(std::abs(m.HeadVertices[k].x - base.HeadVertices[k].x), halfPixel) << n.vertexIndex << " moved " << k;
            ASSERT_LE(std::abs(m.HeadVertices[k].y - base.HeadVertices[k].y), halfPixel) << n.vertexIndex << " moved " << k;
        }
    }
}

// ---- Built-in tables -------------------------------------------------------------------------

TEST(BuiltInLandmarkTables, QuickLandmarksFeaturesAndRegions) {
    const LandmarkTables& t = LandmarkTables::BuiltIn();
    const HeadModel m = builtModel();
    const auto& p = m.HeadVertices;
    // The five built-in quick landmarks, in the fixed order below. Later code indexes them as 0
    // and 2 for the eyes, 3 for the nose tip, and 1 and 4 for the mouth corners.
    ASSERT_EQ(t.quick.size(), 5u);
    const char* names[] = {"右眼中心", "右嘴角", "左眼中心", "鼻头", "左嘴角"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.quick[size_t(i)].name, QString::fromUtf8(names[i]));
    // at(i) is the head vertex of quick landmark i.
    auto at = [&](int i) { return p[size_t(t.quick[size_t(i)].vertex)]; };
    // The person's right is -x; eyes above the nose tip above the mouth; the tip most forward.
    EXPECT_LT(at(0).x, at(2).x);
    EXPECT_LT(at(1).x, at(4).x);
    EXPECT_GT(at(0).y, at(3).y);
    EXPECT_GT(at(3).y, at(1).y);
    EXPECT_NEAR(at(0).y, at(2).y, 1e-3);
    EXPECT_NEAR(at(1).y, at(4).y, 1e-3);
    // No vertex of the head lies further forward than the nose tip.
    for (const HeadVertex& v : p) EXPECT_LE(v.z, at(3).z);
    // The first quick landmark must sit on a vertex painted as pupil.
    EXPECT_EQ(head::VertexPaint(head::kVertexPaint[t.quick[0].vertex]), head::VertexPaint::Pupil);

    // About fifty features, each with its 1-ring as members.
    EXPECT_GE(t.features.size(), 45u);
    EXPECT_LE(t.features.size(), 60u);
    // Undirected edge set of the mesh: each triangle side is inserted both ways, so the lookup
    // ignores order.
    std::set<std::pair<int, int>> edges;
    for (const auto& tri : head::kTriangleTable)
        for (int e = 0; e < 3; ++e) {
            edges.insert({tri[e], tri[(e + 1) % 3]});
            edges.insert({tri[(e + 1) % 3], tri[e]});
        }
    std::set<int32_t> featureVertices;
    for (const tFeature& f : t.features) {
        // Each feature vertex appears once and has at least three members, each one joined to it
        // by a mesh edge.
        EXPECT_TRUE(featureVertices.insert(f.vertex).second) << "feature twice: " << f.vertex;
        EXPECT_GE(f.members.size(), 3u);
        for (int32_t k : f.members) EXPECT_TRUE(edges.count({f.vertex, k})) << f.vertex << "-" << k;
    }
    // The seven regions, checked in this order.
    const char* regions[] = {"脸型", "右眼", "左眼", "右眉", "左眉", "鼻子", "嘴"};
    ASSERT_EQ(t.regions.size(), 7u);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(t.regions[size_t(r)].name, QString::fromUtf8(regions[r]));
        ASSERT_FALSE(t.regions[size_t(r)].items.empty());
        for (const tFaceReg& it : t.regions[size_t(r)].items) {
            // Each item names its own region, and every vertex it lists must be a feature vertex,
            // so it has a precise marker.
            EXPECT_EQ(it.region, t.regions[size_t(r)].name);
            for (int32_t k : it.vertices) EXPECT_TRUE(featureVertices.count(k)) << it.name.toStdString() << " " << k;
        }
    }
    // Right-hand regions lie on the right.
    for (int r : {1, 3})
        for (int32_t k : t.regions[size_t(r)].items[0].vertices) EXPECT_LT(p[size_t(k)].x, at(3).x);
}

TEST(BuiltInLandmarkTables, ShareRowSendsHiddenVerticesToFrontSkin) {
    const LandmarkTables& t = LandmarkTables::BuiltIn();
    const HeadModel m = builtModel();
    const auto& p = m.HeadVertices;
    // Only share row 0 is filled; row 1 stays empty for the built-in tables.
    const tRegVScale& row = t.share[0];
    ASSERT_FALSE(row.pairs.empty());
    EXPECT_TRUE(t.share[1].pairs.empty());
    std::set<int32_t> listed;
    // Start values that any real vertex index replaces, so lo and hi end as the smallest and
    // largest listed vertex.
    int32_t lo = 1 << 30, hi = -1;
    for (const auto& [v, s] : row.pairs) {
        listed.insert(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(row.low, lo);
    EXPECT_EQ(row.high, hi);
    // Every vertex of the mouth pocket and of the eyeballs' far halves, and the rearmost vertex.
    int rear = 1;
    for (int k = 1; k < head::kVertexCount; ++k) {
        if (p[size_t(k)].z < p[size_t(rear)].z) rear = k;
        if (head::VertexPaint(head::kVertexPaint[k]) == head::VertexPaint::MouthInside) {
            EXPECT_TRUE(listed.count(k)) << k;
        }
    }
    EXPECT_TRUE(listed.count(rear));
    // Sources are skin in front, never listed themselves, and near the front (z above the ears).
    const float earZ = p[size_t(rear)].z * 0.5f;
    for (const auto& [v, s] : row.pairs) {
        // No source is itself listed, so a single lookup gives final coordinates without following
        // a chain.
        EXPECT_FALSE(listed.count(s)) << s;
        const auto paint = head::VertexPaint(head::kVertexPaint[s]);
        EXPECT_TRUE(paint == head::VertexPaint::Skin || paint == head::VertexPaint::Lip || paint == head::VertexPaint::Brow) << s;
        EXPECT_GT(p[size_t(s)].z, earZ) << v << " -> " << s;
    }
    // Nothing on the face is listed: the quick landmarks' vertices keep their own coordinates.
    for (const QuickLandmark& q : t.quick) EXPECT_FALSE(listed.count(q.vertex));
}

// ---- Face deformation tables -----------------------------------------------------------------

class DeformationTables : public testing::Test {
protected:
    // The path joins the folder in MIRRA_PROGRAM_DIR, /model/3ds/fcal-, the k-th calibration label
    // and .ini. SetUp skips the test when the variable is unset, so no relative path is read.
    static QString path(int k) {
        return qEnvironmentVariable("MIRRA_PROGRAM_DIR") + QStringLiteral("/model/3ds/fcal-") +
               QString::fromUtf8(kFaceCalibrationLabels[k]) + QStringLiteral(".ini");
    }
    void SetUp() override {
        if (qEnvironmentVariable("MIRRA_PROGRAM_DIR").isEmpty()) GTEST_SKIP() << "no demo program folder";
    }
};

TEST_F(DeformationTables, SymmetricSmoothAndZeroAtTheNeck) {
    const HeadModel m = builtModel();
    const auto& p = m.HeadVertices;
    // The lowest y on the head marks the neck. Vertices within one head unit above it must not
    // move.
    float neckY = 1e9f;
    for (const HeadVertex& v : p) neckY = std::min(neckY, v.y);
    const LandmarkTables& t = LandmarkTables::BuiltIn();
    // The mirror plane is the x half-way between the two eye-centre landmarks.
    const float mid = 0.5f * (p[size_t(t.quick[0].vertex)].x + p[size_t(t.quick[2].vertex)].x);
    // Mirror partner: the vertex nearest the mirrored position.
    std::vector<int> mirror(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        float best = 1e9f;
        for (size_t j = 0; j < p.size(); ++j) {
            const float dx = p[j].x - (2 * mid - p[i].x), dy = p[j].y - p[i].y, dz = p[j].z - p[i].z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best) { best = d; mirror[i] = int(j); }
        }
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kFaceCalibrationLabels[k]);
        QString why;
        const auto table = LoadFaceCalibrationTable(path(k), head::kVertexCount, &why);
        ASSERT_TRUE(table) << why.toStdString();
        float peak = 0;
        // Each table row holds six floats, and axis c moves by a[c] * a[c + 3]. peak is the
        // largest such move, and it scales every tolerance. Requiring it above zero keeps an
        // all-zero table from passing.
        for (const auto& a : *table) peak = std::max({peak, std::abs(a[0] * a[3]), std::abs(a[1] * a[4]), std::abs(a[2] * a[5])});
        ASSERT_GT(peak, 0);
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = (*table)[i];
            const auto& b = (*table)[size_t(mirror[i])];
            if (p[i].y < neckY + 1.0f) {
                for (int c = 0; c < 3; ++c) EXPECT_EQ(a[size_t(c)] * a[size_t(c) + 3], 0.0f) << "neck vertex " << i;
            }
            // Mirror partners: x moves opposite, y and z alike.
            EXPECT_NEAR(a[0] * a[3], -b[0] * b[3], 0.03f * peak) << i << " / " << mirror[i];
            EXPECT_NEAR(a[1] * a[4], b[1] * b[4], 0.03f * peak) << i << " / " << mirror[i];
            EXPECT_NEAR(a[2] * a[5], b[2] * b[5], 0.03f * peak) << i << " / " << mirror[i];
        }
        // Smooth: across an edge the move changes by at most the peak per head unit of its length.
        for (const auto& tri : head::kTriangleTable)
            for (int e = 0; e < 3; ++e) {
                const int i = tri[e], j = tri[(e + 1) % 3];
                const auto& a = (*table)[size_t(i)];
                const auto& b = (*table)[size_t(j)];
                const float len = std::hypot(p[size_t(i)].x - p[size_t(j)].x, p[size_t(i)].y - p[size_t(j)].y,
                                             p[size_t(i)].z - p[size_t(j)].z);
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::abs(a[size_t(c)] * a[size_t(c) + 3] - b[size_t(c)] * b[size_t(c) + 3]), peak * len)
                        << i << "-" << j;
            }
    }
}

struct DragCase {
    // Index into the quick landmarks, in built-in order.
    int landmark;  // quick landmark dragged
    QPoint by;     // pixels
};

TEST_F(DeformationTables, TheHeadFollowsADraggedQuickLandmark) {
    // For example, {1, {-12, 0}} drags the mouth-corner landmark 12 pixels left.
    const DragCase cases[] = {{1, {-12, 0}}, {1, {0, 10}}, {0, {8, 0}}, {0, {0, -9}}};
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "landmark " << c.landmark << " by " << c.by.x() << "," << c.by.y());
        HeadModel m = builtModel();
        LandmarkMarkers markers;
        markers.CreateQuickLandmarks(m.HeadVertices, kFacePictureSize);
        TNode& n = *markers.quick()[size_t(c.landmark)];
        // Moving the object also moves the landmark position by the same offset, and marks it
        // moved.
        n.objectMovedTo(n.objectTopLeft + c.by);
        // The tables live in optionals for the whole case, so the pointers passed to the
        // deformation stay valid through the call.
        std::array<std::optional<FaceCalibrationTable>, 4> tables;
        std::array<const FaceCalibrationTable*, 4> ptrs{};
        for (int k = 0; k < 4; ++k) {
            tables[size_t(k)] = LoadFaceCalibrationTable(path(k), head::kVertexCount);
            ASSERT_TRUE(tables[size_t(k)]);
            ptrs[size_t(k)] = &*tables[size_t(k)];
        }
        // The weights derived from the dragged markers blend the four tables.
        ASSERT_EQ(ApplyLandmarkDeformation(m, FaceDeformationWeights(markers), ptrs), DeformResult::Deformed);
        const HeadVertex& v = m.HeadVertices[size_t(n.vertexIndex)];
        const QPoint now = ProjectToPicture(v.x, v.y, kFacePictureSize);
        // The dragged landmark's vertex must project to within 1.5 pixels of where the marker was
        // dropped.
        EXPECT_NEAR(now.x(), n.current.x(), 1.5);
        EXPECT_NEAR(now.y(), n.current.y(), 1.5);
        // The partner on the other side moves the mirrored way.
        const TNode& other = *markers.quick()[c.landmark == 0 ? 2 : 4];
        const HeadVertex& w = m.HeadVertices[size_t(other.vertexIndex)];
        const QPoint otherNow = ProjectToPicture(w.x, w.y, kFacePictureSize);
        // The partner's pixel moves mirrored in x and the same way in y, measured from its
        // original marker position.
        EXPECT_NEAR(otherNow.x() - other.original.x(), -c.by.x(), 1.5);
        EXPECT_NEAR(otherNow.y() - other.original.y(), c.by.y(), 1.5);
        // The neck stays.
        EXPECT_FLOAT_EQ(m.HeadVertices[1].x, builtModel().HeadVertices[1].x);
    }
}

}  // namespace
