/*
 * Turns a FabricStyle into a Painter: a closure that builds one Fabric value per texel in a fixed
 * order. The order is weave (shade, relief, sometimes a second layer), then print, seams, hems or
 * ribbed bands, buttons and last the style's own extra drawing, so later steps draw over earlier
 * ones. Colour is chosen only by layer index: Layer and Thread keep whichever layer dominated
 * before and put the new one in layer2, with mix as its cover. Widths are in centimetres; px =
 * 1/scale sets the anti-aliasing softness and fades out patterns too fine for the atlas.
 */
#include "FabricStyles.h"

#include <algorithm>
#include <cmath>

namespace mirra::garmentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fractional part in [0, 1), also for negative x: Frac(-0.25) is 0.75, so patterns repeat across
// zero without mirroring.
double Frac(double x) { return x - std::floor(x); }

// Dashes of a stitch line: 1 on a stitch, 0 between, along a coordinate in cm.
double Dash(double along, double period, double px) {
    // Phase within the period: the stitch is on from 0 to 0.72 of it, and both ends are softened
    // over one pixel expressed as a fraction of the period, at most 0.4. Example: period 0.3 cm at
    // 10 px/cm gives px 0.1 and soft 0.33.
    const double d = Frac(along / period);
    const double soft = std::min(0.4, px / period);
    return SmoothStep(0.0, soft, d) * (1.0 - SmoothStep(0.72 - soft, 0.72, d));
}

// Puts thread of `cover` over the texel, keeping the cloth's dominant colour underneath.
void Thread(Fabric& f, double cover, double raise = 0.8) {
    // Nothing is drawn for zero or negative cover, so layers, height and gloss stay untouched
    // between stitches.
    if (cover <= 0) return;
    // If layer2 was showing more than half, it becomes the base layer before layer2 is taken over
    // by thread, layer 1.
    if (f.mix > 0.5) f.layer = f.layer2;
    f.layer2 = 1;
    f.mix = static_cast<float>(std::clamp(cover, 0.0, 1.0));
    // Relief grows with the unclamped cover, 0.8 texel at full cover by default; gloss moves
    // towards 0.25 in the same proportion.
    f.height += static_cast<float>(raise * cover);
    f.gloss = static_cast<float>(f.gloss * (1 - cover) + 0.25 * cover);
}

// Same hand-over as Thread for a print colour: the previously dominant layer stays as the base and
// `layer` becomes layer2 at `cover`, with shade, height and gloss untouched. Successive calls
// stack, each new one on top.
void Layer(Fabric& f, int layer, double cover) {
    cover = std::clamp(cover, 0.0, 1.0);
    if (cover <= 0) return;
    if (f.mix > 0.5) f.layer = f.layer2;
    f.layer2 = static_cast<uint8_t>(layer);
    f.mix = static_cast<float>(cover);
}

// Tartan sett: colour layer of a coordinate across the sett (cm).
int SettLayer(double u, double sett) {
    // Position inside the repeat, 0 <= x < sett, with the bands as fractions of the sett. Example:
    // sett 4 cm and u = 5.5 give x = 1.5, which is past 0.30 × 4 = 1.2 but under 0.48 × 4 = 1.92,
    // so layer 2.
    const double x = Frac(u / sett) * sett;
    // ground, wide band, ground, fine line, ground, second band
    const double edges[] = {0.30, 0.48, 0.62, 0.655, 0.80, 0.90, 1.0};
    const int layers[] = {0, 2, 0, 5, 0, 3, 0};
    for (int i = 0; i < 7; ++i)
        if (x < edges[i] * sett) return layers[i];
    return 0;
}

