/*
 * Draws item batches into a small picture entirely in software. The camera is placed so the
 * bounding sphere of the framed batches fits the view. Each triangle is projected and rasterised
 * at three times the size against a depth buffer, then lit by three fixed lights plus a highlight.
 * Opaque batches go in a first pass and blended ones in a second, each in its own triangle order,
 * and the result is box-filtered down to the requested size.
 */
#include "IconRender.h"

#include <algorithm>
#include <cmath>

namespace mirra::accessorygen {

namespace {

// Holds a borrowed image and its size. img stays null when the batch has no texture, and that is
// how the rasteriser picks the plain colour instead.
struct Sampler {
    const QImage* img = nullptr;
    int w = 0, h = 0;
    // Bilinear, wrapping; OBJ convention (v = 0 is the bottom row). Premultiplied components 0..1.
    void sample(double u, double v, double out[4]) const {
        // Pixel centres lie at half-integer coordinates, hence the -0.5. For example, u = 0 on a
        // 4-wide texture gives x = -0.5, x0 = -1 and fx = 0.5, which blends columns 3 and 0
        // equally.
        const double x = (u - std::floor(u)) * w - 0.5, y = (1.0 - (v - std::floor(v))) * h - 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        for (int k = 0; k < 4; ++k) out[k] = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                // The double modulo also wraps negative indices: (-1 % 4 + 4) % 4 = 3.
                const int xx = ((x0 + i) % w + w) % w, yy = ((y0 + j) % h + h) % h;
                const QRgb c = reinterpret_cast<const QRgb*>(img->constScanLine(yy))[xx];
                const double wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                const double a = qAlpha(c) / 255.0;
                out[0] += wgt * qRed(c) / 255.0 * a;
                out[1] += wgt * qGreen(c) / 255.0 * a;
                out[2] += wgt * qBlue(c) / 255.0 * a;
                out[3] += wgt * a;
            }
    }
};

}  // namespace

