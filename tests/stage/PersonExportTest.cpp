// Exporting the dressed person: the OBJ read back with tinyobjloader and the GLB with tinygltf.
// The body is the shipped male standard body, placed as the program places it; a garment and a
// hairstyle are small textured fixtures.

#include "scene/CharacterScene.h"
#include "scene/SlotLoading.h"
#include "scene/Texture.h"
#include "stage/PersonExport.h"
#include "stage/StageCamera.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <map>
#include <set>

using namespace mirra;

namespace {

QString DemoFolder() { return qEnvironmentVariable("MIRRA_PROGRAM_DIR"); }

// A square of four corners with its own texture coordinates.
MeshData Square(float size) {
    MeshData d;
    d.positions = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    d.texcoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) d.corners.push_back({i, i, -1});
    d.faceStart = {0, 4};
    d.objects.push_back({"square", 0, 4, 0, 1});
    return d;
}

size_t DistinctPositions(const MeshData& d) {
    std::set<int32_t> v;
    for (const FaceCorner& c : d.corners) v.insert(c.v);
    return v.size();
}

class PersonExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        scene.ApplyStartupOrientation(45, 180);
        scene.PlaceCharacter(1, -40);
        const QString demo = DemoFolder();
        ASSERT_FALSE(demo.isEmpty()) << "MIRRA_PROGRAM_DIR is not set";
        ASSERT_EQ(LoadSlotFromContainer(demo + "/model/3ds/man.mz", scene.preview_mesh(), LineRule::AllCapped),
                  SlotLoad::Loaded);
        ASSERT_TRUE(AttachTexture(scene.preview_mesh(), bodyLib, "Body_lib1", demo + "/model/3ds/man.jpg", false));
        scene.preview_mesh().setVisible(true);

        // A worn garment with a JPEG texture, a hairstyle with a transparent PNG.
        QImage cloth(8, 8, QImage::Format_RGB32);
        cloth.fill(Qt::blue);
        ASSERT_TRUE(cloth.save(dir.filePath("cloth.jpg")));
        QImage hair(8, 8, QImage::Format_ARGB32);
        hair.fill(QColor(60, 40, 20, 128));
        ASSERT_TRUE(hair.save(dir.filePath("hair.png")));
        scene.pant(2).setData(Square(0.5f));
        scene.pant(2).hint = "blouse";
        ASSERT_TRUE(AttachTexture(scene.pant(2), clothLib, "cloth_lib1", dir.filePath("cloth.jpg"), false));
        scene.pant(2).setVisible(true);
        scene.hair().setData(Square(0.2f));
        scene.hair().hint = "bob";
        ASSERT_TRUE(AttachTexture(scene.hair(), hairLib, "Hair_lib1", dir.filePath("hair.png"), true));
        scene.hair().setVisible(true);
        // Taken off: loaded but hidden, so not exported.
        scene.pant(3).setData(Square(0.5f));
        scene.pant(3).setVisible(false);
        scene.GLMesh2().setVisible(false);
    }

    QTemporaryDir dir;
    CharacterScene scene;
    MaterialLibrary bodyLib{"libbody"}, clothLib{"Lib"}, hairLib{"Lib1"};
};

