#pragma once
// Garments cut from the body's own surface: a garment vertex starts as a body vertex pushed out
// along its normal, so every garment vertex has the body vertex it follows. Loose parts (skirts,
// coat tails) hang from a ring of such vertices as tubes around the legs. Fabric is pulled
// smooth over hollows, kept clear of the skin, and draped downwards from where it rests.

#include "BodySurface.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mirra::garmentgen {

// A pattern piece: its faces share one texture chart. Grid panels take their coordinates from a
// body chart starting at column `colStart`; built pieces bring their own.
struct Panel {
    std::string name;
    int chart = kNoChart;
    int colStart = 0;
    int colCentre = -1;  // the column the panel's s is measured from (its centre line)
    bool tUp = true;     // t grows upwards on the body (torso pieces); limbs and skirts run down
};

struct GarmentCorner {
    int v = -1;
    int panel = -1;
    double s = 0, t = 0;  // centimetres on the panel: s across, t along (up the torso, down limbs)
};

struct GarmentFace {
    std::array<GarmentCorner, 3> c;
    bool band = false;  // hem thickness, not cloth surface
};

struct GarmentMesh {
    std::vector<osg::Vec3d> positions;  // body frame
    std::vector<int> bodyVertex;        // the body vertex each garment vertex follows
    std::vector<GarmentFace> faces;
    std::vector<Panel> panels;
    std::vector<double> hemDistance;   // per vertex: centimetres to the nearest edge of the cloth
    std::vector<double> seamDistance;  // per vertex: centimetres to the nearest seam
};

struct TubeSpec {
    double hemY = 0;             // height of the hem
    double step = 2.0;           // ring spacing, cm
    double gap = 1.0;            // least distance from the body's hull
    double flare = 0.0;          // radius gained per cm of length
    double cling = 0.0;          // radius the tube may lose per cm of length (0: it only hangs)
    int folds = 0;               // hanging folds round the hem
    double foldDepth = 0;        // cm at the hem
    double foldPhase = 0;        // radians
    bool pleats = false;         // pressed pleats (a saw-tooth) instead of soft folds
    double sideClearance = 2.0;  // cm kept from the hands
};

class GarmentBuilder {
public:
    explicit GarmentBuilder(const BodySurface& body) : body_(body) {}

    const BodySurface& body() const { return body_; }
    int addPanel(Panel p);
    // Adds the body's triangles that `keep` accepts, on the panel `panelOf` names.
    void addBodyFaces(const std::function<bool(int triangle)>& keep,
                      const std::function<int(int triangle)>& panelOf);

    int vertexCount() const { return static_cast<int>(pos_.size()); }
    osg::Vec3d& position(int v) { return pos_[static_cast<size_t>(v)]; }
    int bodyVertexOf(int v) const { return body_v_[static_cast<size_t>(v)]; }
    // Garment vertex of a body vertex, -1 when the garment has none.
    int vertexOfBody(int bodyVertex) const;
    // Garment vertices of a grid row (all columns), -1 where missing.
    std::vector<int> gridRow(int chart, int row) const;

    // Pushes every vertex out from its body vertex along the normal.
    void inflate(const std::function<double(int v)>& gap);
    // Laplacian smoothing that keeps clear of the skin by `gap`: the cloth spans hollows.
    void relax(int iterations, double lambda, const std::function<double(int v)>& gap);
    // Moves vertices closer to the skin than `gap` out to it.
    void collide(const std::function<double(int v)>& gap);
    // Moves every vertex out along its body vertex's normal until it is at least `least` in
    // front of that vertex.
    void keepInFront(double least);
    // Evens out the outline of every edge of the cloth.
    void smoothEdges(int iterations, const std::function<double(int v)>& gap);
    // Below `fromRow` the torso may come in towards its axis by at most `slope` per cm of drop:
    // cloth falls from the bust and the shoulder blades instead of clinging.
    void drapeTorso(int fromRow, int toRow, double slope);
    // Along a limb from `fromRow` to `toRow`, the cloth comes in by at most `slope` per cm.
    void drapeLimb(int chart, int fromRow, int toRow, double slope);
    // Pushes limb vertices away from the limb's axis by `extra(row)`.
    void easeLimb(int chart, int fromRow, int toRow, const std::function<double(int row)>& extra);
    // Pulls limb vertices towards the limb's axis until they are `gap` off the skin (cuffs).
    void hugLimb(int chart, int fromRow, int toRow, double gap);
    // The same round the torso (ribbed hems, waistbands).
    void hugTorso(int fromRow, int toRow, double gap);

    // A collar standing up from the neckline and falling back over it: `stand` cm up the neck,
    // `fall` cm wide. Returns nothing; the collar is its own panel.
    void addCollar(int panel, double stand, double fall);
    // Marks vertices that no smoothing or draping may move.
    void pin(int v) { pinned_[static_cast<size_t>(v)] = 1; }
    bool pinned(int v) const { return pinned_[static_cast<size_t>(v)] != 0; }
    // Adds a vertex following a body vertex, and a face of three corners.
    int addVertex(const osg::Vec3d& p, int bodyVertex) { return newVertex(p, bodyVertex); }
    void addFace(const GarmentFace& f) { faces_.push_back(f); }
    // Adds quad a-b-c-d as the faces (a, b, c) and (a, c, d), both turned the other way round when
    // the quad's normal at a, (b - a) x (d - a), points against `facing`.
    void addQuadFacing(const GarmentCorner& a, const GarmentCorner& b, const GarmentCorner& c, const GarmentCorner& d,
                       const osg::Vec3d& facing);

    // A tube hanging from `ring` (garment vertices around the body, in column order from the back
    // centre, closed), panels split at columns `frontFrom` / `frontTo` of the ring.
    // Returns the vertex rings, top ring first.
    std::vector<std::vector<int>> addTube(const std::vector<int>& ring, const TubeSpec& spec, int frontPanel,
                                          int backPanel, int frontFrom, int frontTo);

    // Lays every panel out flat with its edges as long as on the garment, so the cloth's pattern
    // keeps its shape (springs along the face edges, started from the grid's arc lengths).
    void flattenPanels(int iterations = 80);

    // Continues the cloth below a closed ring of edge vertices straight down to `bottomY`,
    // widening by `flare` per cm (floor-length trouser legs). The new cloth stays on the panels
    // of the faces above the ring.
    void extendDown(const std::vector<int>& ring, double bottomY, double step, double flare);

    // Closed loops of cloth edges, each in order.
    std::vector<std::vector<int>> edgeLoops() const;
    // Turns every edge of the cloth back towards the body by `thickness` (a visible hem).
    void addHemBands(double thickness);

    // The finished garment. `seam(v, sharedByPanels)` says where the seams run; by default where
    // two panels meet.
    GarmentMesh finish(const std::function<bool(int v, bool sharedByPanels)>& seam = {});

    std::vector<osg::Vec3d> vertexNormals() const;

private:
    std::vector<std::vector<int>> neighbours() const;
    int newVertex(const osg::Vec3d& p, int bodyVertex);

    const BodySurface& body_;
    std::vector<Panel> panels_;
    std::vector<osg::Vec3d> pos_;
    std::vector<int> body_v_;
    std::vector<int> ofBody_;
    std::vector<GarmentFace> faces_;
    std::vector<char> pinned_;
};

}  // namespace mirra::garmentgen
