/*
 * Tests ParseObj and BoundaryLoops. ParseObj turns OBJ text into a MeshData of positions, texture
 * and normal coordinates, one flat corner list cut into faces by faceStart, and objects that own
 * runs of vertices and faces. BoundaryLoops finds the open loops of a set of directed edges. The
 * helpers parse with a chosen thread count, and either expect success or expect a failure with a
 * "line N: " message and an emptied mesh. Most checks compare with expected zero-based corners, or
 * compare one-thread and two-thread results.
 */
#include "platform/ObjReader.h"
#include "platform/BoundaryLoops.h"

#include "../support/RandomObj.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mirra {
namespace {

// Any parse error text is added to the failure output.
MeshData Parse(std::string_view text, int threads = 1) {
    MeshData m;
    std::string error;
    ObjReadOptions options;
    options.threads = threads;
    EXPECT_TRUE(ParseObj(text, m, &error, options)) << error;
    return m;
}

// The mesh is filled in beforehand, so the check on 503 proves that a failed parse clears earlier
// content.
std::string ParseError(std::string_view text, int threads = 1) {
    MeshData m;
    m.positions.push_back({1, 2, 3});
    std::string error;
    ObjReadOptions options;
    options.threads = threads;
    EXPECT_FALSE(ParseObj(text, m, &error, options)) << text;
    EXPECT_TRUE(m.positions.empty() && m.objects.empty()) << "a failed parse leaves the mesh empty";
    return error;
}

// faceStart has one entry more than there are faces: face f spans corners faceStart[f] up to
// faceStart[f+1]. Two triangles give 0, 3, 6.
std::vector<std::vector<FaceCorner>> Faces(const MeshData& m) {
    std::vector<std::vector<FaceCorner>> faces;
    for (size_t f = 0; f < m.faceCount(); ++f)
        faces.emplace_back(m.corners.begin() + m.faceStart[f], m.corners.begin() + m.faceStart[f + 1]);
    return faces;
}

// Compares objects field by field: name, vertex run and face run.
bool SameObjects(const MeshData& a, const MeshData& b) {
    if (a.objects.size() != b.objects.size()) return false;
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const MeshObject &x = a.objects[i], &y = b.objects[i];
        if (x.name != y.name || x.firstVertex != y.firstVertex || x.vertexCount != y.vertexCount ||
            x.firstFace != y.firstFace || x.faceCount != y.faceCount)
            return false;
    }
    return true;
}

void ExpectSameMesh(const MeshData& a, const MeshData& b) {
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.texcoords, b.texcoords);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.corners, b.corners);
    EXPECT_EQ(a.faceStart, b.faceStart);
    EXPECT_TRUE(SameObjects(a, b));
}

// One-based OBJ indices become zero-based here. -1 marks a missing texture or normal index.
constexpr FaceCorner C(int v, int vt = -1, int vn = -1) { return FaceCorner{v, vt, vn}; }

TEST(ObjReader, IndexFormsAndNegativeIndices) {
    const MeshData m = Parse(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\n"
        "vn 0 0 1\nvn 0 1 0\n"
        "f 1 2 3\n"
        "f 1/1 2/2 3/3 4/1\n"
        "f 1//2 2//1 3//2\n"
        "f 4/3/1 3/2/2 2/1/1\n"
        "f -4 -3 -1\n"  // relative to the 4 vertices read so far
        "f -4/-3/-2 -1/-1/-1 2/-2/1\n"
        "v 5 5 5\n"
        "f -1 -2 -3\n");  // now 5 vertices: -1 is the new one
    // Negative indices count back from the vertices read so far. After four v lines, -4, -3, -1
    // give 0, 1, 3; after the fifth, -1 gives 4.
    const std::vector<std::vector<FaceCorner>> expected = {
        {C(0), C(1), C(2)},
        {C(0, 0), C(1, 1), C(2, 2), C(3, 0)},
        {C(0, -1, 1), C(1, -1, 0), C(2, -1, 1)},
        {C(3, 2, 0), C(2, 1, 1), C(1, 0, 0)},
        {C(0), C(1), C(3)},
        {C(0, 0, 0), C(3, 2, 1), C(1, 1, 0)},
        {C(4), C(3), C(2)},
    };
    EXPECT_EQ(Faces(m), expected);
    EXPECT_EQ(m.texcoords.size(), 3u);
    EXPECT_EQ(m.normals[1], (Vec3{0, 1, 0}));
}

