/*
 * Turns the built-in head tables into head-unit vertex positions and triangles, maps head-unit
 * points to face-picture pixels and texture coordinates, and measures facial features on the
 * resting head. BuildFaceMap rasterises any set of positions with the same triangles and the same
 * FacePixel mapping, so a deformed head from ApplyUnits lines up with the rest-pose features. The
 * positions, triangles and features are function-local statics computed once on first use.
 */
#include "FaceBox.h"

#include "expression/HeadTables.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace mirra::scenery {

const std::vector<QVector3D>& RestHeadPositions() {
    static const std::vector<QVector3D> p = [] {
        std::vector<QVector3D> out(head::kVertexCount);
        for (int k = 0; k < head::kVertexCount; ++k) {
            const float* r = head::kVertexTable[k];
            // Raw table coordinates are scaled by 16 and shifted. FaceCalibration.cpp uses the
            // same transform in its headUnits.
            out[size_t(k)] = QVector3D(16.0f * r[0] - 0.5f, 16.0f * r[1] - 1.4f, 16.0f * r[2]);
        }
        return out;
    }();
    return p;
}

const std::vector<std::array<int, 3>>& HeadTriangles() {
    static const std::vector<std::array<int, 3>> t = [] {
        std::vector<std::array<int, 3>> out;
        out.reserve(head::kTriangleCount);
        for (const auto& tri : head::kTriangleTable) out.push_back({tri[0], tri[1], tri[2]});
        return out;
    }();
    return t;
}

// x rounds 19.3·x, then adds 466/2 = 233 by integer division; x = 1 gives 19 + 233 = 252. y flips
// the picture, so rows grow downwards while head y grows upwards.
QPointF FacePixelRounded(const QVector3D& p) {
    return {double(Round(p.x() * kFaceScale) + kFaceWidth / 2),
            double(kFaceHeight - (Round(p.y() * kFaceScale) + Round(kFaceHeight / 2.0f)))};
}

// Only the scaling is left unrounded. The half-height term keeps its Round, so the row origin
// matches FacePixelRounded and the two results differ by at most half a pixel per axis.
QPointF FacePixel(const QVector3D& p) {
    return {double(p.x()) * kFaceScale + kFaceWidth / 2.0,
            double(kFaceHeight - Round(kFaceHeight / 2.0f)) - double(p.y()) * kFaceScale};
}

// v grows upwards here and has no flip, unlike the pixel mappings.
std::array<float, 2> FaceTexCoord(const QVector3D& p) {
    return {float(Round(p.x() * kFaceScale) + Round(kFaceWidth / 2.0f)) / kFaceWidth,
            float(Round(p.y() * kFaceScale) + Round(kFaceHeight / 2.0f)) / kFaceHeight};
}

namespace {

// The vertex paint table holds paint class numbers, and the same numbers index FaceMap::paint.
head::VertexPaint paintOf(int k) { return head::VertexPaint(head::kVertexPaint[k]); }

}  // namespace

