#pragma once
// Painting helpers shared by the scenery and face generators: deterministic random numbers and
// noise, blurs (plain and depth dependent), grain, vignette, soft light discs, and writers for the
// picture formats the program reads.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

namespace mirra::scenery {

// splitmix64: the same sequence on every platform and standard library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform();  // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(uniform() * n); }
    double normal();  // mean 0, deviation 1

private:
    uint64_t state_;
};

// Smooth value noise in [0, 1] on a unit lattice, and its fractal sum (also in [0, 1]).
float ValueNoise(float x, float y, uint32_t seed);
float Fbm(float x, float y, int octaves, uint32_t seed, float gain = 0.5f);
// Hash of a lattice point in [0, 1].
float Hash01(int x, int y, uint32_t seed);

// Gaussian blur approximated by three box passes; works on any 32-bit format channel by channel
// (premultiplied ARGB blurs alpha and colour together).
void GaussianBlur(QImage& image, float sigma);
QImage Blurred(const QImage& image, float sigma);

// Blur that grows with distance: `sigma` holds one value per pixel; the result blends the
// nearest two of a ladder of blurred copies.
QImage DepthBlur(const QImage& sharp, const std::vector<float>& sigma);

// Monochrome film grain of the given amplitude (0..1 of full scale).
void AddGrain(QImage& image, float amount, uint32_t seed);
// Darkens towards the corners; strength 0..1.
void Vignette(QImage& image, float strength, float radius = 0.75f);
// Lifts or lowers each channel: out = in * gain + lift (per channel, 0..1 scale).
void Grade(QImage& image, float gainR, float gainG, float gainB, float liftR = 0, float liftG = 0,
           float liftB = 0);

// An out-of-focus light: a disc with a slightly brighter rim and a soft edge, added onto the
// picture (screen blend).
void BokehDisc(QImage& image, QPointF centre, double radius, QColor colour, double strength);
// A soft glow (Gaussian falloff), screen blended.
void Glow(QImage& image, QPointF centre, double radius, QColor colour, double strength);

QColor Mix(const QColor& a, const QColor& b, double t);
QColor Scaled(const QColor& c, double f);

// Writers; each throws std::runtime_error on failure.
void SaveJpeg(const QImage& image, const QString& path, int quality);
void SavePng(const QImage& image, const QString& path);
void SaveBmp(const QImage& image, const QString& path);
// Uncompressed 32-bit TGA with its alpha channel (rows stored top first).
void SaveTga(const QImage& image, const QString& path);

// Creates the folder of `path` when missing.
void MakeParentFolder(const QString& path);

}  // namespace mirra::scenery
