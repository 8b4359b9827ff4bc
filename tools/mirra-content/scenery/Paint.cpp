/*
 * Implements the shared painting helpers: a splitmix64-style generator and stateless lattice
 * hashes feed value noise and its fractal sum, which the painters use for texture. Blurring runs
 * three sliding box passes per axis, sized by boxRadii, on the raw 32-bit pixel bytes. DepthBlur
 * builds a ladder of such blurs of one picture and blends two of them per pixel. Grain, vignette,
 * grading and the screen-blended light discs change 32-bit pixels in place. The writers create the
 * target folder first and throw std::runtime_error when a folder or file cannot be written.
 */
#include "Paint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace mirra::scenery {

uint64_t Rng::next() {
    // Each call advances the state by a fixed odd step and then scrambles the new state, so the
    // sequence depends only on the seed.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits of next() are scaled by 2^-53, so the result lies in [0, 1) and never reaches 1.
double Rng::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::normal() {
    // u1 is held above zero so log(u1) stays finite; the Box-Muller cosine form turns two uniform
    // draws into one standard normal value.
    const double u1 = std::max(uniform(), 1e-12), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

namespace {

// The coordinates are cast to unsigned, so negative lattice points wrap around instead of failing;
// each mixed with the seed gives a repeatable hash per point.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Quintic fade 6t^5 - 15t^4 + 10t^3: 0 at t = 0, 1 at t = 1, with flat first and second
// derivatives at both ends, so the noise shows no creases at lattice lines.
float smooth(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

float Hash01(int x, int y, uint32_t seed) {
    // Only the low 24 bits are kept and divided by 0xFFFFFF, so both 0 and 1 can be returned.
    return float(hash3(uint32_t(x), uint32_t(y), seed) & 0xFFFFFF) / float(0xFFFFFF);
}

float ValueNoise(float x, float y, uint32_t seed) {
    // floor rather than truncation keeps negative coordinates in the right cell; for x = -0.25 the
    // cell is -1 and the fraction 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
    const float c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corner hashes with faded weights; at a lattice point the result
    // is that point's own hash.
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

float Fbm(float x, float y, int octaves, uint32_t seed, float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // A different seed per octave keeps the octaves from repeating one another.
        sum += amp * ValueNoise(x, y, seed + uint32_t(o) * 1013u);
        norm += amp;
        amp *= gain;
        // Rotate a little between octaves so the lattice does not show.
        const float nx = 1.6f * x + 1.2f * y + 17.3f, ny = -1.2f * x + 1.6f * y + 5.1f;
        // The map scales by 2 (sqrt(1.6^2 + 1.2^2)) while rotating, so each octave has twice the
        // frequency of the one before at amplitude times gain.
        x = nx;
        y = ny;
    }
    // Dividing by the summed amplitudes keeps the result in the [0, 1] range of a single octave;
    // with gain 0.5 and 3 octaves the weights are 4/7, 2/7 and 1/7.
    return sum / norm;
}

namespace {

// Box sizes whose three passes approximate a Gaussian of deviation sigma.
std::array<int, 3> boxRadii(float sigma) {
    // Ideal width of one of three equal boxes whose combined variance is sigma^2, from a box of
    // width w having variance (w^2 - 1) / 12.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    // Widths are forced odd so each box is centred on its pixel; the upper width wl + 2 stays odd
    // as well.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    // m is the number of passes that use the lower width so that the total variance comes closest
    // to sigma^2. For sigma 2: ideal = sqrt(17) = 4.12, wl = 3, wu = 5, mIdeal = 1.5, m = 2, radii
    // {1, 1, 2}.
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> r{};
    // For sigma 0.3 the result is m = 3 with width 1, so every radius is 0 and no pass changes the
    // picture.
    for (int i = 0; i < 3; ++i) r[size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
    return r;
}

// One box pass along rows (stride 1) or columns, clamped at the ends, on 4-byte pixels.
void boxPass(uint8_t* data, int count, int length, int step, int lineStep, int radius,
             std::vector<int>& line) {
    // Radius 0 is a box of width 1, which would leave the line unchanged.
    if (radius <= 0) return;
    const int window = 2 * radius + 1;
    line.resize(size_t(length) * 4);
    for (int l = 0; l < count; ++l) {
        uint8_t* base = data + size_t(l) * lineStep;
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c) line[size_t(i) * 4 + c] = base[size_t(i) * step + c];
        int sum[4] = {0, 0, 0, 0};
        for (int k = -radius; k <= radius; ++k) {
            // Clamping the index repeats the first pixel for positions before the line, so the
            // edges are neither darkened nor faded.
            const int i = std::clamp(k, 0, length - 1);
            for (int c = 0; c < 4; ++c) sum[c] += line[size_t(i) * 4 + c];
        }
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds the average to nearest instead of truncating it.
            for (int c = 0; c < 4; ++c) base[size_t(i) * step + c] = uint8_t((sum[c] + window / 2) / window);
            // The window slides by one: the sample leaving on the left is subtracted and the next
            // one on the right added, again clamped at the ends, so each pass costs the same for
            // any radius.
            const int out = std::clamp(i - radius, 0, length - 1),
                      in = std::clamp(i + radius + 1, 0, length - 1);
            for (int c = 0; c < 4; ++c) sum[c] += line[size_t(in) * 4 + c] - line[size_t(out) * 4 + c];
        }
    }
}

}  // namespace

void GaussianBlur(QImage& image, float sigma) {
    // Below 0.3 the box sizes round away to nothing, so the picture is left as is.
    if (sigma < 0.3f || image.isNull()) return;
    // Only non-32-bit pictures are converted; 32-bit ones keep their format and each byte channel
    // is blurred independently.
    if (image.depth() != 32) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    uint8_t* data = image.bits();
    const int bpl = int(image.bytesPerLine());
    std::vector<int> line;
    for (int r : boxRadii(sigma)) {
        // Rows use a pixel step of 4 bytes and a line step of bytesPerLine; columns swap the two,
        // so one routine covers both directions.
        boxPass(data, h, w, 4, bpl, r, line);
        boxPass(data, w, h, bpl, 4, r, line);
    }
}

QImage Blurred(const QImage& image, float sigma) {
    // Works on a copy so the caller's picture is left unblurred.
    QImage out = image.copy();
    GaussianBlur(out, sigma);
    return out;
}

QImage DepthBlur(const QImage& sharpIn, const std::vector<float>& sigma) {
    // Premultiplied blending keeps transparent pixels from bleeding their colour into the blur.
    const QImage sharp = sharpIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = sharp.width(), h = sharp.height();
    float maxSigma = 0;
    for (float s : sigma) maxSigma = std::max(maxSigma, s);
    std::vector<float> ladder{0};
    // The ladder grows by 1.6 times from 1 until it reaches the largest sigma; for a maximum of 3
    // it is 0, 1, 1.6, 2.56, 4.096. With every sigma 0 it is just {0} and the result is the sharp
    // picture.
    for (float s = 1.0f; ladder.back() < maxSigma; s *= 1.6f) ladder.push_back(s);
    std::vector<QImage> levels;
    levels.push_back(sharp);
    // Level i is the whole picture blurred by ladder[i], so memory grows with the ladder length.
    for (size_t i = 1; i < ladder.size(); ++i) levels.push_back(Blurred(sharp, ladder[i]));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // sigma is read row by row and must hold at least width * height values.
            const float s = sigma[size_t(y) * w + x];
            size_t k = 0;
            while (k + 1 < ladder.size() && ladder[k + 1] <= s) ++k;
            const size_t k1 = std::min(k + 1, ladder.size() - 1);
            const float t =
                k1 == k ? 0.0f : std::clamp((s - ladder[k]) / (ladder[k1] - ladder[k]), 0.0f, 1.0f);
            const QRgb a = reinterpret_cast<const QRgb*>(levels[k].constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb*>(levels[k1].constScanLine(y))[x];
            auto mix = [t](int p, int q) { return int(std::lround(p + (q - p) * t)); };
            // All four premultiplied channels are interpolated the same way, so colour and alpha
            // stay consistent.
            o[x] = qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
                         mix(qAlpha(a), qAlpha(b)));
        }
    }
    return out;
}

void AddGrain(QImage& image, float amount, uint32_t seed) {
    // Only pictures of another depth are converted; 32-bit ones are changed in their own format.
    if (image.depth() != 32) image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Two octaves of pixel noise: fine grain with a slight clump.
            const float n =
                (Hash01(x, y, seed) - 0.5f) * 0.7f + (ValueNoise(x * 0.5f, y * 0.5f, seed + 7) - 0.5f) * 0.6f;
            // One offset for all three channels keeps the grain colourless; amount 0.1 gives at
            // most plus or minus 17 levels.
            const int d = int(std::lround(n * amount * 255));
            p[x] = qRgba(std::clamp(qRed(p[x]) + d, 0, 255), std::clamp(qGreen(p[x]) + d, 0, 255),
                         std::clamp(qBlue(p[x]) + d, 0, 255), qAlpha(p[x]));
        }
    }
}

