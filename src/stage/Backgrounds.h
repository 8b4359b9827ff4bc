#pragma once
// The background lists: 2D pictures of "Scene\2D" and 3D sets of "Scene\3D", with one material
// per entry ("Lib" + index) in BackLib, BackLib3D and BackLib3D_T.

#include "platform/Materials.h"

#include <QStringList>

namespace mirra {

class FreeFormMesh;

// The files of a 3D set, from its preview picture D/B.png (B = the name up to its first ".").
struct SetFiles {
    bool twoLayer = false;
    QString set;           // D/B.mz or D/B1.mz
    QString texture;       // D/B.jpg or D/B1.jpg
    QString layer;         // D/B2.mz (two layers only)
    QString layerTexture;  // D/B2.tga (two layers only)
};

class Backgrounds {
public:
    Backgrounds();

    // Fills both lists and the three libraries from the program folder. A picture that cannot
    // be read is skipped in its library and the listing goes on.
    void ListBackgrounds();

    QStringList BackList2D;
    QStringList BackList3D;
    MaterialLibrary BackLib{QStringLiteral("BackLib")};
    MaterialLibrary BackLib3D{QStringLiteral("BackLib3D")};
    MaterialLibrary BackLib3D_T{QStringLiteral("BackLib3D_T")};

    static QString materialName(int index) { return QStringLiteral("Lib%1").arg(index); }
    // A two-layer set's preview name contains "_".
    static bool isTwoLayerSet(const QString& previewPath);
    static SetFiles setFiles(const QString& previewPath);

    // Adds a downloaded background: kind 5 a 2D picture (folder + name + ".jpg"), kind 6 a 3D set
    // (folder + name + ".png"); the folder is relative to the program folder. Returns the index
    // of the entry, the existing one when the path is listed already; -1 for another kind or a
    // name that would leave its folder.
    int RegisterBackground(int kind, const QString& folder, const QString& name);

    // Copies a picture chosen by the user into "Scene\2D" and lists the copy. A file that is in
    // that folder already is listed as it is; a different file of the same name gets a free name
    // ("name_2.jpg", …). Returns the index, or -1 with the reason in `error`.
    int AddPicture(const QString& source, QString* error = nullptr);

    // Loads 3D set `index` into the set and layer meshes (the layer only for a two-layer set).
    // On failure nothing changes and `error` names the file.
    bool LoadSet(int index, FreeFormMesh& set, FreeFormMesh& layer, QString* error = nullptr);
    // The set loaded last is a two-layer one.
    bool loadedTwoLayer() const { return loadedTwoLayer_; }
    int loadedSet() const { return loadedSet_; }

    // File-chooser filter for pictures that can become textures.
    static QString pictureFilter();

private:
    void addSetMaterials(int index);
    int loadedSet_ = -1;
    bool loadedTwoLayer_ = false;
};

}  // namespace mirra
