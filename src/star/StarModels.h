#pragma once
// Star mode without a window: the star models of "model\diy\", their expressions and skins, and
// the star body shape data.
//
// A star is loaded whole or not at all: every mesh and picture it needs is read and checked
// first, and only then are the star objects and `libstar` replaced. The hair is optional: a
// missing or damaged hair leaves out only the hair.

#include "body/BodyShape.h"
#include "platform/Mesh.h"
#include "platform/Materials.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <random>
#include <vector>

namespace mirra {

class CharacterScene;

class StarModels {
public:
    explicit StarModels(CharacterScene& scene);

    // "model\diy\fcal-body.mz": one entry per line; empty when missing or damaged.
    std::vector<ShapeDelta> StarBodyDeltas;
    // Star expressions: names in listing order, and per expression [0] head, [1] teeth offsets.
    QStringList StarExpNames;
    std::vector<std::array<std::vector<ShapeDelta>, 2>> StarExpDeltas;
    // The thumbnail of each expression ("model\diy\exp\<E>.png"), in the order of the names.
    QStringList StarExpPictures;
    MaterialLibrary libstar{QStringLiteral("libstar")};

    // The progress gauge: 0…100 shows it with the value, -1 hides it.
    std::function<void(int)> gauge;

    void LoadStarBodyDeltas();
    // Lists "model\diy\exp\*.png" and reads each expression's head and teeth offsets; an
    // expression whose files are missing or damaged gets empty offsets (it changes nothing).
    void LoadStarExpressions();

    // Star names (each "model\diy\*.png" up to its first "."), sorted.
    static QStringList StarNames();
    // True when the star's body, head, eyes and teeth files and their textures are all there.
    static bool IsCompleteStar(const QString& name);
    // The first complete star, or empty.
    static QString FirstCompleteStar();
    // Skins: per "model\diy\skin\*.png" the picture and its JPEG texture (full paths).
    struct SkinEntry {
        QString picture, texture;
    };
    static std::vector<SkinEntry> Skins();

    // Loads star `name` into the star objects. A missing mesh file shows its message (caption
    // "提示", warning icon); a damaged file or texture is written to stderr. On any failure the
    // scene keeps what it showed and false is returned. The gauge is hidden at the end.
    bool LoadStarModel(const QString& name);
    const QString& currentStar() const { return current_; }
    // Puts the star's hair into slot pant6 again (the slot is shared with the personal mode).
    void PutHairOn();

    // Puts expression e on the star: head and teeth are their unchanged shape plus the offsets
    // (counted from the first vertex, across mesh objects). e < 0 or out of range does nothing.
    void ApplyStarExpression(int e);
    // The star-mode fat/thin slider at amount t: every star body vertex the table covers moves
    // from its loaded position by the entry's direction times its weight times t (0 puts the body
    // back). Nothing happens before a star is loaded.
    void ApplyStarFatThin(float t);
    // Gives the head the skin texture at `jpegPath`, replacing the head material. False, and
    // nothing changed, when the picture cannot be read.
    bool ApplySkin(const QString& jpegPath);

private:
    QString materialName(const char* prefix);
    void assignMaterials();

    CharacterScene& scene_;
    QString current_;
    QString bodyMat_, headMat_, eyeMat_, teethMat_, hairMat_;
    MeshData hair_;
    std::vector<Vec3> starBodyBase_;
    std::mt19937 random_{20261213};
};

}  // namespace mirra