void Vignette(QImage& image, float strength, float radius) {
    const int w = image.width(), h = image.height();
    // Distances are normalised by the centre-to-corner length, so r is 0 at the centre and 1 in
    // the corners.
    const float cx = w * 0.5f, cy = h * 0.5f, norm = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / norm;
            // Darkening starts at 0.55 * radius; with the default 0.75 that is 0.41 of the way to
            // a corner, and t reaches 1 in the corners.
            const float t = std::clamp((r - radius * 0.55f) / (1.0f - radius * 0.55f), 0.0f, 1.0f);
            // Smoothstep falloff: corner pixels are multiplied by 1 - strength, so strength 0.3
            // leaves 70 percent of their brightness.
            const float f = 1.0f - strength * t * t * (3 - 2 * t);
            // Reads the picture as 32-bit pixels without converting it, so it must already be in a
            // 32-bit format.
            p[x] = qRgba(int(qRed(p[x]) * f), int(qGreen(p[x]) * f), int(qBlue(p[x]) * f), qAlpha(p[x]));
        }
    }
}

void Grade(QImage& image, float gr, float gg, float gb, float lr, float lg, float lb) {
    const int w = image.width(), h = image.height();
    // The lift is given on a 0..1 scale and added after the gain; gain 1.02 and lift 0.01 turn 200
    // into lround(204 + 2.55) = 207.
    auto ch = [](int v, float g, float l) { return std::clamp(int(std::lround(v * g + l * 255)), 0, 255); };
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            p[x] = qRgba(ch(qRed(p[x]), gr, lr), ch(qGreen(p[x]), gg, lg), ch(qBlue(p[x]), gb, lb),
                         qAlpha(p[x]));
    }
}

