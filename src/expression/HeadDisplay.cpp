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
    resized_ = true;
}

void HeadMeshObject::appendVertex(const HeadVertex& vertex) {
    list_.push_back(vertex);
    resized_ = true;
}

void HeadMeshObject::setVertexAt(int k, const HeadVertex& vertex) {
    list_.at(size_t(k)) = vertex;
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
    if (resized_) {
        positions_->resize(list_.size());
        normals_->resize(list_.size());
        texcoords_->resize(list_.size());
        for (size_t k = 0; k < list_.size(); ++k) put(k);
        draw_->setCount(GLsizei(list_.size()));
        draw_->dirty();
        resized_ = false;
    } else {
        for (int k : written_) put(size_t(k));
    }
    written_.clear();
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
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored();  // OpenGL rows run upwards
    osg::ref_ptr<osg::Image> img = new osg::Image;
    img->allocateImage(rgba.width(), rgba.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), size_t(rgba.width()) * 4, img->data(0, y));
    osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(img);
    tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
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
    const std::vector<HeadVertex>& hv = model_.HeadVertices;
    for (const HeadTriangle& f : model_.HeadFaces) {
        const HeadVertex& q = hv.at(size_t(f.q));
        const HeadVertex& p = hv.at(size_t(f.p));
        const HeadVertex& r = hv.at(size_t(f.r));
        GLMesh2.appendVertex(q);
        GLMesh2.appendVertex(p);
        GLMesh2.appendVertex(r);
        GLMeshstd.appendVertex(q);
        GLMeshstd.appendVertex(p);
        GLMeshstd.appendVertex(r);
    }
    for (int k = 0; k < GLMesh2.vertexCount(); ++k) {
        const HeadVertex d = displayed(GLMesh2.vertexAt(k));
        GLMesh2.setVertexAt(k, d);
        GLMeshstd.setVertexAt(k, d);
    }
    GLMesh2.structureChanged();
    GLMeshstd.structureChanged();
    GLMesh2.setScale(model_.FaceParams.scale);
}

void HeadDisplay::RefreshHeadMesh() {
    const std::vector<HeadVertex>& hv = model_.HeadVertices;
    for (int k = 0; k < GLMesh2.vertexCount(); ++k) {
        const float g = GLMesh2.vertexAt(k).g;
        const int j = int(g);
        if (float(j) != g || j < 1 || j > HeadModel::kVertexCount - 1 || size_t(j) >= hv.size()) continue;
        if (hv[size_t(j)].r != kHeadVertexMoved) continue;
        GLMesh2.setVertexAt(k, displayed(hv[size_t(j)]));
    }
    GLMesh2.structureChanged();
    GLMesh2.setScale(model_.FaceParams.scale);
}

void HeadDisplay::ShowHeadMesh() {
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
