/*
 * Renders a garment's catalog icon by software rasterization. The mesh is projected front-on, with
 * x right, y up and z toward the viewer. It is lit by a key and a fill light, textured from the
 * colour picture through the atlas UVs, and drawn at three-times supersampling. Opaque garments
 * use a depth buffer, while transparent ones are drawn back to front and alpha-blended. A coverage
 * buffer drives both the composite over a grey gradient and a blurred drop shadow, and each output
 * pixel averages its 3×3 samples.
 */
#include "GarmentIcon.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mirra::garmentgen {

namespace {

struct Colour {
    double r = 0, g = 0, b = 0, a = 0;
};

// Bilinear lookup with u and v clamped to [0,1], and v flipped because image rows run top-down. On
// a 256-wide image, u = 0.5 gives x = 127.5, which blends columns 127 and 128 equally.
Colour Sample(const QImage& tex, double u, double v) {
    const double x = std::clamp(u, 0.0, 1.0) * (tex.width() - 1);
    const double y = std::clamp(1.0 - v, 0.0, 1.0) * (tex.height() - 1);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // On the last column or row the neighbour equals the sample itself, so reads stay inside the
    // image.
    const int x1 = std::min(x0 + 1, tex.width() - 1), y1 = std::min(y0 + 1, tex.height() - 1);
    const double fx = x - x0, fy = y - y0;
    const auto px = [&](int xx, int yy) {
        // Reads rows as 32-bit ARGB, the format the caller converts the texture to.
        const QRgb c = reinterpret_cast<const QRgb*>(tex.constScanLine(yy))[xx];
        return Colour{qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0, qAlpha(c) / 255.0};
    };
    const Colour a = px(x0, y0), b = px(x1, y0), c = px(x0, y1), d = px(x1, y1);
    const auto lerp = [](const Colour& p, const Colour& q, double t) {
        return Colour{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                      p.a + (q.a - p.a) * t};
    };
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

}  // namespace

QImage RenderGarmentIcon(const GarmentMesh& mesh, const Atlas& atlas, const QImage& texture, int width,
                         int height, bool transparent) {
    // A 160×240 icon is rasterized at 480×720.
    const int ss = 3;
    const int W = width * ss, H = height * ss;

    // Vertex normals from the cloth faces.
    std::vector<osg::Vec3d> normal(mesh.positions.size());
    // Face cross products are summed unnormalized, so larger faces weigh more in each shared
    // vertex normal.
    for (const auto& f : mesh.faces) {
        const osg::Vec3d& a = mesh.positions[static_cast<size_t>(f.c[0].v)];
        const osg::Vec3d n = (mesh.positions[static_cast<size_t>(f.c[1].v)] - a) ^
                             (mesh.positions[static_cast<size_t>(f.c[2].v)] - a);
        for (const auto& c : f.c) normal[static_cast<size_t>(c.v)] += n;
    }
    for (auto& n : normal) n.normalize();

    // Fit the front view into the picture.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : mesh.positions)
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x()), y0 = std::min(y0, p.y()),
        y1 = std::max(y1, p.y());
    // Scales by whichever of 82% of the width or 86% of the height is tighter and centres the
    // bounding box. Screen y is flipped, so larger y is higher on the image.
    const double k = std::min(W * 0.82 / (x1 - x0), H * 0.86 / (y1 - y0));
    const double cx = W * 0.5 - 0.5 * (x0 + x1) * k, cy = H * 0.5 + 0.5 * (y0 + y1) * k;
    // The texture brought down to about one texel per sample, as a mipmap would.
    QImage tex = texture.convertToFormat(QImage::Format_ARGB32);
    // Shrinks the texture when the atlas has more than 1.2 texels per screen sample. With
    // atlas.scale 6 and k 2, a 1024 texture becomes 409 pixels wide.
    if (atlas.scale > k * 1.2)
        tex = tex.scaled(std::max(1, static_cast<int>(tex.width() * k * 1.2 / atlas.scale)),
                         std::max(1, static_cast<int>(tex.height() * k * 1.2 / atlas.scale)),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Lights in the body frame: key from the upper left front, a soft fill from the right.
    osg::Vec3d key(-0.45, 0.55, 0.75), fill(0.7, 0.1, 0.5), view(0, 0, 1);
    key.normalize();
    fill.normalize();

    std::vector<Colour> colour(static_cast<size_t>(W) * H);
    std::vector<double> depth(static_cast<size_t>(W) * H, -1e18);
    std::vector<double> cover(static_cast<size_t>(W) * H, 0.0);
    std::vector<size_t> order(mesh.faces.size());
    std::iota(order.begin(), order.end(), 0);
    // Transparent faces are sorted by summed z ascending so farther faces are drawn first. The
    // stable sort keeps mesh order among ties.
    if (transparent) {
        std::vector<double> fz(mesh.faces.size());
        for (size_t i = 0; i < fz.size(); ++i)
            for (const auto& c : mesh.faces[i].c) fz[i] += mesh.positions[static_cast<size_t>(c.v)].z();
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return fz[a] < fz[b]; });
    }
    for (size_t fi : order) {
        const GarmentFace& f = mesh.faces[fi];
        double sx[3], sy[3], sz[3];
        osg::Vec2d uv[3];
        osg::Vec3d n[3];
        for (int i = 0; i < 3; ++i) {
            const auto& c = f.c[static_cast<size_t>(i)];
            const osg::Vec3d& p = mesh.positions[static_cast<size_t>(c.v)];
            sx[i] = cx + p.x() * k;
            sy[i] = cy - p.y() * k;
            sz[i] = p.z();
            uv[i] = atlas.uv(c);
            n[i] = normal[static_cast<size_t>(c.v)];
        }
        // Twice the signed screen area; degenerate faces are skipped.
        const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::abs(area) < 1e-9) continue;
        const int bx0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int bx1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int by0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int by1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = by0; y <= by1; ++y)
            for (int x = bx0; x <= bx1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Barycentric weights at the pixel centre. Dividing by the signed area makes them
                // non-negative inside the triangle whichever its winding.
                const double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                const double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                const double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const size_t i = static_cast<size_t>(y * W + x);
                const double z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
                // Opaque faces keep the nearest sample, the largest z. Transparent faces skip the
                // depth test and rely on the draw order.
                if (!transparent && z <= depth[i]) continue;
                osg::Vec3d nn = n[0] * w0 + n[1] * w1 + n[2] * w2;
                nn.normalize();
                double inside = 1.0;
                if (nn * view < 0) nn = -nn, inside = 0.55;  // the lining seen through an opening
                const Colour t = Sample(tex, uv[0].x() * w0 + uv[1].x() * w1 + uv[2].x() * w2,
                                        uv[0].y() * w0 + uv[1].y() * w1 + uv[2].y() * w2);
                // Blinn half-vector between key light and view; it is the same for every pixel.
                const osg::Vec3d h = [&] {
                    osg::Vec3d v = key + view;
                    v.normalize();
                    return v;
                }();
                // 0.42 is the ambient floor. Light can exceed 1 here; the result is clamped only
                // when the output is quantized.
                const double light =
                    inside * (0.42 + 0.55 * std::max(0.0, nn * key) + 0.18 * std::max(0.0, nn * fill));
                const double spec = inside * 0.10 * std::pow(std::max(0.0, nn * h), 24);
                Colour c{t.r * light + spec, t.g * light + spec, t.b * light + spec, transparent ? t.a : 1.0};
                Colour& dst = colour[i];
                if (transparent) {
                    // Standard "over" blend. The colour stays premultiplied against black while
                    // coverage accumulates alpha, so two layers at 0.5 give 0.75.
                    dst = {c.r * c.a + dst.r * (1 - c.a), c.g * c.a + dst.g * (1 - c.a),
                           c.b * c.a + dst.b * (1 - c.a), 0};
                    cover[i] = cover[i] + c.a * (1 - cover[i]);
                } else {
                    dst = c;
                    depth[i] = z;
                    cover[i] = 1;
                }
            }
    }
    // Background: a soft light gradient with the garment's shadow cast down and to the right.
    const int sw = W, sh = H;
    std::vector<double> shadow(static_cast<size_t>(sw) * sh, 0.0);
    // In supersampled pixels these are 12 and 18, i.e. 4 and 6 icon pixels.
    const int off = 4 * ss, blur = 6 * ss;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const int xx = x - off, yy = y - off;
            // The shadow is the coverage shifted down and right; the top and left bands receive
            // none.
            if (xx >= 0 && yy >= 0)
                shadow[static_cast<size_t>(y * sw + x)] = cover[static_cast<size_t>(yy * sw + xx)];
        }
    // Running-sum box over a window of 2 × 18 + 1 = 37 samples. Samples outside the image count as
    // zero because the sum is always divided by the full window.
    for (int pass = 0; pass < 2; ++pass) {  // box blur, horizontal then vertical, twice
        std::vector<double> tmp(shadow.size());
        for (int y = 0; y < sh; ++y) {
            double acc = 0;
            for (int x = -blur; x < sw; ++x) {
                if (x + blur < sw) acc += shadow[static_cast<size_t>(y * sw + x + blur)];
                if (x - blur - 1 >= 0) acc -= shadow[static_cast<size_t>(y * sw + x - blur - 1)];
                if (x >= 0) tmp[static_cast<size_t>(y * sw + x)] = acc / (2 * blur + 1);
            }
        }
        for (int x = 0; x < sw; ++x) {
            double acc = 0;
            for (int y = -blur; y < sh; ++y) {
                if (y + blur < sh) acc += tmp[static_cast<size_t>((y + blur) * sw + x)];
                if (y - blur - 1 >= 0) acc -= tmp[static_cast<size_t>((y - blur - 1) * sw + x)];
                if (y >= 0) shadow[static_cast<size_t>(y * sw + x)] = acc / (2 * blur + 1);
            }
        }
    }
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    const int X = x * ss + i, Y = y * ss + j;
                    const size_t idx = static_cast<size_t>(Y * W + X);
                    // The gradient runs from 247/255 at the top to 233/255 at the bottom with blue
                    // raised by 3/255. A full shadow darkens it by 16%.
                    const double bgv = (247.0 - 14.0 * Y / H) / 255.0;
                    const double sh2 = 1.0 - 0.16 * shadow[idx];
                    const double bgr = bgv * sh2, bgg = bgv * sh2, bgb = (bgv + 3.0 / 255.0) * sh2;
                    const double a = cover[idx];
                    const Colour& c = colour[idx];
                    if (transparent) {  // colour holds the blended cloth over black
                        r += c.r + bgr * (1 - a);
                        g += c.g + bgg * (1 - a);
                        b += c.b + bgb * (1 - a);
                    } else {
                        r += c.r * a + bgr * (1 - a);
                        g += c.g * a + bgg * (1 - a);
                        b += c.b * a + bgb * (1 - a);
                    }
                }
            // Averages the 9 samples, then rounds and clamps each channel to 0..255.
            const double s = 1.0 / (ss * ss);
            const auto q = [&](double v) {
                return std::clamp(static_cast<int>(std::lround(v * s * 255)), 0, 255);
            };
            line[x] = qRgb(q(r), q(g), q(b));
        }
    }
    return out;
}

}  // namespace mirra::garmentgen
