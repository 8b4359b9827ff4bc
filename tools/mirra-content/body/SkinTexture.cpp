/*
 * Paints a skin texture for a body mesh and renders the textured body in software.
 * PaintSkinTexture first gets per-vertex openness from AmbientOpenness, which voxelises the mesh,
 * flood-fills the outside and casts rays. It then rasterises each triangle in texture space,
 * colours the surface point from tone, openness shade, value noise and limb warmth, and pads the
 * charts. RenderTilePicture projects the mesh through the full-body camera, depth-tests at three
 * times the target size, shades with two lights and scales down. Both use VertexNormals.
 */
#include "SkinTexture.h"

#include "body/StandardFrame.h"

#include <osg/Matrixd>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace mirra::bodygen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Value noise in [-1, 1] over 3D, from an integer hash (same on every machine).
uint32_t Hash(int x, int y, int z) {
    // Unsigned arithmetic wraps on overflow, so negative coordinates and large products are well
    // defined; the shifts and xors spread high bits into the low bits that Lattice uses.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(z) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// The low 16 bits, 0..65535, are mapped so that 0 gives -1 and 65535 gives +1.
double Lattice(int x, int y, int z) { return (Hash(x, y, z) & 0xFFFF) / 32767.5 - 1.0; }
// Smoothstep: 0 at 0, 1 at 1, flat at both ends, so the noise has no kinks at cell borders.
double Smooth(double t) { return t * t * (3 - 2 * t); }
double ValueNoise(const osg::Vec3d& p) {
    // std::floor rather than a plain cast, so -0.3 falls in cell -1, not 0.
    const int x0 = static_cast<int>(std::floor(p.x())), y0 = static_cast<int>(std::floor(p.y())),
              z0 = static_cast<int>(std::floor(p.z()));
    const double fx = Smooth(p.x() - x0), fy = Smooth(p.y() - y0), fz = Smooth(p.z() - z0);
    double c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) c[i][j][k] = Lattice(x0 + i, y0 + j, z0 + k);
    const auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx);
    const double x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
    // Trilinear blend of the eight corner values; as a convex mix it stays within [-1, 1].
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

std::vector<osg::Vec3d> VertexNormals(const BodyMesh& mesh) {
    std::vector<osg::Vec3d> n(mesh.positions.size());
    for (const auto& t : mesh.triangles) {
        // The unnormalised cross product has a length of twice the triangle's area, so larger
        // faces weigh more in each vertex normal.
        const osg::Vec3d f = (mesh.positions[t.v[1]] - mesh.positions[t.v[0]]) ^
                             (mesh.positions[t.v[2]] - mesh.positions[t.v[0]]);
        for (int k = 0; k < 3; ++k) n[t.v[k]] += f;
    }
    for (auto& v : n) v.normalize();
    return n;
}

// Unnormalised bell: 1 at d = 0, about 0.61 at d = s.
double Gauss(double d, double s) { return std::exp(-(d * d) / (2 * s * s)); }

}  // namespace

