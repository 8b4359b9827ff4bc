// The solver's files: ".zpac" packages (defaults, errors that name file and key) and the OBJ
// exchange (only positions change; everything else comes back byte for byte).

#include "scene/Container.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/ClothPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;
using namespace mirra::cloth;

namespace {

// Ignores a failed open and returns the path in any case, so a failed write shows up as a read
// error later.
QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

}  // namespace

TEST(ClothPackage, MissingKeysTakeTheirDefaults) {
    QTemporaryDir dir;
    // The section and key use different letter case and spaces around '=', and the read must still
    // find them. The backslashes in the model path must come back unchanged.
    const QString path = writeText(dir, "blouse.zpac", "[Garment]\nMODEL = cloths\\favorite\\blouse.mz\n[fabric]\ndensity=0.2\n[solve]\nsubsteps=7\n");
    ClothPackage p;
    QString why;
    ASSERT_TRUE(ReadClothPackage(path, p, &why)) << qPrintable(why);
    // A default-constructed package supplies the expected values of every key the text leaves out.
    const ClothPackage d;
    EXPECT_EQ(p.model, "cloths\\favorite\\blouse.mz");
    EXPECT_EQ(p.density, 0.2);
    EXPECT_EQ(p.substeps, 7);
    EXPECT_EQ(p.stretch, d.stretch);
    EXPECT_EQ(p.thickness, d.thickness);
    EXPECT_EQ(p.timeLimit, d.timeLimit);

    // What the package text writes reads back the same.
    ClothPackage q = d;
    // The % sequences must not be treated as argument placeholders when the text is written or
    // read.
    q.model = "cloths\\%5 %10\\a.obj";  // placeholder-like text stays as it is
    q.friction = 0.25;
    q.iterations = 9;
    ClothPackage back;
    // Writes q with ClothPackageText and reads it back, so the writer and the reader must agree on
    // every key.
    ASSERT_TRUE(ReadClothPackage(writeText(dir, "q.zpac", ClothPackageText(q).toUtf8()), back, &why)) << qPrintable(why);
    EXPECT_EQ(back.model, q.model);
    EXPECT_EQ(back.friction, 0.25);
    EXPECT_EQ(back.iterations, 9);
    EXPECT_EQ(back.settle, d.settle);
}

TEST(ClothPackage, BadValuesAreRefusedNamingFileAndKey) {
    struct Case {
        const char* text;
        const char* expected;  // part of the message after the file name
    };
    // Each message must begin with the file path, followed by the lower-case section and key, then
    // the value and either the accepted range or "is not a number". A package without [garment]
    // model fails on that first, even when other values are present.
    const Case cases[] = {
        {"[fabric]\nstretch=400\n", "[garment] model: missing"},
        {"[garment]\nmodel=a.obj\n[fabric]\ndensity=heavy\n", "[fabric] density: \"heavy\" is not a number"},
        {"[garment]\nmodel=a.obj\n[fabric]\nfriction=-1\n", "[fabric] friction: -1 is outside 0 .. 2"},
        {"[garment]\nmodel=a.obj\n[solve]\nsubsteps=2.5\n", "[solve] substeps: \"2.5\" is not a number"},
        {"[garment]\nmodel=a.obj\n[solve]\ntime_limit=nan\n", "[solve] time_limit"},
        {"[garment]\nmodel=a.obj\n[solve]\niterations=0\n", "[solve] iterations: 0 is outside 1 .. 50"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = writeText(dir, "bad.zpac", c.text);
        ClothPackage p;
        QString why;
        EXPECT_FALSE(ReadClothPackage(path, p, &why)) << c.text;
        EXPECT_TRUE(why.startsWith(path)) << qPrintable(why);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.expected))) << qPrintable(why);
    }
    ClothPackage p;
    QString why;
    // A file that does not exist also fails, and its name is in the message.
    EXPECT_FALSE(ReadClothPackage(dir.filePath("none.zpac"), p, &why));
    EXPECT_TRUE(why.contains("none.zpac")) << qPrintable(why);
}

