/*
 * A small CPU rasteriser that turns batches of textured triangles into a picture. RenderTextured
 * copies the batches, converts their textures to premultiplied ARGB and draws them into a
 * Rasterizer sized to the supersampled image, all opaque batches before any blended one, then
 * scales the result down. For each triangle the Rasterizer expresses the vertices in the camera's
 * right/up/forward basis and, for a perspective camera, clips them at the near plane. It then
 * projects them and scan-converts them with edge functions. Per pixel it depth-tests, interpolates
 * the texture coordinates with perspective correction, samples the texture bilinearly and
 * optionally shades it with two lights. Opaque pixels store colour and depth; blended ones are
 * composited premultiplied-over and leave depth alone.
 */
#include "TexturedRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirra::scenery {

// Texel centres lie at half pixels, u wraps and v is flipped, since v = 0 is the picture's bottom.
// Columns wrap and rows clamp, so the left and right edges join. Example: u = 0 on a 4-wide
// texture gives fx = -0.5, so x0 = -1 wraps to column 3, and the result is an even mix of columns
// 3 and 0. The image must hold 32-bit pixels.
QRgb SampleBilinear(const QImage& img, float u, float v) {
    const int w = img.width(), h = img.height();
    float fx = (u - std::floor(u)) * w - 0.5f;
    float fy = (1.0f - (v - std::floor(v))) * h - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    auto at = [&](int x, int y) {
        x = ((x % w) + w) % w;
        y = std::clamp(y, 0, h - 1);
        return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
    };
    const QRgb a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    auto lerp = [&](int pa, int pb, int pc, int pd) {
        const float top = pa + (pb - pa) * tx, bottom = pc + (pd - pc) * tx;
        // Rounds and clamps so that float error can't push a channel outside 0..255.
        return std::clamp(int(std::lround(top + (bottom - top) * ty)), 0, 255);
    };
    return qRgba(lerp(qRed(a), qRed(b), qRed(c), qRed(d)), lerp(qGreen(a), qGreen(b), qGreen(c), qGreen(d)),
                 lerp(qBlue(a), qBlue(b), qBlue(c), qBlue(d)),
                 lerp(qAlpha(a), qAlpha(b), qAlpha(c), qAlpha(d)));
}

namespace {

struct ClipVertex {
    QVector3D c;  // camera space: x right, y up, z forward (depth)
    QVector2D uv;
    QVector3D n;  // camera space normal
};

struct ScreenVertex {
    float x, y, w;   // pixels; w = 1 / depth (perspective) or 1
    float nearness;  // larger is nearer
    QVector2D uv;
    QVector3D n;
};

// Twice the signed area of the triangle a, b, p. Its sign tells which side of the line ab the
// point p lies on.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

class Rasterizer {
public:
    Rasterizer(const RasterCamera& cam, int w, int h) : cam_(cam), w_(w), h_(h) {
        fwd_ = (cam.target - cam.eye).normalized();
        right_ = QVector3D::crossProduct(fwd_, cam.up).normalized();
        up_ = QVector3D::crossProduct(right_, fwd_);
        // Orthographic: pixels per unit, with orthoHeight units spanning the image height.
        // Perspective: half the height over tan(fovY / 2); e.g. h = 240 and fovY = 90° give 120.
        focal_ = cam.orthoHeight > 0 ? float(h) / cam.orthoHeight
                                     : float(h) * 0.5f / std::tan(cam.fovY * 0.5f * 3.14159265f / 180.0f);
        color_.assign(size_t(w) * h, 0);
        // Nearness grows towards the camera, so minus infinity lets the first fragment pass.
        depth_.assign(size_t(w) * h, -std::numeric_limits<float>::infinity());
        // Camera space has z pointing forward, so a negative z points back towards the viewer.
        key_ = QVector3D(-0.45f, 0.55f, -1.0f).normalized();  // towards the light, camera space
        fill_ = QVector3D(0.7f, 0.1f, -1.0f).normalized();
    }