std::vector<double> AmbientOpenness(const BodyMesh& mesh) {
    // Solid voxel grid of the body (1.2 cm), filled from outside.
    osg::Vec3d lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (const auto& p : mesh.positions)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    const double cell = 1.2;
    // The 4 cm margin leaves empty cells around the body, so the flood fill from the corner cell
    // can reach every side of it.
    lo -= osg::Vec3d(4, 4, 4);
    hi += osg::Vec3d(4, 4, 4);
    // E.g. a padded extent of 68 cm gives int(68 / 1.2) + 1 = 57 cells.
    const int nx = static_cast<int>((hi.x() - lo.x()) / cell) + 1,
              ny = static_cast<int>((hi.y() - lo.y()) / cell) + 1,
              nz = static_cast<int>((hi.z() - lo.z()) / cell) + 1;
    // Cells still 0 after the fill lie inside the body.
    std::vector<uint8_t> grid(static_cast<size_t>(nx) * ny * nz, 0);  // 1 surface, 2 outside
    const auto at = [&](int x, int y, int z) -> uint8_t& {
        return grid[(static_cast<size_t>(z) * ny + y) * nx + x];
    };
    const auto cellOf = [&](const osg::Vec3d& p, int& x, int& y, int& z) {
        x = static_cast<int>((p.x() - lo.x()) / cell);
        y = static_cast<int>((p.y() - lo.y()) / cell);
        z = static_cast<int>((p.z() - lo.z()) / cell);
        return x >= 0 && y >= 0 && z >= 0 && x < nx && y < ny && z < nz;
    };
    for (const auto& t : mesh.triangles) {
        const osg::Vec3d a = mesh.positions[t.v[0]], b = mesh.positions[t.v[1]], c = mesh.positions[t.v[2]];
        const double len = std::max({(b - a).length(), (c - a).length(), (c - b).length()});
        // Samples are no more than 0.4 cell apart along the longest edge, so a thin triangle marks
        // every cell it crosses; a 3 cm edge gives 7 steps and 36 samples.
        const int steps = static_cast<int>(len / (cell * 0.4)) + 1;
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j) {
                const double u = static_cast<double>(i) / steps, v = static_cast<double>(j) / steps;
                int x, y, z;
                if (cellOf(a + (b - a) * u + (c - a) * v, x, y, z)) at(x, y, z) = 1;
            }
    }
    // Six-connected fill over cells still 0, starting from the corner; surface cells stop it, so
    // it marks only cells reachable from outside. A gap in the voxelised surface lets the fill
    // leak inside, and enclosed places then read as open.
    std::vector<std::array<int, 3>> stack{{0, 0, 0}};
    at(0, 0, 0) = 2;
    while (!stack.empty()) {
        const auto [x, y, z] = stack.back();
        stack.pop_back();
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& e : d) {
            const int X = x + e[0], Y = y + e[1], Z = z + e[2];
            if (X < 0 || Y < 0 || Z < 0 || X >= nx || Y >= ny || Z >= nz) continue;
            if (at(X, Y, Z) != 0) continue;
            at(X, Y, Z) = 2;
            stack.push_back({X, Y, Z});
        }
    }
    // Solid means surface or inside; points beyond the grid count as empty.
    const auto solid = [&](const osg::Vec3d& p) {
        int x, y, z;
        return cellOf(p, x, y, z) && at(x, y, z) != 2;
    };
    // Fixed directions spread over the sphere (golden spiral).
    std::vector<osg::Vec3d> dirs;
    const int nd = 48;
    // Heights are evenly spaced from 1 - 1/48 down to -(1 - 1/48), and each one is turned by the
    // golden angle, so the 48 directions cover the sphere nearly evenly.
    for (int i = 0; i < nd; ++i) {
        const double y = 1 - (i + 0.5) * 2.0 / nd, r = std::sqrt(1 - y * y),
                     phi = i * kPi * (3 - std::sqrt(5.0));
        dirs.push_back({r * std::cos(phi), y, r * std::sin(phi)});
    }
    const std::vector<osg::Vec3d> normal = VertexNormals(mesh);
    std::vector<double> open(mesh.positions.size(), 1.0);
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const osg::Vec3d n = normal[v];
        // The ray starts 1.6 cells out along the normal so it does not hit the vertex's own
        // surface cells.
        const osg::Vec3d start = mesh.positions[v] + n * (cell * 1.6);
        double total = 0, free = 0;
        for (const auto& d : dirs) {
            const double w = d * n;
            // Only directions above the tangent plane count, weighted by their cosine;
            // near-grazing ones are dropped.
            if (w <= 0.05) continue;
            total += w;
            bool hit = false;
            // Marches 16 cm in steps of 0.72 cm; any solid sample blocks the direction.
            for (double s = 0; s < 16.0; s += cell * 0.6)
                if (solid(start + d * s)) {
                    hit = true;
                    break;
                }
            if (!hit) free += w;
        }
        // E.g. half the cosine weight blocked gives 0.5; a vertex with a zero normal has no usable
        // direction and stays at 1.
        open[v] = total > 0 ? free / total : 1.0;
    }
    return open;
}

