/*
 * Performs one Catmull-Clark step on a polygon mesh, turning each k-sided face into k quads, and
 * can drop positions no face uses. Edges are numbered by first appearance, and each edge records
 * at most two faces; a third face throws. The output keeps the moved input vertices first, then
 * one point per edge, then one per face, so index nv + e is edge e and nv + ne + f is face f.
 * Texture coordinates are refined separately, by midpoints and face centres, without smoothing.
 */
#include "Subdivision.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace mirra::bodygen {

namespace {

using EdgeKey = std::pair<int, int>;
EdgeKey Key(int a, int b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

struct Edge {
    int a, b;
    // Stays -1 while no face has claimed the slot; faces[1] stays -1 on a boundary edge.
    int faces[2] = {-1, -1};
};

}  // namespace

PolyMesh CatmullClark(const PolyMesh& in) {
    const int nv = static_cast<int>(in.positions.size());
    const int nf = static_cast<int>(in.faces.size());

    // Edges in order of first appearance, so the numbering depends on the topology only.
    std::vector<Edge> edges;
    std::map<EdgeKey, int> edgeIndex;
    std::vector<std::vector<int>> faceEdges(nf);
    for (int f = 0; f < nf; ++f) {
        const auto& v = in.faces[f].v;
        const int k = static_cast<int>(v.size());
        for (int i = 0; i < k; ++i) {
            const int a = v[i], b = v[(i + 1) % k];
            // Key ignores order, so a-to-b and b-to-a meet at one edge; faceEdges[f][i] is the
            // edge from corner i to corner i+1.
            auto [it, inserted] = edgeIndex.try_emplace(Key(a, b), static_cast<int>(edges.size()));
            if (inserted) edges.push_back({a, b});
            Edge& e = edges[it->second];
            if (e.faces[0] < 0)
                e.faces[0] = f;
            else if (e.faces[1] < 0)
                e.faces[1] = f;
            else
                throw std::runtime_error("non-manifold edge in subdivision cage");
            faceEdges[f].push_back(it->second);
        }
    }
    const int ne = static_cast<int>(edges.size());

    std::vector<osg::Vec3d> facePoint(nf);
    for (int f = 0; f < nf; ++f) {
        osg::Vec3d s;
        for (int v : in.faces[f].v) s += in.positions[v];
        facePoint[f] = s / static_cast<double>(in.faces[f].v.size());
    }

    std::vector<osg::Vec3d> edgePoint(ne);
    std::vector<std::vector<int>> vertexEdges(nv);
    for (int e = 0; e < ne; ++e) {
        const Edge& ed = edges[e];
        const osg::Vec3d mid = (in.positions[ed.a] + in.positions[ed.b]) * 0.5;
        // A boundary edge, which has one face, takes its midpoint; an inner edge averages both
        // ends and both face points.
        if (ed.faces[1] < 0)
            edgePoint[e] = mid;
        else
            edgePoint[e] =
                (in.positions[ed.a] + in.positions[ed.b] + facePoint[ed.faces[0]] + facePoint[ed.faces[1]]) *
                0.25;
        vertexEdges[ed.a].push_back(e);
        vertexEdges[ed.b].push_back(e);
    }

    std::vector<std::vector<int>> vertexFaces(nv);
    for (int f = 0; f < nf; ++f)
        for (int v : in.faces[f].v) vertexFaces[v].push_back(f);

    PolyMesh out;
    out.positions.resize(nv + ne + nf);
    for (int v = 0; v < nv; ++v) {
        const osg::Vec3d& p = in.positions[v];
        std::vector<int> boundary;
        for (int e : vertexEdges[v])
            if (edges[e].faces[1] < 0) boundary.push_back(e);
        if (!boundary.empty()) {
            // A boundary vertex with exactly two boundary edges uses the curve rule 1/8, 6/8, 1/8;
            // one with any other count of boundary edges stays put.
            if (boundary.size() == 2) {
                const auto other = [&](int e) { return edges[e].a == v ? edges[e].b : edges[e].a; };
                out.positions[v] =
                    (in.positions[other(boundary[0])] + in.positions[other(boundary[1])] + p * 6.0) / 8.0;
            } else {
                out.positions[v] = p;
            }
            continue;
        }
        const double n = static_cast<double>(vertexEdges[v].size());
        if (n == 0) {
            out.positions[v] = p;
            continue;
        }
        osg::Vec3d F, R;
        for (int f : vertexFaces[v]) F += facePoint[f];
        F /= static_cast<double>(vertexFaces[v].size());
        for (int e : vertexEdges[v]) R += (in.positions[edges[e].a] + in.positions[edges[e].b]) * 0.5;
        R /= n;
        // Interior rule; for valence 4 it becomes (F + 2R + P) / 4.
        out.positions[v] = (F + R * 2.0 + p * (n - 3.0)) / n;
    }
    for (int e = 0; e < ne; ++e) out.positions[nv + e] = edgePoint[e];
    for (int f = 0; f < nf; ++f) out.positions[nv + ne + f] = facePoint[f];

    // Texture coordinates: bilinear refinement on the texture-coordinate topology.
    out.uvs = in.uvs;
    std::map<EdgeKey, int> uvEdge;
    const auto uvMid = [&](int a, int b) {
        // Midpoints are shared by texture-coordinate index pairs, so faces that share a chart edge
        // share the new coordinate, while seams stay split.
        auto [it, inserted] = uvEdge.try_emplace(Key(a, b), static_cast<int>(out.uvs.size()));
        if (inserted) out.uvs.push_back((in.uvs[a] + in.uvs[b]) * 0.5);
        return it->second;
    };

    out.faces.reserve(nf * 4);
    for (int f = 0; f < nf; ++f) {
        const PolyFace& face = in.faces[f];
        const int k = static_cast<int>(face.v.size());
        osg::Vec2d centre;
        for (int t : face.uv) centre += in.uvs[t];
        centre /= static_cast<double>(k);
        // Each face gets its own centre coordinate; no other face uses it.
        const int centreUv = static_cast<int>(out.uvs.size());
        out.uvs.push_back(centre);
        for (int i = 0; i < k; ++i) {
            const int prev = (i + k - 1) % k;
            PolyFace q;
            q.region = face.region;
            // Corner i, the point on the edge from i to i+1, the face point, then the point on the
            // edge that ends at i: the input winding is kept.
            q.v = {face.v[i], nv + faceEdges[f][i], nv + ne + f, nv + faceEdges[f][prev]};
            q.uv = {face.uv[i], uvMid(face.uv[i], face.uv[(i + 1) % k]), centreUv,
                    uvMid(face.uv[prev], face.uv[i])};
            out.faces.push_back(std::move(q));
        }
    }
    return out;
}

// Keeps only positions that some face uses, in their old order, and renumbers the faces; uvs are
// left as they are. E.g. five positions with faces using 0, 2 and 4 give the map 0, -1, 1, -1, 2,
// where -1 marks a dropped position.
void CompactPositions(PolyMesh& mesh, std::vector<int>* oldToNew) {
    std::vector<int> map(mesh.positions.size(), -1);
    for (const auto& f : mesh.faces)
        for (int v : f.v) map[v] = 0;
    std::vector<osg::Vec3d> kept;
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0) continue;
        map[i] = static_cast<int>(kept.size());
        kept.push_back(mesh.positions[i]);
    }
    for (auto& f : mesh.faces)
        for (int& v : f.v) v = map[v];
    mesh.positions = std::move(kept);
    if (oldToNew) *oldToNew = std::move(map);
}

}  // namespace mirra::bodygen
