// libFuzzer target over the container load path: inflate, unscramble, OBJ parse.
//
// Byte 0 picks the mode: bit 0 clear = the rest is container bytes, loaded with the line rule in
// bits 1-2 (plainly and pipelined with a step size from bits 3-7); bit 0 set = the rest is OBJ
// text. Every successful parse is checked for consistency and parsed again on two threads, which
// must give the same mesh.

#include "platform/ObjReader.h"
#include "scene/Container.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace mirra;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void CheckMesh(const MeshData& m) {
    Check(!m.faceStart.empty() && m.faceStart.front() == 0 && m.faceStart.back() == m.corners.size(),
          "faceStart spans all corners");
    for (size_t f = 0; f + 1 < m.faceStart.size(); ++f)
        Check(m.faceStart[f + 1] - m.faceStart[f] >= 3, "faces have 3 or more corners");
    for (const FaceCorner& c : m.corners) {
        Check(c.v >= 0 && static_cast<size_t>(c.v) < m.positions.size(), "vertex index in range");
        Check(c.vt >= -1 && (c.vt < 0 || static_cast<size_t>(c.vt) < m.texcoords.size()),
              "texcoord index in range");
        Check(c.vn >= -1 && (c.vn < 0 || static_cast<size_t>(c.vn) < m.normals.size()),
              "normal index in range");
    }
    size_t vertices = 0, faces = 0;
    for (const MeshObject& o : m.objects) {
        Check(o.vertexCount > 0 || o.faceCount > 0, "no empty objects");
        Check(o.firstVertex == vertices, "objects own consecutive vertex runs");
        Check(o.firstFace >= faces && o.firstFace + o.faceCount <= m.faceCount(), "object faces in range");
        vertices += o.vertexCount;
        faces = o.firstFace + o.faceCount;
    }
    Check(m.objects.empty() ? m.positions.empty() : vertices == m.positions.size(),
          "objects own every vertex");
}

void ParseBothWays(std::string_view text) {
    MeshData one, two;
    std::string e1, e2;
    ObjReadOptions options;
    options.threads = 1;
    const bool ok = ParseObj(text, one, &e1, options);
    options.threads = 2;
    Check(ParseObj(text, two, &e2, options) == ok, "both ways agree on success");
    Check(e1 == e2, "both ways give the same error");
    if (!ok) {
        Check(e1.rfind("line ", 0) == 0, "errors name the line");
        return;
    }
    CheckMesh(one);
    Check(one.positions == two.positions && one.texcoords == two.texcoords && one.normals == two.normals &&
              one.corners == two.corners && one.faceStart == two.faceStart &&
              one.objects.size() == two.objects.size(),
          "both ways give the same mesh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto rule = static_cast<LineRule>((data[0] >> 1) & 3);
    if (data[0] & 1) {
        ParseBothWays(rest);
        std::string text(rest);
        try {
            ScramblePayload(text, rule);
        } catch (const ContainerError&) {
            Check(text == rest, "a refused scramble leaves the text alone");
            return 0;
        }
        UnscramblePayload(text, rule);
        Check(text == rest, "scramble and unscramble round-trip");
        return 0;
    }
    // The pipelined load (inflate and parse at once, in small steps) must match the plain one.
    ContainerLoadOptions plain;
    plain.pipelineThreshold = static_cast<size_t>(-1);
    ContainerLoadOptions piped;
    piped.pipelineThreshold = 0;
    piped.stepBytes = 1 + (data[0] >> 3) * 5u;
    MeshData m1, m2;
    std::string e1, e2;
    const bool ok = LoadMeshFromContainerBytes(rest, m1, rule, &e1, plain);
    Check(LoadMeshFromContainerBytes(rest, m2, rule, &e2, piped) == ok, "pipelined load agrees on success");
    Check(e1 == e2, "pipelined load gives the same error");
    if (ok) {
        CheckMesh(m1);
        Check(m1.positions == m2.positions && m1.corners == m2.corners && m1.faceStart == m2.faceStart &&
                  m1.objects.size() == m2.objects.size(),
              "pipelined load gives the same mesh");
    }

    std::string payload;
    try {
        payload = InflateContainerBytes(rest);
        UnscramblePayload(payload, rule);
    } catch (const ContainerError&) {
        return 0;
    }
    ParseBothWays(payload);
    return 0;
}