const FaceFeatures& HeadFaceFeatures() {
    static const FaceFeatures f = [] {
        const auto& p = RestHeadPositions();
        FaceFeatures out;
        // The mirror plane: the nose tip lies on it.
        int tip = 1;
        for (int k = 1; k < head::kVertexCount; ++k)
            if (p[size_t(k)].z() > p[size_t(tip)].z()) tip = k;
        // Side 0 means x <= mid, the picture-left half; side 1 means x > mid.
        const float mid = p[size_t(tip)].x();
        out.midline = FacePixel(p[size_t(tip)]).x();
        out.noseTip = FacePixel(p[size_t(tip)]);
        // Pupils and irises, per side.
        for (int side = 0; side < 2; ++side) {
            QVector3D c;
            int n = 0;
            for (int k = 1; k < head::kVertexCount; ++k) {
                if (paintOf(k) != head::VertexPaint::Pupil || (p[size_t(k)].x() > mid) != (side == 1))
                    continue;
                c += p[size_t(k)];
                ++n;
            }
            // max(1, n) avoids dividing by zero. With no pupil vertices, c stays at the origin.
            c /= float(std::max(1, n));
            out.pupil[side] = FacePixel(c);
            double r = 0;
            for (int k = 1; k < head::kVertexCount; ++k) {
                if (paintOf(k) != head::VertexPaint::Iris || (p[size_t(k)].x() > mid) != (side == 1))
                    continue;
                // The iris radius is the largest picture distance from the pupil centroid to an
                // iris vertex no more than 0.6 head units behind it.
                if (p[size_t(k)].z() < c.z() - 0.6f) continue;  // the front of the eyeball only
                r = std::max(r, double(QLineF(FacePixel(p[size_t(k)]), out.pupil[side]).length()));
            }
            out.irisRadius[side] = r;
            for (int k = 1; k < head::kVertexCount; ++k)
                if (paintOf(k) == head::VertexPaint::Brow && (p[size_t(k)].x() > mid) == (side == 1))
                    out.brow[side].push_back(FacePixel(p[size_t(k)]));
        }
        // Boundary loop 0 is not used. Loops 1 and 2 are sorted to a side by their mean x, so if
        // both fall on one side, the later loop overwrites the earlier one.
        const auto loops = head::BoundaryLoops();
        for (size_t i = 1; i < loops.size() && i <= 2; ++i) {
            QPolygonF poly;
            double cx = 0;
            for (int v : loops[i]) {
                poly << FacePixel(p[size_t(v)]);
                cx += p[size_t(v)].x();
            }
            out.eyeOpening[cx / double(loops[i].size()) > mid ? 1 : 0] = poly;
        }
        // Mouth: the corners are the outermost lip vertices; the line between the lips is the
        // middle of the mouth's inside.
        int left = -1, right = -1;
        QVector3D inside;
        int ni = 0;
        for (int k = 1; k < head::kVertexCount; ++k) {
            if (paintOf(k) == head::VertexPaint::Lip) {
                if (left < 0 || p[size_t(k)].x() < p[size_t(left)].x()) left = k;
                if (right < 0 || p[size_t(k)].x() > p[size_t(right)].x()) right = k;
            } else if (paintOf(k) == head::VertexPaint::MouthInside) {
                inside += p[size_t(k)];
                ++ni;
            }
        }
        out.mouthCorner[0] = FacePixel(p[size_t(left)]);
        out.mouthCorner[1] = FacePixel(p[size_t(right)]);
        inside /= float(std::max(1, ni));
        // x comes from the midline, and y is the picture row of the mean mouth-inside vertex.
        out.mouthCentre = QPointF(out.midline, FacePixel(inside).y());
        // Chin: the lowest front-facing skin point near the midline, above the neck.
        float chinY = 1e9f;
        for (int k = 1; k < head::kVertexCount; ++k) {
            const QVector3D& q = p[size_t(k)];
            // Only skin vertices within 0.8 head units of the mirror plane and with z >= 2 count.
            // The chin is the one with the lowest y.
            if (std::abs(q.x() - mid) > 0.8f || q.z() < 2.0f || paintOf(k) != head::VertexPaint::Skin)
                continue;
            chinY = std::min(chinY, q.y());
        }
        // FacePixel ignores z, so the 0 here has no effect.
        out.chin = QPointF(out.midline, FacePixel(QVector3D(mid, chinY, 0)).y());
        return out;
    }();
    return f;
}