// One flower per cell of `size` cm. Centre (0.2..0.8 across the cell), radius R (0.26..0.34 of
// size) and rotation come from Hash01 of the cell with consecutive seeds, so a seed always gives
// the same layout. The petal outline swings between 0.62 R and R with |cos 2.5a|, which makes five
// lobes; a heart of 0.22 R and two leaves sit on each flower.
void Floral(Fabric& f, double s, double t, double size, double px, int seed) {
    const double gu = s / size, gv = t / size;
    const int cu = static_cast<int>(std::floor(gu)), cv = static_cast<int>(std::floor(gv));
    double petals = 0, heart = 0, leaf = 0;
    // The 3×3 neighbour cells are searched because a flower reaches about 0.57 of a cell from its
    // centre (leaf at 1.25 R plus 0.42 R, with R up to 0.34). With the centre at 0.2..0.8, a
    // flower can spill into the next cell but no further.
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int u = cu + i, v = cv + j;
            const double cx = (u + 0.2 + 0.6 * Hash01(u, v, seed)) * size;
            const double cy = (v + 0.2 + 0.6 * Hash01(u, v, seed + 1)) * size;
            const double R = size * (0.26 + 0.08 * Hash01(u, v, seed + 2));
            const double rot = 2 * kPi * Hash01(u, v, seed + 3);
            const double dx = s - cx, dy = t - cy;
            const double d = std::hypot(dx, dy);
            const double a = std::atan2(dy, dx) + rot;
            const double edge = R * (0.62 + 0.38 * std::abs(std::cos(2.5 * a)));
            petals = std::max(petals, 1.0 - SmoothStep(edge - px, edge + px, d));
            heart = std::max(heart, 1.0 - SmoothStep(0.22 * R - px, 0.22 * R + px, d));
            // Two leaves beside the flower.
            for (int k = 0; k < 2; ++k) {
                // Leaves lie on the axes rot + 0.7 and rot + 0.7 + π, 1.25 R from the centre; ex
                // and ey are the texel in the leaf's own axes.
                const double la = rot + k * kPi + 0.7;
                const double lx = cx + std::cos(la) * R * 1.25, ly = cy + std::sin(la) * R * 1.25;
                const double ex = (s - lx) * std::cos(la) + (t - ly) * std::sin(la);
                const double ey = -(s - lx) * std::sin(la) + (t - ly) * std::cos(la);
                // Ellipse distance: e = 1 on an outline with half-axes 0.42 R along the leaf and
                // 0.18 R across it; the fade is one pixel measured across the leaf.
                const double e = std::hypot(ex / (0.42 * R), ey / (0.18 * R));
                leaf = std::max(leaf, 1.0 - SmoothStep(1.0 - px / (0.18 * R), 1.0, e));
            }
        }
    // Order matters because each Layer call puts its layer on top: leaves first, only where there
    // are no petals, then petals, then the heart.
    Layer(f, 5, leaf * (1 - petals));
    Layer(f, 2, petals);
    Layer(f, 3, heart);
    // Petals are shaded down by up to 6%, except over the heart.
    f.shade *= static_cast<float>(1.0 - 0.06 * petals * (1 - heart));
}

}  // namespace

// Projects the point onto a-b with the parameter clamped to [0, 1], so beyond either end the
// distance is to that end point; a zero-length segment gives the distance to a.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// For a counter-clockwise polygon, `side` is the signed distance to each edge's line. Inside,
// every side is negative and the largest is minus the distance to the nearest edge, exact for a
// convex polygon. Once any side is positive the point is outside, and the distance to the nearest
// segment is used instead.
double PolygonDistance(double x, double y, const std::vector<std::pair<double, double>>& poly) {
    double inside = -1e9, outside = 1e9;
    bool in = true;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        const double ex = b.first - a.first, ey = b.second - a.second;
        const double len = std::hypot(ex, ey);
        const double side = ((x - a.first) * ey - (y - a.second) * ex) / len;  // > 0: outside this edge
        if (side > 0) in = false;
        inside = std::max(inside, side);
        outside = std::min(outside, SegmentDistance(x, y, a.first, a.second, b.first, b.second));
    }
    return in ? inside : outside;
}

// A dashed thread 0.045 cm either side of the path, with dashes every 0.3 cm, softened over one
// pixel.
void StitchLine(Fabric& f, double d, double along, double scale) {
    const double px = 1.0 / scale;
    Thread(f, Line(d, 0.045, px) * Dash(along, 0.3, px));
}

// The outline itself becomes a dark, sunken fold line at d = 0; the thread runs `inset` cm inside
// it, where d = -inset.
void StitchedOutline(Fabric& f, double d, double along, double scale, double inset) {
    const double px = 1.0 / scale;
    f.shade *= static_cast<float>(1.0 - 0.22 * Line(d, 0.04, px));
    f.height -= static_cast<float>(0.8 * Line(d, 0.05, px));
    Thread(f, Line(d + inset, 0.05, px) * Dash(along, 0.32, px));
}

