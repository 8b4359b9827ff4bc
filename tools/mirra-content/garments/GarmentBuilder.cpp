/*
 * Builds a garment mesh around a body: chosen body triangles become cloth faces sharing one
 * garment vertex per body vertex; shaping passes move those vertices off and round the skin; extra
 * cloth (extensions, skirt tubes, collars, hem bands) is added as pinned vertices. pos_, body_v_
 * and pinned_ are parallel arrays by garment vertex, grown only by newVertex. ofBody_ is filled
 * only by addBodyFaces, so grid-based passes find nothing before it runs. Face corners carry panel
 * and (s, t) in cm, which flattenPanels flattens; band faces are left out of adjacency, edge
 * loops, normals and flattening.
 */
#include "GarmentBuilder.h"

#include "platform/BoundaryLoops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>
#include <tuple>

namespace mirra::garmentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Drops the vertical component, for directions and distances measured in the horizontal plane.
osg::Vec3d Horizontal(osg::Vec3d v) {
    v.y() = 0;
    return v;
}

// Radial part of p about a line through c along unit axis a.
osg::Vec3d Radial(const osg::Vec3d& p, const osg::Vec3d& c, const osg::Vec3d& a) {
    osg::Vec3d d = p - c;
    // Subtracts the part along the axis; a must be unit length for the result to be perpendicular
    // to it.
    return d - a * (d * a);
}

