#pragma once
// Material libraries: named texture materials, optionally blended for transparency.

#include <QImage>
#include <QString>
#include <memory>
#include <osg/StateSet>
#include <osg/ref_ptr>
#include <vector>

namespace mirra {

struct Material {
    QString name;
    QString imagePath;
    bool transparent = false;
    bool deferred = false;  // image not read yet
    osg::ref_ptr<osg::StateSet> stateSet;

    // The texture's pixels (RGBA, rows top-down), made from the one copy the texture keeps; null
    // when there is no texture.
    QImage image() const;
};

class MaterialLibrary {
public:
    explicit MaterialLibrary(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // Folder that relative image paths are taken from.
    void setTexturePath(const QString& folder) { texturePath_ = folder; }
    const QString& texturePath() const { return texturePath_; }

    void clear();
    // Adds a texture material from an image file (JPEG, PNG, TGA, BMP). Returns null when the
    // image cannot be read; the library is left as it was.
    Material* addTextureMaterial(const QString& materialName, const QString& imagePath);
    // Adds a texture material whose image is read the first time the material is looked up.
    void addDeferredTextureMaterial(const QString& materialName, const QString& imagePath, bool transparent = false);
    // Adds a texture material from an image in memory.
    Material* addTextureMaterial(const QString& materialName, const QImage& image);
    // Looks a material up (any case), reading a deferred image first; null when there is none or
    // its image cannot be read.
    Material* find(const QString& materialName);
    const Material* find(const QString& materialName) const;
    size_t size() const { return materials_.size(); }

    // bmTransparency: alpha blending drawn after the opaque objects.
    static void setTransparency(Material& material, bool transparent);

private:
    QString name_;
    QString texturePath_;
    std::vector<std::unique_ptr<Material>> materials_;
};

// RGBA texture image for OpenGL (rows bottom-up) from a QImage.
osg::ref_ptr<osg::StateSet> MakeTextureStateSet(const QImage& image);

}  // namespace mirra