// Rasterises at (466·ss) × (565·ss) samples and then averages each ss × ss block into one picture
// pixel. Vertex normals are sums of unnormalised cross products, so larger triangles weigh more.
FaceMap BuildFaceMap(const std::vector<QVector3D>& pos, int ss) {
    const int W = kFaceWidth * ss, H = kFaceHeight * ss;
    // Vertex normals.
    std::vector<QVector3D> vn(pos.size());
    for (const auto& t : HeadTriangles()) {
        const QVector3D n = QVector3D::crossProduct(pos[size_t(t[1])] - pos[size_t(t[0])],
                                                    pos[size_t(t[2])] - pos[size_t(t[0])]);
        for (int k : t) vn[size_t(k)] += n;
    }
    for (auto& n : vn) n.normalize();
    // A larger z is nearer the viewer. Samples that no triangle reaches keep -infinity.
    std::vector<float> zbuf(size_t(W) * H, -std::numeric_limits<float>::infinity());
    std::vector<QVector3D> nb(size_t(W) * H), pb(size_t(W) * H);
    std::vector<std::array<float, 7>> cb(size_t(W) * H);
    for (const auto& t : HeadTriangles()) {
        QPointF s[3];
        for (int k = 0; k < 3; ++k) s[k] = FacePixel(pos[size_t(t[size_t(k)])]) * ss;
        // This is twice the signed screen area. Dividing the edge functions by it makes the
        // weights positive inside the triangle for either winding, and near-degenerate triangles
        // are skipped.
        const double area =
            (s[1].x() - s[0].x()) * (s[2].y() - s[0].y()) - (s[1].y() - s[0].y()) * (s[2].x() - s[0].x());
        if (std::abs(area) < 1e-9) continue;
        // The triangle's bounding box is clamped to the raster, so parts outside the picture are
        // dropped.
        const int x0 = std::max(0, int(std::floor(std::min({s[0].x(), s[1].x(), s[2].x()}))));
        const int x1 = std::min(W - 1, int(std::ceil(std::max({s[0].x(), s[1].x(), s[2].x()}))));
        const int y0 = std::max(0, int(std::floor(std::min({s[0].y(), s[1].y(), s[2].y()}))));
        const int y1 = std::min(H - 1, int(std::ceil(std::max({s[0].y(), s[1].y(), s[2].y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                auto edge = [&](const QPointF& a, const QPointF& b) {
                    return (b.x() - a.x()) * (py - a.y()) - (b.y() - a.y()) * (px - a.x());
                };
                // These are barycentric weights of the sample point; a sample at the triangle's
                // centroid gets 1/3 each.
                const double w0 = edge(s[1], s[2]) / area, w1 = edge(s[2], s[0]) / area, w2 = 1 - w0 - w1;
                // The small tolerance keeps samples lying exactly on a shared edge.
                if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
                const QVector3D& a = pos[size_t(t[0])];
                const QVector3D& b = pos[size_t(t[1])];
                const QVector3D& c = pos[size_t(t[2])];
                const float z = float(w0 * a.z() + w1 * b.z() + w2 * c.z());
                const size_t i = size_t(y) * W + x;
                if (z <= zbuf[i]) continue;
                zbuf[i] = z;
                QVector3D n = vn[size_t(t[0])] * float(w0) + vn[size_t(t[1])] * float(w1) +
                              vn[size_t(t[2])] * float(w2);
                // Normals are turned towards +z, the viewer, whatever the triangle's winding.
                if (n.z() < 0) n = -n;
                nb[i] = n.normalized();
                pb[i] = a * float(w0) + b * float(w1) + c * float(w2);
                // Paint weights are spread over the 7 class slots by the vertex classes. They sum
                // to 1 per sample; for example, a sample one third of the way from a Lip corner
                // gets a matching share in the Lip slot.
                std::array<float, 7> cls{};
                cls[head::kVertexPaint[t[0]]] += float(w0);
                cls[head::kVertexPaint[t[1]]] += float(w1);
                cls[head::kVertexPaint[t[2]]] += float(w2);
                cb[i] = cls;
            }
    }
    FaceMap m;
    // The map has the picture size, not the supersampled size.
    m.width = kFaceWidth;
    m.height = kFaceHeight;
    const size_t n = size_t(kFaceWidth) * kFaceHeight;
    m.coverage.assign(n, 0);
    m.depth.assign(n, 0);
    // Uncovered pixels keep coverage 0, depth 0, normal (0, 0, 1), a zero position and zero paint.
    m.normal.assign(n, QVector3D(0, 0, 1));
    m.position.assign(n, QVector3D());
    m.paint.assign(n, {});
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            int hits = 0;
            float z = 0;
            QVector3D nn, pp;
            std::array<float, 7> cls{};
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    const size_t k = size_t(y * ss + j) * W + size_t(x * ss + i);
                    if (!std::isfinite(zbuf[k])) continue;
                    ++hits;
                    z += zbuf[k];
                    nn += nb[k];
                    pp += pb[k];
                    for (int c = 0; c < 7; ++c) cls[size_t(c)] += cb[k][size_t(c)];
                }
            const size_t o = m.at(x, y);
            // With ss = 2 and 3 of 4 samples hit, coverage is 0.75.
            m.coverage[o] = float(hits) / float(ss * ss);
            if (!hits) continue;
            // Values are averaged over the hit samples only, so edge pixels carry full-surface
            // values and coverage records how much of the pixel was covered.
            m.depth[o] = z / hits;
            m.normal[o] = nn.normalized();
            m.position[o] = pp / float(hits);
            for (int c = 0; c < 7; ++c) m.paint[o][size_t(c)] = cls[size_t(c)] / hits;
        }
    return m;
}

}  // namespace mirra::scenery