TEST_F(PersonExport, ObjReadsBackWithObjectsTexturesAndAStandingPersonInMetres) {
    const ExportResult r = ExportObj(scene, dir.filePath("out/person.obj"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.path, QDir(dir.filePath("out")).absoluteFilePath("person.obj"));

    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    ASSERT_TRUE(reader.ParseFromFile(r.path.toStdString(), config)) << reader.Error();

    // One object per shown slot, named by slot and item key, with every vertex its faces use.
    std::map<std::string, std::set<int>> used;
    for (const tinyobj::shape_t& s : reader.GetShapes())
        for (const tinyobj::index_t& i : s.mesh.indices) used[s.name].insert(i.vertex_index);
    ASSERT_EQ(used.size(), 3u);
    EXPECT_EQ(used["preview_mesh"].size(), DistinctPositions(scene.preview_mesh().data()));
    EXPECT_EQ(used["pant2_blouse"].size(), 4u);
    EXPECT_EQ(used["hair_bob"].size(), 4u);
    const tinyobj::attrib_t& a = reader.GetAttrib();
    EXPECT_EQ(a.normals.size(), a.vertices.size());
    EXPECT_FALSE(a.texcoords.empty());

    // Textures: relative names in the MTL, the files beside the OBJ.
    std::set<std::string> textures;
    for (const tinyobj::material_t& m : reader.GetMaterials()) {
        if (m.diffuse_texname.empty()) continue;
        EXPECT_EQ(m.diffuse_texname.find_first_of("/\\:"), std::string::npos) << m.diffuse_texname;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/" + QString::fromStdString(m.diffuse_texname))));
        textures.insert(m.diffuse_texname);
    }
    EXPECT_EQ(textures.size(), 3u);

    // The body: feet at 0, as tall as the standard body (180.2 cm), upright.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int v : used["preview_mesh"])
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], a.vertices[size_t(3 * v + k)]);
            hi[k] = std::max(hi[k], a.vertices[size_t(3 * v + k)]);
        }
    EXPECT_NEAR(lo[1], 0.0f, 0.02f);
    EXPECT_GT(hi[1] - lo[1], 1.6f);
    EXPECT_LT(hi[1] - lo[1], 1.9f);
    EXPECT_LT(hi[0] - lo[0], 1.0f);
    EXPECT_LT(hi[2] - lo[2], 0.6f);

    // Numbers with a decimal point only.
    QFile obj(r.path);
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    EXPECT_FALSE(obj.readAll().contains(','));
}

TEST_F(PersonExport, GlbHoldsOneMeshPerObjectWithEmbeddedTexturesAndAlphaModes) {
    const ExportResult r = ExportGlb(scene, dir.filePath("person.glb"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Only the GLB itself is written.
    EXPECT_EQ(QDir(dir.path()).entryList({"person*"}, QDir::Files), QStringList{"person.glb"});

    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, r.path.toStdString())) << err;
    std::map<std::string, const tinygltf::Mesh*> meshes;
    for (const tinygltf::Mesh& m : model.meshes) meshes[m.name] = &m;
    ASSERT_EQ(meshes.size(), 3u);
    auto positions = [&](const char* name) {
        const tinygltf::Primitive& p = meshes.at(name)->primitives.at(0);
        return model.accessors.at(size_t(p.attributes.at("POSITION"))).count;
    };
    EXPECT_GE(positions("preview_mesh"), DistinctPositions(scene.preview_mesh().data()));
    EXPECT_EQ(positions("pant2_blouse"), 4u);
    EXPECT_EQ(positions("hair_bob"), 4u);

    for (const auto& [name, mesh] : meshes) {
        const tinygltf::Material& m = model.materials.at(size_t(mesh->primitives.at(0).material));
        EXPECT_EQ(m.alphaMode, name == "hair_bob" ? "BLEND" : "OPAQUE") << name;
        const int t = m.pbrMetallicRoughness.baseColorTexture.index;
        ASSERT_GE(t, 0) << name;
        const tinygltf::Image& image = model.images.at(size_t(model.textures.at(size_t(t)).source));
        EXPECT_GE(image.bufferView, 0) << name;  // embedded, not beside the file
        EXPECT_TRUE(image.uri.empty()) << name;
        EXPECT_GT(image.width, 0) << name;
    }
    const tinygltf::Accessor& body = model.accessors.at(size_t(meshes.at("preview_mesh")->primitives[0].attributes.at("POSITION")));
    EXPECT_NEAR(body.minValues.at(1), 0.0, 0.02);
    EXPECT_GT(body.maxValues.at(1), 1.6);
    EXPECT_LT(body.maxValues.at(1), 1.9);
}

// Extent of an exported object along x, y and z, and the vertex of a file-wide index.
struct Extent {
    float size[3];
    float vertex[3];
};
Extent ObjectExtent(const QString& path, const std::string& object, int vertex = 0) {
    tinyobj::ObjReader reader;
    EXPECT_TRUE(reader.ParseFromFile(path.toStdString()));
    const auto& v = reader.GetAttrib().vertices;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const tinyobj::shape_t& s : reader.GetShapes()) {
        if (s.name != object) continue;
        for (const tinyobj::index_t& i : s.mesh.indices) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[size_t(3 * i.vertex_index + k)]);
                hi[k] = std::max(hi[k], v[size_t(3 * i.vertex_index + k)]);
            }
        }
    }
    Extent e{};
    for (int k = 0; k < 3; ++k) {
        e.size[k] = hi[k] - lo[k];
        e.vertex[k] = v.at(size_t(3 * vertex + k));
    }
    return e;
}

