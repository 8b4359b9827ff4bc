#pragma once
// The garment layers of the flat try-on, without a window: each layer holds the four side
// pictures of one 2D garment; the list of garments on (one entry per layer in use, in the order
// they were put on) and the stacking order of the layers (bottom first).

#include <QImage>
#include <QString>

#include <array>
#include <vector>

namespace mirra {

// Store item order of a 2D garment's pictures, and the side buttons' tags (t = side + 1).
enum class FlatSide { Front = 0, Back = 1, Left = 2, Right = 3 };
inline constexpr int kFlatSides = 4;
// Suffixes of the side pictures, in store item order: front, back, left, right.
inline constexpr std::array<const char*, kFlatSides> kFlatSideSuffix{"_F", "_B", "_L", "_R"};

// One layer per decimal digit 1…9 of an item name's first character (the garment slots pant1 …
// pant9 carried over from 3D); 0 and other characters name no layer.
inline constexpr int kFlatLayers = 9;

// The four side pictures of a 2D garment; a null picture is a side the garment lacks.
struct FlatGarment {
    QString itemPath;  // folder and item name relative to the program folder
    std::array<QImage, kFlatSides> sides;
    bool hasSide(int side) const { return side >= 0 && side < kFlatSides && !sides[size_t(side)].isNull(); }
};

class FlatLayers {
public:
    // The layer an item name asks for: its first character as a digit 1…9; 0 for none.
    static int LayerOfItem(const QString& itemName);

    enum class Load { Loaded, NoFront, NoLayer };
    // Puts the garment into layer k, replacing what the layer held, and brings it to the front
    // showing its front picture. A garment without a front picture, or a layer outside 1…9, leaves
    // every layer as it was.
    Load load(int k, FlatGarment garment);

    // Brings layer k to the front; false when no garment is on in it.
    bool bringToFront(int k);
    // Takes the garment of layer k off: hidden and off the list; the layer keeps its pictures.
    bool takeOff(int k);
    // Every garment on shows side t (0…3); returns, in list order, the layers whose garment lacks
    // it. Those show nothing until a side they have is chosen (a front picture over the person's
    // side would not fit the body).
    std::vector<int> showSide(int side);

    bool worn(int k) const { return valid(k) && layer(k).worn; }
    // Layers in use, in the order their garments were put on (the thumbnails' order).
    const std::vector<int>& list() const { return list_; }
    // Layers in use from the bottom to the top.
    std::vector<int> stacking() const;
    const FlatGarment& garment(int k) const { return layer(k).garment; }
    // The side layer k shows (-1: none, its garment lacks the side chosen) and its picture (null
    // for none).
    int shownSide(int k) const { return layer(k).shown; }
    QImage shownPicture(int k) const;
    // On and showing a picture.
    bool showing(int k) const { return worn(k) && layer(k).shown >= 0; }

    static bool valid(int k) { return k >= 1 && k <= kFlatLayers; }

private:
    struct Layer {
        FlatGarment garment;
        bool worn = false;
        int shown = 0;
        long long raised = 0;  // when it last came to the front
    };
    Layer& layer(int k) { return layers_.at(size_t(k - 1)); }
    const Layer& layer(int k) const { return layers_.at(size_t(k - 1)); }

    std::array<Layer, kFlatLayers> layers_;
    std::vector<int> list_;
    long long clock_ = 0;
};

// Reads the side pictures of a 2D garment from its containers item path + "_F.mmz", "_B.mmz",
// "_L.mmz", "_R.mmz" under the program folder. A missing or damaged container is a missing side;
// an item path that leads out of the program folder reads as nothing.
FlatGarment ReadFlatGarment(const QString& itemPath);

}  // namespace mirra
