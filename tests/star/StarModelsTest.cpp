// Star models on small fixtures: a whole load, each failure leaving the shown star as it was,
// the optional hair, expressions, skins and the body shape data.

#include "StarFixtures.h"
#include "star/StarModels.h"

#include "platform/DialogService.h"
#include "platform/Paths.h"
#include "platform/SceneObject.h"
#include "scene/CharacterScene.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirra;
using namespace mirra::startest;

namespace {

// Builds OBJ text in which each named object gets an "o" line and `count` vertices with x = offset
// + i, y alternating 0 and 1, and z 0. All faces follow after all vertices. The offset lets a test
// tell which star is shown from the first vertex's x: 0 for s1, 100 for s2.
std::string Obj(const std::vector<std::pair<std::string, int>>& objects, float offset) {
    // Each object: a fan of triangles over `count` vertices.
    std::string s;
    for (const auto& [name, count] : objects) {
        s += "o " + name + "\n";
        for (int i = 0; i < count; ++i)
            s += "v " + std::to_string(offset + float(i)) + " " + std::to_string(float(i % 2)) + " 0\n";
    }
    // OBJ indices start at 1, and `first` runs on across objects. For {{"a", 3}, {"b", 3}} this
    // gives "f 1 2 3" and then "f 4 5 6", so each object's faces address only its own vertices.
    int first = 1;
    for (const auto& [name, count] : objects) {
        (void)name;
        // Fans from the object's first vertex: count - 2 triangles, and none when count is below
        // 3.
        for (int i = 1; i + 1 < count; ++i)
            s += "f " + std::to_string(first) + " " + std::to_string(first + i) + " " + std::to_string(first + i + 1) + "\n";
        // Moves past this object's vertices to the index of the next object's first vertex.
        first += count;
    }
    return s;
}

// Each line has nine fields: three zeros, the move's three numbers, and then 1,2,1. The tests
// below read the last three as per-axis weights, so a move of 1 along y shifts y by 2.
std::string Deltas(const std::vector<std::array<float, 3>>& moves) {
    std::string s;
    for (const auto& m : moves)
        s += "0,0,0," + std::to_string(m[0]) + "," + std::to_string(m[1]) + "," + std::to_string(m[2]) + ",1,2,1\n";
    return s;
}

// Each test gets a temporary program folder with two complete stars, s1 with x from 0 and s2 with
// x from 100. It also holds a 600-line hair item, a dialog service that records messages instead
// of showing them, and a list of every progress value reported.
class Stars : public ::testing::Test {
public:
    void SetUp() override {
        // The program folder is set before anything is written, so every fixture path and every
        // lookup by the code under test resolve inside the temporary folder.
        SetProgramFolder(home.path());
        // A fresh recording service per test keeps messages from one test out of the next.
        dialogs = RecordingDialogService::installFresh();
        writeStar("s1", 0);
        writeStar("s2", 100);
        writeHair(600);
        // Records each gauge value in order; the tests expect loads to report 10 first and -1
        // last, whether they succeed or fail.
        stars.gauge = [this](int v) { gauge.push_back(v); };
    }
    // Undoes SetUp's global settings, so no later test sees this folder or this dialog service.
    void TearDown() override {
        DialogService::install(nullptr);
        SetProgramFolder({});
    }

    QString diy(const QString& f) const { return home.path() + "/model/diy/" + f; }

