#pragma once
// The cloths of the demo garments: weaves and knits, prints, seams, hems, stitching and buttons,
// painted in colour layers (see Fabric.h). Layer numbers:
//   0 ground   1 thread   2 print / stripe A   3 print B   4 buttons and hardware   5 print C

#include "Fabric.h"

#include <functional>
#include <vector>

namespace mirra::garmentgen {

enum class Weave { Plain, Twill, Satin, Denim, Wool, Gabardine, Jersey, ChunkyKnit, Sheer, Nylon, Lace };
enum class Print { None, Dots, Floral, Stripes, Tartan, Paisley };

struct Button {
    double x, y;  // body frame, on the front (z > 0) or back (z < 0)
    bool front = true;
    double radius = 0.7;
};

struct FabricStyle {
    Weave weave = Weave::Plain;
    Print print = Print::None;
    double printSize = 4;                       // cm between motifs / stripe period
    double hemWidth = 2.0;                      // width of the turned-up hem, cm (0: none drawn)
    double ribBand = 0;                         // knits: width of the ribbed bands at the edges, cm
    std::function<double(const Texel&)> ribAt;  // a band width that changes over the garment
    bool topstitch = false;                     // stitching beside every seam
    bool doubleStitch = false;                  // two rows of it (jeans)
    double alpha = 1;                           // sheer cloths
    double gloss = 0.15;
    std::vector<Button> buttons;
    // Anything particular to one garment (pockets, belt, placket), drawn last.
    std::function<void(const Texel&, Fabric&, double scale)> extra;
};

// The painter of a style for an atlas of the given scale (pixels per centimetre).
Painter MakePainter(const FabricStyle& style, double scale);

// Helpers for the garment-particular details.
// Distance in cm from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by);
// Signed distance to a convex polygon given counter-clockwise (inside < 0), exact inside.
double PolygonDistance(double x, double y, const std::vector<std::pair<double, double>>& poly);
// Thread of a stitch line at distance d (cm) from its path.
void StitchLine(Fabric& f, double d, double along, double scale);
// Draws a stitched outline: `d` is the signed distance to a shape's edge in cm (inside < 0).
void StitchedOutline(Fabric& f, double d, double along, double scale, double inset = 0.3);
void Dome(Fabric& f, double dx, double dy, double radius, double scale, int layer = 4);

}  // namespace mirra::garmentgen
