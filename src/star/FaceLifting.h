#pragma once
// Face-lifting adjusters of the personal head ("model\diy\facelifting\*.mz"), without a window.
//
// Each adjuster moves every head vertex along its direction by weight x slider / 100, in the
// built-in table coordinates, from a base copy of the head. A slider value is always relative to
// the current base: whenever the base is copied (the panel opens, or another slider starts to
// move) every slider reads 0 again, so no share is ever applied twice. Value 0 gives the base.

#include "body/BodyShape.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mirra {

class HeadModel;
class HeadDisplay;

struct tStarAdj {
    QString Name;
    QStringList Files;                              // always one entry
    std::vector<std::vector<ShapeDelta>> Deltas;    // per file; entry j belongs to head vertex j
};

class FaceLifting {
public:
    FaceLifting(HeadModel& head, HeadDisplay& display) : head_(head), display_(display) {}

    std::vector<tStarAdj> StarAdjList;
    int LastAdjuster = -1;
    // The value each slider shows, relative to the current base.
    std::vector<int> SliderValues;

    // Called before the base is copied (settles running expressions), and when slider values
    // were reset (the panel shows them again).
    std::function<void()> beforeBaseCopy;
    std::function<void()> slidersReset;

    // Reads the adjusters of `folder` (default "model\diy\facelifting\"). A file that cannot be
    // read or holds a value that is not a number is left out (written to stderr); the others load.
    void LoadFaceLiftAdjusters(const QString& folder = {});
    // The adjuster name of a file name: after the first "-", up to the first ".".
    static QString AdjusterName(const QString& fileName);

    // Opening the panel: the current head becomes the base and every slider reads 0.
    void BeginAdjusting();
    // Slider of adjuster a moved to v (-350…350).
    void bmiChange(int a, int v);

private:
    void copyBase();
    HeadModel& head_;
    HeadDisplay& display_;
};

}  // namespace mirra