    // Writes every file a star named n needs: its picture, body, head (scrambled with the
    // AllCapped rule), eyes and teeth, plus one texture per part.
    void writeStar(const QString& n, float offset) {
        WritePicture(diy(n + ".png"), Qt::white);
        WriteBytes(diy(n + "-body.obj"), Obj({{"body", 4}}, offset));
        WriteContainer(diy(n + "-head.mz"), Obj({{"a", 3}, {"b", 3}}, offset), LineRule::AllCapped);
        WriteBytes(diy(n + "-eyes.obj"), Obj({{"eyes", 3}}, offset));
        WriteBytes(diy(n + "-teeth.obj"), Obj({{"upper", 3}, {"lower", 3}}, offset));
        for (const char* t : {"-body_tietu.jpg", "-head_tietu.jpg", "-eyes_tietu.jpg", "-teeth_tietu.jpg"})
            WritePicture(diy(n + QLatin1String(t)), QColor(200, 150, 120));
    }
    void writeHair(int lines) {
        std::string obj = Obj({{"hair", 3}}, 0);
        int count = 0;
        // Counts the lines already in the OBJ text by counting newlines.
        for (char c : obj) count += c == '\n';
        // Pads with comment lines up to `lines`; nothing is added when the text is already that
        // long.
        for (; count < lines; ++count) obj += "# pad\n";
        const QString path = home.path() + "/cloths/favorite/hair.mz";
        if (lines < 501) {
            // Too short for its rule: written plain and packed, as a damaged item would be.
            WriteBytes(path, PackContainerBytes(obj));
        } else {
            WriteContainer(path, obj, LineRule::Head501);
        }
        WriteTga(home.path() + "/cloths/favorite/hair_tietu.tga", QColor(90, 60, 40));
    }
    // Returns the scene's mesh by reference, so each check reads the current data rather than a
    // copy made earlier.
    FreeFormMesh& star(const char* n) { return scene.star(QString::fromLatin1(n)); }

