#pragma once
// Export of the dressed person as the scene draws it: Wavefront OBJ (with its MTL and the
// textures copied beside it) and binary glTF with the textures embedded. Window-free.
//
// What is written: every visible, non-empty person object of the scene (body, worn garments,
// hair, personal head, accessories, mannequin and home-made garments), each as its own object
// named slot + "_" + item key (the slot's hint), with its world positions, so a reshaped body
// and a turned person come out as drawn.
//
// Frame and units: the body frame of the standard person (x to the person's left, y up, z to
// the front) in metres. World units become metres by the constant kExportMetresPerWorldUnit
// (0.01 / kWorldUnitsPerCm: the 180.2 cm standard body, 58 world units tall, is 1.802 m). The
// lowest point of the export lies at y = 0.

#include "body/StandardFrame.h"

#include <QString>
#include <QStringList>

namespace mirra {

class CharacterScene;

inline constexpr double kExportMetresPerWorldUnit = 0.01 / kWorldUnitsPerCm;

// Item keys of the slots whose hint does not hold them (the wardrobe keeps them).
struct ExportKeys {
    QString hair;  // CurrentHairKey
    QString head;  // CurrentHeadKey: the personal head GLMesh2
};

struct ExportResult {
    QString path;   // the file written (a free name: "_2", "_3", … added when the name is taken)
    QString error;  // why nothing was written; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Writes NAME.obj, NAME.mtl (named by a relative `mtllib`) and the textures NAME_*.png/.jpg
// beside them. Creates the folder when missing. Fails, writing nothing, when no body is shown.
ExportResult ExportObj(CharacterScene& scene, const QString& path, const ExportKeys& keys = {});
// Writes one binary glTF file: one mesh per object, base-colour textures embedded, alpha mode
// BLEND for transparent materials and OPAQUE otherwise.
ExportResult ExportGlb(CharacterScene& scene, const QString& path, const ExportKeys& keys = {});

// The first of path, path with "_2", "_3", … before its suffix, that names no file (nor any of
// the `siblings` suffixes beside it, e.g. ".mtl" for an OBJ).
QString FreeExportPath(const QString& path, const QStringList& siblings = {});

}  // namespace mirra
