// The demo garments: what each is called, how it is cut (GarmentShapes.cpp, by key) and what it
// is made of.

#include "BodySurface.h"
#include "GarmentContent.h"
#include "GarmentShapes.h"

#include <algorithm>
#include <cmath>

namespace mirra::garmentgen {

namespace {

// C reads a packed 0xRRGGBB integer: bits 16 to 23 give red, bits 8 to 15 give green and bits 0 to
// 7 give blue. The masks drop any bits above bit 23, so 0x102030 becomes (16, 32, 48).
QColor C(int rgb) { return QColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// Layers: ground, thread, print A, print B, buttons, print C.
ColourWay Way(const char* name, int ground, int thread, int a = 0, int b = 0, int buttons = 0, int c = 0) {
    // Layer colours are stored in the order ground, thread, print A, print B, buttons, print C. An
    // argument of zero counts as not given. Prints A, B and C then fall back to the ground colour,
    // and buttons fall back to the thread colour. A way given only ground and thread therefore
    // paints every print layer in the ground colour and its buttons in the thread colour.
    return {name,
            {C(ground), C(thread), C(a ? a : ground), C(b ? b : ground), C(buttons ? buttons : thread),
             C(c ? c : ground)}};
}

// A belt across the waist: a darker band with stitched edges and a buckle at the front.
void Belt(const Texel& x, Fabric& f, double waist, double scale) {
    // Texels more than 17 cm either side of the centre line are left as they are, so the band
    // stops short of the sleeves.
    if (std::abs(x.x) > 17.0) return;  // the sleeves hang beside it
    const double half = 2.2;
    // d is a signed distance from the nearer edge of a band 2 × 2.2 = 4.4 cm tall, centred on
    // `waist`. It is negative inside the band and positive outside. For example, with waist = 100
    // and x.y = 101, d = 1 − 2.2 = −1.2, which is inside. Texels more than 0.4 cm outside return
    // unchanged.
    const double d = std::abs(x.y - waist) - half;
    if (d > 0.4) return;
    // Only texels inside the band are darkened and raised. The stitch distance |d + 0.35| is zero
    // where d = −0.35, which puts one stitch row 0.35 cm inside each edge.
    if (d < 0) {
        f.shade *= 0.9f;
        f.height += 1.5f;
        StitchLine(f, std::abs(d + 0.35), x.s, scale);
    }
    // This edge line is applied both inside the band and in the 0.4 cm margin outside it. Its
    // width parameter shrinks as `scale` grows.
    f.shade *= static_cast<float>(1.0 - 0.3 * Line(d, 0.05, 1.0 / scale));
    // The buckle sits on the front half only (z > 0).
    if (x.z > 0) {
        // The rectangle is given in (|x|, y − waist), so it is mirrored across the centre line.
        // The buckle spans −2.6 to 2.6 cm across and ±2.8 cm vertically. The small negative x
        // corner makes the polygon cover x = 0 itself.
        const double bd = PolygonDistance(std::abs(x.x), x.y - waist,
                                          {{-0.01, -2.8}, {2.6, -2.8}, {2.6, 2.8}, {-0.01, 2.8}});
        // ring is below 0.1 when bd lies between −0.8 and 0.1, which is a frame about 0.7 cm wide
        // just inside the outline. The centre of the buckle (bd below −0.8) keeps the belt's look.
        const double ring = std::abs(bd + 0.35) - 0.35;
        if (ring < 0.1) {
            // The frame switches fully to layer 4, the buttons colour in Way's order. Shade is
            // assigned here rather than multiplied, so earlier darkening of this texel is
            // discarded.
            f.layer = f.layer2 = 4;
            f.mix = 0;
            // The shade peaks at 1.15 where ring = −0.2. It drops to 0.85 at ring = 0.1 and at
            // ring = −0.5, which gives the frame a rounded highlight.
            f.shade = static_cast<float>(0.85 + 0.3 * (1.0 - std::abs(ring + 0.2) / 0.3));
            f.gloss = 0.7f;
            f.height += 2.0f;
        }
    }
}

// The overlapping front edge of a coat, stitched, from the neck to the hem.
void FrontEdge(const Texel& x, Fabric& f, double edgeX, double scale) {
    // The overlap is drawn on the front only. d is positive on the +x side of the edge at `edgeX`
    // and negative on the other side.
    if (x.z <= 0) return;
    const double d = x.x - edgeX;
    f.shade *= static_cast<float>(1.0 - 0.35 * Line(d, 0.05, 1.0 / scale));
    f.height -= static_cast<float>(1.5 * Line(d, 0.06, 1.0 / scale));
    // Only the −x side of the edge gets this extra darkening. It is up to 12% at the edge and is
    // blended out by SmoothStep over the first 0.5 cm.
    if (d < 0) f.shade *= static_cast<float>(1.0 - 0.12 * (1.0 - SmoothStep(0.0, 0.5, -d)));  // its shadow
    // The stitch row runs 0.6 cm from the edge on the +x side, with x.y as its coordinate along
    // the row.
    StitchLine(f, std::abs(d - 0.6), x.y, scale);
}

// Column returns n buttons at a fixed x, with the first at `top` and each next one `step` lower.
// For example, Column(6.5, bust + 4, 7.5, 3, 0.95) places buttons at bust + 4, bust − 3.5 and bust
// − 11. When n ≤ 0 it returns an empty vector.
std::vector<Button> Column(double x, double top, double step, int n, double radius) {
    std::vector<Button> out;
    for (int i = 0; i < n; ++i) out.push_back({x, top - i * step, true, radius});
    return out;
}

}  // namespace

// The catalogue is built once, on the first call, by the immediately invoked lambda that
// initialises the function-local static; C++ makes that initialisation run once even under
// concurrent first calls. Every call returns a reference to the same vector, and its order is the
// push_back order below.
const std::vector<GarmentDef>& DemoGarments() {
    static const std::vector<GarmentDef> list = [] {
        std::vector<GarmentDef> g;

        // ---- Favourites (listed first; the first one is worn at start-up).
        {
            GarmentDef d;
            d.key = "blouse";
            // Blouse and sundress are the only entries marked favourite, and the only ones that
            // set `shader` and `spec`.
            d.favourite = true;
            d.caption = "真丝波点长衫";
            d.hint = "桑蚕丝双绉，V领七分喇叭袖，长款及臀，可选丝光效果";
            d.sex = 2;
            d.type = 1;
            d.shader = true;
            d.spec = 40;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Satin;
                s.print = Print::Dots;
                s.printSize = 2.6;
                s.hemWidth = 0.8;
                s.gloss = 0.65;
                return s;
            };
            // Each garment offers three colourways. Here print B is passed as 0, so it takes the
            // ground colour.
            d.colours = {Way("sapphire", 0x23407a, 0x1c3466, 0xf3efe6, 0, 0xf3efe6),
                         Way("blush", 0xe2aea3, 0xcf978c, 0x8c3a3a, 0, 0xf6efe8),
                         Way("ivory", 0xefe7d8, 0xd9cdb8, 0x1f2d4f, 0, 0xf7f3ea)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "sundress";
            d.favourite = true;
            d.caption = "碎花茶歇连衣裙";
            d.hint = "纯棉细布印花，圆领收腰，大摆及膝";
            d.sex = 2;
            d.type = 5;
            d.shader = true;
            d.spec = 12;
            d.nor = 120;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Plain;
                s.print = Print::Floral;
                s.printSize = 5.0;
                s.hemWidth = 2.5;
                return s;
            };
            d.colours = {Way("blue", 0x4a6fb5, 0x3f5f9c, 0xf4f1ea, 0xf2c14e, 0xf4f1ea, 0x6e9a5a),
                         Way("red", 0xb8333a, 0x9e2a31, 0xf7efe4, 0xe9b949, 0xf7efe4, 0x2f6b4a),
                         Way("cream", 0xf1e8d6, 0xd8ccb4, 0xd9748a, 0xf2c14e, 0xd9748a, 0x7fa06a)};
            g.push_back(d);
        }

        // ---- Women's standard range.
        {
            GarmentDef d;
            d.key = "sweater";
            d.caption = "粗针圆领毛衣";
            d.hint = "羊毛混纺粗棒针，罗纹领口、袖口与下摆";
            d.sex = 2;
            d.type = 1;
            // Style callbacks receive the body. Any measurement taken from it, like `neck` here,
            // is fixed per body when the style is built, not recomputed for each texel.
            d.style = [](const BodySurface& b) {
                FabricStyle s;
                s.weave = Weave::ChunkyKnit;
                s.hemWidth = 0;
                // The rib setting changes at 6 cm below the nape. Texels above that height return
                // 2.5 and texels below return 6.0.
                const double neck = b.landmarks().nape - 6.0;
                s.ribAt = [neck](const Texel& x) { return x.y > neck ? 2.5 : 6.0; };
                s.gloss = 0.05;
                return s;
            };
            d.colours = {Way("oatmeal", 0xd9ccb4, 0xc8b99e), Way("rust", 0xa8532e, 0x8f4526),
                         Way("forest", 0x35513f, 0x2b4434)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "tshirt";
            d.caption = "海魂条纹T恤";
            d.hint = "精梳棉针织，宽圆领短袖，经典横条";
            d.sex = 2;
            d.type = 1;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Jersey;
                s.print = Print::Stripes;
                s.printSize = 2.2;
                s.hemWidth = 2.0;
                return s;
            };
            // Only print A is given, so thread, ground and print A carry the stripe colours.
            // Buttons fall back to thread, and prints B and C fall back to ground.
            d.colours = {Way("navy", 0xf3f1ea, 0xd7d3c8, 0x1f2a44), Way("red", 0xf5f1e8, 0xd9d2c4, 0xb4262f),
                         Way("black", 0xeee8da, 0xd4ccbb, 0x1d1d1f)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "jeans";
            d.caption = "修身牛仔裤";
            d.hint = "弹力丹宁斜纹，中腰小脚，双明线五袋款";
            d.sex = 2;
            d.type = 2;
            d.style = [](const BodySurface& b) {
                // Landmarks are copied once and captured by value into `extra`, so the per-texel
                // callback needs no body.
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Denim;
                s.topstitch = true;
                s.doubleStitch = true;
                s.hemWidth = 1.8;
                s.gloss = 0.1;
                const double top = L.waist - 4.0;
                s.buttons = {{0.0, top - 2.0, true, 0.85}};
                s.extra = [L, top](const Texel& x, Fabric& f, double scale) {
                    const double ax = std::abs(x.x);
                    // Wear: lighter over the thighs and seat, whiskers at the hips.
                    double fade = 0;
                    // Front and back of the thighs fade between knee − 4 and crotch + 6. The
                    // weight is the product of a rise above the knee and a fall towards the
                    // crotch, capped at 0.35.
                    if (x.y < L.crotch + 6 && x.y > L.knee - 4)
                        fade = 0.35 * SmoothStep(L.knee - 4, L.knee + 8, x.y) *
                               (1 - SmoothStep(L.crotch - 2, L.crotch + 6, x.y));
                    // On the back, the seat band from crotch − 6 to hip + 6 fades by at least
                    // 0.25.
                    if (x.z < 0 && x.y > L.crotch - 6 && x.y < L.hip + 6) fade = std::max(fade, 0.25);
                    // Whiskers are drawn on the front only, between crotch − 10 and crotch + 4 and
                    // between 2 and 12 cm from the centre.
                    if (x.z > 0 && x.y < L.crotch + 4 && x.y > L.crotch - 10 && ax > 2 && ax < 12) {
                        // The sine is constant along lines where y − 0.45·|x| is fixed, so the
                        // streaks slant upwards away from the centre. They repeat every 2π / 2.4 ≈
                        // 2.6 cm. Only crests above 0.75 add to the fade, which dies out between 6
                        // and 12 cm from the centre.
                        const double w = std::sin((x.y - 0.45 * ax) * 2.4);
                        fade += 0.25 * SmoothStep(0.75, 0.98, w) * (1 - SmoothStep(6, 12, ax));
                    }
                    // Texels whose second layer is 1 (thread, for example stitching) keep their
                    // look. Otherwise layer 3 (print B) becomes the second layer, and mix becomes
                    // the larger of the old mix and the fade, capped at 0.8. A 0.35 fade on an
                    // unmixed texel gives mix 0.35.
                    if (fade > 0 && f.layer2 != 1) {
                        // When the old second layer already dominated (mix > 0.5), it is promoted
                        // to the first layer before layer 3 replaces it, so the visible colour
                        // underneath is not lost.
                        if (f.mix > 0.5) f.layer = f.layer2;
                        f.layer2 = 3;
                        f.mix = static_cast<float>(std::min(0.8, std::max<double>(f.mix, fade)));
                    }
                    // Waistband.
                    if (x.y > top - 4.6) {
                        // band is the height above top − 4. The block covers from 0.6 cm below
                        // that line upwards: the shading line sits at band = 0, and the stitch
                        // rows run 0.35 cm above it and 0.35 cm below the cloth edge (x.hem).
                        const double band = x.y - (top - 4.0);
                        f.shade *= static_cast<float>(1.0 - 0.3 * Line(band, 0.05, 0.15));
                        StitchLine(f, std::abs(band - 0.35), x.s, scale);
                        StitchLine(f, std::abs(x.hem - 0.35), x.s, scale);
                        // Belt loops.
                        for (double lx : {3.8, 11.5})
                            if ((x.z > 0 && std::abs(ax - lx) < 0.7) ||
                                (x.z < 0 && (std::abs(ax - 7.0) < 0.7 || ax < 0.7)))
                                f.shade *= 1.06f, f.height += 1.0f;
                    }
                    // The fly stitch combines two parts. One is a vertical segment at x = 3.3 from
                    // top − 4 down to crotch + 9. The other is a circle of radius 3.3 around (0,
                    // crotch + 9), and adding 10 above its centre leaves only its lower half,
                    // which rounds the bottom of the fly.
                    if (x.z > 0) {
                        // Fly and front pockets.
                        if (x.x > -0.5 && x.x < 4.5 && x.y > L.crotch + 4 && x.y < top - 4)
                            StitchLine(
                                f,
                                std::min(SegmentDistance(x.x, x.y, 3.3, top - 4.0, 3.3, L.crotch + 9.0),
                                         std::abs(std::hypot(x.x - 0.0, x.y - (L.crotch + 9.0)) - 3.3) +
                                             (x.y > L.crotch + 9.0 ? 10.0 : 0.0)),
                                x.y, scale);
                        // e is zero on an ellipse centred at (15.5, top − 4) with semi-axes 6.5
                        // across and 7 down. e × 6.5 serves as an approximate distance in cm. For
                        // example, |x| = 9 at y = top − 4 gives e = 0, which is on the opening.
                        const double e = std::hypot((ax - 15.5) / 6.5, (x.y - (top - 4.0)) / 7.0) - 1.0;
                        // Only the quarter of the ellipse towards the centre and below the
                        // waistband is drawn. This is the curved pocket opening, mirrored by |x|
                        // to both hips.
                        if (ax < 15.5 && x.y < top - 4.0) {
                            f.shade *= static_cast<float>(1.0 - 0.3 * Line(e * 6.5, 0.05, 0.15));
                            StitchLine(f, std::abs(e * 6.5 - 0.5), x.y + ax, scale);
                            // A shallow recess runs 0.1 to 0.3 cm outside the opening curve. The
                            // rivets follow at (9.2, top − 4.4) and (15, hip + 2), mirrored by
                            // |x|.
                            if (e * 6.5 > 0.1 && e * 6.5 < 0.3) f.height -= 1.0f;
                        }
                        // Rivets at the pocket corners.
                        for (const auto& r :
                             {std::make_pair(9.2, top - 4.4), std::make_pair(15.0, L.hip + 2.0)})
                            Dome(f, ax - r.first, x.y - r.second, 0.32, scale);
                    } else {
                        // Back yoke and patch pockets.
                        const double yoke = L.hip + 6.5 + 0.35 * std::max(0.0, 12.0 - ax);
                        // The yoke line sits at hip + 6.5 beyond 12 cm from the centre and rises
                        // by 0.35 cm per cm towards it, reaching hip + 10.7 at the centre. It is
                        // stitched twice, 0.6 cm apart.
                        StitchLine(f, std::abs(x.y - yoke), x.s, scale);
                        StitchLine(f, std::abs(x.y - yoke + 0.6), x.s, scale);
                        f.shade *= static_cast<float>(1.0 - 0.25 * Line(x.y - yoke - 0.3, 0.04, 0.15));
                        // The patch pocket is a pentagon mirrored by |x|, with its point at (8.8,
                        // hip − 9.5).
                        const double pd = PolygonDistance(ax, x.y,
                                                          {{3.5, L.hip + 5.0},
                                                           {3.9, L.hip - 7.0},
                                                           {8.8, L.hip - 9.5},
                                                           {13.6, L.hip - 7.0},
                                                           {14.2, L.hip + 5.0}});
                        // Within 0.2 cm outside the outline the pocket gets a stitched outline and
                        // a second stitch row 0.9 cm inside it. Its interior is slightly darkened
                        // and raised.
                        if (pd < 0.2) {
                            StitchedOutline(f, pd, x.s + x.t, scale, 0.35);
                            StitchLine(f, std::abs(pd + 0.9), x.s + x.t, scale);
                            if (pd < 0) f.shade *= 0.97f, f.height += 0.8f;
                        }
                    }
                };
                return s;
            };
            d.colours = {Way("indigo", 0x2a3f66, 0xc98a3a, 0, 0x7d93b4, 0xb08d57),
                         Way("black", 0x2b2b30, 0x8b8b8e, 0, 0x5d5d64, 0x9a9aa0),
                         Way("light", 0x6f8db5, 0xc98a3a, 0, 0xb7c8de, 0xb08d57)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "trousers";
            d.caption = "高腰阔腿西裤";
            d.hint = "垂感绉纱，高腰阔腿，前片压烫中缝";
            d.sex = 2;
            d.type = 2;
            // These are high-waisted trousers: the top is 0.5 cm above the waist landmark, and the
            // button is 1.8 cm right of centre rather than on it.
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Twill;
                s.hemWidth = 4.0;
                s.gloss = 0.2;
                const double top = L.waist + 0.5;
                s.buttons = {{1.8, top - 2.0, true, 0.7}};
                s.extra = [L, top](const Texel& x, Fabric& f, double scale) {
                    const double ax = std::abs(x.x);
                    if (x.y > top - 4.6) {
                        const double band = x.y - (top - 4.0);
                        f.shade *= static_cast<float>(1.0 - 0.25 * Line(band, 0.05, 0.15));
                    }
                    // Pressed creases down the fronts of the legs.
                    if (x.z > 0 && x.y < L.crotch - 2) {
                        // The pressed creases run 9 cm either side of the centre, on the front
                        // only and below crotch − 2. They lighten and raise the cloth instead of
                        // darkening it.
                        const double crease = Line(ax - 9.0, 0.08, 0.25);
                        f.shade *= static_cast<float>(1.0 + 0.10 * crease);
                        f.height += static_cast<float>(1.5 * crease);
                    }
                    // Slanted side pockets.
                    if (x.y < top - 4 && x.y > top - 20) {
                        // The slanted pocket line runs from (14, top − 4) down to (16.5, top −
                        // 19), mirrored by |x|.
                        const double dd = SegmentDistance(ax, x.y, 14.0, top - 4.0, 16.5, top - 19.0);
                        f.shade *= static_cast<float>(1.0 - 0.25 * Line(dd, 0.05, 0.15));
                    }
                };
                return s;
            };
            d.colours = {Way("black", 0x1f1f22, 0x2a2a2e, 0, 0, 0x2f2f33),
                         Way("camel", 0xb58a5a, 0x9e774c, 0, 0, 0x5b4631),
                         Way("ivory", 0xe9e2d3, 0xd6cdbb, 0, 0, 0xcfc5b2)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "aline";
            d.caption = "碎花A字中长裙";
            d.hint = "棉麻混纺小碎花，合体腰头，A字大摆过膝";
            d.sex = 2;
            d.type = 3;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Plain;
                s.print = Print::Paisley;
                s.printSize = 3.4;
                s.hemWidth = 3.0;
                return s;
            };
            d.colours = {Way("black", 0x202024, 0x2c2c30, 0xe7a1b0, 0xf3d37a, 0xe7a1b0, 0x6f8f5c),
                         Way("navy", 0x1f2b4a, 0x283659, 0xf1e6d2, 0xe3b85a, 0xf1e6d2, 0x7a9b78),
                         Way("sage", 0x9fae8c, 0x8e9c7c, 0xf5efe2, 0xd98c6a, 0xf5efe2, 0x5d7350)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "pleated";
            d.caption = "格纹百褶短裙";
            d.hint = "精纺毛呢苏格兰格，压烫风琴褶，高腰短款";
            d.sex = 2;
            d.type = 3;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                // Centre of the skirt's pleats: the hip ring of the body.
                const osg::Vec3d axis =
                    b.grid(kTorsoChart).centre[static_cast<size_t>(b.torsoRowAt(L.hip + 1.0))];
                FabricStyle s;
                s.weave = Weave::Wool;
                s.print = Print::Tartan;
                s.printSize = 9.0;
                s.hemWidth = 3.0;
                s.extra = [L, axis](const Texel& x, Fabric& f, double scale) {
                    // Pleat shading stops at hip + 2. Below that, its strength is weighted by
                    // `in`, computed with SmoothStep between hip + 2 and hip − 3.
                    if (x.y > L.hip + 2.0) return;
                    // The pressed folds: a crisp shadow where each pleat turns under the next.
                    const double a = std::atan2(x.x - axis.x(), x.z - axis.z());
                    const double r = std::hypot(x.x - axis.x(), x.z - axis.z());
                    // phase counts pleats round the skirt, and fr is its fractional part in [0,
                    // 1). This holds for negative angles too, because floor rounds down.
                    const double phase = kSkirtPleats * a / (2 * 3.14159265358979323846);
                    const double fr = phase - std::floor(phase);
                    // fold is the arc length in cm to the nearer pleat boundary. If kSkirtPleats
                    // were 24 and r = 20, each pleat would be 2π·20 / 24 ≈ 5.24 cm wide, and fr =
                    // 0.1 would give fold ≈ 0.52 cm.
                    const double fold = std::min(fr, 1.0 - fr) * 2 * 3.14159265358979323846 * r / kSkirtPleats;
                    const double in = SmoothStep(L.hip + 2.0, L.hip - 3.0, x.y);
                    // Two terms darken the cloth: a crisp line at each boundary, and a gradient
                    // across each pleat that is darkest just after a boundary (fr near 0). Wider
                    // skirts have larger r, so their pleats get wider in cm.
                    f.shade *= static_cast<float>(
                        1.0 - in * (0.35 * Line(fold, 0.08, 1.0 / scale) + 0.12 * (1.0 - fr)));
                    f.height -= static_cast<float>(in * 2.0 * Line(fold, 0.1, 1.0 / scale));
                };
                return s;
            };
            d.colours = {Way("red", 0xa3232c, 0x7e1b22, 0x1c3b2b, 0x1b2440, 0x1c1c1c, 0xe7d27a),
                         Way("green", 0x1f4a34, 0x173a29, 0x1b2440, 0x5a1d22, 0x1c1c1c, 0xd9c36a),
                         Way("grey", 0x7b7d80, 0x616366, 0x2c2e33, 0xb9bcbf, 0x1c1c1c, 0x9c2b33)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "trench";
            d.caption = "双排扣风衣";
            d.hint = "华达呢防风面料，双排扣，腰带收腰，及膝长款";
            d.sex = 2;
            d.type = 4;
            d.textureSize = 2048;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Gabardine;
                s.topstitch = true;
                s.hemWidth = 4.0;
                s.gloss = 0.2;
                // Two mirrored columns at x = ±6.5, each with three buttons from bust + 4 down in
                // 7.5 cm steps, give six buttons.
                for (double x : {-6.5, 6.5})
                    for (const Button& bt : Column(x, L.bust + 4.0, 7.5, 3, 0.95)) s.buttons.push_back(bt);
                s.extra = [L](const Texel& x, Fabric& f, double scale) {
                    // The front edge is drawn first and the belt second. The belt's buckle assigns
                    // its shade, so it covers the edge line where the two overlap.
                    FrontEdge(x, f, 9.8, scale);
                    Belt(x, f, L.waist, scale);
                };
                return s;
            };
            d.colours = {Way("stone", 0xc7ad84, 0xa8916c, 0, 0, 0x4a3b2a),
                         Way("navy", 0x26304a, 0x3a4565, 0, 0, 0x1a1a1f),
                         Way("olive", 0x6b6a43, 0x585737, 0, 0, 0x2d2a1e)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "peacoat";
            d.caption = "羊毛双排扣短大衣";
            d.hint = "双面羊毛呢，翻领双排扣，A字短款";
            d.sex = 2;
            d.type = 4;
            d.textureSize = 2048;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Wool;
                s.hemWidth = 0;
                // Six buttons in two columns at x = ±7, starting at bust + 2 in 8 cm steps, with a
                // larger radius than on the trench.
                for (double x : {-7.0, 7.0})
                    for (const Button& bt : Column(x, L.bust + 2.0, 8.0, 3, 1.15)) s.buttons.push_back(bt);
                s.extra = [L](const Texel& x, Fabric& f, double scale) {
                    FrontEdge(x, f, 11.0, scale);
                    // Slanted hand pockets.
                    if (x.z > 0) {
                        const double ax = std::abs(x.x);
                        // The hand pocket slants from (10, hip + 2) up to (13, hip + 14), mirrored
                        // by |x|. It is both darkened and recessed.
                        const double dd = SegmentDistance(ax, x.y, 10.0, L.hip + 2.0, 13.0, L.hip + 14.0);
                        f.shade *= static_cast<float>(1.0 - 0.35 * Line(dd, 0.06, 0.2));
                        f.height -= static_cast<float>(1.2 * Line(dd, 0.06, 0.2));
                    }
                };
                return s;
            };
            d.colours = {Way("camel", 0xb98b57, 0xa67c4d, 0, 0xd8b98c, 0x3b2a1c),
                         Way("burgundy", 0x6e1f2c, 0x5e1a25, 0, 0xa2495a, 0x1c1012),
                         Way("charcoal", 0x3d3f44, 0x34363a, 0, 0x6b6e74, 0x151517)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "slipdress";
            d.caption = "缎面吊带长裙";
            d.hint = "醋酸缎面斜裁，细肩带，垂坠及小腿";
            d.sex = 2;
            d.type = 5;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Satin;
                s.hemWidth = 0.6;
                s.gloss = 0.8;
                return s;
            };
            d.colours = {Way("champagne", 0xd9c19d, 0xc4ab86), Way("emerald", 0x1d5e4a, 0x184f3e),
                         Way("black", 0x1c1c20, 0x29292e)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "tights";
            d.caption = "超薄丝袜连裤袜";
            d.hint = "20D透肉丝袜，加固裆部与脚尖";
            d.sex = 2;
            d.type = 7;
            d.transparent = true;
            d.maxScale = 5;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Nylon;
                s.alpha = 0.42;
                s.hemWidth = 0;
                s.gloss = 0.35;
                s.extra = [L](const Texel& x, Fabric& f, double scale) {
                    // Denser knit over the hips, at the waistband and over the toes.
                    double dense = SmoothStep(L.crotch - 6, L.crotch - 2, x.y) * 0.35;
                    // Every texel within 2.5 cm of any cloth edge gets density 0.55, which
                    // replaces the hip value computed above.
                    if (x.hem < 2.5) dense = 0.55;
                    // Near the sole, the toe density rises to 0.35 and is kept only where it
                    // exceeds what was already set.
                    if (x.y < L.sole + 3.5)
                        dense = std::max(dense, 0.35 * SmoothStep(L.sole + 3.5, L.sole + 2.5, x.y));
                    // The density adds to the texel's opacity, which is clamped at 1.
                    f.alpha = std::min(1.0f, f.alpha + static_cast<float>(dense));
                    if (x.hem < 2.5) f.shade *= 0.92f;
                };
                return s;
            };
            d.colours = {Way("black", 0x151517, 0x101012), Way("nude", 0xc99b7d, 0xb48a6e),
                         Way("navy", 0x1b2238, 0x141a2c)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "lingerie";
            d.caption = "蕾丝内衣套装";
            d.hint = "法式蕾丝三角杯文胸与低腰内裤";
            d.sex = 2;
            d.type = 8;
            d.textureSize = 1024;
            d.maxScale = 10;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Lace;
                s.print = Print::Floral;
                s.printSize = 3.0;
                s.hemWidth = 0;
                s.gloss = 0.2;
                s.extra = [](const Texel& x, Fabric& f, double scale) {
                    // Scalloped edges.
                    const double scallop = 0.35 + 0.25 * std::abs(std::sin((x.s + x.t) * 2.2));
                    // The scallop depth varies between 0.35 and 0.6 cm from the edge. It follows
                    // |sin|, which repeats every π / 2.2 ≈ 1.43 cm of s + t.
                    if (x.hem < scallop) f.shade *= 0.9f, f.height += 1.0f;
                };
                return s;
            };
            d.colours = {Way("black", 0x19181b, 0x232226, 0x2a282d, 0x2a282d, 0x3a3a3e, 0x2a282d),
                         Way("blush", 0xe8b7ad, 0xd9a59b, 0xf0c8bf, 0xf0c8bf, 0xd8c9b6, 0xf0c8bf),
                         Way("ivory", 0xf1eadc, 0xe3dac8, 0xf8f3ea, 0xf8f3ea, 0xd8c9b6, 0xf8f3ea)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "scarf";
            d.caption = "印花雪纺长围巾";
            d.hint = "轻薄透明雪纺，花卉印花，绕颈垂挂";
            d.sex = 2;
            d.type = 9;
            d.transparent = true;
            d.maxScale = 8;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Sheer;
                s.print = Print::Floral;
                s.printSize = 6.0;
                s.alpha = 0.55;
                s.hemWidth = 0;
                s.gloss = 0.3;
                s.extra = [L](const Texel& x, Fabric& f, double) {
                    // Where the print dominates (mix > 0.5) over a non-ground layer, the sheer
                    // cloth is 0.25 more opaque.
                    if (f.mix > 0.5 && f.layer2 != 0) f.alpha = std::min(1.0f, f.alpha + 0.25f);
                    // Fringed ends: loose threads over the last few centimetres.
                    if (x.y < L.hip + 14.0 && x.hem < 3.0) {
                        // The fringe covers the last 3 cm of cloth edge below hip + 14. There,
                        // loose threads fall every 0.32 cm along s, the colour is forced to the
                        // ground layer, and opacity comes only from the thread pattern, faded in
                        // from the edge.
                        const double thread = Line(std::fmod(std::abs(x.s), 0.32) - 0.16, 0.06, 0.03);
                        f.layer = f.layer2 = 0;
                        f.mix = 0;
                        f.alpha = static_cast<float>(0.85 * thread * SmoothStep(0.0, 0.4, x.hem));
                    } else if (x.y < L.hip + 14.0 && x.hem < 3.4) {
                        // The 0.4 cm strip just above the fringe is made more opaque.
                        f.alpha = std::min(1.0f, f.alpha + 0.3f);  // the knotted edge above the fringe
                    }
                };
                return s;
            };
            d.colours = {Way("rose", 0xe59aa8, 0xd98b99, 0xfbeff1, 0xf2c14e, 0xfbeff1, 0x8fb08a),
                         Way("sky", 0x8fb6dd, 0x7ea5cc, 0xf3f7fb, 0xf2c14e, 0xf3f7fb, 0x7ea88a),
                         Way("sage", 0xa8b896, 0x97a885, 0xf6f2e6, 0xe7a35a, 0xf6f2e6, 0x5f7a55)};
            g.push_back(d);
        }

        // ---- Men's standard range.
        {
            GarmentDef d;
            d.key = "mtee";
            d.caption = "男士纯棉圆领T恤";
            d.hint = "精梳棉平纹针织，合身短袖";
            d.sex = 1;
            d.type = 1;
            d.style = [](const BodySurface&) {
                FabricStyle s;
                s.weave = Weave::Jersey;
                s.hemWidth = 2.2;
                return s;
            };
            d.colours = {Way("grey", 0x9a9ca0, 0x8a8c90), Way("navy", 0x232c45, 0x1d253b),
                         Way("white", 0xf2f1ec, 0xdcdad3)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "chinos";
            d.caption = "男士直筒卡其裤";
            d.hint = "纯棉斜纹，斜插袋，直筒九分";
            d.sex = 1;
            d.type = 2;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Twill;
                s.topstitch = true;
                s.hemWidth = 3.0;
                // Chinos sit 3 cm below the waist landmark, with the centre button 2 cm below the
                // top.
                const double top = L.waist - 3.0;
                s.buttons = {{0.0, top - 2.0, true, 0.75}};
                s.extra = [L, top](const Texel& x, Fabric& f, double scale) {
                    const double ax = std::abs(x.x);
                    if (x.y > top - 4.6) {
                        const double band = x.y - (top - 4.0);
                        f.shade *= static_cast<float>(1.0 - 0.3 * Line(band, 0.05, 0.15));
                        StitchLine(f, std::abs(band - 0.3), x.s, scale);
                    }
                    if (x.z > 0 && x.y < top - 4 && x.y > top - 21) {
                        // The slanted front pocket runs from (12.5, top − 4) to (16.5, top − 20),
                        // mirrored by |x|, on the front only.
                        const double dd = SegmentDistance(ax, x.y, 12.5, top - 4.0, 16.5, top - 20.0);
                        f.shade *= static_cast<float>(1.0 - 0.3 * Line(dd, 0.05, 0.15));
                        // The stitch row follows 0.6 cm from the pocket line. Where dd − 0.6 is
                        // below −0.1, a fixed distance of 1.0 is passed instead.
                        StitchLine(f, dd - 0.6 > -0.1 ? std::abs(dd - 0.6) : 1.0, x.y, scale);
                    }
                    // The back welt is a horizontal band 0.8 cm either side of hip + 5, between 5
                    // and 13 cm from the centre. It is darkened and recessed.
                    if (x.z < 0 && std::abs(x.y - (L.hip + 5.0)) < 0.8 && ax > 5 && ax < 13) {
                        const double band = std::abs(x.y - (L.hip + 5.0));
                        f.shade *= static_cast<float>(1.0 - 0.35 * Line(band, 0.05, 0.15));
                        f.height -= static_cast<float>(Line(band, 0.05, 0.15));
                    }
                };
                return s;
            };
            d.colours = {Way("khaki", 0xbda57c, 0xa48e68, 0, 0, 0x5a4a35),
                         Way("navy", 0x27324d, 0x34405e, 0, 0, 0x1b1b20),
                         Way("olive", 0x5e6241, 0x4f5336, 0, 0, 0x2a2a1e)};
            g.push_back(d);
        }
        {
            GarmentDef d;
            d.key = "overcoat";
            d.caption = "男士羊毛长大衣";
            d.hint = "意式羊毛呢，单排扣，翻领及膝";
            d.sex = 1;
            d.type = 4;
            d.textureSize = 2048;
            d.style = [](const BodySurface& b) {
                const Landmarks L = b.landmarks();
                FabricStyle s;
                s.weave = Weave::Wool;
                s.hemWidth = 0;
                // A single column of three buttons at x = 0.9, from bust + 1 down in 10 cm steps.
                // The front edge sits at x = 2.6 to match it.
                s.buttons = Column(0.9, L.bust + 1.0, 10.0, 3, 1.1);
                s.extra = [L](const Texel& x, Fabric& f, double scale) {
                    FrontEdge(x, f, 2.6, scale);
                    if (x.z > 0) {
                        const double ax = std::abs(x.x);
                        // Flap pockets at the hips, a welt at the chest.
                        const double flap = PolygonDistance(ax, x.y,
                                                            {{9.0, L.hip - 1.0},
                                                             {19.0, L.hip - 1.0},
                                                             {19.0, L.hip + 4.0},
                                                             {9.0, L.hip + 4.0}});
                        if (flap < 0.2) StitchedOutline(f, flap, x.s + x.t, scale, 0.4);
                        if (x.x > 0) {
                            // The chest welt is drawn on the +x side only. It is a parallelogram
                            // that rises 1.2 cm over its 9 cm width, while the flap pockets below
                            // are mirrored to both hips.
                            const double welt = PolygonDistance(x.x, x.y,
                                                                {{7.0, L.bust + 3.0},
                                                                 {16.0, L.bust + 4.2},
                                                                 {16.0, L.bust + 6.4},
                                                                 {7.0, L.bust + 5.2}});
                            if (welt < 0.2) StitchedOutline(f, welt, x.s + x.t, scale, 0.3);
                        }
                    }
                };
                return s;
            };
            d.colours = {Way("charcoal", 0x3a3c41, 0x303236, 0, 0x686b71, 0x141416),
                         Way("camel", 0xb68955, 0xa27a4b, 0, 0xd5b488, 0x3a281a),
                         Way("navy", 0x222a3e, 0x1c2334, 0, 0x4a5572, 0x111116)};
            g.push_back(d);
        }
        // The filled vector becomes the static list, and the lambda runs only during that first
        // initialisation.
        return g;
    }();
    return list;
}

}  // namespace mirra::garmentgen
