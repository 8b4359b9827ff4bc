#pragma once
// The demo garment catalog of the program folder: "cloths\clothtype.ini" and, per garment in
// "cloths\favorite\" or "cloths\standard\", its container, garment map, icon, colour pictures,
// descriptor and (for shader garments) the colour-set maps.

#include "FabricStyles.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mirra::garmentgen {

class BodySurface;

struct ColourWay {
    const char* name;            // as it appears in the picture's file name
    std::vector<QColor> layers;  // colour of each fabric layer
};

// Garment types 1..9 (the garment slots pant1..pant9).
struct GarmentType {
    int number;
    const char* caption;
    const char* name;
    bool bodyFit;  // type 6 is worn without following the body
};
const std::vector<GarmentType>& GarmentTypes();

struct GarmentDef {
    const char* key;  // base file name, no "_" (colour names follow the first "_")
    bool favourite = false;
    const char* caption;
    const char* hint;
    int sex = 2;               // 1 male, 2 female
    int type = 1;              // 1..9
    bool transparent = false;  // mapping mode 2, pictures with alpha
    bool shader = false;       // render flag 1 with colour sets
    int spec = 20, nor = 150;
    int textureSize = 1024;
    double maxScale = 6;  // pixels per centimetre at most
    std::function<FabricStyle(const BodySurface&)> style;
    std::vector<ColourWay> colours;
};
const std::vector<GarmentDef>& DemoGarments();

// Relative paths as the data writes them.
QString GarmentFolder(const GarmentDef& g);  // "cloths\favorite\" or "cloths\standard\"
QString PictureName(const GarmentDef& g, const ColourWay& c);
QString ShaderMapName(const GarmentDef& g, const char* map, const ColourWay& c);  // map: "dif", "bmp", ...

// Writes the garment catalog into the program folder; with `only`, just those keys (and the
// type list). Throws std::runtime_error on failure.
void WriteGarmentContent(const QString& programDir, const QStringList& only = {});
// Self mode: "model\diy\mannequin.mz" with its picture and home-made garments in "cloths\diy\"
// (container, texture, "_icon.png" display picture), made from the standard body and garments.
void WriteHomeMadeContent(const QString& programDir);

}  // namespace mirra::garmentgen