TEST(ObjReader, ObjectsOwnTheirRunsAndKeepVertexOrder) {
    // Faces may use vertices of other objects and even ones defined later; positions stay in
    // `v` order; objects without geometry are dropped.
    const MeshData m = Parse(
        "v 1 0 0\nv 2 0 0\nv 3 0 0\n"
        "o first\n"
        "f 1 2 3\n"
        "o empty\n"
        "g  second part \t\n"
        "v 4 0 0\n"
        "f 4 1 2 5\n"
        "v 5 0 0\n"
        "g\n"
        "f -1 -2 -3\n");
    // Positions keep v order, so x runs 1 to 5 whatever object each vertex belongs to.
    ASSERT_EQ(m.positions.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(m.positions[i].x, float(i + 1));
    ASSERT_EQ(m.objects.size(), 4u);
    const struct {
        const char* name;
        uint32_t firstVertex, vertexCount, firstFace, faceCount;
    } expected[] = {{"", 0, 3, 0, 0}, {"first", 3, 0, 0, 1}, {"second part", 3, 2, 1, 1}, {"", 5, 0, 2, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.objects[i].name, expected[i].name);
        EXPECT_EQ(m.objects[i].firstVertex, expected[i].firstVertex);
        EXPECT_EQ(m.objects[i].vertexCount, expected[i].vertexCount);
        EXPECT_EQ(m.objects[i].firstFace, expected[i].firstFace);
        EXPECT_EQ(m.objects[i].faceCount, expected[i].faceCount);
    }
}

TEST(ObjReader, LayoutVariantsGiveTheSameMesh) {
    const std::string plain = "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1 4/1\n";
    const MeshData reference = Parse(plain);
    ASSERT_EQ(reference.faceCount(), 1u);
    // The variants differ in CRLF ends, a missing final line end, comments, blank lines, tabs,
    // ignored mtllib/usemtl/s lines, extra values after v and vt, and other spellings of the same
    // numbers.
    const std::string variants[] = {
        "o quad\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nvt 0.5 0.25\r\nf 1/1 2/1 3/1 4/1\r\n",
        "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1 4/1",
        "o quad\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nvt 0.5 0.25\r\nf 1/1 2/1 3/1 4/1",
        "# exported\n\nmtllib a.mtl\no quad\n\n  v 0 0 0\n\tv\t1 0 0 # right\nv 1 1 0 1.0\nv 0 1 0 0.2 0.3 "
        "0.4\n"
        "vt 0.5 0.25 0\nusemtl skin\ns off\n\n f 1/1 2/1 3/1 4/1 # quad \n\n#end",
        "o quad\nv +0 -0 0.0e0\nv 1. .0 0\nv 1E0 10e-1 0\nv 0 0.01e2 -0.\nvt 5e-1 25e-2\nf 1/1 2/1 3/1 4/1\n",
    };
    for (const std::string& text : variants) {
        SCOPED_TRACE(text);
        ExpectSameMesh(Parse(text), reference);
    }
    // Text with only comments and blank lines gives an empty mesh with no objects at all.
    const MeshData empty = Parse("# nothing\n\n\r\n");
    EXPECT_TRUE(empty.positions.empty() && empty.objects.empty() && empty.faceCount() == 0);
}

TEST(ObjReader, DamagedTextIsRejectedWithTheLine) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        std::string text;
        const char* message;  // expected part of the message, after "line N: "
        int line;
    } cases[] = {
        {"v 1 2\n", "'v' needs 3 numbers", 1},
        {"v 1 2 abc\n", "bad number 'abc'", 1},
        {"v 1 2 3x\n", "bad number '3x'", 1},
        {"v 1 2 3 4 5 6 7 8\n", "unexpected '8'", 1},
        {"v nan 0 0\n", "bad number 'nan'", 1},
        {"v inf 0 0\n", "bad number 'inf'", 1},
        {"v 1e39 0 0\n", "bad number '1e39'", 1},
        {"v 1e 0 0\n", "bad number '1e'", 1},
        {"v - 0 0\n", "bad number '-'", 1},
        {"vn 0 0\n", "'vn' needs 3 numbers", 1},
        {"vt\n", "'vt' needs 1 number", 1},
        {tri + "f 1 2\n", "a face needs at least 3 corners, this one has 2", 4},
        {tri + "f\n", "at least 3 corners", 4},
        {tri + "f 0 1 2\n", "index 0", 4},
        {tri + "f 1 2 4\n", "index out of range in face corner '4'", 4},
        {tri + "f -4 1 2\n", "index out of range in face corner '-4'", 4},
        {tri + "vt 0 0\nf 1/2 2/1 3/1\n", "index out of range in face corner '1/2'", 5},
        {tri + "f 1//1 2//1 3//1\n", "index out of range in face corner '1//1'", 4},
        {tri + "f 1 2 99999999999\n", "bad index", 4},
        {tri + "f 1/ 2 3\n", "bad index", 4},
        {tri + "f 1/1/1/1 2 3\n", "bad text", 4},
        {tri + "f 1a 2 3\n", "bad text", 4},
        {tri + "f 1,2 3\n", "bad text", 4},
        {"hello world\n", "unknown statement 'hello'", 1},
        {"# ok\r\n\r\nvx 1 2 3\r\n", "unknown statement 'vx'", 3},
        {std::string("v 0 0 0\n\x01\x02\xff\n", 12), "unknown statement '\\x01\\x02\\xff'", 2},
        {tri + "\n\nf 1 2 3 4", "index out of range", 6},  // last line without line end
        {tri + "f 3 2 1\nv 1 1 1\nf 1 2 5\nf 1 2 3\n", "index out of range in face corner '5'", 6},
    };
    // Each message must begin with "line N: " and contain the expected part. Non-printable bytes
    // appear escaped in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = ParseError(c.text);
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ObjReader, NumbersRoundLikeFromChars) {
    // These are values near float rounding boundaries; the loop below adds 30000 random decimals.
    std::vector<std::string> numbers = {
        "0.1", "-0.1", "16777217", "16777216.5", "16777217.0000000001", "0.000000059604644775390625",
        "3.4028235e38", "3.40282356e38", "1.17549435e-38", "1e-45", "1.4e-45", "1e-50", "-1e-50",
        "123456789012345678901234567890", "0.30000001192092896", "1.00000005960464477539",
        "1.0000000596046447753906", "9007199254740993", "4.9406564584124654e-20", "12345.678e-3",
        "0.0000000000000000000000000000000000000000001", "8388608.5", "8388609.5", "2.5e-10",
        // the nearest double is a midpoint between two floats, the decimal is not: rounding
        // through double goes the wrong way
        "58.81503868103027", "-32.48903465270996", "66.20721054077148", "69.23449325561523",
        "5.093996286392212", "-68.12865829467773"};
    std::mt19937 rng(7);
    for (int i = 0; i < 30000; ++i) {
        std::string digits;
        // A number has 1 to 21 digits, with the dot anywhere, including first or last (".5" or
        // "5."), an optional minus sign, and an optional exponent from -45 to 14.
        const int n = 1 + static_cast<int>(rng() % 21);
        for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % 10);
        const size_t dot = rng() % (digits.size() + 1);
        std::string s = rng() % 2 ? "-" : "";
        s += digits.substr(0, dot);
        s += '.';
        s += digits.substr(dot);
        if (rng() % 3 == 0) {
            s += 'e';
            s += std::to_string(static_cast<int>(rng() % 60) - 45);  // stays below the float maximum
        }
        numbers.push_back(s);
    }
    std::string text;
    for (const std::string& s : numbers) text += "v " + s + " 0 0\n";
    const MeshData m = Parse(text);
    ASSERT_EQ(m.positions.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string& s = numbers[i];
        const bool neg = s[0] == '-';
        float expected = 0;
        // Only the unsigned part is given to from_chars; the sign is put back afterwards, so
        // "-1e-50" must come out as negative zero.
        const auto r = std::from_chars(s.data() + neg, s.data() + s.size(), expected);
        if (r.ec == std::errc::result_out_of_range)
            expected = 0;  // only tiny values are in the list; huge ones are errors
        else
            ASSERT_EQ(r.ec, std::errc()) << s;
        expected = neg ? -expected : expected;
        // Comparing bit patterns tells -0 from 0 and catches an off-by-one-ulp rounding.
        EXPECT_EQ(std::bit_cast<uint32_t>(m.positions[i].x), std::bit_cast<uint32_t>(expected)) << s;
    }
}