// Paints a button whose centre is dx, dy from the texel. Nothing is drawn beyond radius + 0.25 cm,
// and that last 0.25 cm gets a shadow ring of up to 25%. Inside, both layers become `layer` and
// the shaded dome is blended in by cover, which fades over one pixel at the rim.
void Dome(Fabric& f, double dx, double dy, double radius, double scale, int layer) {
    const double px = 1.0 / scale;
    const double d = std::hypot(dx, dy);
    if (d > radius + 0.25) return;
    // A soft shadow ring round the button, then the button.
    f.shade *= static_cast<float>(1.0 - 0.25 * (1.0 - SmoothStep(radius, radius + 0.25, d)));
    const double cover = 1.0 - SmoothStep(radius - px, radius, d);
    if (cover <= 0) return;
    f.layer = static_cast<uint8_t>(layer);
    f.layer2 = static_cast<uint8_t>(layer);
    f.mix = 0;
    // The highlight sits at (-0.3 R, +0.3 R) from the centre, where the Gaussian adds up to 0.25
    // to the shade.
    const double hx = dx + 0.3 * radius, hy = dy - 0.3 * radius;
    double shade =
        0.82 + 0.22 * (1 - d / radius) + 0.25 * std::exp(-(hx * hx + hy * hy) / (0.08 * radius * radius));
    // Rim and four holes.
    shade *= 1.0 - 0.2 * Line(d - 0.78 * radius, 0.04, px);
    // Four holes at (±0.2 R, ±0.2 R), each 0.08 R in radius and darkening by up to 55%: k % 2
    // picks the x side and k / 2 the y side.
    for (int k = 0; k < 4; ++k) {
        const double ox = (k % 2 ? 1 : -1) * 0.2 * radius, oy = (k / 2 ? 1 : -1) * 0.2 * radius;
        shade *=
            1.0 - 0.55 * (1.0 - SmoothStep(0.08 * radius, 0.08 * radius + px, std::hypot(dx - ox, dy - oy)));
    }
    f.shade = static_cast<float>(f.shade * (1 - cover) + shade * cover);
    // Relief peaks at 3 texels in the middle. Alpha only rises, so at full cover the button is
    // opaque even on sheer cloth.
    f.height = static_cast<float>(f.height + 3.0 * cover * (1 - d / radius));
    f.gloss = static_cast<float>(0.6 * cover + f.gloss * (1 - cover));
    f.alpha = std::max(f.alpha, static_cast<float>(cover));
}

