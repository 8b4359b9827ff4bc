/*
 * Turns HeadModel's arrays into scene meshes and keeps them current. HeadMeshObject holds a list
 * of HeadVertex records and copies it into OpenSceneGraph position, normal and texture-coordinate
 * arrays at structureChanged(): the whole list after a clear or append, only the written positions
 * otherwise. HeadDisplay fills both meshes with three display-placed records per triangle.
 * RefreshHeadMesh later rewrites just the records whose source vertex carries the moved mark, so
 * BuildHeadMeshes must have run first.
 */
#include "expression/HeadDisplay.h"

#include "platform/Frames.h"

#include <osg/BlendFunc>
#include <osg/Image>
#include <osg/TexEnv>
#include <osg/Texture2D>

namespace mirra {

HeadMeshObject::HeadMeshObject(QString name) : SceneObject(std::move(name)) {
    geode_ = new osg::Geode;
    geometry_ = new osg::Geometry;
    geometry_->setUseDisplayList(false);
    geometry_->setUseVertexBufferObjects(true);
    // Dynamic variance tells the scene graph this geometry changes between frames, since its
    // arrays are rewritten in place.
    geometry_->setDataVariance(osg::Object::DYNAMIC);
    positions_ = new osg::Vec3Array;
    normals_ = new osg::Vec3Array(osg::Array::BIND_PER_VERTEX);
    texcoords_ = new osg::Vec2Array(osg::Array::BIND_PER_VERTEX);
    draw_ = new osg::DrawArrays(GL_TRIANGLES, 0, 0);
    geometry_->setVertexArray(positions_);
    geometry_->setNormalArray(normals_, osg::Array::BIND_PER_VERTEX);
    geometry_->setTexCoordArray(0, texcoords_, osg::Array::BIND_PER_VERTEX);
    geometry_->addPrimitiveSet(draw_);
    geode_->addDrawable(geometry_);
    transform_->addChild(geode_);
    osg::StateSet* ss = geode_->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);  // the texture replaces the colour
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    ss->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::REPLACE));
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
}

void HeadMeshObject::clearVertices() {
    list_.clear();
    written_.clear();
    // A pending resize makes the next structureChanged copy every record, so written_ is only
    // tracked while the size is stable.
    resized_ = true;
}

void HeadMeshObject::appendVertex(const HeadVertex& vertex) {
    list_.push_back(vertex);
    resized_ = true;
}

void HeadMeshObject::setVertexAt(int k, const HeadVertex& vertex) {
    list_.at(size_t(k)) = vertex;
    // A position written twice is listed twice and simply copied twice.
    if (!resized_) written_.push_back(k);
}

void HeadMeshObject::structureChanged() {
    ++structureChanges_;
    auto put = [&](size_t k) {
        const HeadVertex& h = list_[k];
        (*positions_)[k].set(h.x, h.y, h.z);
        (*normals_)[k].set(h.nx, h.ny, h.nz);
        (*texcoords_)[k].set(h.u, h.v);
    };
    // After a clear or append the drawing arrays are resized and refilled. Otherwise only written
    // records are copied.
    if (resized_) {
        positions_->resize(list_.size());
        normals_->resize(list_.size());
        texcoords_->resize(list_.size());
        for (size_t k = 0; k < list_.size(); ++k) put(k);
        // One drawn vertex per record; 5776 triangles draw 17328 vertices.
        draw_->setCount(GLsizei(list_.size()));
        draw_->dirty();
        resized_ = false;
    } else {
        for (int k : written_) put(size_t(k));
    }
    written_.clear();
    // The arrays and the bound are dirtied on both paths, because moved positions change the bound
    // too.
    positions_->dirty();
    normals_->dirty();
    texcoords_->dirty();
    geometry_->dirtyBound();
    RequestRedraw();
}

void HeadMeshObject::setScale(float s) {
    transform().scale.set(s, s, s);
    updatePlacement();
}

