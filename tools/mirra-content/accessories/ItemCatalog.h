#pragma once
// The accessories the kit ships: one entry per item with its category, sex and name, and where
// on the figure a close-up of each category looks.

#include "Figure.h"
#include "IconRender.h"
#include "ItemMesh.h"

#include "catalog/Records.h"

#include <QImage>

#include <vector>

namespace mirra::accessorygen {

// The twelve categories as "Peishi\Peishitype.ini" lists them (folder = the category name).
std::vector<TPeishiType> DefaultAccessoryCategories();

struct AccessoryItem {
    int category;  // 0..11, the `hat<N>` slot
    int sex;
    const char* name;
    bool alpha;  // texture with alpha (".tga"), else ".jpg"
};
const std::vector<AccessoryItem>& AccessoryItems();

// The item in body-frame centimetres on the standard figure of its sex, and its texture.
ItemMesh BuildAccessory(const AccessoryItem& item);
QImage PaintAccessoryTexture(const AccessoryItem& item);

// Where the close-ups of a category look: a body-frame point, the height shown (cm) and two
// turns of the person (degrees about the vertical through the point).
struct ItemFocus {
    Vec3d point;
    double size;
    double turn, secondTurn;
};
ItemFocus FocusOf(int category, int sex);
// The view of a category's catalog icon, and what of the item it shows (one of a pair of
// earrings; everything else whole).
IconView IconViewOf(const AccessoryItem& item);
ItemMesh IconMeshOf(const AccessoryItem& item, const ItemMesh& mesh);

}  // namespace mirra::accessorygen