QImage PaintSkinTexture(const BodyMesh& mesh, QColor tone, int size) {
    const std::vector<double> open = AmbientOpenness(mesh);
    // Landmarks for the warmer places.
    const GirthPlane& knee = mesh.girthPlanes[static_cast<int>(Girth::Knee)];
    const GirthPlane& ankle = mesh.girthPlanes[static_cast<int>(Girth::Ankle)];
    const GirthPlane& wrist = mesh.girthPlanes[static_cast<int>(Girth::Wrist)];
    const osg::Vec3d elbow = (mesh.girthPlanes[static_cast<int>(Girth::UpperArm)].point +
                              mesh.girthPlanes[static_cast<int>(Girth::Forearm)].point) *
                             0.5;
    const auto warmth = [&](const osg::Vec3d& p, int region) {
        // Mirroring x lets one landmark serve both the left and the right limb.
        const osg::Vec3d q(std::abs(p.x()), p.y(), p.z());
        double w = 0;
        if (region == kLegLeft || region == kLegRight) {
            // A bell over height around the knee, 4 cm wide, at full strength in front (larger z)
            // and 0.3 behind.
            w += 0.35 * Gauss(q.y() - knee.point.y(), 4.0) * (p.z() > knee.point.z() ? 1.0 : 0.3);
            // Ramps from 0 at ankle height up to full strength 6 cm below it, which warms the
            // foot.
            w += 0.3 * std::clamp((ankle.point.y() - q.y()) / 6.0, 0.0, 1.0);
        }
        if (region == kArmLeft || region == kArmRight) {
            const osg::Vec3d e(std::abs(elbow.x()), elbow.y(), elbow.z());
            w += 0.35 * Gauss((q - e).length(), 4.0);
            const osg::Vec3d wp(std::abs(wrist.point.x()), wrist.point.y(), wrist.point.z());
            // Ramps over 5 cm on the side of the wrist plane opposite its normal, which warms the
            // hand.
            w += 0.35 * std::clamp(-((q - wp) * wrist.normal) / 5.0, 0.0, 1.0);
        }
        return std::clamp(w, 0.0, 1.0);
    };

    std::vector<float> rgb(static_cast<size_t>(size) * size * 3, 0.f);
    std::vector<uint8_t> filled(static_cast<size_t>(size) * size, 0);
    const double base[3] = {tone.redF(), tone.greenF(), tone.blueF()};
    for (const auto& t : mesh.triangles) {
        osg::Vec2d uv[3];
        for (int k = 0; k < 3; ++k)
            uv[k] = {mesh.uvs[t.t[k]].x() * size, (1.0 - mesh.uvs[t.t[k]].y()) * size};
        // Twice the signed texture-space area; dividing by it below gives barycentrics for either
        // winding.
        const double area = (uv[1].x() - uv[0].x()) * (uv[2].y() - uv[0].y()) -
                            (uv[2].x() - uv[0].x()) * (uv[1].y() - uv[0].y());
        if (std::abs(area) < 1e-9) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({uv[0].x(), uv[1].x(), uv[2].x()}))));
        const int x1 =
            std::min(size - 1, static_cast<int>(std::ceil(std::max({uv[0].x(), uv[1].x(), uv[2].x()}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({uv[0].y(), uv[1].y(), uv[2].y()}))));
        const int y1 =
            std::min(size - 1, static_cast<int>(std::ceil(std::max({uv[0].y(), uv[1].y(), uv[2].y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double b[3];
                b[0] = ((uv[1].x() - px) * (uv[2].y() - py) - (uv[2].x() - px) * (uv[1].y() - py)) / area;
                b[1] = ((uv[2].x() - px) * (uv[0].y() - py) - (uv[0].x() - px) * (uv[2].y() - py)) / area;
                b[2] = 1 - b[0] - b[1];
                // Accepts pixels slightly outside the triangle so shared edges leave no unpainted
                // cracks; where triangles overlap, the later one wins.
                const double eps = -0.02;
                if (b[0] < eps || b[1] < eps || b[2] < eps) continue;
                osg::Vec3d p;
                double o = 0;
                for (int k = 0; k < 3; ++k) {
                    p += mesh.positions[t.v[k]] * b[k];
                    o += open[t.v[k]] * b[k];
                }
                // Shade runs from 0.90 when enclosed to 1.0 when open; openness 0.5 gives about
                // 0.957.
                const double shade = 0.90 + 0.10 * std::pow(std::clamp(o, 0.0, 1.0), 0.8);
                const double mottle =
                    1.0 + 0.028 * ValueNoise(p / 7.0) + 0.012 * ValueNoise(p / 1.3 + osg::Vec3d(17, 3, 5));
                const double w = warmth(p, t.region);
                const size_t i = static_cast<size_t>(y) * size + x;
                // Warmth adds red and takes away a little green and blue.
                const double col[3] = {base[0] * shade * mottle + 0.045 * w,
                                       base[1] * shade * mottle - 0.012 * w,
                                       base[2] * shade * mottle - 0.008 * w};
                for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<float>(std::clamp(col[c], 0.0, 1.0));
                filled[i] = 1;
            }
    }
    // Pad the charts outwards.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<uint8_t> next = filled;
        std::vector<float> out = rgb;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const size_t i = static_cast<size_t>(y) * size + x;
                if (filled[i]) continue;
                double sum[3] = {0, 0, 0};
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int X = x + dx, Y = y + dy;
                        if (X < 0 || Y < 0 || X >= size || Y >= size) continue;
                        const size_t j = static_cast<size_t>(Y) * size + X;
                        if (!filled[j]) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += rgb[j * 3 + c];
                        ++n;
                    }
                if (!n) continue;
                for (int c = 0; c < 3; ++c) out[i * 3 + c] = static_cast<float>(sum[c] / n);
                next[i] = 1;
            }
        filled.swap(next);
        rgb.swap(out);
    }
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const size_t i = static_cast<size_t>(y) * size + x;
            // Pixels beyond the padding get the plain tone.
            if (!filled[i]) {
                line[x] = tone.rgb();
                continue;
            }
            line[x] = qRgb(static_cast<int>(std::lround(rgb[i * 3] * 255)),
                           static_cast<int>(std::lround(rgb[i * 3 + 1] * 255)),
                           static_cast<int>(std::lround(rgb[i * 3 + 2] * 255)));
        }
    }
    return img;
}

