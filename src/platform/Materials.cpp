/*
 * Builds OpenGL texture state for named materials and keeps them in a library looked up by name
 * without regard to case. MakeTextureStateSet turns a QImage into a bottom-up RGBA osg::Image
 * inside a Texture2D, and Material::image reverses that flip. A deferred material holds only a
 * path and flags until find() replaces it with a loaded one and reapplies its transparency.
 * setTransparency switches blending and the render bin on a loaded state set.
 */
#include "platform/Materials.h"

#include "platform/Frames.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QImageReader>
#include <osg/BlendFunc>
#include <osg/Image>
#include <osg/Texture2D>
#include <cstring>

namespace mirra {

// Each row is width * 4 bytes because RGBA8888 has four bytes a pixel; for a 3-row picture,
// texture row 0 takes picture row 2. REPEAT wrapping tiles texture coordinates outside 0..1, and
// the non-power-of-two hint set to false keeps the image at its own size instead of scaling it.
osg::ref_ptr<osg::StateSet> MakeTextureStateSet(const QImage& source) {
    // OpenGL rows run bottom-up: copied in reverse order from the converted picture.
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(rgba.width(), rgba.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    image->setInternalTextureFormat(GL_RGBA8);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(image->data(0, y), rgba.constScanLine(rgba.height() - 1 - y), size_t(rgba.width()) * 4);
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setResizeNonPowerOfTwoHint(false);
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
    ss->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    return ss;
}

// Only the layout MakeTextureStateSet produces (RGBA, unsigned bytes) is read back; anything else
// gives a null QImage. Rows are flipped back so that row 0 is the top again.
QImage Material::image() const {
    const auto* texture = stateSet ? dynamic_cast<const osg::Texture2D*>(stateSet->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
                                   : nullptr;
    const osg::Image* pixels = texture ? texture->getImage() : nullptr;
    if (!pixels || !pixels->data() || pixels->getPixelFormat() != GL_RGBA || pixels->getDataType() != GL_UNSIGNED_BYTE)
        return {};
    QImage out(pixels->s(), pixels->t(), QImage::Format_RGBA8888);
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(out.height() - 1 - y), pixels->data(0, y), size_t(out.width()) * 4);
    return out;
}

void MaterialLibrary::clear() { materials_.clear(); }

// A relative path is resolved against the texture folder when one is set, and the resolved path is
// stored. An unreadable file returns before anything is added or removed, so an existing material
// of that name stays.
Material* MaterialLibrary::addTextureMaterial(const QString& materialName, const QString& imagePath) {
    QString path = imagePath;
    if (QFileInfo(path).isRelative() && !texturePath_.isEmpty()) path = ResolvePathIn(texturePath_, path);
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    Material* m = addTextureMaterial(materialName, image);
    m->imagePath = path;
    return m;
}

// Any material of the same name in any case is removed first, so each name occurs once. Each
// Material lives in its own heap allocation, so the returned pointer survives vector growth until
// that name is replaced or the library cleared.
Material* MaterialLibrary::addTextureMaterial(const QString& materialName, const QImage& image) {
    if (image.isNull()) return nullptr;
    auto m = std::make_unique<Material>();
    m->name = materialName;
    m->stateSet = MakeTextureStateSet(image);
    std::erase_if(materials_, [&](const auto& x) { return x->name.compare(materialName, Qt::CaseInsensitive) == 0; });
    materials_.push_back(std::move(m));
    return materials_.back().get();
}

// No file is touched here, and a same-named entry is replaced even when the path does not exist.
void MaterialLibrary::addDeferredTextureMaterial(const QString& materialName, const QString& imagePath, bool transparent) {
    std::erase_if(materials_, [&](const auto& x) { return x->name.compare(materialName, Qt::CaseInsensitive) == 0; });
    auto m = std::make_unique<Material>();
    m->name = materialName;
    m->imagePath = imagePath;
    m->deferred = true;
    m->transparent = transparent;
    materials_.push_back(std::move(m));
}

// A deferred entry is erased before its image is read and the loaded one appended, so the loop
// returns at once and never uses the invalidated iterator. When the read fails the name is gone
// from the library and null is returned.
Material* MaterialLibrary::find(const QString& materialName) {
    for (auto it = materials_.begin(); it != materials_.end(); ++it) {
        Material* m = it->get();
        if (m->name.compare(materialName, Qt::CaseInsensitive) != 0) continue;
        if (m->deferred) {
            const QString path = m->imagePath;
            const bool transparent = m->transparent;
            materials_.erase(it);
            Material* loaded = addTextureMaterial(materialName, path);
            if (loaded && transparent) setTransparency(*loaded, true);
            return loaded;
        }
        return m;
    }
    return nullptr;
}

// The const lookup can still read a deferred image and so change the library.
const Material* MaterialLibrary::find(const QString& materialName) const {
    return const_cast<MaterialLibrary*>(this)->find(materialName);
}

void MaterialLibrary::setTransparency(Material& material, bool transparent) {
    material.transparent = transparent;
    osg::StateSet* ss = material.stateSet.get();
    if (!ss) return;  // a deferred material takes the flag when it is read
    if (transparent) {
        // Blending by source alpha in the transparent bin draws after opaque geometry; switching
        // off removes the blend function, forces GL_BLEND off and returns to the opaque bin.
        ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
        ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    } else {
        ss->removeAttribute(osg::StateAttribute::BLENDFUNC);
        ss->setMode(GL_BLEND, osg::StateAttribute::OFF);
        ss->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    }
    RequestRedraw();
}

}  // namespace mirra
