#pragma once
// The four side pictures of the flat try-on, drawn offscreen from a copy of the bare standard
// person of its own (body and hairstyle, no garments) at the default camera and full-body view.
// The scene on show is never touched: the capture has its own scene, lights and camera; it only
// borrows the background of the view it is told about.

#include "catalog/Records.h"
#include "tryon/FlatLayers.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace osg {
class Node;
}

namespace mirra {

class CharacterScene;
class MaterialLibrary;

// The one size of every side picture and every 2D garment picture, so a garment lies on the
// person at any panel size when both are drawn at one scale.
inline constexpr int kFlatReferenceWidth = 600;
inline constexpr int kFlatReferenceHeight = 800;
inline QSize FlatReferenceSize() { return {kFlatReferenceWidth, kFlatReferenceHeight}; }

// Where the bare standard person comes from: the body container with its skin, the face on the
// personal head and a hairstyle.
struct StandardPersonFiles {
    QString bodyContainer;  // absolute
    QString bodyTexture;    // absolute
    QString faceImage;      // empty: the body's own head alone
    THair hair;             // model empty: no hairstyle
};
// The standard model of a sex (1 male, 2 female) in "model\ini\models.ini" with the first face
// of that sex in "head\head.ini" and the first hairstyle of that sex in "hair\Hair.ini", as the
// standard person is dressed. Empty body container when the catalogs lack it.
StandardPersonFiles StandardPersonOf(int sex);

// What stands behind the person: the view's colour, its 2D picture (a material of a library
// that outlives the capture) and its 3D set objects (drawn as they are, never changed).
struct BodyViewBackdrop {
    QColor colour = Qt::black;
    MaterialLibrary* pictureLibrary = nullptr;
    QString pictureMaterial;  // empty: no picture
    std::vector<osg::Node*> sets;
};

class BodyViewCapture {
public:
    BodyViewCapture();
    ~BodyViewCapture();
    BodyViewCapture(const BodyViewCapture&) = delete;
    BodyViewCapture& operator=(const BodyViewCapture&) = delete;

    // Loads the person; false with the reason when the body cannot be loaded (a hairstyle that
    // cannot be loaded is left off).
    bool loadPerson(const StandardPersonFiles& files, QString* why = nullptr);
    bool loaded() const;
    // Puts a catalog garment on the copy; false when its model cannot be loaded.
    bool wear(const TCloth& garment);
    void undress();
    // The person itself draws into depth only: the pictures hold what it wears on a clear ground
    // (transparent where nothing is worn), hidden where the body or hair is in front.
    void setPersonAsMask(bool mask);

    // Side pictures in store order (front, back, left, right). They are drawn in the order front,
    // left, back, right, the person turned a quarter each time; `before(i)` is told before the
    // i-th of them (0…3). Null pictures when no offscreen context can be made or nothing is loaded.
    using Progress = std::function<void(int)>;
    std::array<QImage, kFlatSides> render(const BodyViewBackdrop& backdrop, QSize size = FlatReferenceSize(),
                                          const Progress& before = {});

    CharacterScene& scene();
    // The graph the pictures are drawn from (lights, backdrop and the person), camera at the
    // full-body view: CameraViewMatrix(kFullBodyView).
    osg::Node* drawn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Writes "<folder>/<base>_F.bmp", "_B", "_L", "_R". Nothing is written unless all four pictures
// are there; each file is replaced whole (temporary file, then renamed), so a failed render
// never takes the place of a good picture.
bool SaveBodyViews(const std::array<QImage, kFlatSides>& views, const QString& folder, const QString& base,
                   QString* why = nullptr);

}  // namespace mirra