// The lambda captures the style by value, including its ribAt and extra functions, so the painter
// keeps working after the FabricStyle passed in is gone.
Painter MakePainter(const FabricStyle& st, double scale) {
    const double px = 1.0 / scale;
    return [st, px, scale](const Texel& x) {
        Fabric f;
        f.gloss = static_cast<float>(st.gloss);
        f.alpha = static_cast<float>(st.alpha);
        const double s = x.s, t = x.t;
        double shade = 1, height = 0;
        // Low-frequency mottle at 1.6 cycles per cm, used by several weaves and again by the rib
        // bands.
        const double mottle = Fbm(s * 1.6, t * 1.6, 11, 3);
        switch (st.weave) {
            case Weave::Plain:
            case Weave::Sheer: {
                // Slub noise changes fast across s (3.5 per cm) and slowly along t (0.3 per cm),
                // so irregular thick threads run along t.
                const double slub = ValueNoise(s * 3.5, t * 0.3, 12);
                shade += 0.05 * (mottle - 0.5) + 0.04 * (slub - 0.5);
                height += 0.4 * mottle;
                break;
            }
            case Weave::Twill:
            case Weave::Gabardine: {
                const double p = st.weave == Weave::Twill ? 0.32 : 0.22;
                // vis fades the diagonal ribs in between 2 and 3.5 pixels per period, so ribs too
                // fine for the atlas do not alias. Example: a twill period of 0.32 cm at 10 px/cm
                // is 3.2 px, nearly full.
                const double vis = SmoothStep(2.0, 3.5, p * scale);
                // Diagonal coordinate: twill steps one unit of s per unit of t, gabardine two, a
                // steeper line. tri is a triangle wave going 1, 0, 1 across each period.
                const double d = Frac((s + (st.weave == Weave::Twill ? 1.0 : 2.0) * t) / p);
                const double tri = std::abs(d - 0.5) * 2;
                shade += 0.04 * (mottle - 0.5) + vis * 0.07 * (tri - 0.5);
                height += vis * 0.8 * tri + 0.3 * mottle;
                break;
            }
            case Weave::Satin: {
                // Streaks long along t (0.04 per cm) give satin its sheen; satin gets no relief.
                const double streak = ValueNoise(s * 0.9, t * 0.04, 13);
                shade += 0.03 * (streak - 0.5) + 0.015 * (mottle - 0.5);
                break;
            }
            case Weave::Denim: {
                const double slub = ValueNoise(s * 7.0, t * 0.35, 14);
                const double slub2 = ValueNoise(s * 15.0, t * 0.9, 15);
                const double p = 0.26;
                const double vis = SmoothStep(2.0, 3.5, p * scale);
                // Denim's diagonal runs the other way, along s - t.
                const double tri = std::abs(Frac((s - t) / p) - 0.5) * 2;
                shade += 0.10 * (slub - 0.5) + 0.06 * (slub2 - 0.5) + vis * 0.08 * (tri - 0.5);
                height += 0.6 * slub + vis * 0.8 * tri;
                // Weft showing through where the indigo thins.
                Layer(f, 3, 0.25 * SmoothStep(0.55, 0.95, slub2 * 0.6 + slub * 0.4));
                break;
            }
            case Weave::Wool: {
                const double heather = Fbm(s * 2.5, t * 2.5, 21, 3);
                shade += 0.09 * (heather - 0.5);
                // Flecks use the hash of each 1/9 cm cell; cells above 0.965 get half a layer-3
                // fleck.
                const double fleck =
                    Hash01(static_cast<int>(std::floor(s * 9)), static_cast<int>(std::floor(t * 9)), 22);
                if (fleck > 0.965) Layer(f, 3, 0.5);
                const double p = 0.4;
                const double vis = SmoothStep(2.0, 3.5, p * scale);
                const double tri = std::abs(Frac((s + t) / p) - 0.5) * 2;
                shade += vis * 0.04 * (tri - 0.5);
                height += 0.5 * heather + vis * 0.6 * tri;
                break;
            }
            case Weave::Jersey: {
                const double heather = Fbm(s * 3.0, t * 3.0, 31, 3);
                const double p = 0.3;
                const double vis = SmoothStep(2.0, 3.5, p * scale);
                // Wales run along t, one every 0.3 cm across s.
                const double col = std::abs(Frac(s / p) - 0.5) * 2;
                shade += 0.07 * (heather - 0.5) + vis * 0.05 * (col - 0.5);
                height += 0.4 * heather + vis * 0.5 * col;
                break;
            }
            // Replaces shade and height outright instead of adding to them. fx runs -0.5..0.5
            // across a 0.8 cm column, and adding 1.1|fx| to the row coordinate bends each 0.6 cm
            // row into a V. stitch is 1 mid-column and 0 at the column's edges.
            case Weave::ChunkyKnit: {
                const double colW = 0.8, rowH = 0.6;
                const double fx = Frac(s / colW) - 0.5;
                const double v = t / rowH + 1.1 * std::abs(fx);
                const double stitch = 1.0 - 4.0 * fx * fx;
                const double loop = 0.5 + 0.5 * std::cos(2 * kPi * v);
                shade = 0.80 + 0.26 * stitch * (0.7 + 0.3 * loop) + 0.05 * (mottle - 0.5);
                height = 2.0 * stitch * (0.6 + 0.4 * loop);
                break;
            }
            case Weave::Nylon: {
                const double fine = ValueNoise(s * 5, t * 5, 41);
                shade += 0.04 * (fine - 0.5);
                // Opacity wavers by ±5% of the style's alpha with fine noise.
                f.alpha = static_cast<float>(st.alpha * (0.95 + 0.1 * (fine - 0.5)));
                break;
            }
            case Weave::Lace: {
                // Net ground with holes, solid flowers over it.
                const double p = 0.38;
                // Holes lie on a staggered grid: every other column is shifted half a row, and
                // rows are 0.87 of the column spacing apart.
                const double hx = Frac(s / p) - 0.5,
                             hy =
                                 Frac(t / (p * 0.87) + (static_cast<int>(std::floor(s / p)) % 2) * 0.5) - 0.5;
                const double hole = 1.0 - SmoothStep(0.22, 0.32, std::hypot(hx, hy));
                // Holes only darken the shade, by up to 35%, and fade out below 1.5..3 px per
                // period; opacity stays with the style's alpha.
                shade = 1.0 - 0.35 * hole * SmoothStep(1.5, 3.0, p * scale);
                break;
            }
        }
        // The weave's shade and height are stored here; layers already set by Denim or Wool are
        // kept.
        f.shade = static_cast<float>(shade);
        f.height = static_cast<float>(height);

        switch (st.print) {
            case Print::None:
                break;
            case Print::Dots: {
                const double p = st.printSize;
                const double row = std::floor(t / p);
                // Odd rows shift by half a period, staggering the dots; each dot's radius is 0.16
                // of the spacing.
                const double ox = static_cast<int>(row) % 2 ? 0.5 * p : 0.0;
                const double dx = Frac((s + ox) / p) * p - 0.5 * p, dy = Frac(t / p) * p - 0.5 * p;
                Layer(f, 2, 1.0 - SmoothStep(0.16 * p - px, 0.16 * p + px, std::hypot(dx, dy)));
                break;
            }
            case Print::Stripes: {
                // Bands across t: each period of printSize starts with a stripe 0.42 of it wide,
                // softened over one pixel at both sides.
                const double d = Frac(t / st.printSize) * st.printSize;
                const double w = 0.42 * st.printSize;
                Layer(f, 2, SmoothStep(-px, px, d) * (1.0 - SmoothStep(w - px, w + px, d)));
                break;
            }
            case Print::Floral:
                Floral(f, s, t, st.printSize, px, 51);
                break;
            // Paisley uses the same floral motif with another seed.
            case Print::Paisley:
                Floral(f, s, t, st.printSize, px, 61);
                break;
            case Print::Tartan: {
                const double sett = st.printSize;
                // The warp colour comes from s and the weft colour from t. Where they agree the
                // cloth is that colour; ground stays as the base layer, because Layer with cover 0
                // does nothing.
                const int a = SettLayer(s, sett), b = SettLayer(t, sett);
                if (a == b) {
                    Layer(f, a, a == 0 ? 0.0 : 1.0);
                } else {
                    // Warp over weft on the twill's diagonals; half and half where too fine to see.
                    const double vis = SmoothStep(2.0, 3.5, 0.3 * scale);
                    // On the warp half of each 0.3 cm diagonal the warp colour shows (wa = 1 when
                    // fully visible), elsewhere the weft (wa = 0). When vis is 0, both show half
                    // and half.
                    const bool warp = Frac((s + t) / 0.3) < 0.5;
                    const double wa = 0.5 + vis * (warp ? 0.5 : -0.5);
                    // A ground colour needs no layer of its own: it stays the base, and the other
                    // colour is layered at its share.
                    if (a == 0)
                        Layer(f, b, 1 - wa);
                    else if (b == 0)
                        Layer(f, a, wa);
                    else {
                        f.layer = static_cast<uint8_t>(a);
                        f.layer2 = static_cast<uint8_t>(b);
                        f.mix = static_cast<float>(1 - wa);
                    }
                }
                break;
            }
        }

        // Seams: a groove with the seam allowance raised beside it, and topstitching.
        const double seam = x.seam;
        // Every seam mark below lies within about 1.1 cm of the seam, so texels 2 cm away or more
        // skip this block.
        if (seam < 2.0) {
            // The groove is softened over at least 0.08 cm, whatever the scale.
            const double groove = Line(seam, 0.05, std::max(0.08, px));
            f.shade *= static_cast<float>(1.0 - 0.28 * groove);
            f.height -= static_cast<float>(1.5 * groove);
            // The seam allowance shows as a broad, slightly lighter ridge centred 0.5 cm from the
            // seam.
            const double ridge = Line(seam - 0.5, 0.3, 0.25);
            f.shade *= static_cast<float>(1.0 + 0.05 * ridge);
            f.height += static_cast<float>(0.8 * ridge);
            if (st.topstitch) {
                // s + t changes along seams in most directions, so the dash phase advances as the
                // seam runs.
                const double along = s + t;
                Thread(f, Line(seam - 0.3, 0.045, px) * Dash(along, 0.3, px));
                // The second row runs 0.9 cm out, with its dashes shifted by 0.1 cm.
                if (st.doubleStitch) Thread(f, Line(seam - 0.9, 0.045, px) * Dash(along + 0.1, 0.3, px));
            }
        }
        // Edges: ribbed bands on knits, a turned-up hem on woven cloth.
        const double hem = x.hem;
        // A per-texel band width from ribAt takes precedence over the fixed ribBand.
        const double ribBand = st.ribAt ? st.ribAt(x) : st.ribBand;
        if (ribBand > 0 && hem < ribBand + 0.3) {
            // in is 1 inside the band and 0 outside, crossing over within ±0.1 cm of the band
            // width. Inside it, ribs every 0.55 cm along s replace the weave's shade and height.
            const double in = 1.0 - SmoothStep(ribBand - 0.1, ribBand + 0.1, hem);
            const double rib = std::abs(Frac(s / 0.55) - 0.5) * 2;
            const double ribShade = 0.78 + 0.3 * SmoothStep(0.3, 0.7, rib);
            f.shade = static_cast<float>(f.shade * (1 - in) + ribShade * (1.0 + 0.04 * (mottle - 0.5)) * in);
            f.height = static_cast<float>(f.height * (1 - in) + 2.0 * rib * in);
            // A dark line marks where the band meets the rest of the garment.
            f.shade *= static_cast<float>(1.0 - 0.2 * Line(hem - ribBand, 0.06, px));
        } else if (st.hemWidth > 0 && hem < st.hemWidth + 0.4) {
            // The hem's fold line lies hemWidth from the edge, darker and sunken.
            f.shade *= static_cast<float>(1.0 - 0.14 * Line(hem - st.hemWidth, 0.05, px));
            f.height -= static_cast<float>(0.8 * Line(hem - st.hemWidth, 0.06, px));
            const double along = s + t;
            // Hem stitching runs 0.35 cm inside the fold but at least 0.25 cm from the edge.
            // Example: a 2 cm hem is stitched 1.65 cm from the edge, a 0.4 cm hem at 0.25 cm.
            const double stitchAt = std::max(0.25, st.hemWidth - 0.35);
            // Without topstitching, the stitches show only as dashed shading, with no thread
            // layer.
            if (st.topstitch)
                Thread(f, Line(hem - stitchAt, 0.045, px) * Dash(along, 0.3, px));
            else
                f.shade *=
                    static_cast<float>(1.0 - 0.12 * Line(hem - stitchAt, 0.04, px) * Dash(along, 0.3, px));
        }
        // For every style, the last 0.3 cm before the cut edge darkens by up to 15%.
        f.shade *= static_cast<float>(1.0 - 0.15 * (1.0 - SmoothStep(0.0, 0.3, hem)));
        // Sheer cloth gains 0.35 of opacity within 0.5 cm of the edge, where the hem doubles it.
        if (st.weave == Weave::Sheer && hem < 0.5) f.alpha = std::min(1.0f, f.alpha + 0.35f);

        // A button is drawn only on its own side of the body (z > 0 front, z < 0 back). For back
        // buttons dx is taken mirrored in body x, which moves the highlight and holes to the other
        // side.
        for (const Button& b : st.buttons)
            if ((b.front && x.z > 0) || (!b.front && x.z < 0)) {
                const double dx = (b.front ? x.x - b.x : b.x - x.x), dy = x.y - b.y;
                // Cheap bounding test before Dome, which itself stops at radius + 0.25 cm; Dome's
                // default layer 4 is used.
                if (dx * dx + dy * dy < (b.radius + 0.3) * (b.radius + 0.3)) Dome(f, dx, dy, b.radius, scale);
            }
        // Garment-specific detail is drawn last, over everything above.
        if (st.extra) st.extra(x, f, scale);
        return f;
    };
}

}  // namespace mirra::garmentgen
