#include "Backdrops.h"

#include "Paint.h"
#include "Palette.h"
#include "Perspective.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace mirra::scenery {

const std::vector<Backdrop>& Backdrops() {
    // Listing is by name, so the numbers fix the order; the studio is the start-up picture.
    static const std::vector<Backdrop> list = {
        {"01-studio.jpg", PaintStudioBackdrop}, {"02-room.jpg", PaintRoomBackdrop},
        {"03-street.jpg", PaintStreetBackdrop}, {"04-beach.jpg", PaintBeachBackdrop},
        {"05-park.jpg", PaintParkBackdrop},
    };
    return list;
}

QImage FinishBackdrop(QImage img, float vignette, float grain, uint32_t seed) {
    img = img.convertToFormat(QImage::Format_RGB32);
    Vignette(img, vignette);
    AddGrain(img, grain, seed);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Studio: a hand-painted canvas backdrop hung behind the person and swept onto the floor, lit by
// a soft spot behind the shoulders.

QImage PaintStudioBackdrop(QSize size) {
    const EyeView eye(size);
    const int w = size.width(), h = size.height();
    const double wallD = 640;  // camera to the hanging part
    const double coveRow = eye.horizon + eye.focal * eye.eyeHeight / wallD;
    const double scale = wallD / eye.focal;  // cm per pixel on the wall
    QImage img(size, QImage::Format_RGB32);
    const RGB dark = Rgb8(30, 36, 42), mid = Rgb8(84, 97, 106), light = Rgb8(150, 158, 156),
              glow = Rgb8(196, 186, 168);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double X, Y, floorT;
            if (y < coveRow) {
                X = (x - w * 0.5) * scale;
                Y = eye.eyeHeight + (eye.horizon - y) * scale;
                floorT = 0;
            } else {
                const double d = eye.floorDistance(y + 0.5);
                X = eye.floorX(x + 0.5, d);
                Y = -(wallD - d);  // the canvas continues onto the floor towards the camera
                floorT = 1;
            }
            // Light: a broad spot on the wall behind the shoulders; on the floor the same light,
            // falling off towards the camera, with a pool where the person stands.
            auto spotAt = [](double sx, double sy) {
                return std::exp(-(sx * sx) / (2 * 230.0 * 230.0) -
                                (sy - 125) * (sy - 125) / (2 * 190.0 * 190.0));
            };
            double lum;
            if (floorT == 0) {
                lum = 0.16 + 0.78 * spotAt(X, Y);
            } else {
                const double d = wallD + Y;
                const double falloff = 0.62 + 0.38 * SmoothStep(120, wallD, d);
                const double pool =
                    std::exp(-(X * X) / (2 * 110.0 * 110.0) -
                             (d - eye.focusDistance) * (d - eye.focusDistance) / (2 * 90.0 * 90.0));
                lum = (0.16 + 0.78 * spotAt(X, 0)) * falloff + 0.10 * pool;
            }
            // The sweep catches a little more light where it bends.
            lum += 0.08 * std::exp(-std::pow((y - coveRow) / 26.0, 2)) * (0.5 + spotAt(X, 0));
            // Mottled paint: broad clouds and brush-scale dabs, stretched along the brushing.
            const float cloud = Fbm(float(X / 150.0), float(Y / 210.0), 5, 11);
            const float dab = Fbm(float(X / 34.0 + Y / 90.0), float(Y / 26.0), 4, 23);
            const double mottling = (cloud - 0.5) * 0.55 + (dab - 0.5) * 0.22;
            lum = std::clamp(lum + mottling * (0.35 + 0.5 * lum), 0.0, 1.0);
            RGB c = Ramp({dark, mid, light, glow}, lum);
            // Warm and cool patches, as a painter's scumbling leaves them.
            const double tint = (Fbm(float(X / 260.0), float(Y / 260.0), 3, 41) - 0.5) * 0.16;
            c = {c.r * (1 + tint), c.g, c.b * (1 - tint)};
            line[x] = c.rgb();
        }
    }
    GaussianBlur(img, 0.8f);
    return FinishBackdrop(img, 0.38f, 0.014f, 3);
}

}  // namespace mirra::scenery