    QTemporaryDir home;
    RecordingDialogService* dialogs = nullptr;
    // Declared before `stars`, which is built from it. Members are initialized in declaration
    // order, so this order must stay.
    CharacterScene scene;
    StarModels stars{scene};
    std::vector<int> gauge;
};

// After a full load, each changeable part equals its hidden Std copy, and every part uses a
// material from the star library. The hair lands in pant(6) with a transparent material.
TEST_F(Stars, LoadsEveryPartWithItsMaterialAndKeepsTheUnchangedShapesHidden) {
    EXPECT_EQ(StarModels::StarNames(), QStringList({"s1", "s2"}));
    EXPECT_EQ(StarModels::FirstCompleteStar(), "s1");
    ASSERT_TRUE(stars.LoadStarModel("s1"));
    EXPECT_EQ(star("starbody").data().positions.size(), 4u);
    EXPECT_EQ(star("starhead").data().objects.size(), 2u);
    EXPECT_EQ(star("starhead").data().positions, star("starheadStd").data().positions);
    EXPECT_EQ(star("stareye").data().positions, star("stareyeStd").data().positions);
    EXPECT_EQ(star("starteeth").data().positions, star("starteethStd").data().positions);
    EXPECT_EQ(scene.pant(6).data().positions.size(), 3u);
    EXPECT_EQ(stars.libstar.size(), 5u);
    for (const char* n : {"starbody", "starhead", "starheadStd", "stareye", "starteeth", "starteethStd"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(star(n).materialLibrary(), &stars.libstar);
        EXPECT_NE(stars.libstar.find(star(n).materialName()), nullptr);
    }
    EXPECT_TRUE(star("starbody").materialName().startsWith("Body_lib"));
    EXPECT_TRUE(star("starhead").materialName().startsWith("Head_lib"));
    const Material* hair = stars.libstar.find(scene.pant(6).materialName());
    ASSERT_NE(hair, nullptr);
    EXPECT_TRUE(hair->transparent);
    for (const char* n : {"starheadStd", "stareyeStd", "starteethStd"}) EXPECT_FALSE(star(n).visible()) << n;
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_FALSE(gauge.empty());
    EXPECT_EQ(gauge.front(), 10);
    EXPECT_EQ(gauge.back(), -1);

    // The next star replaces the library: the first star's materials are gone.
    const QString firstBody = star("starbody").materialName();
    // Loading s2 over s1 must swap the whole library rather than add to it. The body's first x of
    // 100 shows s2's offset.
    ASSERT_TRUE(stars.LoadStarModel("s2"));
    EXPECT_EQ(stars.libstar.size(), 5u);
    EXPECT_EQ(stars.libstar.find(firstBody), nullptr);
    EXPECT_FLOAT_EQ(star("starbody").data().positions[0].x, 100.f);
}

// Each case restores s2, loads s1, damages one s2 file and loads s2. The failed load must leave
// every part, material and library entry of s1 as they were and still end the gauge at -1. Only a
// missing model file shows a warning.
TEST_F(Stars, AFailedLoadLeavesTheShownStarWhole) {
    struct Case {
        const char* what;
        std::function<void(Stars&)> damage;
        const char* message;  // nullptr: no message (written to stderr)
        const char* file = nullptr;  // the file the message names on its second line
    };
    const std::vector<Case> cases = {
        {"body missing", [](Stars& t) { QFile::remove(t.diy("s2-body.obj")); }, "未找到身体模型文件.", "s2-body.obj"},
        {"head missing", [](Stars& t) { QFile::remove(t.diy("s2-head.mz")); }, "未找到头部模型文件.", "s2-head.mz"},
        {"eyes missing", [](Stars& t) { QFile::remove(t.diy("s2-eyes.obj")); }, "未找到眼睛模型文件.", "s2-eyes.obj"},
        {"teeth missing", [](Stars& t) { QFile::remove(t.diy("s2-teeth.obj")); }, "未找到牙齿模型文件.", "s2-teeth.obj"},
        {"head container damaged", [](Stars& t) { WriteBytes(t.diy("s2-head.mz"), std::string("\x10\0\0\0garbage", 11)); }, nullptr},
        {"teeth text damaged", [](Stars& t) { WriteBytes(t.diy("s2-teeth.obj"), "v 1 2\nf 1 2 9\n"); }, nullptr},
        {"head texture missing", [](Stars& t) { QFile::remove(t.diy("s2-head_tietu.jpg")); }, nullptr},
        {"teeth texture unreadable", [](Stars& t) { WriteBytes(t.diy("s2-teeth_tietu.jpg"), "not a picture"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewriting s2 first undoes the previous case's damage, so each case breaks exactly one
        // file.
        writeStar("s2", 100);
        ASSERT_TRUE(stars.LoadStarModel("s1"));
        const MeshData head = star("starhead").data();
        const QString headMaterial = star("starhead").materialName();
        c.damage(*this);
        dialogs->shown.clear();
        gauge.clear();
        EXPECT_FALSE(stars.LoadStarModel("s2"));
        // An x of 0 is s1's offset; a partly applied s2 would show 100 on some part.
        for (const char* n : {"starbody", "starhead", "starheadStd", "stareye", "stareyeStd", "starteeth", "starteethStd"})
            EXPECT_FLOAT_EQ(star(n).data().positions[0].x, 0.f) << n;
        EXPECT_EQ(star("starhead").data().positions, head.positions);
        EXPECT_EQ(star("starhead").materialName(), headMaterial);
        EXPECT_EQ(stars.libstar.size(), 5u);
        EXPECT_NE(stars.libstar.find(headMaterial), nullptr);
        EXPECT_EQ(stars.currentStar(), "s1");
        ASSERT_FALSE(gauge.empty());
        EXPECT_EQ(gauge.back(), -1);
        if (c.message) {
            ASSERT_EQ(dialogs->shown.size(), 1u);
            // The warning's second line is the full path in native separators, e.g. backslashes on
            // Windows.
            EXPECT_EQ(dialogs->shown[0].text, QString::fromUtf8(c.message) + u'\n' +
                                                  QDir::toNativeSeparators(diy(QString::fromLatin1(c.file))));
            EXPECT_EQ(dialogs->shown[0].caption, QString::fromUtf8("提示"));
            EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Warning);
        } else {
            EXPECT_TRUE(dialogs->shown.empty());
        }
        // A case with a message must also leave s2 counted as incomplete; cases without one pass
        // this line trivially.
        EXPECT_FALSE(StarModels::IsCompleteStar("s2") && c.message);
    }
}

// In each of the three variants (hair file missing, too short for its scramble rule, or texture
// missing), the star still loads without a message. Only the hair is left out, so the library
// holds four materials, not five.
TEST_F(Stars, AHairFailureLeavesOutOnlyTheHair) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Clearing pant(6) first means an empty mesh afterwards comes from this load, not from an
        // earlier round.
        scene.pant(6).setData(MeshData{});
        if (variant == 0) QFile::remove(home.path() + "/cloths/favorite/hair.mz");
        if (variant == 1) writeHair(40);  // fewer lines than its rule scrambles
        if (variant == 2) {
            writeHair(600);
            QFile::remove(home.path() + "/cloths/favorite/hair_tietu.tga");
        }
        ASSERT_TRUE(stars.LoadStarModel("s2"));
        EXPECT_TRUE(scene.pant(6).empty());
        // Six teeth vertices: the two objects of three written by writeStar.
        EXPECT_EQ(star("starteeth").data().positions.size(), 6u);
        EXPECT_EQ(star("starteethStd").data().positions.size(), 6u);
        EXPECT_NE(stars.libstar.find(star("starteeth").materialName()), nullptr);
        EXPECT_EQ(stars.libstar.size(), 4u);
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

// Expression names come from the pictures and are listed as a then b, whatever the order they were
// written in. For each expression, slot 0 holds head offsets and slot 1 holds teeth offsets; b has
// no teeth file, so its teeth slot is empty.
TEST_F(Stars, ExpressionsStartFromTheUnchangedShape) {
    const QString exp = home.path() + "/model/diy/exp/";
    WritePicture(exp + "b.png", Qt::white);
    WritePicture(exp + "a.png", Qt::white);
    // "a": head offsets for 4 of the 6 head vertices (across both objects), teeth for 1.
    WriteContainer(exp + "a-head.mz", Deltas({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}), LineRule::All);
    WriteContainer(exp + "a-teeth.mz", Deltas({{0, 0, 3}}), LineRule::All);
    WriteContainer(exp + "b-head.mz", Deltas({{5, 0, 0}}), LineRule::All);  // no teeth file
    stars.LoadStarExpressions();
    ASSERT_EQ(stars.StarExpNames, QStringList({"a", "b"}));
    ASSERT_EQ(stars.StarExpDeltas.size(), 2u);
    EXPECT_EQ(stars.StarExpDeltas[0][0].size(), 4u);
    EXPECT_TRUE(stars.StarExpDeltas[1][1].empty());
    EXPECT_TRUE(stars.StarExpPictures[0].endsWith("a.png"));

    ASSERT_TRUE(stars.LoadStarModel("s1"));
    const std::vector<Vec3> rest = star("starheadStd").data().positions;
    const std::vector<Vec3> teethRest = star("starteethStd").data().positions;
    stars.ApplyStarExpression(0);
    const std::vector<Vec3> once = star("starhead").data().positions;
    // Applying the same expression twice gives the same shape, so each application starts from the
    // Std copy rather than from the shown head.
    stars.ApplyStarExpression(0);
    EXPECT_EQ(star("starhead").data().positions, once);
    // dx*wx, dy*wy, dz*wz with weights 1, 2, 1.
    EXPECT_FLOAT_EQ(once[0].x, rest[0].x + 1);
    EXPECT_FLOAT_EQ(once[1].y, rest[1].y + 2);
    // Offsets count through the head's vertices across objects, so offset 3 reaches object b's
    // first vertex.
    EXPECT_FLOAT_EQ(once[3].x, rest[3].x + 1);  // first vertex of the second object
    EXPECT_FLOAT_EQ(once[3].y, rest[3].y + 2);
    EXPECT_EQ(once[4], rest[4]);  // beyond the offsets
    EXPECT_EQ(once[5], rest[5]);
    // Teeth offsets count from the first teeth vertex.
    EXPECT_FLOAT_EQ(star("starteeth").data().positions[0].z, teethRest[0].z + 3);
    EXPECT_EQ(star("starteeth").data().positions[1], teethRest[1]);
    EXPECT_EQ(star("starheadStd").data().positions, rest);

    // Another expression does not add to the first; what it has no offsets for is unchanged.
    stars.ApplyStarExpression(1);
    EXPECT_FLOAT_EQ(star("starhead").data().positions[0].x, rest[0].x + 5);
    EXPECT_EQ(star("starhead").data().positions[1], rest[1]);
    // Indices -1 and 7 are out of range and leave the last applied expression, b, in place.
    stars.ApplyStarExpression(-1);
    stars.ApplyStarExpression(7);
    EXPECT_FLOAT_EQ(star("starhead").data().positions[0].x, rest[0].x + 5);
}

// Skins are listed from their pictures as fair, then rosy. Only rosy has a jpg texture, which
// becomes its `texture`.
TEST_F(Stars, ASkinReplacesTheHeadMaterial) {
    const QString skin = home.path() + "/model/diy/skin/";
    WritePicture(skin + "rosy.png", Qt::white);
    WritePicture(skin + "rosy.jpg", QColor(250, 10, 10));
    WritePicture(skin + "fair.png", Qt::white);
    const auto skins = StarModels::Skins();
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_TRUE(skins[1].texture.endsWith("skin/rosy.jpg"));

    ASSERT_TRUE(stars.LoadStarModel("s1"));
    const QString body = star("starbody").materialName();
    // Applying the same skin three times leaves the library at five materials, so a skin replaces
    // the head material instead of adding one.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(stars.ApplySkin(skins[1].texture));
    EXPECT_EQ(stars.libstar.size(), 5u);
    const Material* head = stars.libstar.find(star("starhead").materialName());
    ASSERT_NE(head, nullptr);
    EXPECT_GT(head->image().pixelColor(1, 1).red(), 230);
    // The hidden Std head shares the new material, and the body and hair materials are untouched.
    EXPECT_EQ(star("starheadStd").materialName(), star("starhead").materialName());
    EXPECT_EQ(star("starbody").materialName(), body);
    EXPECT_NE(stars.libstar.find(body), nullptr);
    EXPECT_TRUE(stars.libstar.find(scene.pant(6).materialName())->transparent);
    const std::vector<Vec3> shape = star("starhead").data().positions;

    // A skin whose picture is missing changes nothing.
    const QString before = star("starhead").materialName();
    // fair has no texture picture, so ApplySkin fails and changes neither the material nor the
    // shape.
    EXPECT_FALSE(stars.ApplySkin(skins[0].texture));
    EXPECT_EQ(star("starhead").materialName(), before);
    EXPECT_EQ(star("starhead").data().positions, shape);
}

// With no body file the table stays empty. A short or malformed line still yields an entry, with
// empty or non-numeric fields read as 0, e.g. "0.5,,x" gives x 0.5 and z 0.
TEST_F(Stars, BodyShapeDataReadsEveryLine) {
    stars.LoadStarBodyDeltas();
    EXPECT_TRUE(stars.StarBodyDeltas.empty());
    WriteContainer(diy("fcal-body.mz"), "1,2,3,4,5,6,7,8,9\n0.5,,x\n", LineRule::All);
    stars.LoadStarBodyDeltas();
    ASSERT_EQ(stars.StarBodyDeltas.size(), 2u);
    EXPECT_FLOAT_EQ(stars.StarBodyDeltas[0].wz, 9);
    EXPECT_FLOAT_EQ(stars.StarBodyDeltas[1].x, 0.5f);
    EXPECT_FLOAT_EQ(stars.StarBodyDeltas[1].z, 0);
}

TEST_F(Stars, FatThinMovesTheLoadedStarBodyFromItsOwnShape) {
    // Called before any star is loaded, this must do nothing and must not fail.
    stars.ApplyStarFatThin(5);  // no star yet: nothing to move, nothing breaks
    // Three entries for a four-vertex body; base positions of another star (0), which s2 does not share.
    WriteContainer(diy("fcal-body.mz"), Deltas({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}), LineRule::All);
    stars.LoadStarBodyDeltas();
    ASSERT_TRUE(stars.LoadStarModel("s2"));
    const std::vector<Vec3> base = star("starbody").data().positions;
    ASSERT_EQ(base.size(), 4u);
    // Repeating 10 after -4 gives the same positions as the first 10, so each call works from the
    // loaded shape rather than the previous result. For example, p[1].y is base y + 2 × 10.
    for (float t : {10.f, -4.f, 10.f}) {
        stars.ApplyStarFatThin(t);
        const std::vector<Vec3>& p = star("starbody").data().positions;
        // Weights 1, 2, 1 per axis; the fourth vertex is beyond the table and keeps its place.
        EXPECT_EQ(p[0], (Vec3{base[0].x + t, base[0].y, base[0].z}));
        EXPECT_EQ(p[1], (Vec3{base[1].x, base[1].y + 2 * t, base[1].z}));
        EXPECT_EQ(p[2], (Vec3{base[2].x, base[2].y, base[2].z + 2 * t}));
        EXPECT_EQ(p[3], base[3]);
    }
    // A value of 0 puts every vertex back at the loaded positions.
    stars.ApplyStarFatThin(0);
    EXPECT_EQ(star("starbody").data().positions, base);
}

}  // namespace
