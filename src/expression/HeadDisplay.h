#pragma once
// The scene objects that show the personal head: GLMesh2 (the visible head), GLMeshstd (a
// hidden copy) and GLLines2 (an empty line object shown with the head), and the operations that
// turn HeadModel's arrays into them.

#include "expression/HeadModel.h"
#include "platform/SceneObject.h"

#include <QImage>

#include <osg/Array>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PrimitiveSet>

#include <vector>

namespace mirra {

// A mesh whose vertex list holds HeadVertex records, three per triangle, drawn with position,
// normal and texture coordinate. Writes to the list reach the drawing at structureChanged().
class HeadMeshObject : public SceneObject {
public:
    explicit HeadMeshObject(QString name);

    void clearVertices();
    void appendVertex(const HeadVertex& vertex);
    void reserveVertices(size_t n) { list_.reserve(n); }
    int vertexCount() const { return int(list_.size()); }
    const HeadVertex& vertexAt(int k) const { return list_.at(size_t(k)); }
    void setVertexAt(int k, const HeadVertex& vertex);
    const std::vector<HeadVertex>& vertices() const { return list_; }

    // Brings what is drawn up to date with the vertex list.
    void structureChanged();
    int structureChangeCount() const { return structureChanges_; }

    void setScale(float s);
    // The face picture; it replaces the colour and its alpha blends.
    void setTexture(const QImage& image);

    osg::Geometry* geometry() const { return geometry_.get(); }

private:
    std::vector<HeadVertex> list_;
    std::vector<int> written_;  // positions written since the last structure change
    bool resized_ = true;
    int structureChanges_ = 0;
    osg::ref_ptr<osg::Geode> geode_;
    osg::ref_ptr<osg::Geometry> geometry_;
    osg::ref_ptr<osg::Vec3Array> positions_;
    osg::ref_ptr<osg::Vec3Array> normals_;
    osg::ref_ptr<osg::Vec2Array> texcoords_;
    osg::ref_ptr<osg::DrawArrays> draw_;
};

// A line object; the head's is emptied at each mesh build and never filled.
class HeadLinesObject : public SceneObject {
public:
    explicit HeadLinesObject(QString name) : SceneObject(std::move(name)) {}
    std::vector<osg::Vec3f> nodes;
    void clearNodes() { nodes.clear(); }
};

class HeadDisplay {
public:
    explicit HeadDisplay(HeadModel& model);

    HeadMeshObject GLMesh2{QStringLiteral("GLMesh2")};
    HeadMeshObject GLMeshstd{QStringLiteral("GLMeshstd")};
    HeadLinesObject GLLines2{QStringLiteral("GLLines2")};
    bool ShowHeadMeshDone = false;

    // Rebuilds both meshes from HeadVertices and HeadFaces, three records per triangle.
    void BuildHeadMeshes();
    // Copies into GLMesh2 every vertex of HeadVertices that carries the moved mark.
    void RefreshHeadMesh();
    // Shows the head and turns it into place, the first time only.
    void ShowHeadMesh();
    // BuildStandardHeadTables, BuildHeadMeshes, then hides GLMesh2 and GLLines2.
    void InitStandardHead();

private:
    HeadVertex displayed(const HeadVertex& v) const;

    HeadModel& model_;
};

}  // namespace mirra
