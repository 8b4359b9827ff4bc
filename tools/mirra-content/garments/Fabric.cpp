/*
 * Turns a garment mesh into texture images. PackAtlas lays each panel's (s, t) bounding box on
 * shelves in a pixel atlas at the largest scale that fits. RasterizeSurface writes cloth
 * coordinates, body position, hem distance and seam distance into every texel that a non-band face
 * covers. PaintCloth passes each covered texel to a painter to obtain a Fabric sample. The map
 * functions convert the painted texels to images through ToImage, which spreads covered values
 * outward and fills the remaining texels with their mean. Hash01, ValueNoise, Fbm, SmoothStep and
 * Line are deterministic noise and shaping helpers.
 */
#include "Fabric.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mirra::garmentgen {

// s grows rightwards from the panel's left edge. With tUp the panel's highest t sits at its top
// edge; otherwise its lowest t does. v is flipped, so pixel row 0 is v 1.
osg::Vec2d Atlas::uv(const GarmentCorner& c) const {
    const Place& p = places[static_cast<size_t>(c.panel)];
    const double px = p.x0 + (c.s - p.sMin) * scale;
    const double py = p.tUp ? p.y0 + (p.tMax - c.t) * scale : p.y0 + (c.t - p.tMin) * scale;
    return {px / width, 1.0 - py / height};
}

Atlas PackAtlas(const GarmentMesh& mesh, int width, int height, double maxScale) {
    const size_t np = mesh.panels.size();
    std::vector<Atlas::Place> box(np);
    std::vector<char> used(np, 0);
    // Boxes start inverted so the first corner sets them. A panel that no face uses gets an empty
    // box and is skipped while packing.
    for (auto& b : box) b.sMin = b.tMin = 1e18, b.sMax = b.tMax = -1e18;
    for (const auto& f : mesh.faces)
        for (const auto& c : f.c) {
            Atlas::Place& b = box[static_cast<size_t>(c.panel)];
            used[static_cast<size_t>(c.panel)] = 1;
            b.sMin = std::min(b.sMin, c.s), b.sMax = std::max(b.sMax, c.s);
            b.tMin = std::min(b.tMin, c.t), b.tMax = std::max(b.tMax, c.t);
        }
    for (size_t i = 0; i < np; ++i) {
        box[i].tUp = mesh.panels[i].tUp;
        if (!used[i]) box[i].sMin = box[i].sMax = box[i].tMin = box[i].tMax = 0;
    }
    std::vector<size_t> order(np);
    std::iota(order.begin(), order.end(), 0);
    // Tallest panels go first. The stable sort keeps panel order among panels of equal height.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return box[a].tMax - box[a].tMin > box[b].tMax - box[b].tMin;
    });
    const double pad = 6;
    double usedHeight = 0;
    // Shelf packing with pad pixels on every side of each panel. When a panel would cross the
    // right edge, a new shelf starts below the tallest panel of the current one. For example, with
    // width 1024 a 512-wide padded panel fits twice per shelf and the third starts a new shelf. A
    // pass fails if a panel is wider than the atlas or runs off the bottom.
    const auto pack = [&](double scale, std::vector<Atlas::Place>& out) {
        out = box;
        double x = 0, y = 0, shelf = 0;
        usedHeight = 0;
        for (size_t i : order) {
            if (!used[i]) continue;
            const double w = (box[i].sMax - box[i].sMin) * scale + 2 * pad;
            const double h = (box[i].tMax - box[i].tMin) * scale + 2 * pad;
            if (w > width) return false;
            if (x + w > width) x = 0, y += shelf, shelf = 0;
            if (y + h > height) return false;
            out[i].x0 = x + pad;
            out[i].y0 = y + pad;
            x += w;
            shelf = std::max(shelf, h);
            usedHeight = std::max(usedHeight, y + h);
        }
        return true;
    };
    // A picture no taller than the panels need (halving keeps power-of-two sizes).
    const auto trim = [&](Atlas& a) {
        while (a.height > 256 && usedHeight <= a.height / 2) a.height /= 2;
    };
    Atlas atlas;
    atlas.width = width;
    atlas.height = height;
    // If the largest scale fits, it is used. Otherwise 30 bisection steps narrow the range, and lo
    // only ever moves to a scale that packed.
    double lo = 0.2, hi = maxScale;
    std::vector<Atlas::Place> places;
    if (pack(hi, places)) {
        atlas.scale = hi;
        atlas.places = places;
        trim(atlas);
        return atlas;
    }
    for (int it = 0; it < 30; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (pack(mid, places))
            lo = mid;
        else
            hi = mid;
    }
    // Repacks at lo because the last bisection attempt may have failed and overwritten places and
    // usedHeight.
    pack(lo, places);
    atlas.scale = lo;
    atlas.places = places;
    trim(atlas);
    return atlas;
}