TEST(ClothMesh, NewPositionsLeaveEverythingElseAsItWas) {
    QTemporaryDir dir;
    // The text has "\r\n" line ends and no line end after the last line. The second position
    // carries three extra values. The quad plus the triangle make three triangles.
    const QByteArray text = "# garment\r\nmtllib g.mtl\r\no top\r\nv 0 0 0\r\nv 1 0 0 0.5 0.5 0.5\r\nvt 0.25 0.5\r\nvt 1 0\r\n"
                            "vn 0 0 1\r\ng back\r\nv 1 1 0\r\nv 0 1 0\r\nusemtl cloth\r\nf 1/1/1 2/2/1 3/1/1 4/2/1\r\nf 1 3 4";
    ClothMesh m;
    QString why;
    ASSERT_TRUE(ReadMeshFile(writeText(dir, "g.obj", text), m, &why)) << qPrintable(why);
    ASSERT_EQ(m.mesh.positions.size(), 4u);
    EXPECT_EQ(m.triangles().size(), 3u);
    // Lifted out of the plane and tilted: the normal follows the new shape.
    const std::vector<Vec3> moved = {{0, 0, 2}, {1, 0, 2}, {1, 1, 3}, {0, 1, 3}};
    const std::string out = ReplacePositions(m, moved);
    // The extra values after the second position are not written back. Every other line, the line
    // ends and the missing final line end are kept.
    EXPECT_EQ(out,
              "# garment\r\nmtllib g.mtl\r\no top\r\nv 0 0 2\r\nv 1 0 2\r\nvt 0.25 0.5\r\nvt 1 0\r\n"
              "vn 0 -0.707107 0.707107\r\ng back\r\nv 1 1 3\r\nv 0 1 3\r\nusemtl cloth\r\nf 1/1/1 2/2/1 3/1/1 4/2/1\r\nf 1 3 4");

    ClothMesh back;
    const QString written = dir.filePath("t.obj");
    ASSERT_TRUE(WriteFileAtomically(written, out, &why)) << qPrintable(why);
    ASSERT_TRUE(ReadMeshFile(written, back, &why)) << qPrintable(why);
    EXPECT_EQ(back.mesh.positions, moved);
    EXPECT_EQ(back.mesh.texcoords, m.mesh.texcoords);
    EXPECT_EQ(back.mesh.corners, m.mesh.corners);
    EXPECT_EQ(back.mesh.faceStart, m.mesh.faceStart);
    // Only g.obj and t.obj remain in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";

    // A position list whose length differs from the mesh's (3 instead of 4) throws.
    EXPECT_THROW(ReplacePositions(m, std::vector<Vec3>(3)), std::invalid_argument);
}

TEST(ClothMesh, ReadsGarmentContainersAndNamesTheFileOnFailure) {
    QTemporaryDir dir;
    std::string payload = "o g\n";
    // 600 positions. Checking the last one shows the whole scrambled payload was read.
    for (int i = 0; i < 600; ++i) payload += "v " + std::to_string(i) + " 0 0\n";
    payload += "f 1 2 3\n";
    // The payload is scrambled and packed into the container form before it is written as a .mz
    // file.
    ScramblePayload(payload, LineRule::Head501);
    const QString mz = writeText(dir, "g.mz", QByteArray::fromStdString(PackContainerBytes(payload)));
    ClothMesh m;
    QString why;
    ASSERT_TRUE(ReadMeshFile(mz, m, &why)) << qPrintable(why);
    EXPECT_EQ(m.mesh.positions.size(), 600u);
    EXPECT_EQ(m.mesh.positions[599].x, 599.f);

    // A null QByteArray (`{}`) means that no file is written. The other cases are: a face index
    // past the single position, no faces, bytes that are not a container, and a NaN or infinite
    // coordinate.
    const std::pair<QString, QByteArray> bad[] = {
        {"missing.obj", {}}, {"damaged.obj", "v 0 0 0\nf 1 2 9\n"}, {"empty.obj", "# nothing\n"}, {"bad.mz", "not a container"},
        {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n"}, {"inf.obj", "v 0 0 0\nv 1 0 0\nv 0 inf 0\nf 1 2 3\n"}};
    for (const auto& [name, text] : bad) {
        const QString path = text.isNull() ? dir.filePath(name) : writeText(dir, name, text);
        // m is reused from the successful read, so each failure must be reported even with a
        // filled mesh passed in.
        EXPECT_FALSE(ReadMeshFile(path, m, &why)) << qPrintable(name);
        EXPECT_TRUE(why.startsWith(path)) << qPrintable(why);
    }
}