    // The colour buffer holds premultiplied pixels, the form the blending below assumes.
    void clear(QColor bg) { std::fill(color_.begin(), color_.end(), qPremultiply(bg.rgba())); }

    void draw(const TexturedBatch& batch) {
        for (const TexturedTriangle& t : batch.triangles) {
            ClipVertex v[3];
            // The winding-based face normal stands in for any vertex whose normal is null.
            QVector3D faceN = QVector3D::crossProduct(t.p[1] - t.p[0], t.p[2] - t.p[0]).normalized();
            for (int i = 0; i < 3; ++i) {
                const QVector3D d = t.p[i] - cam_.eye;
                v[i].c = {QVector3D::dotProduct(d, right_), QVector3D::dotProduct(d, up_),
                          QVector3D::dotProduct(d, fwd_)};
                const QVector3D n = t.n[i].isNull() ? faceN : t.n[i];
                v[i].n = {QVector3D::dotProduct(n, right_), QVector3D::dotProduct(n, up_),
                          QVector3D::dotProduct(n, fwd_)};
                v[i].uv = t.uv[i];
            }
            clipAndDraw(v, batch);
        }
    }

    QImage image() const {
        QImage img(w_, h_, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h_; ++y)
            std::copy_n(&color_[size_t(y) * w_], w_, reinterpret_cast<QRgb*>(img.scanLine(y)));
        return img;
    }

private:
    // An orthographic camera skips clipping, because its projection doesn't divide by depth.
    void clipAndDraw(const ClipVertex (&v)[3], const TexturedBatch& batch) {
        if (cam_.orthoHeight > 0) {
            ScreenVertex s[3];
            for (int i = 0; i < 3; ++i) s[i] = project(v[i]);
            raster(s[0], s[1], s[2], batch);
            return;
        }
        // Sutherland-Hodgman against the near plane.
        ClipVertex poly[4];
        int n = 0;
        const float zn = cam_.nearPlane;
        for (int i = 0; i < 3; ++i) {
            const ClipVertex& a = v[i];
            const ClipVertex& b = v[(i + 1) % 3];
            const bool ina = a.c.z() >= zn, inb = b.c.z() >= zn;
            if (ina) poly[n++] = a;
            if (ina != inb) {
                // The fraction of edge ab at which z reaches the near plane; position, uv and
                // normal are all cut at that same fraction.
                const float t = (zn - a.c.z()) / (b.c.z() - a.c.z());
                poly[n++] = {a.c + (b.c - a.c) * t, a.uv + (b.uv - a.uv) * t, a.n + (b.n - a.n) * t};
            }
        }
        if (n < 3) return;
        ScreenVertex s[4];
        for (int i = 0; i < n; ++i) s[i] = project(poly[i]);
        for (int i = 1; i + 1 < n; ++i) raster(s[0], s[i], s[i + 1], batch);
    }

    ScreenVertex project(const ClipVertex& v) const {
        ScreenVertex s;
        if (cam_.orthoHeight > 0) {
            s.x = w_ * 0.5f + v.c.x() * focal_;
            s.y = h_ * 0.5f - v.c.y() * focal_;
            s.w = 1;
            // -z for orthographic and 1/z for perspective both grow as a point comes nearer, so a
            // single depth test serves both.
            s.nearness = -v.c.z();
        } else {
            s.x = w_ * 0.5f + v.c.x() / v.c.z() * focal_;
            s.y = h_ * 0.5f - v.c.y() / v.c.z() * focal_;
            s.w = 1.0f / v.c.z();
            s.nearness = s.w;
        }
        s.uv = v.uv;
        s.n = v.n;
        return s;
    }