// Band faces are skipped. Where faces overlap, later faces overwrite the texels written by earlier
// ones.
SurfaceBuffer RasterizeSurface(const GarmentMesh& mesh, const Atlas& atlas) {
    SurfaceBuffer out;
    out.width = atlas.width;
    out.height = atlas.height;
    out.texels.assign(static_cast<size_t>(out.width) * out.height, Texel{});
    for (const auto& f : mesh.faces) {
        if (f.band) continue;
        double px[3], py[3];
        Texel attr[3];
        for (int k = 0; k < 3; ++k) {
            const GarmentCorner& c = f.c[static_cast<size_t>(k)];
            const osg::Vec2d uv = atlas.uv(c);
            px[k] = uv.x() * out.width;
            py[k] = (1.0 - uv.y()) * out.height;
            const osg::Vec3d& p = mesh.positions[static_cast<size_t>(c.v)];
            attr[k].s = static_cast<float>(c.s);
            attr[k].t = static_cast<float>(c.t);
            attr[k].x = static_cast<float>(p.x());
            attr[k].y = static_cast<float>(p.y());
            attr[k].z = static_cast<float>(p.z());
            attr[k].hem = static_cast<float>(mesh.hemDistance[static_cast<size_t>(c.v)]);
            attr[k].seam = static_cast<float>(mesh.seamDistance[static_cast<size_t>(c.v)]);
        }
        // area is twice the signed pixel area. Dividing by it keeps the weights positive inside
        // the triangle for either winding, and near-zero faces are skipped.
        const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (std::abs(area) < 1e-9) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2]}))));
        const int x1 = std::min(out.width - 1, static_cast<int>(std::ceil(std::max({px[0], px[1], px[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2]}))));
        const int y1 = std::min(out.height - 1, static_cast<int>(std::ceil(std::max({py[0], py[1], py[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Pixels are sampled at their centres. The small negative tolerance keeps texels
                // on a shared edge from being dropped by rounding.
                const double cx = x + 0.5, cy = y + 0.5;
                const double w0 = ((px[1] - cx) * (py[2] - cy) - (px[2] - cx) * (py[1] - cy)) / area;
                const double w1 = ((px[2] - cx) * (py[0] - cy) - (px[0] - cx) * (py[2] - cy)) / area;
                const double w2 = 1.0 - w0 - w1;
                if (w0 < -1e-7 || w1 < -1e-7 || w2 < -1e-7) continue;
                Texel& t = out.texels[static_cast<size_t>(y * out.width + x)];
                const auto mix = [&](float Texel::*m) {
                    return static_cast<float>(w0 * attr[0].*m + w1 * attr[1].*m + w2 * attr[2].*m);
                };
                t.s = mix(&Texel::s);
                t.t = mix(&Texel::t);
                t.x = mix(&Texel::x);
                t.y = mix(&Texel::y);
                t.z = mix(&Texel::z);
                t.hem = mix(&Texel::hem);
                t.seam = mix(&Texel::seam);
                // The texel's panel is taken from the face's first corner. PaintCloth treats a
                // negative panel as uncovered.
                t.panel = static_cast<int16_t>(f.c[0].panel);
            }
    }
    return out;
}

PaintedCloth PaintCloth(const SurfaceBuffer& surface, const Painter& painter) {
    PaintedCloth out;
    out.width = surface.width;
    out.height = surface.height;
    out.texels.assign(surface.texels.size(), Fabric{});
    out.covered.assign(surface.texels.size(), 0);
    for (size_t i = 0; i < surface.texels.size(); ++i) {
        if (surface.texels[i].panel < 0) continue;
        out.texels[i] = painter(surface.texels[i]);
        out.covered[i] = 1;
    }
    return out;
}

namespace {

// Spreads covered values into the uncovered texels around them, then fills the rest with the
// mean of the covered ones.
template <class T, class Add, class Scale>
void Dilate(std::vector<T>& v, std::vector<uint8_t> covered, int w, int h, int passes, Add add, Scale scale) {
    // Each pass fills the uncovered texels that have covered 4-neighbours with those neighbours'
    // average. For example, 0.2 and 0.4 give 0.3. The mask only updates after a full pass, so the
    // fill grows one texel per pass and stops early once a pass adds nothing. covered is taken by
    // value, so the caller's mask is left unchanged.
    std::vector<T> next = v;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<uint8_t> nc = covered;
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y * w + x);
                if (covered[i]) continue;
                T sum{};
                int n = 0;
                const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    const int xx = x + dx[k], yy = y + dy[k];
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const size_t j = static_cast<size_t>(yy * w + xx);
                    if (!covered[j]) continue;
                    sum = add(sum, v[j]);
                    ++n;
                }
                if (n) next[i] = scale(sum, 1.0 / n), nc[i] = 1, any = true;
            }
        for (size_t i = 0; i < v.size(); ++i)
            if (nc[i] && !covered[i]) v[i] = next[i];
        covered.swap(nc);
        if (!any) break;
    }
    // Whatever is still uncovered gets the mean of the covered values. With nothing covered, that
    // mean is T{}.
    T mean{};
    size_t n = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (covered[i]) mean = add(mean, v[i]), ++n;
    if (n) mean = scale(mean, 1.0 / static_cast<double>(n));
    for (size_t i = 0; i < v.size(); ++i)
        if (!covered[i]) v[i] = mean;
}

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Runs 16 dilation passes before conversion. Channels are rounded from 0..1 to 0..255 and clamped;
// for example, 0.5 becomes 128.
QImage ToImage(std::vector<Rgba> px, const std::vector<uint8_t>& covered, int w, int h, bool withAlpha) {
    Dilate(
        px, covered, w, h, 16,
        [](Rgba a, const Rgba& b) {
            return Rgba{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
        },
        [](Rgba a, double s) {
            return Rgba{a.r * s, a.g * s, a.b * s, a.a * s};
        });
    QImage img(w, h, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const Rgba& p = px[static_cast<size_t>(y * w + x)];
            const auto c = [](double v) {
                return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
            };
            line[x] = withAlpha ? qRgba(c(p.r), c(p.g), c(p.b), c(p.a)) : qRgb(c(p.r), c(p.g), c(p.b));
        }
    }
    return img;
}

}  // namespace