namespace {

// Screen-blends `colour` at coverage `a` (0..1) onto pixel p.
inline QRgb screen(QRgb p, const QColor& c, float a) {
    auto s = [a](int base, int add) {
        const float b = base / 255.0f, t = add / 255.0f * a;
        // Screen never darkens: with base 0.5, colour 1 and coverage 0.4 the channel becomes 1 -
        // 0.5 * 0.6 = 0.7.
        return int(std::lround((1 - (1 - b) * (1 - t)) * 255));
    };
    return qRgba(s(qRed(p), c.red()), s(qGreen(p), c.green()), s(qBlue(p), c.blue()), qAlpha(p));
}

}  // namespace

void BokehDisc(QImage& image, QPointF centre, double radius, QColor colour, double strength) {
    // The bounding box is the disc plus a 2-pixel margin, clamped to the picture.
    const int x0 = std::max(0, int(centre.x() - radius - 2)),
              x1 = std::min(image.width() - 1, int(centre.x() + radius + 2));
    const int y0 = std::max(0, int(centre.y() - radius - 2)),
              y1 = std::min(image.height() - 1, int(centre.y() + radius + 2));
    // The soft edge is 12 percent of the radius but never narrower than one pixel.
    const double edge = std::max(1.0, radius * 0.12);
    for (int y = y0; y <= y1; ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (r > radius + edge) continue;
            // Full coverage inside radius - edge/2, falling linearly to 0 at radius + edge/2, so
            // the edge is centred on the nominal radius.
            const double inside = std::clamp((radius + edge * 0.5 - r) / edge, 0.0, 1.0);
            // The sixth power keeps the centre near 0.8 and brightens only the outer part,
            // reaching 1.15 at the rim; for radius 10, r = 5 gives 0.805.
            const double rim = 0.8 + 0.35 * std::pow(std::clamp(r / radius, 0.0, 1.0), 6.0);
            p[x] = screen(p[x], colour, float(std::min(1.0, strength * inside * rim)));
        }
    }
}