QImage RenderTilePicture(const BodyMesh& mesh, const QImage& texture, int width, int height) {
    // Draws at three times the size and scales down smoothly at the end, e.g. 200 x 300 is drawn
    // at 600 x 900.
    const int ss = 3;
    const int W = width * ss, H = height * ss;
    const osg::Matrixd toWorld = BodyFrameToWorld(kFullBodyView.personHeight);
    // OSG multiplies row vectors, v * M, so the view matrix is applied before the projection.
    const osg::Matrixd viewProj = CameraViewMatrix(kFullBodyView) *
                                  osg::Matrixd::perspective(FieldOfViewY(kFullBodyView.focalLength),
                                                            static_cast<double>(width) / height, 0.5, 1000.0);
    const std::vector<osg::Vec3d> normal = VertexNormals(mesh);
    // The camera is taken to look from its eye toward the origin; right and up complete a frame
    // from forward and the world up axis.
    osg::Vec3d forward = -kFullBodyView.eye;
    forward.normalize();
    osg::Vec3d right = forward ^ osg::Vec3d(0, 1, 0);
    right.normalize();
    const osg::Vec3d up = right ^ forward;
    const osg::Vec3d key = [&] {
        // Directions point from the surface toward the light: the key light from upper left and in
        // front, the fill light from the right.
        osg::Vec3d d = -right * 0.55 + up * 0.75 - forward * 0.9;
        d.normalize();
        return d;
    }();
    const osg::Vec3d fill = [&] {
        osg::Vec3d d = right * 0.9 + up * 0.1 - forward * 0.5;
        d.normalize();
        return d;
    }();

    struct Screen {
        double x, y, z, w;
    };
    std::vector<Screen> scr(mesh.positions.size());
    std::vector<osg::Vec3d> wn(mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const osg::Vec3d wp = mesh.positions[i] * toWorld;
        const osg::Vec4d c = osg::Vec4d(wp, 1.0) * viewProj;
        // Normalised device x and y map to pixels with y flipped; z is kept for the depth test and
        // w for perspective-correct interpolation.
        scr[i] = {(c.x() / c.w() * 0.5 + 0.5) * W, (0.5 - c.y() / c.w() * 0.5) * H, c.z() / c.w(), c.w()};
        wn[i] = osg::Matrixd::transform3x3(normal[i], toWorld);  // n * M
        wn[i].normalize();
    }
    std::vector<double> depth(static_cast<size_t>(W) * H, 1e9);
    QImage big(W, H, QImage::Format_RGB32);
    // Soft vertical gradient background.
    for (int y = 0; y < H; ++y) {
        // Grey runs from 242 at the top to about 227 at the bottom, with a slight blue tint.
        const int g = 242 - (y * 16) / H;
        const QRgb c = qRgb(g, g, g + 3);
        QRgb* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        std::fill(line, line + W, c);
    }
    const QImage tex = texture.convertToFormat(QImage::Format_RGB32);
    // Nearest texel, with v flipped and clamped to the picture.
    const auto sample = [&](double u, double v) {
        const double x = std::clamp(u, 0.0, 1.0) * (tex.width() - 1),
                     y = std::clamp(1.0 - v, 0.0, 1.0) * (tex.height() - 1);
        return QColor(tex.pixel(static_cast<int>(x), static_cast<int>(y)));
    };
    for (const auto& t : mesh.triangles) {
        const Screen& a = scr[t.v[0]];
        const Screen& b = scr[t.v[1]];
        const Screen& c = scr[t.v[2]];
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::abs(area) < 1e-12) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double l0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
                double l1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
                double l2 = 1 - l0 - l1;
                // No back-face culling; the depth test alone keeps the nearest surface, and on
                // equal depth the triangle drawn first stays.
                if (l0 < 0 || l1 < 0 || l2 < 0) continue;
                const double z = l0 * a.z + l1 * b.z + l2 * c.z;
                double& d = depth[static_cast<size_t>(y) * W + x];
                if (z >= d) continue;
                d = z;
                // Perspective-correct attributes.
                double q0 = l0 / a.w, q1 = l1 / b.w, q2 = l2 / c.w;
                // Screen barycentrics divided by each vertex's w and renormalised give the weights
                // on the surface itself.
                const double qs = q0 + q1 + q2;
                q0 /= qs;
                q1 /= qs;
                q2 /= qs;
                const osg::Vec2d uv = mesh.uvs[t.t[0]] * q0 + mesh.uvs[t.t[1]] * q1 + mesh.uvs[t.t[2]] * q2;
                osg::Vec3d n = wn[t.v[0]] * q0 + wn[t.v[1]] * q1 + wn[t.v[2]] * q2;
                n.normalize();
                // 0.42 ambient plus both lights can reach 1.26, so each channel is capped at 255.
                const double light = 0.42 + 0.62 * std::max(0.0, n * key) + 0.22 * std::max(0.0, n * fill);
                const QColor s = sample(uv.x(), uv.y());
                big.setPixel(x, y,
                             qRgb(std::min(255, static_cast<int>(s.red() * light)),
                                  std::min(255, static_cast<int>(s.green() * light)),
                                  std::min(255, static_cast<int>(s.blue() * light))));
            }
    }
    return big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace mirra::bodygen
