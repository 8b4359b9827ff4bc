/*
 * Scene nodes for drawable objects, with placement, visibility, nesting, meshes and screen-space
 * sprites. A SceneObject owns a switch whose child 0 is a matrix transform: placement calls
 * rewrite that matrix, and the switch value shows or hides everything below it. FreeFormMesh turns
 * face data into one drawn vertex per triangle corner, then fills positions and normals and takes
 * its state set from a material library by name. HudSprite hangs a pixel-space quad under a nested
 * camera in the absolute frame, drawn before the scene with lighting and depth testing off.
 * Changes call RequestRedraw.
 */
#include "platform/SceneObject.h"

#include "platform/Frames.h"
#include "platform/Materials.h"

#include <osg/Geode>
#include <osg/Material>
#include <osg/Depth>

namespace mirra {

// The transform is added as switch child 0, which setVisible later toggles; updatePlacement then
// applies the default placement so the node starts in sync.
SceneObject::SceneObject(QString name) : name_(std::move(name)) {
    switch_ = new osg::Switch;
    transform_ = new osg::MatrixTransform;
    switch_->setName(name_.toStdString());
    transform_->setName(name_.toStdString() + ".placement");
    switch_->addChild(transform_, true);
    updatePlacement();
}

SceneObject::~SceneObject() = default;

// Only this object's own placement goes into its transform; parents apply theirs because addChild
// nests the child's node under the parent's transform.
void SceneObject::updatePlacement() {
    transform_->setMatrix(placement_.matrix());
    RequestRedraw();
}

void SceneObject::setPosition(const osg::Vec3d& p) {
    placement_.position = p;
    updatePlacement();
}
void SceneObject::pitch(double degrees) {
    placement_.pitch(degrees);
    updatePlacement();
}
void SceneObject::roll(double degrees) {
    placement_.roll(degrees);
    updatePlacement();
}
void SceneObject::turn(double degrees) {
    placement_.turn(degrees);
    updatePlacement();
}

// Returns early only when both the flag and the switch already agree, so a switch value out of
// step with visible_ is still corrected.
void SceneObject::setVisible(bool visible) {
    if (visible_ == visible && switch_->getValue(0) == visible) return;
    visible_ = visible;
    switch_->setValue(0, visible);
    RequestRedraw();
}

// Attaching under the transform makes the scene graph compose the matrices; parent_ is kept only
// for worldMatrix.
void SceneObject::addChild(SceneObject& child) {
    child.parent_ = this;
    transform_->addChild(child.node());
    RequestRedraw();
}

// OSG uses row vectors, so the local matrix is multiplied by each ancestor's in turn, from the
// nearest parent outwards.
osg::Matrixd SceneObject::worldMatrix() const {
    osg::Matrixd m = placement_.matrix();
    for (const SceneObject* p = parent_; p; p = p->parent_) m = m * p->placement_.matrix();
    return m;
}

FreeFormMesh::FreeFormMesh(QString name) : SceneObject(std::move(name)) {
    geode_ = new osg::Geode;
    geometry_ = new osg::Geometry;
    geometry_->setUseDisplayList(false);
    geometry_->setUseVertexBufferObjects(true);
    geometry_->setDataVariance(osg::Object::DYNAMIC);
    geode_->addDrawable(geometry_);
    transform_->addChild(geode_);
    // Scaled meshes keep unit normals.
    geode_->getOrCreateStateSet()->setMode(GL_RESCALE_NORMAL, osg::StateAttribute::ON);
}

void FreeFormMesh::setData(MeshData&& data) {
    data_ = std::move(data);
    rebuild();
}

void FreeFormMesh::rebuild() {
    // Polygons are fanned into triangles; every corner becomes its own drawn vertex so texture
    // coordinates and normals may differ per corner. drawnToVertex_ ties drawn vertices back to
    // the OBJ `v` order.
    drawnToVertex_.clear();
    drawnToNormal_.clear();
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
    bool anyUv = false;
    const size_t faces = data_.faceCount();
    for (size_t f = 0; f < faces; ++f) {
        const uint32_t b = data_.faceStart[f], e = data_.faceStart[f + 1];
        // Fan example: a face with corners b..b+4 (e = b+5) gives triangles (b,b+1,b+2),
        // (b,b+2,b+3) and (b,b+3,b+4), which is 9 drawn vertices. A face with fewer than three
        // corners gives none.
        for (uint32_t k = b + 1; k + 1 < e; ++k) {
            for (uint32_t c : {b, k, k + 1}) {
                const FaceCorner& fc = data_.corners[c];
                drawnToVertex_.push_back(uint32_t(fc.v));
                drawnToNormal_.push_back(fc.vn);
                // A missing or out-of-range texture index draws as (0,0); the UV array is attached
                // only if at least one corner had a valid one.
                if (fc.vt >= 0 && size_t(fc.vt) < data_.texcoords.size()) {
                    uv->push_back({data_.texcoords[fc.vt].x, data_.texcoords[fc.vt].y});
                    anyUv = true;
                } else {
                    uv->push_back({0, 0});
                }
            }
        }
    }
    // Old primitives are dropped and the position and normal arrays are sized to the drawn count
    // here; updateVertices fills them.
    geometry_->removePrimitiveSet(0, geometry_->getNumPrimitiveSets());
    geometry_->setVertexArray(new osg::Vec3Array(drawnToVertex_.size()));
    geometry_->setNormalArray(new osg::Vec3Array(drawnToVertex_.size()), osg::Array::BIND_PER_VERTEX);
    geometry_->setTexCoordArray(0, anyUv ? uv.get() : nullptr);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back({1, 1, 1, 1});
    geometry_->setColorArray(colour, osg::Array::BIND_OVERALL);
    geometry_->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, GLsizei(drawnToVertex_.size())));
    updateVertices();
}

