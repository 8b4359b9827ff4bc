#pragma once
// Scenery and face content of the program folder.

#include <QString>

#include <vector>

namespace mirra::scenery {

// "Scene\2D" pictures and "Scene\3D" sets.
void WriteScenery(const QString& programFolder);

// Face pictures in "head\female\" and "head\male\", the outline template "model\3ds\dp-lunkuo.png",
// "model\face\facename.ini" and the face deformation tables "model\3ds\fcal-<label>.ini". Face "0"
// is cut from `portrait` when given (a frontal photo whose landmarks are known, see
// FacePictures.h), otherwise painted like the others.
void WriteFaces(const QString& programFolder, const QString& portrait);

// The accessory categories in slot order (hat0 .. hat11): caption and folder under "Peishi\".
struct AccessoryType {
    const char* caption;
    const char* folder;
};
const std::vector<AccessoryType>& AccessoryTypes();

// "Peishi\Peishitype.ini": the twelve accessory categories.
void WriteAccessoryTypes(const QString& programFolder);

}  // namespace mirra::scenery
