/*
 * Keeps the state of the nine garment layers: load places a garment, bringToFront stamps a layer
 * with a rising clock, takeOff drops it from the put-on list, and showSide switches the picture of
 * every worn layer. The put-on list and the stacking order are kept apart: list_ keeps the order
 * garments were put on, and stacking sorts a copy of it by the clock, so a layer raised later
 * draws above. ReadFlatGarment fills a garment from its four side containers, ready for load.
 */
#include "tryon/FlatLayers.h"

#include "platform/Paths.h"
#include "scene/Container.h"

#include <QFileInfo>

#include <algorithm>

namespace mirra {

// Only the file name counts, after backslashes become slashes: "shirts\3coat" gives layer 3, while
// "coat" or "0coat" gives 0.
int FlatLayers::LayerOfItem(const QString& itemName) {
    const QString name = QFileInfo(QString(itemName).replace(u'\\', u'/')).fileName();
    if (name.isEmpty()) return 0;
    const QChar c = name.front();
    return c >= u'1' && c <= u'9' ? c.unicode() - u'0' : 0;
}

FlatLayers::Load FlatLayers::load(int k, FlatGarment garment) {
    if (!valid(k)) return Load::NoLayer;
    // The front is checked before anything changes: a garment that cannot be shown must not
    // take the place of the one on.
    if (!garment.hasSide(0)) return Load::NoFront;
    Layer& l = layer(k);
    l.garment = std::move(garment);
    l.shown = 0;
    l.worn = true;
    // The clock only grows, so the latest load or raise is always the highest and the stacking
    // sort never ties between two raised layers.
    l.raised = ++clock_;
    // Erasing before pushing keeps one list entry per layer: reloading layer 3 moves it to the end
    // of the list instead of adding a second entry.
    list_.erase(std::remove(list_.begin(), list_.end(), k), list_.end());
    list_.push_back(k);
    return Load::Loaded;
}

bool FlatLayers::bringToFront(int k) {
    if (!worn(k)) return false;
    layer(k).raised = ++clock_;
    return true;
}

bool FlatLayers::takeOff(int k) {
    if (!worn(k)) return false;
    layer(k).worn = false;
    list_.erase(std::remove(list_.begin(), list_.end(), k), list_.end());
    return true;
}

std::vector<int> FlatLayers::showSide(int side) {
    std::vector<int> missing;
    if (side < 0 || side >= kFlatSides) return missing;
    for (int k : list_) {
        Layer& l = layer(k);
        const bool has = l.garment.hasSide(side);
        // A value of -1 marks a garment that lacks the side, so shownPicture gives a null picture
        // and showing() is false for that layer.
        l.shown = has ? side : -1;
        if (!has) missing.push_back(k);
    }
    return missing;
}

QImage FlatLayers::shownPicture(int k) const {
    const Layer& l = layer(k);
    return l.shown >= 0 ? l.garment.sides[size_t(l.shown)] : QImage();
}

std::vector<int> FlatLayers::stacking() const {
    std::vector<int> order = list_;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return layer(a).raised < layer(b).raised; });
    return order;
}

FlatGarment ReadFlatGarment(const QString& itemPath) {
    FlatGarment g;
    g.itemPath = itemPath;
    const QString root = ProgramFolder();
    for (int s = 0; s < kFlatSides; ++s) {
        const QString path = ResolvePathIn(root, itemPath + QLatin1String(kFlatSideSuffix[size_t(s)]) + QStringLiteral(".mmz"));
        // A side path outside the folder discards every side, including those already read, so the
        // garment has no front and load refuses it.
        if (!IsInsideFolder(path, root)) return FlatGarment{itemPath, {}};
        // Read in memory: no unpacked picture is left beside the item.
        g.sides[size_t(s)] = LoadPictureFromContainer(path.toStdString());
    }
    return g;
}

}  // namespace mirra