// 2D convex hull (x, z), counter-clockwise.
std::vector<osg::Vec2d> Hull(std::vector<osg::Vec2d> pts) {
    // Monotone chain: points are sorted by x, then z, and the lower hull is built forwards and the
    // upper hull backwards. Fewer than three points come back unchanged.
    if (pts.size() < 3) return pts;
    std::sort(pts.begin(), pts.end(), [](const osg::Vec2d& a, const osg::Vec2d& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    const auto cross = [](const osg::Vec2d& o, const osg::Vec2d& a, const osg::Vec2d& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<osg::Vec2d> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    // t marks where the upper hull starts, so the lower hull is never popped.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    // The last point written repeats the first, so it is dropped.
    h.resize(k - 1);
    return h;
}

// Distance from c along direction (sin a, cos a) in (x, z) to the hull's boundary.
double HullRadius(const std::vector<osg::Vec2d>& hull, const osg::Vec2d& c, double angle) {
    // Same angle convention as addTube's theta: angle 0 points along +z, π/2 along +x.
    const osg::Vec2d d(std::sin(angle), std::cos(angle));
    double best = 0;
    for (size_t i = 0; i < hull.size(); ++i) {
        const osg::Vec2d p = hull[i] - c, q = hull[(i + 1) % hull.size()] - c;
        const osg::Vec2d e = q - p;
        // Solves c + t d = p + u e by Cramer's rule; edges parallel to the ray are skipped.
        const double den = d.x() * (-e.y()) - d.y() * (-e.x());
        if (std::abs(den) < 1e-12) continue;
        const double t = (p.x() * (-e.y()) - p.y() * (-e.x())) / den;
        const double u = (d.x() * p.y() - d.y() * p.x()) / den;
        // Keeps the farthest forward crossing; the result is 0 when the ray meets no edge, for
        // instance on an empty hull.
        if (t > 0 && u >= -1e-9 && u <= 1 + 1e-9) best = std::max(best, t);
    }
    return best;
}

}  // namespace

// Panels on a chart other than the torso's are forced to tUp = false, which extendDown reads to
// choose the way t grows. The returned index is what faces, tubes and collars take as their panel.
int GarmentBuilder::addPanel(Panel p) {
    if (p.chart != kNoChart && p.chart != kTorsoChart) p.tUp = false;
    panels_.push_back(std::move(p));
    return static_cast<int>(panels_.size()) - 1;
}

// Appends to all three parallel arrays together, unpinned; the new vertex's index is the new size
// minus one.
int GarmentBuilder::newVertex(const osg::Vec3d& p, int bodyVertex) {
    pos_.push_back(p);
    body_v_.push_back(bodyVertex);
    pinned_.push_back(0);
    return static_cast<int>(pos_.size()) - 1;
}

// Gives -1 before addBodyFaces has made the map, for a negative body vertex, and for body vertices
// no kept face uses.
int GarmentBuilder::vertexOfBody(int bodyVertex) const {
    if (ofBody_.empty() || bodyVertex < 0) return -1;
    return ofBody_[static_cast<size_t>(bodyVertex)];
}

// One garment vertex per grid column, -1 where the grid has no body vertex or the cloth does not
// cover it.
std::vector<int> GarmentBuilder::gridRow(int chart, int row) const {
    const BodyGrid& g = body_.grid(chart);
    std::vector<int> out(static_cast<size_t>(g.cols), -1);
    for (int c = 0; c < g.cols; ++c) out[static_cast<size_t>(c)] = vertexOfBody(g.at(row, c));
    return out;
}

// keep and panelOf are called with body triangle indices. The body-to-garment map is sized on the
// first call and kept, so triangles kept in later calls share garment vertices. A body vertex gets
// a garment vertex, at its skin position, only the first time a face uses it.
void GarmentBuilder::addBodyFaces(const std::function<bool(int)>& keep,
                                  const std::function<int(int)>& panelOf) {
    if (ofBody_.empty()) ofBody_.assign(static_cast<size_t>(body_.vertexCount()), -1);
    const auto& tris = body_.mesh().triangles;
    for (int i = 0; i < static_cast<int>(tris.size()); ++i) {
        if (!keep(i)) continue;
        const int panel = panelOf(i);
        // at() throws std::out_of_range when panelOf names a panel that was never added.
        const Panel& P = panels_.at(static_cast<size_t>(panel));
        GarmentFace f;
        const auto& gc = body_.corners(i);
        for (int k = 0; k < 3; ++k) {
            const int bv = tris[static_cast<size_t>(i)].v[static_cast<size_t>(k)];
            int& gv = ofBody_[static_cast<size_t>(bv)];
            if (gv < 0) gv = newVertex(body_.position(bv), bv);
            GarmentCorner& c = f.c[static_cast<size_t>(k)];
            c.v = gv;
            c.panel = panel;
            // Corners in the panel's own chart take grid coordinates: s is the arc along the row
            // from colStart, re-zeroed at colCentre when one is set, and t comes from the grid.
            // Other corners fall back to body x and y in cm. One vertex can thus carry different
            // s, t in faces of different panels.
            if (P.chart != kNoChart && gc[static_cast<size_t>(k)].chart == P.chart) {
                const BodyGrid& g = body_.grid(P.chart);
                c.s = g.arc(gc[k].row, P.colStart, gc[k].col);
                if (P.colCentre >= 0) c.s -= g.arc(gc[k].row, P.colStart, P.colCentre);
                c.t = g.tAt(gc[k].row, gc[k].col);
            } else {
                c.s = body_.position(bv).x();
                c.t = body_.position(bv).y();
            }
        }
        faces_.push_back(f);
    }
}

// Puts each unpinned vertex that follows a body vertex at that vertex's skin point plus gap(v)
// along its normal. It starts afresh from the skin each time, so a second call replaces earlier
// offsets instead of adding to them.
void GarmentBuilder::inflate(const std::function<double(int)>& gap) {
    for (int v = 0; v < vertexCount(); ++v) {
        const int bv = body_v_[static_cast<size_t>(v)];
        if (pinned_[static_cast<size_t>(v)] || bv < 0) continue;
        pos_[static_cast<size_t>(v)] = body_.position(bv) + body_.normal(bv) * gap(v);
    }
}

// Cloth adjacency from non-band faces, each list sorted and free of repeats through std::set;
// vertices used only by bands get empty lists.
std::vector<std::vector<int>> GarmentBuilder::neighbours() const {
    std::vector<std::set<int>> n(pos_.size());
    for (const auto& f : faces_) {
        if (f.band) continue;
        for (int k = 0; k < 3; ++k) {
            const int a = f.c[static_cast<size_t>(k)].v, b = f.c[static_cast<size_t>((k + 1) % 3)].v;
            n[static_cast<size_t>(a)].insert(b);
            n[static_cast<size_t>(b)].insert(a);
        }
    }
    std::vector<std::vector<int>> out(pos_.size());
    for (size_t i = 0; i < n.size(); ++i) out[i].assign(n[i].begin(), n[i].end());
    return out;
}

// Every vertex, pinned or not, is pushed out in at most three steps until the nearest skin within
// gap + 1 cm is at least gap away. Only the body regions that clearOf gives for its body vertex
// are searched.
void GarmentBuilder::collide(const std::function<double(int)>& gap) {
    for (int v = 0; v < vertexCount(); ++v) {
        const double g = gap(v);
        osg::Vec3d& p = pos_[static_cast<size_t>(v)];
        const int bv = body_v_[static_cast<size_t>(v)];
        const unsigned regions = body_.clearOf(bv);
        // Out along the vertex's own body normal, so neighbours do not cross over each other.
        const osg::Vec3d& n = body_.normal(bv);
        for (int step = 0; step < 3; ++step) {
            const BodySurface::Hit h = body_.nearest(p, g + 1.0, regions);
            // Stops when no skin is within reach or the vertex is already clear, with 1e-4 cm of
            // slack.
            if (!h.found || h.signedDistance >= g - 1e-4) break;
            // Skin facing another way is another part of the body (the far side of a crease):
            // pushing along the vertex's normal would go through it, so go out the short way.
            const double facing = n * h.normal;
            if (facing < 0.3) {
                p = h.point + h.normal * g;
                break;
            }
            // The deficit is divided by the cosine between the two normals, because moving at an
            // angle gains less distance: 0.5 cm short with facing 0.8 moves 0.625 cm. The floor of
            // 0.7 caps the factor near 1.43.
            p += n * ((g - h.signedDistance) / std::max(0.7, facing));
        }
    }
}

// Moves each vertex along its body vertex's normal until its height above that body vertex,
// measured along the normal, is at least `least`; its sideways position is untouched.
void GarmentBuilder::keepInFront(double least) {
    for (size_t v = 0; v < pos_.size(); ++v) {
        const int bv = body_v_[v];
        const osg::Vec3d& n = body_.normal(bv);
        const double dn = (pos_[v] - body_.position(bv)) * n;
        if (dn < least) pos_[v] += n * (least - dn);
    }
}

// Each iteration computes every new position from the old ones, swaps them in, then runs collide,
// so the smoothing cannot leave cloth inside the body.
void GarmentBuilder::relax(int iterations, double lambda, const std::function<double(int)>& gap) {
    const auto nb = neighbours();
    std::vector<osg::Vec3d> next(pos_.size());
    for (int it = 0; it < iterations; ++it) {
        for (size_t v = 0; v < pos_.size(); ++v) {
            next[v] = pos_[v];
            if (pinned_[v] || nb[v].empty()) continue;
            osg::Vec3d avg;
            for (int w : nb[v]) avg += pos_[static_cast<size_t>(w)];
            avg /= static_cast<double>(nb[v].size());
            // Only across the skin: sliding along it would drag the cloth's pattern out of shape.
            const int bv = body_v_[v];
            const osg::Vec3d n = bv >= 0 ? body_.normal(bv) : osg::Vec3d();
            // Moves by lambda times the normal component of the pull towards the neighbours'
            // average. Example: with the average 1 cm further out and lambda 0.5, the vertex moves
            // out 0.5 cm.
            next[v] = pos_[v] + n * ((avg - pos_[v]) * n * lambda);
            // Never closer to the skin than the gap, measured from the vertex it follows.
            const double dn = (next[v] - body_.position(bv)) * n, g = gap(static_cast<int>(v));
            // This only keeps the gap over the followed body vertex; collide afterwards deals with
            // the rest of the skin.
            if (dn < g) next[v] += n * (g - dn);
        }
        pos_.swap(next);
        collide(gap);
    }
}

// Unfolds each panel into a flat pattern. The corners' current s, t give a starting layout, and
// edge springs with the cloth's 3D edge lengths pull it to size. The result is rotated and shifted
// back onto the start, then written into the corners.
void GarmentBuilder::flattenPanels(int iterations) {
    for (int panel = 0; panel < static_cast<int>(panels_.size()); ++panel) {
        // A node per garment vertex and place on the panel: where a panel closes round on itself
        // (a sleeve, a collar) the vertices of its cut appear at both ends.
        std::map<std::tuple<int, long, long>, int> node;
        std::vector<osg::Vec2d> x, start;
        std::vector<std::array<int, 3>> tris;
        for (const auto& f : faces_) {
            if (f.band || f.c[0].panel != panel) continue;
            std::array<int, 3> t{};
            for (int k = 0; k < 3; ++k) {
                const GarmentCorner& c = f.c[static_cast<size_t>(k)];
                // The key rounds s and t to 0.01 cm, so corners of one vertex at the same place in
                // different faces merge into one node.
                auto [it, inserted] =
                    node.try_emplace(std::make_tuple(c.v, std::lround(c.s * 100), std::lround(c.t * 100)),
                                     static_cast<int>(x.size()));
                if (inserted) x.emplace_back(c.s, c.t);
                t[static_cast<size_t>(k)] = it->second;
            }
            tris.push_back(t);
        }
        if (x.empty()) continue;
        std::vector<int> vertexOf(x.size());
        // Recovers each node's garment vertex from its key.
        for (const auto& [key, n] : node) vertexOf[static_cast<size_t>(n)] = std::get<0>(key);
        // Grid panels start from arc lengths round the cloth's own rows (the body's would be
        // far too short where the cloth hangs clear of it).
        const Panel& P = panels_[static_cast<size_t>(panel)];
        // Only for grid panels with a centre column; a node whose body vertex is off the chart
        // keeps its starting s.
        if (P.chart != kNoChart && P.colCentre >= 0) {
            const BodyGrid& g = body_.grid(P.chart);
            const auto at = [&](int r, int c) {
                const int bv = g.at(r, c);
                const int v = vertexOfBody(bv);
                return v >= 0 ? pos_[static_cast<size_t>(v)] : (bv >= 0 ? body_.position(bv) : osg::Vec3d());
            };
            for (size_t k = 0; k < x.size(); ++k) {
                const int bv = body_v_[static_cast<size_t>(vertexOf[k])];
                const int r = body_.rowOf(P.chart, bv), c = body_.colOf(P.chart, bv);
                if (r < 0 || c < 0) continue;
                // The sign of the starting s tells which way round the row to walk from the centre
                // column.
                const int dir = x[k].x() >= 0 ? 1 : -1;
                double arc = 0;
                osg::Vec3d prev = at(r, P.colCentre);
                bool broken = g.at(r, P.colCentre) < 0;
                // Sums the garment's current edge lengths along the row, wrapping round the grid's
                // columns; a grid hole on the way leaves the node's starting s as it was.
                for (int cc = P.colCentre; cc != c && !broken;) {
                    cc = (cc + dir + g.cols) % g.cols;
                    if (g.at(r, cc) < 0) broken = true;
                    const osg::Vec3d q = at(r, cc);
                    arc += (q - prev).length();
                    prev = q;
                }
                if (!broken) x[k].x() = dir * arc;
            }
        }
        std::set<std::pair<int, int>> edgeSet;
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) {
                const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
                edgeSet.insert({std::min(a, b), std::max(a, b)});
            }
        struct Spring {
            int a, b;
            double rest;
        };
        std::vector<Spring> springs;
        // The rest length is the current 3D length between the two garment vertices, so the flat
        // pattern keeps the cloth's size, not the body's.
        for (const auto& [a, b] : edgeSet)
            springs.push_back({a, b,
                               (pos_[static_cast<size_t>(vertexOf[static_cast<size_t>(a)])] -
                                pos_[static_cast<size_t>(vertexOf[static_cast<size_t>(b)])])
                                   .length()});
        start = x;
        // Each spring moves both ends by half its error, updating x in place, so later springs
        // already see earlier corrections. Example: rest 1 cm, length 1.2 cm: each end moves 0.1
        // cm towards the other.
        const auto springsRun = [&](int count) {
            for (int it = 0; it < count; ++it)
                for (const Spring& sp : springs) {
                    osg::Vec2d d = x[static_cast<size_t>(sp.b)] - x[static_cast<size_t>(sp.a)];
                    const double len = d.length();
                    if (len < 1e-9) continue;
                    const osg::Vec2d corr = d * (0.5 * (len - sp.rest) / len);
                    x[static_cast<size_t>(sp.a)] += corr;
                    x[static_cast<size_t>(sp.b)] -= corr;
                }
        };
        springsRun(iterations);
        // Back onto the starting layout's place and direction (best rotation and shift).
        osg::Vec2d ca, cb;
        for (size_t i = 0; i < x.size(); ++i) ca += start[i], cb += x[i];
        ca /= static_cast<double>(x.size());
        cb /= static_cast<double>(x.size());
        double sxx = 0, sxy = 0;
        // sxx and sxy are the dot and cross sums of the centred layouts; atan2 of them gives the
        // least-squares rotation of the sprung layout onto the start, without scaling.
        for (size_t i = 0; i < x.size(); ++i) {
            const osg::Vec2d p = x[i] - cb, q = start[i] - ca;
            sxx += p.x() * q.x() + p.y() * q.y();
            sxy += p.x() * q.y() - p.y() * q.x();
        }
        const double angle = std::atan2(sxy, sxx), cs = std::cos(angle), sn = std::sin(angle);
        for (auto& p : x) {
            const osg::Vec2d d = p - cb;
            p = ca + osg::Vec2d(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
        }
        // Writes back through the same rounded keys, so every corner finds its node.
        for (auto& f : faces_) {
            if (f.band || f.c[0].panel != panel) continue;
            for (auto& c : f.c) {
                const osg::Vec2d& p = x[static_cast<size_t>(
                    node.at(std::make_tuple(c.v, std::lround(c.s * 100), std::lround(c.t * 100))))];
                c.s = p.x();
                c.t = p.y();
            }
        }
    }
}

// Hangs rows of new cloth below a ring of garment vertices down to bottomY, each column flaring
// out from the ring's centre by flare cm per cm of drop. Rows are about step apart: a ring at mean
// y 90 with bottomY 40 and step 5 gets 10 rows, and at least one row is always added. New vertices
// are pinned and follow their ring vertex's body vertex.
void GarmentBuilder::extendDown(const std::vector<int>& ring, double bottomY, double step, double flare) {
    const size_t n = ring.size();
    osg::Vec3d centre;
    double y0 = 0;
    for (int v : ring) centre += pos_[static_cast<size_t>(v)], y0 += pos_[static_cast<size_t>(v)].y();
    centre /= static_cast<double>(n);
    y0 /= static_cast<double>(n);
    const int rows = std::max(1, static_cast<int>(std::lround((y0 - bottomY) / step)));
    // The face above each edge of the ring: its panel, the corners' places and its direction.
    struct EdgeFace {
        GarmentCorner a, b;
        bool forward = true;  // the face runs ring[j] -> ring[j + 1]
        bool found = false;
    };
    std::vector<EdgeFace> above(n);
    // For each ring edge, finds a cloth face that uses it and records which way it runs; an edge
    // with no such face gets no cloth below it.
    for (const auto& f : faces_) {
        if (f.band) continue;
        for (int k = 0; k < 3; ++k) {
            const GarmentCorner& p = f.c[static_cast<size_t>(k)];
            const GarmentCorner& q = f.c[static_cast<size_t>((k + 1) % 3)];
            for (size_t j = 0; j < n; ++j) {
                const int a = ring[j], b = ring[(j + 1) % n];
                if (p.v == a && q.v == b) above[j] = {p, q, true, true};
                if (p.v == b && q.v == a) above[j] = {q, p, false, true};
            }
        }
    }
    std::vector<int> prev = ring;
    for (int r = 1; r <= rows; ++r) {
        const double f = static_cast<double>(r) / rows;
        std::vector<int> next(n);
        for (size_t j = 0; j < n; ++j) {
            const osg::Vec3d& p = pos_[static_cast<size_t>(ring[j])];
            osg::Vec3d out = Horizontal(p - centre);
            out.normalize();
            // Each column drops the fraction f of its own height above bottomY, so the last row
            // lies exactly at bottomY even when the ring is not level.
            const double drop = (p.y() - bottomY) * f;
            const int v = newVertex(p - osg::Vec3d(0, drop, 0) + out * (flare * drop),
                                    body_v_[static_cast<size_t>(ring[j])]);
            pinned_[static_cast<size_t>(v)] = 1;
            next[j] = v;
        }
        for (size_t j = 0; j < n; ++j) {
            const EdgeFace& e = above[j];
            if (!e.found) continue;
            const size_t j2 = (j + 1) % n;
            const double d0 = (pos_[static_cast<size_t>(ring[j])].y() - bottomY),
                         d1 = (pos_[static_cast<size_t>(ring[j2])].y() - bottomY);
            // Panel t runs down the leg (limb panels) or up (others).
            const double sign = panels_[static_cast<size_t>(e.a.panel)].tUp ? -1.0 : 1.0;
            // Panel coordinates continue those of the face above: s is kept, and t moves by the
            // vertical drop, downwards for tUp panels and upwards for the others. Flare does not
            // enter t.
            GarmentCorner a{prev[j], e.a.panel, e.a.s, e.a.t + sign * d0 * (r - 1) / rows};
            GarmentCorner b{prev[j2], e.a.panel, e.b.s, e.b.t + sign * d1 * (r - 1) / rows};
            GarmentCorner c{next[j2], e.a.panel, e.b.s, e.b.t + sign * d1 * r / rows};
            GarmentCorner d{next[j], e.a.panel, e.a.s, e.a.t + sign * d0 * r / rows};
            GarmentFace f1, f2;
            // The face above runs the edge one way; the cloth below runs it the other way.
            if (e.forward) {
                f1.c = {b, a, d};
                f2.c = {b, d, c};
            } else {
                f1.c = {a, b, c};
                f2.c = {a, c, d};
            }
            faces_.push_back(f1);
            faces_.push_back(f2);
        }
        prev = next;
    }
}

// Splits the quad a-b-c-d into triangles a-b-c and a-c-d, reversing both when the normal (b - a) ×
// (d - a) points against `facing`, so callers may list the corners either way round.
void GarmentBuilder::addQuadFacing(const GarmentCorner& a, const GarmentCorner& b, const GarmentCorner& c,
                                   const GarmentCorner& d, const osg::Vec3d& facing) {
    const osg::Vec3d pa = pos_[static_cast<size_t>(a.v)];
    const osg::Vec3d n = (pos_[static_cast<size_t>(b.v)] - pa) ^ (pos_[static_cast<size_t>(d.v)] - pa);
    GarmentFace f1, f2;
    if (n * facing >= 0) {
        f1.c = {a, b, c};
        f2.c = {a, c, d};
    } else {
        f1.c = {a, c, b};
        f2.c = {a, d, c};
    }
    faces_.push_back(f1);
    faces_.push_back(f2);
}

// Collects the directed edges of cloth faces, bands excluded, and hands them to BoundaryLoops to
// find the cloth's open edges.
std::vector<std::vector<int>> GarmentBuilder::edgeLoops() const {
    std::set<std::pair<int, int>> edges;
    for (const auto& f : faces_)
        if (!f.band)
            for (int k = 0; k < 3; ++k)
                edges.insert({f.c[static_cast<size_t>(k)].v, f.c[static_cast<size_t>((k + 1) % 3)].v});
    return BoundaryLoops(edges);
}

// Loops are found once, before any vertex moves. Each iteration moves every unpinned loop vertex
// halfway to the midpoint of its two loop neighbours, using the loop's old positions, then runs
// collide on the whole cloth. Loops of fewer than three vertices are skipped.
void GarmentBuilder::smoothEdges(int iterations, const std::function<double(int)>& gap) {
    const auto loops = edgeLoops();
    for (int it = 0; it < iterations; ++it) {
        for (const auto& loop : loops) {
            const size_t n = loop.size();
            if (n < 3) continue;
            std::vector<osg::Vec3d> next(n);
            for (size_t i = 0; i < n; ++i) {
                const osg::Vec3d& a = pos_[static_cast<size_t>(loop[(i + n - 1) % n])];
                const osg::Vec3d& b = pos_[static_cast<size_t>(loop[(i + 1) % n])];
                const osg::Vec3d& p = pos_[static_cast<size_t>(loop[i])];
                next[i] = pinned_[static_cast<size_t>(loop[i])] ? p : p + ((a + b) * 0.5 - p) * 0.5;
            }
            for (size_t i = 0; i < n; ++i) pos_[static_cast<size_t>(loop[i])] = next[i];
        }
        collide(gap);
    }
}

void GarmentBuilder::drapeTorso(int fromRow, int toRow, double slope) {
    // Row by row downwards, the cloth may not come in by more than `slope` per cm of drop inside
    // the outline of the row above: the outline is followed along each vertex's own direction,
    // so neighbours keep their order round the body.
    const BodyGrid& g = body_.grid(kTorsoChart);
    // Each row is tested against the outline of the row above as already moved, so a wide top
    // carries down row after row.
    for (int r = fromRow - 1; r >= toRow; --r) {
        std::vector<osg::Vec2d> above;
        for (int c = 0; c < g.cols; ++c) {
            const int v = vertexOfBody(g.at(r + 1, c));
            if (v >= 0)
                above.emplace_back(pos_[static_cast<size_t>(v)].x(), pos_[static_cast<size_t>(v)].z());
        }
        if (above.size() < static_cast<size_t>(g.cols)) continue;  // a ring broken by the arm holes
        const osg::Vec2d centre(g.centre[static_cast<size_t>(r)].x(), g.centre[static_cast<size_t>(r)].z());
        // dy is the drop between the mean heights of the two rows.
        const double dy = g.meanY[static_cast<size_t>(r + 1)] - g.meanY[static_cast<size_t>(r)];
        for (int c = 0; c < g.cols; ++c) {
            const int v = vertexOfBody(g.at(r, c));
            if (v < 0 || pinned_[static_cast<size_t>(v)]) continue;
            osg::Vec3d& p = pos_[static_cast<size_t>(v)];
            osg::Vec2d d(p.x() - centre.x(), p.z() - centre.y());
            const double rad = d.normalize();
            // Distance from the centre to the outline above along d.
            double reach = 0;
            const size_t n = above.size();
            // Casts a ray from the row centre along d against each edge of the outline; the
            // farthest crossing is the reach.
            for (size_t k = 0; k < n; ++k) {
                const osg::Vec2d a = above[k] - centre, b = above[(k + 1) % n] - centre;
                const osg::Vec2d e = b - a;
                const double den = d.x() * (-e.y()) - d.y() * (-e.x());
                if (std::abs(den) < 1e-12) continue;
                const double t = (a.x() * (-e.y()) - a.y() * (-e.x())) / den;
                const double u = (d.x() * a.y() - d.y() * a.x()) / den;
                if (t > 0 && u >= 0 && u <= 1) reach = std::max(reach, t);
            }
            // Example: reach 16 cm, slope 0.3 and dy 2 cm give need 15.4 cm, so a vertex at 14 cm
            // moves out to 15.4 cm along d, and one further out stays. Only x and z change.
            const double need = reach - slope * dy;
            if (rad < need) {
                p.x() = centre.x() + d.x() * need;
                p.z() = centre.y() + d.y() * need;
            }
        }
    }
}

// For each column, walking rows fromRow to toRow, the radius about the limb's axis may shrink by
// at most slope per cm between row centres. prev carries the allowed radius down the column and
// restarts at any missing or pinned vertex.
void GarmentBuilder::drapeLimb(int chart, int fromRow, int toRow, double slope) {
    const BodyGrid& g = body_.grid(chart);
    for (int c = 0; c < g.cols; ++c) {
        double prev = -1;
        for (int r = fromRow; r <= toRow; ++r) {
            const int v = vertexOfBody(g.at(r, c));
            if (v < 0 || pinned_[static_cast<size_t>(v)]) {
                prev = -1;
                continue;
            }
            osg::Vec3d& p = pos_[static_cast<size_t>(v)];
            const osg::Vec3d centre = g.centre[static_cast<size_t>(r)], axis = g.axis(r);
            osg::Vec3d d = Radial(p, centre, axis);
            const double rad = d.normalize();
            if (prev >= 0) {
                const double ds =
                    (g.centre[static_cast<size_t>(r)] - g.centre[static_cast<size_t>(r - 1)]).length();
                const double need = prev - slope * ds;
                if (rad < need) p += d * (need - rad);
                // Keeps the larger of the actual and required radius, so a vertex that hangs wider
                // raises the limit for the rows after it.
                prev = std::max(rad, need);
            } else {
                prev = rad;
            }
        }
    }
}

// Adds extra(r) cm of radial room about the limb axis to each unpinned vertex in rows
// fromRow..toRow; a negative value pulls the cloth in.
void GarmentBuilder::easeLimb(int chart, int fromRow, int toRow, const std::function<double(int)>& extra) {
    const BodyGrid& g = body_.grid(chart);
    for (int r = fromRow; r <= toRow; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const int v = vertexOfBody(g.at(r, c));
            if (v < 0 || pinned_[static_cast<size_t>(v)]) continue;
            osg::Vec3d& p = pos_[static_cast<size_t>(v)];
            osg::Vec3d d = Radial(p, g.centre[static_cast<size_t>(r)], g.axis(r));
            d.normalize();
            p += d * extra(r);
        }
}

// Pulls in unpinned vertices that stand further from the limb axis than the body's own radius plus
// gap; closer vertices are never pushed out.
void GarmentBuilder::hugLimb(int chart, int fromRow, int toRow, double gap) {
    const BodyGrid& g = body_.grid(chart);
    for (int r = fromRow; r <= toRow; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const int bv = g.at(r, c);
            const int v = vertexOfBody(bv);
            if (v < 0 || pinned_[static_cast<size_t>(v)]) continue;
            const osg::Vec3d centre = g.centre[static_cast<size_t>(r)], axis = g.axis(r);
            osg::Vec3d& p = pos_[static_cast<size_t>(v)];
            const double want = Radial(body_.position(bv), centre, axis).length() + gap;
            osg::Vec3d d = Radial(p, centre, axis);
            const double rad = d.normalize();
            if (rad > want) p -= d * (rad - want);
        }
}

// Works like hugLimb about the torso row's centre, but measured horizontally, so heights stay as
// they are.
void GarmentBuilder::hugTorso(int fromRow, int toRow, double gap) {
    const BodyGrid& g = body_.grid(kTorsoChart);
    for (int r = fromRow; r <= toRow; ++r)
        for (int c = 0; c < g.cols; ++c) {
            const int bv = g.at(r, c);
            const int v = vertexOfBody(bv);
            if (v < 0 || pinned_[static_cast<size_t>(v)]) continue;
            const osg::Vec3d centre = Horizontal(g.centre[static_cast<size_t>(r)]);
            osg::Vec3d& p = pos_[static_cast<size_t>(v)];
            const double want = (Horizontal(body_.position(bv)) - centre).length() + gap;
            osg::Vec3d d = Horizontal(p) - centre;
            const double rad = d.normalize();
            if (rad > want) p -= d * (rad - want);
        }
}

// Builds a collar of three strips (stand, fold and fall) on the highest cloth edge loop. Each
// neckline vertex gets a row of new pinned vertices, offset outward from the neckline's centre and
// upward.
void GarmentBuilder::addCollar(int panel, double stand, double fall) {
    // The neckline: the highest loop of cloth edge.
    const auto loops = edgeLoops();
    const std::vector<int>* neck = nullptr;
    double best = -1e9;
    for (const auto& l : loops) {
        double y = 0;
        for (int v : l) y += pos_[static_cast<size_t>(v)].y();
        y /= static_cast<double>(l.size());
        // Loops under 8 vertices are ignored, so small openings cannot pass for the neckline.
        if (l.size() >= 8 && y > best) best = y, neck = &l;
    }
    if (!neck) throw std::runtime_error("no neckline to set a collar on");
    std::vector<int> loop = *neck;
    const size_t n = loop.size();
    osg::Vec3d centre;
    for (int v : loop) centre += pos_[static_cast<size_t>(v)];
    centre /= static_cast<double>(n);
    // Start at the back centre, so the collar's panel is cut there.
    size_t first = 0;
    // The back-most vertex, with the least z, becomes the first of the loop.
    for (size_t i = 0; i < n; ++i)
        if (pos_[static_cast<size_t>(loop[i])].z() < pos_[static_cast<size_t>(loop[first])].z()) first = i;
    std::rotate(loop.begin(), loop.begin() + static_cast<long>(first), loop.end());
    const osg::Vec3d up(0, 1, 0);
    // Profile of the collar: (out, up) offsets from the neckline, stand then fold then fall.
    const double prof[4][2] = {
        {0, 0}, {0.3, stand}, {0.9, stand + 0.35}, {0.9 + 0.5 * fall, stand - 0.95 * fall}};
    std::vector<std::array<int, 4>> rows(n);
    for (size_t i = 0; i < n; ++i) {
        const int v = loop[i];
        osg::Vec3d out = Horizontal(pos_[static_cast<size_t>(v)] - centre);
        out.normalize();
        rows[i][0] = v;
        for (int k = 1; k < 4; ++k) {
            const int w = newVertex(pos_[static_cast<size_t>(v)] + out * prof[k][0] + up * prof[k][1],
                                    body_v_[static_cast<size_t>(v)]);
            pinned_[static_cast<size_t>(w)] = 1;
            rows[i][static_cast<size_t>(k)] = w;
        }
    }
    // Panel coordinates: along the neckline, and down the collar's profile.
    std::vector<double> sAlong(n + 1, 0.0);
    // sAlong has n + 1 entries, the last being the whole loop's length, so the closing strip's far
    // side gets that length instead of 0 and the panel opens at the back.
    for (size_t i = 1; i <= n; ++i)
        sAlong[i] =
            sAlong[i - 1] +
            (pos_[static_cast<size_t>(loop[i % n])] - pos_[static_cast<size_t>(loop[i - 1])]).length();
    double tAt[4] = {0, 0, 0, 0};
    // t is the length along the profile from the neckline, row by row.
    for (int k = 1; k < 4; ++k)
        tAt[k] = tAt[k - 1] + std::hypot(prof[k][0] - prof[k - 1][0], prof[k][1] - prof[k - 1][1]);
    for (size_t i = 0; i < n; ++i) {
        const size_t i2 = (i + 1) % n;
        for (int k = 0; k < 3; ++k) {
            GarmentCorner a{rows[i][static_cast<size_t>(k)], panel, sAlong[i], tAt[k]};
            GarmentCorner b{rows[i2][static_cast<size_t>(k)], panel, sAlong[i + 1], tAt[k]};
            GarmentCorner c{rows[i2][static_cast<size_t>(k + 1)], panel, sAlong[i + 1], tAt[k + 1]};
            GarmentCorner d{rows[i][static_cast<size_t>(k + 1)], panel, sAlong[i], tAt[k + 1]};
            // Each strip faces away from the neck (the stand and the fall) or up (the fold).
            const osg::Vec3d pa = pos_[static_cast<size_t>(a.v)];
            osg::Vec3d want = Horizontal(pa - centre);
            if (k == 1) want = up;
            if (k == 2) want = want + up * 0.3;
            addQuadFacing(a, b, c, d, want);
        }
    }
}

// Builds a skirt tube from a closed ring of garment vertices down to spec.hemY. Each new ring's
// radii, about the ring's centre c in (x, z) at fixed angles theta, must clear the trunk and leg
// skin's convex hull by spec.gap. Otherwise they grow by flare − cling per cm of drop, are
// smoothed, kept off the hands and given folds. Returns every ring, the given one first.
std::vector<std::vector<int>> GarmentBuilder::addTube(const std::vector<int>& ring, const TubeSpec& spec,
                                                      int frontPanel, int backPanel, int frontFrom,
                                                      int frontTo) {
    const int N = static_cast<int>(ring.size());
    osg::Vec2d c;
    double yTop = 0;
    for (int v : ring) {
        // Throws on the first -1 in the ring.
        if (v < 0) throw std::runtime_error("tube ring has a gap");
        c += osg::Vec2d(pos_[static_cast<size_t>(v)].x(), pos_[static_cast<size_t>(v)].z());
        yTop += pos_[static_cast<size_t>(v)].y();
    }
    c /= N;
    yTop /= N;
    std::vector<double> theta(static_cast<size_t>(N)), rPrev(static_cast<size_t>(N)),
        y0(static_cast<size_t>(N));
    for (int j = 0; j < N; ++j) {
        const osg::Vec3d& p = pos_[static_cast<size_t>(ring[static_cast<size_t>(j)])];
        // atan2(x, z) makes angle 0 point along +z; sin and cos of theta rebuild the points
        // further down.
        theta[static_cast<size_t>(j)] = std::atan2(p.x() - c.x(), p.z() - c.y());
        rPrev[static_cast<size_t>(j)] = std::hypot(p.x() - c.x(), p.z() - c.y());
        y0[static_cast<size_t>(j)] = p.y();
    }
    // What the tube must clear: trunk and legs; the hands it must keep away from.
    std::vector<int> inside, hands;
    for (int v = 0; v < body_.vertexCount(); ++v) {
        const int reg = body_.region(v);
        const double y = body_.position(v).y();
        // Body vertices more than 2 cm above the ring's mean height are left out of both sets;
        // every arm vertex below that counts as a hand.
        if (y > yTop + 2) continue;
        if (reg == bodygen::kTorso || reg == bodygen::kLegLeft || reg == bodygen::kLegRight)
            inside.push_back(v);
        if (reg == bodygen::kArmLeft || reg == bodygen::kArmRight) hands.push_back(v);
    }
    // The number of rings is (yTop - hemY) / step rounded, at least 1.
    const int K = std::max(1, static_cast<int>(std::lround((yTop - spec.hemY) / spec.step)));
    std::vector<std::vector<int>> rings{ring};
    for (int k = 1; k <= K; ++k) {
        const double f = static_cast<double>(k) / K;
        std::vector<double> y(static_cast<size_t>(N));
        double yMean = 0;
        for (int j = 0; j < N; ++j) {
            // Each column moves linearly from its own start height to hemY, so the last ring is
            // level.
            y[static_cast<size_t>(j)] =
                y0[static_cast<size_t>(j)] + (spec.hemY - y0[static_cast<size_t>(j)]) * f;
            yMean += y[static_cast<size_t>(j)];
        }
        yMean /= N;
        const double dy = (yTop - spec.hemY) / K;
        std::vector<osg::Vec2d> slab;
        for (int v : inside) {
            const osg::Vec3d& p = body_.position(v);
            // Body points within step of the ring's mean height form the slab whose hull the tube
            // must clear.
            if (std::abs(p.y() - yMean) <= spec.step) slab.emplace_back(p.x(), p.z());
        }
        const std::vector<osg::Vec2d> hull = Hull(slab);
        std::vector<double> r(static_cast<size_t>(N)), floor(static_cast<size_t>(N));
        for (int j = 0; j < N; ++j) {
            // An empty or degenerate hull gives HullRadius 0, and then the floor is just the gap.
            floor[static_cast<size_t>(j)] = HullRadius(hull, c, theta[static_cast<size_t>(j)]) + spec.gap;
            r[static_cast<size_t>(j)] =
                std::max(floor[static_cast<size_t>(j)],
                         rPrev[static_cast<size_t>(j)] + (spec.flare - spec.cling) * dy);
        }
        // Three passes of a circular 1-2-1 blur, each clamped back to the floor, soften the
        // corners the hull leaves.
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<double> s(r.size());
            for (int j = 0; j < N; ++j)
                s[static_cast<size_t>(j)] = 0.25 * r[static_cast<size_t>((j + N - 1) % N)] +
                                            0.5 * r[static_cast<size_t>(j)] +
                                            0.25 * r[static_cast<size_t>((j + 1) % N)];
            for (int j = 0; j < N; ++j)
                r[static_cast<size_t>(j)] =
                    std::max(s[static_cast<size_t>(j)], floor[static_cast<size_t>(j)]);
        }
        // Keep clear of the hands hanging beside the skirt.
        for (int v : hands) {
            const osg::Vec3d& h = body_.position(v);
            if (std::abs(h.y() - yMean) > spec.step * 1.5) continue;
            const double ha = std::atan2(h.x() - c.x(), h.z() - c.y());
            const double hr = std::hypot(h.x() - c.x(), h.z() - c.y());
            for (int j = 0; j < N; ++j) {
                double da = std::abs(ha - theta[static_cast<size_t>(j)]);
                da = std::min(da, 2 * kPi - da);
                // Only columns within 4 cm of arc, at the hand's radius, of the hand's direction
                // are limited. Their radius is cut to sideClearance inside the hand, but never
                // below the floor.
                if (da * hr > 4.0) continue;
                const double limit = hr - spec.sideClearance;
                if (r[static_cast<size_t>(j)] > limit)
                    r[static_cast<size_t>(j)] = std::max(floor[static_cast<size_t>(j)], limit);
            }
        }
        // rPrev holds the radii before folds are added, so fold depth does not build up from ring
        // to ring.
        rPrev = r;
        std::vector<int> out(static_cast<size_t>(N));
        for (int j = 0; j < N; ++j) {
            double rr = r[static_cast<size_t>(j)];
            if (spec.folds > 0) {
                const double phase = spec.folds * theta[static_cast<size_t>(j)] + spec.foldPhase;
                // Soft folds hang as waves; pressed pleats fold sharply, one face forward.
                const double wave = spec.pleats ? 1.0 - (phase / (2 * kPi) - std::floor(phase / (2 * kPi)))
                                                : 0.5 + 0.5 * std::cos(phase);
                rr += spec.foldDepth * std::pow(f, spec.pleats ? 0.4 : 1.3) * wave;
            }
            const osg::Vec3d p(c.x() + rr * std::sin(theta[static_cast<size_t>(j)]),
                               y[static_cast<size_t>(j)],
                               c.y() + rr * std::cos(theta[static_cast<size_t>(j)]));
            // New vertices are pinned and follow the nearest trunk or leg body vertex.
            const int v = newVertex(p, body_.nearestVertex(p, inside));
            pinned_[static_cast<size_t>(v)] = 1;
            out[static_cast<size_t>(j)] = v;
        }
        rings.push_back(out);
    }
    // Arc lengths round each ring and down each column.
    std::vector<std::vector<double>> S(rings.size(), std::vector<double>(static_cast<size_t>(N + 1), 0.0));
    std::vector<std::vector<double>> T(rings.size(), std::vector<double>(static_cast<size_t>(N), 0.0));
    // S[k][j] is the arc round ring k from column 0 to j, with S[k][N] the whole circumference;
    // T[k][j] is the length down column j from the first ring.
    for (size_t k = 0; k < rings.size(); ++k)
        for (int j = 1; j <= N; ++j)
            S[k][static_cast<size_t>(j)] = S[k][static_cast<size_t>(j - 1)] +
                                           (pos_[static_cast<size_t>(rings[k][static_cast<size_t>(j % N)])] -
                                            pos_[static_cast<size_t>(rings[k][static_cast<size_t>(j - 1)])])
                                               .length();
    for (size_t k = 1; k < rings.size(); ++k)
        for (int j = 0; j < N; ++j)
            T[k][static_cast<size_t>(j)] = T[k - 1][static_cast<size_t>(j)] +
                                           (pos_[static_cast<size_t>(rings[k][static_cast<size_t>(j)])] -
                                            pos_[static_cast<size_t>(rings[k - 1][static_cast<size_t>(j)])])
                                               .length();
    const auto inFront = [&](int j) { return j >= frontFrom && j < frontTo; };
    // Columns frontFrom..frontTo-1 form the front panel, and the rest, wrapping round, the back.
    // Example: N = 32 with front 4..20 gives frontCentre 12 and backCentre (20 + 8) % 32 = 28.
    const int frontCentre = (frontFrom + frontTo) / 2,
              backCentre = (frontTo + (N - frontTo + frontFrom) / 2) % N;
    // Arc from column a forward to column b, wrapping past column N when b < a.
    const auto arcFrom = [&](size_t k, int a, int b) {
        return b >= a ? S[k][static_cast<size_t>(b)] - S[k][static_cast<size_t>(a)]
                      : S[k][static_cast<size_t>(N)] - S[k][static_cast<size_t>(a)] +
                            S[k][static_cast<size_t>(b)];
    };
    for (size_t k = 1; k < rings.size(); ++k)
        for (int j = 0; j < N; ++j) {
            const int j2 = (j + 1) % N;
            const bool front = inFront(j);
            const int panel = front ? frontPanel : backPanel;
            const int start = front ? frontFrom : frontTo;
            const auto corner = [&](size_t kk, int jj) {
                GarmentCorner gc;
                gc.v = rings[kk][static_cast<size_t>(jj)];
                gc.panel = panel;
                // s is measured from the panel's first column and re-zeroed at its centre column,
                // so it is negative on one side and positive on the other.
                gc.s = arcFrom(kk, start, jj) - arcFrom(kk, start, front ? frontCentre : backCentre);
                gc.t = T[kk][static_cast<size_t>(jj)];
                return gc;
            };
            GarmentCorner a = corner(k - 1, j), b = corner(k - 1, j2), cc = corner(k, j2), d = corner(k, j);
            // Outward winding: the quad's normal points away from the axis.
            addQuadFacing(a, b, cc, d, Horizontal(pos_[static_cast<size_t>(a.v)]) - osg::Vec3d(c.x(), 0, c.y()));
        }
    return rings;
}

// Sums the unnormalised normals of cloth faces, so larger faces weigh more; each face's winding
// decides its sign.
std::vector<osg::Vec3d> GarmentBuilder::vertexNormals() const {
    std::vector<osg::Vec3d> n(pos_.size());
    for (const auto& f : faces_) {
        if (f.band) continue;
        const osg::Vec3d& a = pos_[static_cast<size_t>(f.c[0].v)];
        const osg::Vec3d fn =
            (pos_[static_cast<size_t>(f.c[1].v)] - a) ^ (pos_[static_cast<size_t>(f.c[2].v)] - a);
        for (const auto& c : f.c) n[static_cast<size_t>(c.v)] += fn;
    }
    for (auto& v : n) v.normalize();
    return n;
}

// Gives every open cloth edge a band of the given thickness. Each loop vertex gets a pinned copy
// moved back along minus its vertex normal, and each loop edge a quad joining the two. Band
// corners copy the edge face's panel and s, t, so the texture carries over the edge; the band flag
// keeps later passes from treating bands as cloth.
void GarmentBuilder::addHemBands(double thickness) {
    const auto loops = edgeLoops();
    const auto normals = vertexNormals();
    // Corner data of each cloth edge a->b, from the face that runs it.
    std::map<std::pair<int, int>, std::pair<GarmentCorner, GarmentCorner>> edgeCorners;
    for (const auto& f : faces_)
        if (!f.band)
            for (int k = 0; k < 3; ++k)
                edgeCorners[{f.c[static_cast<size_t>(k)].v, f.c[static_cast<size_t>((k + 1) % 3)].v}] = {
                    f.c[static_cast<size_t>(k)], f.c[static_cast<size_t>((k + 1) % 3)]};
    for (const auto& loop : loops) {
        const size_t n = loop.size();
        std::vector<int> inner(n);
        for (size_t i = 0; i < n; ++i) {
            const int v = loop[i];
            inner[i] = newVertex(pos_[static_cast<size_t>(v)] - normals[static_cast<size_t>(v)] * thickness,
                                 body_v_[static_cast<size_t>(v)]);
            pinned_[static_cast<size_t>(inner[i])] = 1;
        }
        for (size_t i = 0; i < n; ++i) {
            const int a = loop[i], b = loop[(i + 1) % n];
            const auto it = edgeCorners.find({a, b});
            if (it == edgeCorners.end()) continue;
            GarmentCorner ca = it->second.first, cb = it->second.second;
            GarmentCorner ia = ca, ib = cb;
            ia.v = inner[i];
            ib.v = inner[(i + 1) % n];
            GarmentFace f1, f2;
            f1.band = f2.band = true;
            // The band runs the edge b -> a, opposite to its face, as a neighbouring triangle
            // across a shared edge must in a consistently wound mesh.
            f1.c = {cb, ca, ia};
            f2.c = {cb, ia, ib};
            faces_.push_back(f1);
            faces_.push_back(f2);
        }
    }
}

// For every garment vertex, computes the distance along cloth edges to the nearest open edge
// (hemDistance) and to the nearest seam (seamDistance), then copies the builder's arrays into the
// GarmentMesh. A vertex is a seam vertex when its cloth faces name more than one panel; seamRule,
// when set, is given each vertex with that verdict and has the last word.
GarmentMesh GarmentBuilder::finish(const std::function<bool(int, bool)>& seamRule) {
    GarmentMesh out;
    const size_t n = pos_.size();
    // Dijkstra over the cloth's edges from a set of sources.
    const auto nb = neighbours();
    const auto distanceFrom = [&](const std::vector<char>& source) {
        // Unreached vertices keep 1e9; stale queue entries are skipped by comparing them with the
        // best distance found so far.
        std::vector<double> d(n, 1e9);
        using Item = std::pair<double, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        for (size_t v = 0; v < n; ++v)
            if (source[v]) d[v] = 0, q.push({0.0, static_cast<int>(v)});
        while (!q.empty()) {
            const auto [dv, v] = q.top();
            q.pop();
            if (dv > d[static_cast<size_t>(v)]) continue;
            for (int w : nb[static_cast<size_t>(v)]) {
                const double nd = dv + (pos_[static_cast<size_t>(v)] - pos_[static_cast<size_t>(w)]).length();
                if (nd < d[static_cast<size_t>(w)]) d[static_cast<size_t>(w)] = nd, q.push({nd, w});
            }
        }
        return d;
    };
    std::vector<char> edge(n, 0), seam(n, 0);
    for (const auto& loop : edgeLoops())
        for (int v : loop) edge[static_cast<size_t>(v)] = 1;
    std::vector<int> firstPanel(n, -1);
    for (const auto& f : faces_) {
        if (f.band) continue;
        for (const auto& c : f.c) {
            int& p = firstPanel[static_cast<size_t>(c.v)];
            if (p < 0)
                p = c.panel;
            else if (p != c.panel)
                seam[static_cast<size_t>(c.v)] = 1;
        }
    }
    if (seamRule)
        for (size_t v = 0; v < n; ++v) seam[v] = seamRule(static_cast<int>(v), seam[v] != 0) ? 1 : 0;
    out.hemDistance = distanceFrom(edge);
    out.seamDistance = distanceFrom(seam);
    // Band vertices (no cloth neighbours) take their edge's values.
    for (const auto& f : faces_)
        if (f.band)
            for (const auto& c : f.c)
                if (nb[static_cast<size_t>(c.v)].empty()) {
                    out.hemDistance[static_cast<size_t>(c.v)] = 0;
                    out.seamDistance[static_cast<size_t>(c.v)] =
                        std::min(out.seamDistance[static_cast<size_t>(c.v)],
                                 out.seamDistance[static_cast<size_t>(f.c[0].v)]);
                }
    out.positions = pos_;
    out.bodyVertex = body_v_;
    out.faces = faces_;
    out.panels = panels_;
    return out;
}

}  // namespace mirra::garmentgen