TEST(ObjReader, TwoThreadsGiveTheSameMeshAndErrors) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::string text = test::RandomObj(seed, 20000, seed == 2, seed != 3);
        MeshData one = Parse(text, 1);
        MeshData two = Parse(text, 2);
        // More than 1000 faces, so the two-thread split has real work to divide.
        ASSERT_GT(one.faceCount(), 1000u);
        ExpectSameMesh(one, two);
    }
    // Errors in the second half: syntax, a relative index that reaches before the start (found
    // while merging), a positive index past the end (found when checking all indices). A malformed
    // line wins over an index out of range, even an earlier one.
    const std::string text = test::RandomObj(4, 20000);
    // The last two rows decide which error is reported. A syntax error late in the text beats an
    // index error earlier. Between two index errors, the earlier one is reported.
    const struct {
        std::string early, late;  // inserted at 3/5 and 4/5 of the text
        bool lateReported;
    } damages[] = {
        {"", "v 1 2 x\n", true},
        {"", "f -1 -2 -99999999\n", true},
        {"", "f 1 2 99999999\n", true},
        {"", "f -99999999 1/=1 2\n", true},
        {"f 1 2 99999999\n", "f 1 2 3 4x\n", true},
        {"f 1 -99999999 2\n", "f 1 2 99999999\n", false},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.early + d.late);
        std::string damaged = text;
        // The late line goes in first. The early one, inserted before it afterwards, moves it on
        // by early.size(), as 737 allows for.
        const size_t late = damaged.find('\n', damaged.size() * 4 / 5) + 1;
        damaged.insert(late, d.late);
        const size_t early = damaged.find('\n', damaged.size() * 3 / 5) + 1;
        damaged.insert(early, d.early);
        const std::string expected = ParseError(damaged, 1);
        // Both thread counts must report the same message.
        EXPECT_EQ(ParseError(damaged, 2), expected);
        const size_t at = d.lateReported ? late + d.early.size() : early;
        // The line number is the count of newlines before the damaged line, plus one.
        const size_t line = static_cast<size_t>(std::count(
                                damaged.begin(), damaged.begin() + static_cast<ptrdiff_t>(at), '\n')) +
                            1;
        EXPECT_EQ(expected.rfind("line " + std::to_string(line) + ":", 0), 0u) << expected;
    }
}

}  // namespace
// An edge whose reverse is absent lies on an opening. In the expected loops each loop starts at
// its smallest vertex, as the lone triangle 3,1,2 coming back as 1,2,3 shows.
TEST(BoundaryLoops, OpeningsOfASurface) {
    // A square frame of eight triangles round a square hole: outer corners 1..4 counter-clockwise,
    // inner corners 5..8; the hole runs clockwise as seen from the front.
    auto edgesOf = [](std::initializer_list<std::array<int, 3>> triangles) {
        std::set<std::pair<int, int>> edges;
        for (const auto& t : triangles)
            for (int e = 0; e < 3; ++e) edges.insert({t[e], t[(e + 1) % 3]});
        return edges;
    };
    const auto frame = edgesOf({{1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}});
    // The outer loop follows the triangles' winding, 1,2,3,4. The hole runs the other way,
    // 5,8,7,6.
    EXPECT_EQ(BoundaryLoops(frame), (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 8, 7, 6}}));
    // A closed surface (a tetrahedron) has none; a lone triangle is its own opening.
    EXPECT_TRUE(BoundaryLoops(edgesOf({{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}})).empty());
    EXPECT_EQ(BoundaryLoops(edgesOf({{3, 1, 2}})), (std::vector<std::vector<int>>{{1, 2, 3}}));
}

}  // namespace mirra
