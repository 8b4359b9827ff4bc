#pragma once
// The hairstyles, accessories and shipped persons of the program folder.

#include "Figure.h"
#include "ItemCatalog.h"
#include "ItemMesh.h"

#include <QString>

#include <vector>

namespace mirra::accessorygen {

// The persons of "model\\ini\\humans.ini".
struct ShippedPerson {
    int number;  // section human<number>
    const char* name;
    int sex;
    const char* head;  // head key ("head\\female\\" or "head\\male\\")
    const char* hair;  // hairstyle key
    int weight;        // kg
    int model;         // row of "model\\ini\\models.ini"; its body texture and measures
};
const std::vector<ShippedPerson>& ShippedPersons();

// The figure from `below` centimetres under the nape upwards, for icons.
ItemMesh FigureBust(const Figure& figure, double below);

void WriteHairstyles(const QString& folder);
void WriteAccessories(const QString& folder);
// "model\\ini\\humans.ini" and the placeholder picture of a person without a face picture,
// "model\\pic\\noface.png".
void WritePersons(const QString& folder);
QImage NoFacePicture();
// Relative folder of an accessory's files, "Peishi\\<category>\\female\\" or "...\\male\\".
QString AccessoryFolder(const AccessoryItem& item);

}  // namespace mirra::accessorygen
