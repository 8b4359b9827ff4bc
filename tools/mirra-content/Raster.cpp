/*
 * Rasterises a PreviewMesh in software. VertexNormals sums unnormalised face normals per vertex,
 * and RenderPreview projects every vertex orthographically into an image enlarged by the
 * supersample factor, fills triangles by barycentric tests against a depth buffer, and shades each
 * pixel from the interpolated normal and colour under fixed key, fill and rim lights. An optional
 * wire pass draws the edges of triangles of one winding whose corners are all visible, and the
 * result is scaled down to the requested size.
 */
#include "Raster.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirra::content {

std::vector<QVector3D> VertexNormals(const PreviewMesh& mesh) {
    std::vector<QVector3D> n(mesh.positions.size(), QVector3D(0, 0, 0));
    for (const auto& t : mesh.triangles) {
        const QVector3D& a = mesh.positions[t[0]];
        const QVector3D& b = mesh.positions[t[1]];
        const QVector3D& c = mesh.positions[t[2]];
        // The cross product's length is twice the triangle's area, so larger triangles weigh more
        // in the sum.
        QVector3D fn = QVector3D::crossProduct(b - a, c - a);
        for (int k : t) n[k] += fn;
    }
    for (auto& v : n) v.normalize();
    return n;
}

namespace {

struct ScreenVertex {
    float x, y, z;  // pixels, depth (larger = nearer)
};

// Twice the signed area of a, b and the point: its sign says which side of a→b the point is on,
// and divided by the whole triangle's value it is a barycentric weight.
float edge(const ScreenVertex& a, const ScreenVertex& b, float px, float py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

}  // namespace

QImage RenderPreview(const PreviewMesh& mesh, const PreviewCamera& cam, QSize size, const PreviewStyle& style) {
    const int ss = std::max(1, style.supersample);
    // At the default supersample of 2 a 900 × 900 request renders at 1800 × 1800.
    const int W = size.width() * ss, H = size.height() * ss;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(style.background);
    std::vector<float> depth(size_t(W) * H, -std::numeric_limits<float>::infinity());

    // Camera basis.
    const QVector3D fwd = (cam.target - cam.eye).normalized();
    const QVector3D right = QVector3D::crossProduct(fwd, cam.up).normalized();
    const QVector3D up = QVector3D::crossProduct(right, fwd);
    // Pixels per world unit; 1800 rows over a view height of 37 give about 48.6.
    const float scale = float(H) / cam.viewHeight;

    const std::vector<QVector3D> normals = VertexNormals(mesh);
    std::vector<ScreenVertex> sv(mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        QVector3D d = mesh.positions[i] - cam.target;
        // The target lands at the image centre; depth is how far the point lies in front of the
        // target toward the eye, so larger is nearer.
        sv[i] = {W * 0.5f + QVector3D::dotProduct(d, right) * scale,
                 H * 0.5f - QVector3D::dotProduct(d, up) * scale,
                 -QVector3D::dotProduct(d, fwd)};
    }
    // Lights in camera terms: key from upper left front, fill from the right, rim from above.
    const QVector3D toViewer = -fwd;
    const QVector3D key = (toViewer * 1.0f + up * 0.6f - right * 0.5f).normalized();
    const QVector3D fill = (toViewer * 0.8f + right * 0.9f - up * 0.1f).normalized();

    auto shade = [&](const QVector3D& nIn, const QVector3D& albedo) {
        QVector3D n = nIn;
        if (QVector3D::dotProduct(n, toViewer) < 0) n = -n;  // both faces lit
        float k = std::max(0.0f, QVector3D::dotProduct(n, key));
        float f = std::max(0.0f, QVector3D::dotProduct(n, fill));
        float rim = std::pow(1.0f - std::max(0.0f, QVector3D::dotProduct(n, toViewer)), 3.0f);
        // Ambient 0.22 plus key and fill can pass 1 before the clamp; the rim adds up to 0.1 white
        // where the normal turns side-on to the viewer.
        QVector3D lit = albedo * (0.22f + 0.72f * k + 0.25f * f) + QVector3D(1, 1, 1) * (0.10f * rim);
        return qRgb(std::clamp(int(lit.x() * 255), 0, 255), std::clamp(int(lit.y() * 255), 0, 255),
                    std::clamp(int(lit.z() * 255), 0, 255));
    };

    for (const auto& t : mesh.triangles) {
        const ScreenVertex &a = sv[t[0]], &b = sv[t[1]], &c = sv[t[2]];
        float area = edge(a, b, c.x, c.y);
        if (std::abs(area) < 1e-8f) continue;
        int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        int x1 = std::min(W - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        int y1 = std::min(H - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = edge(b, c, px, py) / area;
                float w1 = edge(c, a, px, py) / area;
                float w2 = 1.0f - w0 - w1;
                // Dividing by the signed area cancels the winding, so pixel centres inside a
                // triangle of either winding have all three weights ≥ 0.
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float z = w0 * a.z + w1 * b.z + w2 * c.z;
                float& dz = depth[size_t(y) * W + x];
                // Equal depth keeps the triangle drawn earlier.
                if (z <= dz) continue;
                dz = z;
                QVector3D n = normals[t[0]] * w0 + normals[t[1]] * w1 + normals[t[2]] * w2;
                QVector3D col = mesh.colors.empty()
                                    ? QVector3D(0.8f, 0.8f, 0.8f)
                                    : mesh.colors[t[0]] * w0 + mesh.colors[t[1]] * w1 + mesh.colors[t[2]] * w2;
                img.setPixel(x, y, shade(n.normalized(), col));
            }
        }
    }
    if (style.wireframe) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style.wireColor, 0.6 * ss));
        for (const auto& t : mesh.triangles) {
            // only edges of triangles facing the camera and not hidden
            const ScreenVertex &a = sv[t[0]], &b = sv[t[1]], &c = sv[t[2]];
            if (edge(a, b, c.x, c.y) >= 0) continue;
            auto visible = [&](const ScreenVertex& v) {
                int x = int(v.x), y = int(v.y);
                if (x < 0 || y < 0 || x >= W || y >= H) return false;
                // A corner counts as visible when it is within 0.005 × viewHeight of the nearest
                // surface at its pixel, 0.05 units for a view height of 10.
                return v.z >= depth[size_t(y) * W + x] - 0.05f * cam.viewHeight / 10;
            };
            if (!visible(a) || !visible(b) || !visible(c)) continue;
            p.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
            p.drawLine(QPointF(b.x, b.y), QPointF(c.x, c.y));
            p.drawLine(QPointF(c.x, c.y), QPointF(a.x, a.y));
        }
    }
    if (ss == 1) return img;
    return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace mirra::content