TEST_F(PersonExport, TheBodyComesOutAsDrawnReshapedAndTurned) {
    // The body is the file's first object: its vertex indices are the file's.
    const int n = scene.preview_mesh().data().corners.at(0).v;
    const Extent before = ObjectExtent(ExportObj(scene, dir.filePath("before.obj")).path, "preview_mesh", n);

    // A reshaped body: its vertex list as drawn, not the file it was loaded from.
    std::vector<Vec3>& p = scene.preview_mesh().data().positions;
    const Vec3 kept = p[size_t(n)];
    p[size_t(n)].z += 100;  // mesh units: 9.3 cm
    scene.preview_mesh().updateVertices();
    const Extent moved = ObjectExtent(ExportObj(scene, dir.filePath("moved.obj")).path, "preview_mesh", n);
    float shift = 0;
    for (int k = 0; k < 3; ++k) shift += (moved.vertex[k] - before.vertex[k]) * (moved.vertex[k] - before.vertex[k]);
    EXPECT_NEAR(std::sqrt(shift), 0.093f, 0.01f);
    p[size_t(n)] = kept;
    scene.preview_mesh().updateVertices();

    // Turned a quarter about the up axis: width and depth change places, the height stays.
    StageCamera camera(scene, [](const osg::Vec3d&, double) {});
    camera.set(StageCamera::kDefaultPosition, StageCamera::kDefaultFocal);
    camera.TurnPerson(0, 90, 0);
    const Extent turned = ObjectExtent(ExportObj(scene, dir.filePath("turned.obj")).path, "preview_mesh");
    EXPECT_NEAR(turned.size[0], before.size[2], 0.02f);
    EXPECT_NEAR(turned.size[2], before.size[0], 0.02f);
    EXPECT_NEAR(turned.size[1], before.size[1], 0.02f);
}

TEST_F(PersonExport, ANameTakenAlreadyGetsANumberInsteadOfBeingOverwritten) {
    const QString path = dir.filePath("same.obj");
    const ExportResult first = ExportObj(scene, path);
    ASSERT_TRUE(first.ok());
    const qint64 size = QFileInfo(path).size();
    const ExportResult second = ExportObj(scene, path);
    const ExportResult third = ExportObj(scene, path);
    ASSERT_TRUE(second.ok() && third.ok());
    EXPECT_EQ(QFileInfo(second.path).fileName(), "same_2.obj");
    EXPECT_EQ(QFileInfo(third.path).fileName(), "same_3.obj");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("same_2.mtl")));
    EXPECT_EQ(QFileInfo(path).size(), size);
    // A GLB of a taken name likewise.
    ASSERT_TRUE(ExportGlb(scene, dir.filePath("same.glb")).ok());
    EXPECT_EQ(QFileInfo(ExportGlb(scene, dir.filePath("same.glb")).path).fileName(), "same_2.glb");
}

TEST_F(PersonExport, FailuresAreReportedAndWriteNothing) {
    // The folder cannot be made: a file stands where it would be.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const ExportResult& r : {ExportObj(scene, dir.filePath("blocker/person.obj")),
                                  ExportGlb(scene, dir.filePath("blocker/person.glb"))}) {
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.path.isEmpty());
        EXPECT_TRUE(r.error.contains("blocker")) << r.error.toStdString();
    }

    // No body shown: refused, nothing written.
    CharacterScene empty;
    const ExportResult none = ExportObj(empty, dir.filePath("empty.obj"));
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(ExportGlb(empty, dir.filePath("empty.glb")).ok());
    scene.preview_mesh().setVisible(false);
    EXPECT_FALSE(ExportObj(scene, dir.filePath("hidden.obj")).ok());
    EXPECT_TRUE(QDir(dir.path()).entryList({"empty*", "hidden*"}).isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