    void raster(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                const TexturedBatch& batch) {
        const float area = edge(a.x, a.y, b.x, b.y, c.x, c.y);
        // Degenerate triangles are dropped. Dividing by the signed area makes both windings pass,
        // so no faces are culled.
        if (std::abs(area) < 1e-9f) return;
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(w_ - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(h_ - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        const bool textured = !batch.texture.isNull();
        for (int y = y0; y <= y1; ++y) {
            const float py = y + 0.5f;
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f;
                const float l0 = edge(b.x, b.y, c.x, c.y, px, py) / area;
                const float l1 = edge(c.x, c.y, a.x, a.y, px, py) / area;
                const float l2 = 1.0f - l0 - l1;
                // The small tolerance keeps pixels that fall exactly on an edge shared by two
                // triangles from being lost to both.
                if (l0 < -1e-6f || l1 < -1e-6f || l2 < -1e-6f) continue;
                const float near = l0 * a.nearness + l1 * b.nearness + l2 * c.nearness;
                float& dz = depth_[size_t(y) * w_ + x];
                // Blended fragments never write depth, so they are tested only against opaque
                // surfaces.
                if (near <= dz) continue;
                // Perspective-correct weights.
                const float q0 = l0 * a.w, q1 = l1 * b.w, q2 = l2 * c.w, qs = q0 + q1 + q2;
                const QVector2D uv = (a.uv * q0 + b.uv * q1 + c.uv * q2) / qs;
                QRgb texel = textured ? SampleBilinear(batch.texture, uv.x(), uv.y()) : batch.flat.rgba();
                // Nearly clear texels are skipped instead of being composited.
                if (batch.blended && qAlpha(texel) < 3) continue;
                if (batch.lit) {
                    QVector3D n = ((a.n * q0 + b.n * q1 + c.n * q2) / qs).normalized();
                    if (n.z() > 0) n = -n;  // both faces lit: turn it towards the camera
                    const float k = std::max(0.0f, QVector3D::dotProduct(n, key_));
                    const float f = std::max(0.0f, QVector3D::dotProduct(n, fill_));
                    // Light ranges from 0.30 ambient up to 1.14 for a face that meets both lights
                    // head-on. Capping each channel at alpha keeps the premultiplied pixel valid.
                    const float light = 0.30f + 0.62f * k + 0.22f * f;
                    auto sh = [light](int ch, int al) { return std::min(al, int(ch * light)); };
                    texel = qRgba(sh(qRed(texel), qAlpha(texel)), sh(qGreen(texel), qAlpha(texel)),
                                  sh(qBlue(texel), qAlpha(texel)), qAlpha(texel));
                }
                QRgb& dst = color_[size_t(y) * w_ + x];
                if (batch.blended) {
                    // Premultiplied over: the texel's channels plus the destination scaled by what
                    // the texel leaves uncovered.
                    const int ia = 255 - qAlpha(texel);
                    dst = qRgba(qRed(texel) + qRed(dst) * ia / 255, qGreen(texel) + qGreen(dst) * ia / 255,
                                qBlue(texel) + qBlue(dst) * ia / 255, qAlpha(texel) + qAlpha(dst) * ia / 255);
                } else {
                    dst = qRgba(qRed(texel), qGreen(texel), qBlue(texel), 255);
                    dz = near;
                }
            }
        }
    }

    RasterCamera cam_;
    int w_, h_;
    QVector3D fwd_, right_, up_, key_, fill_;
    float focal_;
    std::vector<QRgb> color_;
    std::vector<float> depth_;
};

}  // namespace

QImage RenderTextured(const std::vector<TexturedBatch>& batchesIn, const RasterCamera& camera, QSize size,
                      QColor background, int supersample) {
    // The image is drawn at ss times the size and then smoothed down, which antialiases the edges.
    const int ss = std::max(1, supersample);
    Rasterizer r(camera, size.width() * ss, size.height() * ss);
    r.clear(background);
    std::vector<TexturedBatch> batches = batchesIn;
    for (auto& b : batches)
        if (!b.texture.isNull()) b.texture = b.texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // All opaque batches go first, so blended ones are composited over a complete depth buffer.
    // Blended batches are drawn in their given order and are not sorted.
    for (const auto& b : batches)
        if (!b.blended) r.draw(b);
    for (const auto& b : batches)
        if (b.blended) r.draw(b);
    QImage img = r.image();
    if (ss > 1) img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A see-through background keeps the coverage for laying the picture over another.
    return background.alpha() < 255 ? img : img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace mirra::scenery