void Glow(QImage& image, QPointF centre, double radius, QColor colour, double strength) {
    // At 2.6 radii the falloff exp(-r^2) is about 0.0012, below the 0.002 cutoff for strengths up
    // to 1.7, so pixels beyond the box would not have changed.
    const double reach = radius * 2.6;
    const int x0 = std::max(0, int(centre.x() - reach)),
              x1 = std::min(image.width() - 1, int(centre.x() + reach));
    const int y0 = std::max(0, int(centre.y() - reach)),
              y1 = std::min(image.height() - 1, int(centre.y() + reach));
    for (int y = y0; y <= y1; ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / radius;
            const double a = strength * std::exp(-r * r);
            if (a > 0.002) p[x] = screen(p[x], colour, float(std::min(1.0, a)));
        }
    }
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    // t is clamped, so values outside 0..1 return a or b.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor Scaled(const QColor& c, double f) {
    // Each channel is clamped after scaling, so a factor above 1 saturates; alpha is kept.
    return QColor::fromRgbF(float(std::clamp(c.redF() * f, 0.0, 1.0)),
                            float(std::clamp(c.greenF() * f, 0.0, 1.0)),
                            float(std::clamp(c.blueF() * f, 0.0, 1.0)), c.alphaF());
}

void MakeParentFolder(const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists; only a failure to create it throws.
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
}

namespace {
void write(const QImage& image, const QString& path, const char* format, int quality) {
    MakeParentFolder(path);
    QImageWriter w(path, format);
    // A negative quality leaves the writer's default, as PNG and BMP use.
    if (quality >= 0) w.setQuality(quality);
    if (!w.write(image))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + w.errorString().toStdString());
}
}  // namespace

void SaveJpeg(const QImage& image, const QString& path, int quality) {
    // Converting to RGB32 drops the alpha channel, which JPEG cannot store.
    write(image.convertToFormat(QImage::Format_RGB32), path, "jpg", quality);
}

void SavePng(const QImage& image, const QString& path) { write(image, path, "png", -1); }

void SaveBmp(const QImage& image, const QString& path) {
    // RGB888 stores the BMP as 24-bit colour without alpha.
    write(image.convertToFormat(QImage::Format_RGB888), path, "bmp", -1);
}

void SaveTga(const QImage& imageIn, const QString& path) {
    // Straight (non-premultiplied) ARGB32, so the file holds unscaled colour next to its alpha.
    const QImage image = imageIn.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    QByteArray bytes;
    bytes.reserve(18 + w * h * 4);
    // Type 2 is uncompressed true colour; width and height are stored as little-endian 16-bit
    // values, so both must be below 65536.
    const uint8_t header[18] = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                uint8_t(w & 0xFF),
                                uint8_t(w >> 8),
                                uint8_t(h & 0xFF),
                                uint8_t(h >> 8),
                                32,
                                0x28};  // 8 alpha bits, top-left origin
    bytes.append(reinterpret_cast<const char*>(header), 18);
    for (int y = 0; y < h; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // TGA stores each pixel in blue, green, red, alpha byte order.
            const char px[4] = {char(qBlue(p[x])), char(qGreen(p[x])), char(qRed(p[x])), char(qAlpha(p[x]))};
            bytes.append(px, 4);
        }
    }
    // TGA 2.0 footer: no extension or developer area.
    const char footer[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                             'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    // The footer's extension and developer offsets are zero, which marks the file as TGA 2.0 with
    // neither area present.
    bytes.append(footer, 26);
    MakeParentFolder(path);
    QFile f(path);
    // A short write counts as failure just like a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace mirra::scenery