// Reuses the corner order from rebuild, so it suits position changes that keep the same faces and
// vertex count.
void FreeFormMesh::updateVertices() {
    auto* v = static_cast<osg::Vec3Array*>(geometry_->getVertexArray());
    if (!v) return;
    for (size_t i = 0; i < drawnToVertex_.size(); ++i) {
        const Vec3& p = data_.positions[drawnToVertex_[i]];
        (*v)[i].set(p.x, p.y, p.z);
    }
    v->dirty();
    computeNormals();
    RequestRedraw();
    geometry_->dirtyBound();
}

void FreeFormMesh::computeNormals() {
    auto* n = static_cast<osg::Vec3Array*>(geometry_->getNormalArray());
    const auto* v = static_cast<const osg::Vec3Array*>(geometry_->getVertexArray());
    // Normals from the file are used only when every drawn corner has a valid index; one bad index
    // switches the whole mesh to smoothed normals.
    bool allGiven = !drawnToNormal_.empty();
    for (int32_t vn : drawnToNormal_)
        if (vn < 0 || size_t(vn) >= data_.normals.size()) allGiven = false;
    if (allGiven) {
        for (size_t i = 0; i < drawnToNormal_.size(); ++i) {
            const Vec3& q = data_.normals[drawnToNormal_[i]];
            (*n)[i].set(q.x, q.y, q.z);
        }
    } else {
        // Smooth normals accumulated per OBJ vertex, so shared vertices shade as one surface.
        std::vector<osg::Vec3> acc(data_.positions.size(), osg::Vec3());
        for (size_t i = 0; i + 2 < drawnToVertex_.size(); i += 3) {
            // The unnormalised cross product is added, so larger triangles weigh more in each
            // vertex's averaged normal.
            const osg::Vec3 fn = ((*v)[i + 1] - (*v)[i]) ^ ((*v)[i + 2] - (*v)[i]);
            for (int k = 0; k < 3; ++k) acc[drawnToVertex_[i + k]] += fn;
        }
        for (auto& a : acc) a.normalize();
        for (size_t i = 0; i < drawnToVertex_.size(); ++i) (*n)[i] = acc[drawnToVertex_[i]];
    }
    n->dirty();
}

void FreeFormMesh::setMaterial(MaterialLibrary* library, const QString& materialName) {
    library_ = library;
    materialName_ = materialName;
    refreshMaterial();
}