// Blends the two layer colours by mix, clamped to [0, 1], and scales the result by shade. For
// example, mix 0.25 gives 0.75 of layer plus 0.25 of layer2. shade is not clamped here, but
// ToImage clamps the final channels. layers.at throws for a layer index out of range.
QImage Colourize(const PaintedCloth& cloth, const std::vector<QColor>& layers, bool withAlpha) {
    std::vector<Rgba> px(cloth.texels.size());
    for (size_t i = 0; i < px.size(); ++i) {
        if (!cloth.covered[i]) continue;
        const Fabric& f = cloth.texels[i];
        const QColor& a = layers.at(f.layer);
        const QColor& b = layers.at(f.layer2);
        const double m = std::clamp(static_cast<double>(f.mix), 0.0, 1.0);
        const double s = f.shade;
        px[i] = {(a.redF() * (1 - m) + b.redF() * m) * s, (a.greenF() * (1 - m) + b.greenF() * m) * s,
                 (a.blueF() * (1 - m) + b.blueF() * m) * s,
                 std::clamp(static_cast<double>(f.alpha), 0.0, 1.0)};
    }
    return ToImage(std::move(px), cloth.covered, cloth.width, cloth.height, withAlpha);
}

QImage NormalMap(const PaintedCloth& cloth, double strength) {
    const int w = cloth.width, h = cloth.height;
    // Neighbours outside the image or uncovered report the texel's own height, so slopes at panel
    // edges are half-differences against the texel itself.
    const auto height = [&](int x, int y, float own) {
        if (x < 0 || y < 0 || x >= w || y >= h) return own;
        const size_t i = static_cast<size_t>(y * w + x);
        return cloth.covered[i] ? cloth.texels[i].height : own;
    };
    std::vector<Rgba> px(cloth.texels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x);
            if (!cloth.covered[i]) continue;
            const float own = cloth.texels[i].height;
            const double dx = 0.5 * (height(x + 1, y, own) - height(x - 1, y, own));
            const double dy = 0.5 * (height(x, y + 1, own) - height(x, y - 1, own));
            osg::Vec3d n(-dx * strength, dy * strength, 1.0);  // picture rows run down, v runs up
            n.normalize();
            // Normal components in -1..1 are packed into 0..1. A flat texel gives (0.5, 0.5, 1).
            px[i] = {n.x() * 0.5 + 0.5, n.y() * 0.5 + 0.5, n.z() * 0.5 + 0.5, 1};
        }
    return ToImage(std::move(px), cloth.covered, w, h, false);
}