void HeadMeshObject::setTexture(const QImage& image) {
    // 32-bit pictures go up as they are (Qt's (A)RGB32 is BGRA in memory, RGB32 with alpha 255);
    // others as RGBA.
    const bool bgra = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage pixels = bgra ? image : image.convertToFormat(QImage::Format_RGBA8888);
    osg::ref_ptr<osg::Image> img = new osg::Image;
    // The pixel format says how the copied bytes are laid out. Both layouts are four bytes per
    // pixel, which rowBytes relies on.
    img->allocateImage(pixels.width(), pixels.height(), 1, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE);
    img->setInternalTextureFormat(GL_RGBA);
    // OpenGL rows run upwards: the picture's last row is the texture's first.
    const size_t rowBytes = size_t(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::copy_n(pixels.constScanLine(pixels.height() - 1 - y), rowBytes, img->data(0, y));
    osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(img);
    tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    // Trilinear minification needs mipmaps, which the texture builds from the single image level.
    tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    geode_->getOrCreateStateSet()->setTextureAttributeAndModes(0, tex, osg::StateAttribute::ON);
    RequestRedraw();
}

HeadDisplay::HeadDisplay(HeadModel& model) : model_(model) {
    GLMesh2.pitch(-9);
    GLMesh2.setScale(0.55f);
    GLMesh2.setVisible(true);
    GLMeshstd.setScale(0.58f);
    GLMeshstd.setVisible(false);
}

HeadVertex HeadDisplay::displayed(const HeadVertex& v) const {
    HeadVertex d = v;
    // Only the position is replaced; texture coordinate, colour fields (including g and r, read by
    // RefreshHeadMesh) and normal pass through unchanged.
    const auto p = model_.DisplayPosition(v.x, v.y, v.z);
    d.x = p[0];
    d.y = p[1];
    d.z = p[2];
    return d;
}

void HeadDisplay::BuildHeadMeshes() {
    GLMesh2.clearVertices();
    GLMeshstd.clearVertices();
    GLLines2.clearNodes();
    // Each head vertex is placed for display once; the meshes repeat it at every corner.
    const std::vector<HeadVertex>& hv = model_.HeadVertices;
    std::vector<HeadVertex> shown(hv.size());
    // A vertex shared by six triangles is placed once here and appended six times below.
    for (size_t i = 0; i < hv.size(); ++i) shown[i] = displayed(hv[i]);
    GLMesh2.reserveVertices(model_.HeadFaces.size() * 3);
    GLMeshstd.reserveVertices(model_.HeadFaces.size() * 3);
    for (const HeadTriangle& f : model_.HeadFaces)
        for (int k : {f.q, f.p, f.r}) {
            // at() throws std::out_of_range when a triangle names a vertex beyond HeadVertices.
            const HeadVertex& v = shown.at(size_t(k));
            GLMesh2.appendVertex(v);
            GLMeshstd.appendVertex(v);
        }
    GLMesh2.structureChanged();
    GLMeshstd.structureChanged();
    // Only GLMesh2 takes the face scale; GLMeshstd keeps the constructor's 0.58.
    GLMesh2.setScale(model_.FaceParams.scale);
}

void HeadDisplay::RefreshHeadMesh() {
    const std::vector<HeadVertex>& hv = model_.HeadVertices;
    // Walks records, not vertices: a moved vertex is rewritten in every record that repeats it.
    for (int k = 0; k < GLMesh2.vertexCount(); ++k) {
        const float g = GLMesh2.vertexAt(k).g;
        const int j = int(g);
        // g must be a whole number from 1 to kVertexCount-1 that indexes HeadVertices; a g of 0,
        // 12.5 or 3000 leaves the record untouched.
        if (float(j) != g || j < 1 || j > HeadModel::kVertexCount - 1 || size_t(j) >= hv.size()) continue;
        if (hv[size_t(j)].r != kHeadVertexMoved) continue;
        GLMesh2.setVertexAt(k, displayed(hv[size_t(j)]));
    }
    // With no resize pending, this copies only the records set above.
    GLMesh2.structureChanged();
    GLMesh2.setScale(model_.FaceParams.scale);
}

void HeadDisplay::ShowHeadMesh() {
    // The pitch and roll turns are applied on the first call only.
    if (ShowHeadMeshDone) return;
    GLMesh2.setVisible(true);
    GLLines2.setVisible(true);
    GLMesh2.pitch(55);
    GLLines2.pitch(55);
    GLMesh2.roll(180);
    GLLines2.roll(180);
    ShowHeadMeshDone = true;
}

void HeadDisplay::InitStandardHead() {
    model_.BuildStandardHeadTables();
    BuildHeadMeshes();
    GLMesh2.setVisible(false);
    GLLines2.setVisible(false);
}

}  // namespace mirra
