#pragma once
// Named objects of the scene: a placement (ObjectTransform), visibility, a hint text, children,
// and for free-form meshes the mesh data with a material chosen by library and name. Every setter
// that changes what is drawn asks for a redraw (platform/Frames.h).

#include "platform/Mesh.h"
#include "platform/ObjectTransform.h"

#include <QString>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/Camera>
#include <osg/Geode>
#include <osg/ref_ptr>

namespace mirra {

class MaterialLibrary;

class SceneObject {
public:
    explicit SceneObject(QString name);
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const QString& name() const { return name_; }
    // The object's node: a switch (visibility) holding the placement transform.
    osg::Switch* node() const { return switch_.get(); }
    // Children hang below the placement.
    osg::MatrixTransform* placement() const { return transform_.get(); }

    // Edit the placement through transform(), then call it again for reading; it is applied
    // to the node on every call to transform() that follows a change, via updatePlacement().
    ObjectTransform& transform() { return placement_; }
    const ObjectTransform& transform() const { return placement_; }
    void updatePlacement();

    void setPosition(const osg::Vec3d& p);
    void pitch(double degrees);
    void roll(double degrees);
    void turn(double degrees);

    bool visible() const { return visible_; }
    void setVisible(bool visible);

    QString hint;  // the object's Hint: key name of the item loaded into it

    void addChild(SceneObject& child);
    // World matrix (parents included), OSG row-vector convention.
    osg::Matrixd worldMatrix() const;
    SceneObject* parent() const { return parent_; }

protected:
    QString name_;
    ObjectTransform placement_;
    bool visible_ = true;
    SceneObject* parent_ = nullptr;
    osg::ref_ptr<osg::Switch> switch_;
    osg::ref_ptr<osg::MatrixTransform> transform_;
};

// A mesh loaded from OBJ text. Vertex identity holds: data().positions is in OBJ `v` order, and
// after writing positions, updateVertices() brings the drawn mesh up to date.
class FreeFormMesh : public SceneObject {
public:
    explicit FreeFormMesh(QString name);

    const MeshData& data() const { return data_; }
    MeshData& data() { return data_; }
    // Replaces the geometry and rebuilds what is drawn.
    void setData(MeshData&& data);
    void updateVertices();
    bool empty() const { return data_.positions.empty(); }

    // Points the mesh at a library's material (the library must outlive the use).
    void setMaterial(MaterialLibrary* library, const QString& materialName);
    MaterialLibrary* materialLibrary() const { return library_; }
    const QString& materialName() const { return materialName_; }
    void refreshMaterial();

    osg::Geometry* geometry() const { return geometry_.get(); }

private:
    void rebuild();
    void computeNormals();

    MeshData data_;
    MaterialLibrary* library_ = nullptr;
    QString materialName_;
    osg::ref_ptr<osg::Geode> geode_;
    osg::ref_ptr<osg::Geometry> geometry_;
    std::vector<uint32_t> drawnToVertex_;  // drawn vertex -> position index
    std::vector<int32_t> drawnToNormal_;   // drawn vertex -> OBJ normal index or -1
};

}  // namespace mirra

namespace mirra {

// A picture drawn in window coordinates behind everything else (the `Back` sprite): centred at
// a pixel position with a pixel size, textured from a library material.
class HudSprite : public SceneObject {
public:
    explicit HudSprite(QString name);
    // Viewport of the view, in pixels (y grows downwards from the top left, as the window's).
    void setViewport(int width, int height);
    void setRect(double centreX, double centreY, double width, double height);
    // Draws only the part x0…x1, y0…y1 of the viewport (GL pixels, bottom-up) over the whole
    // target: one tile of a larger picture. setViewport and setRect draw the whole again.
    void setWindow(double x0, double y0, double x1, double y1);
    void setMaterial(MaterialLibrary* library, const QString& materialName);
    void refreshMaterial();
    MaterialLibrary* materialLibrary() const { return library_; }
    const QString& materialName() const { return materialName_; }
    double width() const { return w_; }
    double height() const { return h_; }
    double centreX() const { return cx_; }
    double centreY() const { return cy_; }

private:
    void rebuild();
    osg::ref_ptr<osg::Camera> camera_;
    osg::ref_ptr<osg::Geometry> quad_;
    MaterialLibrary* library_ = nullptr;
    QString materialName_;
    int vw_ = 1, vh_ = 1;
    double cx_ = 0, cy_ = 0, w_ = 0, h_ = 0;
};

}  // namespace mirra