QImage HeightMap(const PaintedCloth& cloth, double levelsPerTexel) {
    std::vector<Rgba> px(cloth.texels.size());
    for (size_t i = 0; i < px.size(); ++i)
        if (cloth.covered[i]) {
            // Height 0 maps to grey level 16. For example, levelsPerTexel 10 and height 2 give
            // 36/255.
            const double g = std::clamp((16 + cloth.texels[i].height * levelsPerTexel) / 255.0, 0.0, 1.0);
            px[i] = {g, g, g, 1};
        }
    return ToImage(std::move(px), cloth.covered, cloth.width, cloth.height, false);
}

QImage GlossMap(const PaintedCloth& cloth) {
    std::vector<Rgba> px(cloth.texels.size());
    for (size_t i = 0; i < px.size(); ++i)
        if (cloth.covered[i]) {
            const double g = cloth.texels[i].gloss;
            px[i] = {g, g, g, 1};
        }
    return ToImage(std::move(px), cloth.covered, cloth.width, cloth.height, false);
}

QImage OpacityMap(const PaintedCloth& cloth) {
    std::vector<Rgba> px(cloth.texels.size());
    for (size_t i = 0; i < px.size(); ++i)
        if (cloth.covered[i]) {
            const double a = cloth.texels[i].alpha;
            px[i] = {a, a, a, 1};
        }
    return ToImage(std::move(px), cloth.covered, cloth.width, cloth.height, false);
}

// Mixes the three integers into 32 bits with multiplies and xor-shifts. The low 24 bits divided by
// 2^24 give a value in [0, 1).
double Hash01(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 static_cast<uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return (h & 0xffffffu) / 16777216.0;
}

// Hashes the four lattice corners around (x, y) and blends them with smoothstep-eased fractions,
// so the result is continuous and stays in [0, 1). floor keeps negative coordinates on the right
// cell.
double ValueNoise(double x, double y, int seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed), c = Hash01(ix, iy + 1, seed),
                 d = Hash01(ix + 1, iy + 1, seed);
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// Each octave halves the amplitude, multiplies the frequency by 2.03 and shifts the seed by 101.
// Dividing by the summed amplitudes keeps the result in [0, 1).
double Fbm(double x, double y, int seed, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(x, y, seed + o * 101);
        norm += amp;
        amp *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}

double SmoothStep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Returns 1 where |d| is within halfWidth and fades smoothly to 0 at halfWidth + soft, the same on
// both sides of d 0.
double Line(double d, double halfWidth, double soft) {
    return 1.0 - SmoothStep(halfWidth, halfWidth + soft, std::abs(d));
}

}  // namespace mirra::garmentgen