QImage RenderIcon(const std::vector<IconBatch>& batches, const IconView& view, int width, int height) {
    // Supersampling factor: each output pixel averages a 3 x 3 block of the working buffers.
    const int ss = 3;
    const int W = width * ss, H = height * ss;
    // Frame the subject.
    Vec3d lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    for (const auto& b : batches) {
        // Batches with frame false are still drawn, but they do not move or size the camera.
        if (!b.frame) continue;
        for (const auto& p : b.mesh->positions)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
    }
    const Vec3d centre = (lo + hi) * 0.5;
    // Half the box diagonal bounds the subject. The floor keeps a point-sized subject from putting
    // the camera on top of it.
    const double radius = std::max(1e-3, (hi - lo).length() * 0.5);
    Vec3d back = view.direction;
    back.normalize();
    const double fov = view.fovY * 3.14159265358979323846 / 180.0;
    const double aspect = static_cast<double>(width) / height;
    // The tighter half-angle tangent, vertical or horizontal, decides the fit. At aspect 0.5 the
    // horizontal one is half the vertical one.
    const double fit = std::min(std::tan(fov / 2), std::tan(fov / 2) * aspect);
    // Example: fovY 24 gives tan 12° ≈ 0.2126, so a radius of 10 with margin 1.12 at aspect 1 puts
    // the eye about 52.7 units from the centre.
    const double distance = radius * view.margin / fit;
    const Vec3d eye = centre + back * distance;
    // ^ is the cross product. The camera looks along -back, and up is rebuilt so that the three
    // axes are orthogonal.
    Vec3d right = view.up ^ back;
    right.normalize();
    const Vec3d up = back ^ right;
    // Focal length in supersampled pixels, chosen so a point at the edge of the vertical field
    // lands on row 0 or row H.
    const double focal = (H / 2.0) / std::tan(fov / 2);

    // Lights in view terms: key from the upper left front, fill from the right, a little from behind.
    Vec3d key = -right * 0.6 + up * 0.8 + back * 0.9, fill = right * 0.9 + up * 0.1 + back * 0.4,
          rim = up * 0.5 - back;
    key.normalize();
    fill.normalize();
    rim.normalize();

    std::vector<double> depth(static_cast<size_t>(W) * H, 1e30);
    std::vector<double> rgb(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y) {
        // Vertical gradient from 246/255 at the top to 228/255 at the bottom, slightly bluer;
        // blended batches mix into it.
        const double g = (246.0 - 18.0 * y / H) / 255.0;
        for (int x = 0; x < W; ++x) {
            double* c = &rgb[(static_cast<size_t>(y) * W + x) * 3];
            c[0] = g;
            c[1] = g;
            c[2] = g + 4.0 / 255.0;
        }
    }

    for (int pass = 0; pass < 2; ++pass)
        for (const auto& b : batches) {
            // Pass 0 draws only opaque batches and pass 1 draws only blended ones.
            if (b.blended != (pass == 1)) continue;
            QImage tex;
            Sampler sampler;
            if (!b.texture.isNull()) {
                tex = b.texture.convertToFormat(QImage::Format_ARGB32);
                sampler = {&tex, tex.width(), tex.height()};
            }
            const ItemMesh& m = *b.mesh;
            struct S {
                double x, y, iz;  // screen position, 1 / view depth
            };
            std::vector<S> scr(m.positions.size());
            for (size_t i = 0; i < m.positions.size(); ++i) {
                const Vec3d d = m.positions[i] - eye;
                // Depth along the view, positive in front of the eye. Screen y grows downward,
                // hence the minus on the up component.
                const double z = -(d * back);
                scr[i] = {W / 2.0 + focal * (d * right) / z, H / 2.0 - focal * (d * up) / z, 1.0 / z};
            }
            for (const auto& t : m.triangles) {
                const S& a = scr[static_cast<size_t>(t[0])];
                const S& bb = scr[static_cast<size_t>(t[1])];
                const S& c = scr[static_cast<size_t>(t[2])];
                // A triangle with any vertex at or behind the eye is dropped whole rather than
                // clipped.
                if (a.iz <= 0 || bb.iz <= 0 || c.iz <= 0) continue;
                // Twice the signed screen area. Dividing the edge functions by it makes the
                // weights positive inside the triangle for either winding, so both sides get
                // rasterised.
                const double area = (bb.x - a.x) * (c.y - a.y) - (c.x - a.x) * (bb.y - a.y);
                if (std::abs(area) < 1e-9) continue;
                const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, bb.x, c.x}))));
                const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({a.x, bb.x, c.x}))));
                const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, bb.y, c.y}))));
                const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({a.y, bb.y, c.y}))));
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        const double px = x + 0.5, py = y + 0.5;
                        double w0 = ((bb.x - px) * (c.y - py) - (c.x - px) * (bb.y - py)) / area;
                        double w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
                        double w2 = 1 - w0 - w1;
                        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                        const double iz = w0 * a.iz + w1 * bb.iz + w2 * c.iz;
                        const double z = 1.0 / iz;
                        const size_t pix = static_cast<size_t>(y) * W + x;
                        // Strict depth test. Blended fragments write depth too, so a blended
                        // surface hides later ones behind it; this is why triangle order matters.
                        if (z >= depth[pix]) continue;
                        // Perspective-correct weights.
                        const double p0 = w0 * a.iz * z, p1 = w1 * bb.iz * z, p2 = w2 * c.iz * z;
                        Vec3d n = m.normals[static_cast<size_t>(t[0])] * p0 +
                                  m.normals[static_cast<size_t>(t[1])] * p1 +
                                  m.normals[static_cast<size_t>(t[2])] * p2;
                        n.normalize();
                        // Flipping lights the inside. Shortening the normal to 0.8 scales every
                        // light term by 0.8, while the 0.30 ambient term stays the same.
                        if (n * back < 0) n = -n * 0.8;  // back faces: darker
                        double col[4] = {b.colour.redF(), b.colour.greenF(), b.colour.blueF(), 1.0};
                        if (sampler.img) {
                            const Vec2d uv = m.uvs[static_cast<size_t>(t[0])] * p0 +
                                             m.uvs[static_cast<size_t>(t[1])] * p1 +
                                             m.uvs[static_cast<size_t>(t[2])] * p2;
                            sampler.sample(uv.x(), uv.y(), col);
                            // The sampler returns premultiplied colour, and dividing by alpha
                            // restores straight colour. This is skipped when alpha is near zero.
                            if (col[3] > 1e-4)
                                for (int k = 0; k < 3; ++k) col[k] /= col[3];
                        }
                        // Opaque batches use texture alpha as a cut-out at one half.
                        if (!b.blended && col[3] < 0.5) continue;
                        const double diffuse = 0.30 + 0.72 * std::max(0.0, n * key) +
                                               0.28 * std::max(0.0, n * fill) + 0.18 * std::max(0.0, n * rim);
                        // Blinn half vector between the key light and the viewing axis.
                        Vec3d h = key + back;
                        h.normalize();
                        const double spec = b.specular * std::pow(std::max(0.0, n * h), b.shininess);
                        double* dst = &rgb[pix * 3];
                        const double alpha = b.blended ? col[3] : 1.0;
                        for (int k = 0; k < 3; ++k) {
                            const double lit = std::min(1.0, col[k] * diffuse + spec);
                            dst[k] = dst[k] * (1 - alpha) + lit * alpha;
                        }
                        depth[pix] = z;
                    }
            }
        }
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double s[3] = {0, 0, 0};
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    // Box filter: sums the 3 x 3 samples, divides by 9, then rounds and clamps to
                    // 0..255.
                    const double* c = &rgb[(static_cast<size_t>(y * ss + j) * W + x * ss + i) * 3];
                    for (int k = 0; k < 3; ++k) s[k] += c[k];
                }
            line[x] = qRgb(std::clamp(static_cast<int>(std::lround(s[0] / (ss * ss) * 255)), 0, 255),
                           std::clamp(static_cast<int>(std::lround(s[1] / (ss * ss) * 255)), 0, 255),
                           std::clamp(static_cast<int>(std::lround(s[2] / (ss * ss) * 255)), 0, 255));
        }
    }
    return out;
}

}  // namespace mirra::accessorygen
