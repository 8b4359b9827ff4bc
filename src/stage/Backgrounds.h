#pragma once
// The background lists: 2D pictures of "Scene\2D" and 3D sets of "Scene\3D", with one material
// per entry ("Lib" + index) in BackLib, BackLib3D and BackLib3D_T.

#include "platform/Materials.h"

#include <QStringList>

namespace mirra {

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
};

}  // namespace mirra