// A null library or an unknown name clears the state set, so the geometry draws with inherited
// state.
void FreeFormMesh::refreshMaterial() {
    const Material* m = library_ ? library_->find(materialName_) : nullptr;
    geometry_->setStateSet(m ? m->stateSet.get() : nullptr);
    RequestRedraw();
}

}  // namespace mirra

namespace mirra {

HudSprite::HudSprite(QString name) : SceneObject(std::move(name)) {
    // The camera draws in the absolute frame with an identity view, so the parent transform's
    // placement does not move the quad.
    camera_ = new osg::Camera;
    camera_->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera_->setRenderOrder(osg::Camera::NESTED_RENDER);
    camera_->setClearMask(0);
    camera_->setViewMatrix(osg::Matrix::identity());
    camera_->setAllowEventFocus(false);
    camera_->setNodeMask(~0x1u);  // the background is never picked (SceneView::kPickable)
    osg::StateSet* ss = camera_->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    // Depth writes are off and every fragment passes, so the sprite neither hides nor is hidden by
    // the scene drawn after it.
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0, 1, false), osg::StateAttribute::ON);
    ss->setRenderBinDetails(-100, "RenderBin");  // before the scene
    quad_ = new osg::Geometry;
    quad_->setUseDisplayList(false);
    quad_->setUseVertexBufferObjects(true);
    quad_->setVertexArray(new osg::Vec3Array(4));
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
    uv->push_back({0, 0});
    uv->push_back({1, 0});
    uv->push_back({1, 1});
    uv->push_back({0, 1});
    quad_->setTexCoordArray(0, uv);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back({1, 1, 1, 1});
    quad_->setColorArray(colour, osg::Array::BIND_OVERALL);
    quad_->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad_);
    camera_->addChild(geode);
    transform_->addChild(camera_);
    rebuild();
}

// Sizes are clamped to at least 1 so the orthographic projection never spans zero.
void HudSprite::setViewport(int width, int height) {
    vw_ = std::max(1, width);
    vh_ = std::max(1, height);
    rebuild();
}

void HudSprite::setRect(double centreX, double centreY, double width, double height) {
    cx_ = centreX;
    cy_ = centreY;
    w_ = width;
    h_ = height;
    rebuild();
}

// Narrows the projection to a sub-rectangle of the pixel space, such as one offscreen tile. A
// later setViewport or setRect calls rebuild, which resets the projection to the full viewport.
void HudSprite::setWindow(double x0, double y0, double x1, double y1) {
    camera_->setProjectionMatrixAsOrtho2D(x0, x1, y0, y1);
    RequestRedraw();
}

// Example: viewport 800x600 and a rect centred at (400,100) of size 200x50 gives l=300, r=500,
// top=600-75=525 and bottom=600-125=475.
void HudSprite::rebuild() {
    camera_->setProjectionMatrixAsOrtho2D(0, vw_, 0, vh_);
    auto* v = static_cast<osg::Vec3Array*>(quad_->getVertexArray());
    // Window y grows downwards; OpenGL's upwards.
    const float l = float(cx_ - w_ / 2), r = float(cx_ + w_ / 2);
    const float top = float(vh_ - (cy_ - h_ / 2)), bottom = float(vh_ - (cy_ + h_ / 2));
    (*v)[0].set(l, bottom, 0);
    (*v)[1].set(r, bottom, 0);
    (*v)[2].set(r, top, 0);
    (*v)[3].set(l, top, 0);
    v->dirty();
    quad_->dirtyBound();
    RequestRedraw();
}

void HudSprite::setMaterial(MaterialLibrary* library, const QString& materialName) {
    library_ = library;
    materialName_ = materialName;
    refreshMaterial();
}

// As for meshes, a missing library or material leaves the quad with no state set of its own.
void HudSprite::refreshMaterial() {
    const Material* m = library_ ? library_->find(materialName_) : nullptr;
    quad_->setStateSet(m ? m->stateSet.get() : nullptr);
    RequestRedraw();
}

}  // namespace mirra
