/*
 * Parses OBJ text into MeshData, in one piece or in two halves on two threads. ParseObj splits the
 * text at a line end near the middle, parses the first half on the calling thread and the second
 * on a worker, whose relative indices cannot be resolved yet and are listed as fixups.
 * MergeObjPieces finishes both parsers, rebases the second piece's indices, face starts and
 * objects onto the first, appends them, adds the closing faceStart entry and range-checks every
 * corner, rescanning the text to report the line of the first bad one. An ObjPiece takes text
 * through Feed and FeedLastLine; after the first error it ignores further text, and the merge
 * reports that error.
 */
#include "platform/ObjReader.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mirra {
namespace {

// The parser walks text that always ends with '\n' (a last line without one is copied and given
// one), so every scanning loop stops at that '\n' at the latest and no bounds checks are needed.

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
// The subtraction wraps characters below '0' to large unsigned values, so one comparison checks
// both bounds: '/' - '0' becomes 255.
inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// '#' ends a token, so "1.0#note" reads the number and leaves the comment to EndStatement.
inline bool EndsToken(char c) { return IsBlank(c) || c == '\n' || c == '#'; }
inline const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}
// In the parser the text ends with '\n', so memchr always finds one and the result is never null.
inline const char* LineEnd(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
}

// Stored for a relative index that reaches before the first element; fails the range check.
constexpr int32_t kBadIndex = std::numeric_limits<int32_t>::min();

// Each power of ten up to 1e22 is exact in a double, so scaling an exact integer mantissa by one
// of them rounds only once.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal number to float, rounded as std::from_chars rounds. The common case (at most 19
// digits, small exponent) goes through one exactly rounded double operation; that double is then
// exactly rounded to float unless it lies on a midpoint between two floats, where
// std::from_chars decides. Returns nullptr when the text is not a number.
const char* ParseFloatSlow(const char* digits, const char* stop, bool neg, float& out);

// All digits, before and after the dot, go into one integer mantissa m. It may wrap past 19
// digits, but count then exceeds 19 and the fast path is skipped. Both exponents are clamped at
// 100000 so that int cannot overflow on absurd input.
inline const char* ParseFloat(const char* p, float& out) {
    const bool neg = *p == '-';
    p += neg || *p == '+';
    const char* const digits = p;
    uint64_t m = 0;
    while (IsDigit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    size_t count = static_cast<size_t>(p - digits);
    int exp10 = 0;
    if (*p == '.') {
        const char* const frac = ++p;
        while (IsDigit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        exp10 = -static_cast<int>(std::min<ptrdiff_t>(p - frac, 100000));
        count += static_cast<size_t>(p - frac);
    }
    // Neither side of the dot had a digit: "-", "." and "e5" are rejected.
    if (count == 0) return nullptr;
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool eneg = *p == '-';
        p += eneg || *p == '+';
        // An exponent marker needs digits: "1e" and "1e+" fail.
        if (!IsDigit(*p)) return nullptr;
        int e = 0;
        for (; IsDigit(*p); ++p)
            if (e < 100000) e = e * 10 + (*p - '0');
        exp10 += eneg ? -e : e;
    }
    // Fast path: m up to 2^53 is exact in a double and the exponent lies inside the table. "1.5"
    // gives m = 15, exp10 = -1 and d = 15 / 10 = 1.5.
    if (count <= 19 && m <= (uint64_t(1) << 53) && exp10 >= -22 && exp10 <= 22) {
        if (m == 0) {
            // The sign is kept, so "-0" gives -0.0.
            out = neg ? -0.0f : 0.0f;
            return p;
        }
        double d = static_cast<double>(m);
        d = exp10 < 0 ? d / kPow10[-exp10] : d * kPow10[exp10];
        // A double has 52 fraction bits and a float 23, so conversion drops the low 29. Those bits
        // equal to a one followed by 28 zeros put d exactly halfway between two floats, where the
        // division's own rounding may have chosen the side, so from_chars decides. Values outside
        // the normal float range also take the slow path.
        if (d >= double(FLT_MIN) && d <= double(FLT_MAX) &&
            (std::bit_cast<uint64_t>(d) & 0x1FFFFFFFu) != 0x10000000u) {
            const float f = static_cast<float>(d);
            out = neg ? -f : f;
            return p;
        }
    }
    // The slow path gets the unsigned text and the end found here, and applies the sign itself.
    return ParseFloatSlow(digits, p, neg, out);
}

[[gnu::noinline]] const char* ParseFloatSlow(const char* digits, const char* stop, bool neg, float& out) {
    float f = 0;
    // from_chars reports out of range for both too small and too large values, so the digits are
    // examined again.
    const auto [ptr, ec] = std::from_chars(digits, stop, f, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Below the float range: zero. Above it: not a usable coordinate. Tell them apart by the
        // decimal magnitude of the first non-zero digit.
        const char* mantissaEnd = digits;
        while (mantissaEnd < stop && *mantissaEnd != 'e' && *mantissaEnd != 'E') ++mantissaEnd;
        const char* const dot = std::find(digits, mantissaEnd, '.');
        const char* const nz = std::find_if(digits, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; });
        // Power of ten of the first non-zero digit: "12e60" gives 1 + 60 = 61 and fails;
        // "0.000123e-50" gives -4 - 50 = -54 and becomes zero.
        const long magnitude = nz < dot ? dot - nz - 1 : -(nz - dot);
        const char* q = mantissaEnd;
        long e = 0;
        if (q < stop) {
            ++q;
            const bool eneg = *q == '-';
            q += eneg || *q == '+';
            // The exponent is clamped at 1000000 so that it cannot overflow a long.
            for (; q < stop; ++q) e = std::min(e * 10 + (*q - '0'), 1000000L);
            e = eneg ? -e : e;
        }
        if (magnitude + e >= 0) return nullptr;
        f = 0;
    } else if (ec != std::errc() || ptr != stop) {
        return nullptr;
    }
    out = neg ? -f : f;
    return stop;
}

// Signed OBJ index, at most 2^31 - 1 in magnitude. Returns nullptr when malformed.
inline const char* ParseIndex(const char* p, int64_t& out) {
    // At most 10 digits and at most 2147483647, so "2147483648" and any longer digit run fail
    // before the value could wrap; "-2147483647" is accepted.
    const bool neg = *p == '-';
    p += neg || *p == '+';
    const char* const digits = p;
    uint64_t v = 0;
    while (IsDigit(*p)) v = v * 10 + static_cast<unsigned>(*p++ - '0');
    const ptrdiff_t n = p - digits;
    if (n == 0 || n > 10 || v > uint64_t(std::numeric_limits<int32_t>::max())) return nullptr;
    out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return p;
}

// Printable excerpt of a token for messages.
std::string Excerpt(const char* p, const char* end) {
    // Up to 32 characters of the token, with bytes outside printable ASCII written as \x and two
    // hex digits, and "..." when the token goes on.
    const char* stop = p;
    while (stop < end && *stop != '\n' && !IsBlank(*stop) && stop - p < 32) ++stop;
    std::string s;
    for (const char* q = p; q < stop; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    if (stop < end && *stop != '\n' && !IsBlank(*stop)) s += "...";
    return s;
}

// Statements known to OBJ but not needed for the mesh; their lines are passed over whole.
bool IsSkippedStatement(std::string_view kw) {
    static constexpr std::string_view kSkipped[] = {
        "mtllib",   "usemtl",   "s",          "l",         "p",      "vp",     "mg",     "lod",  "bevel",
        "c_interp", "d_interp", "shadow_obj", "trace_obj", "usemap", "maplib", "cstype", "deg",  "bmat",
        "step",     "curv",     "curv2",      "surf",      "parm",   "trim",   "hole",   "scrv", "sp",
        "end",      "con",      "ctech",      "stech",     "call",   "csh"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), kw) != std::end(kSkipped);
}

// Output of one parsed piece of text. Indices written by negative (relative) OBJ indices are
// relative to the piece's own element counts when `baseKnown` is false; `fixups` lists them
// (corner * 3 + component) so that the merge can add the counts of the pieces before.
struct Piece {
    MeshData mesh;  // faceStart without its end entry
    std::vector<uint64_t> fixups;
    // Lines counted so far; the merge adds it to the second piece's error line.
    size_t lines = 0;
    size_t errorLine = 0;  // 1-based within the piece; 0 = no error
    std::string error;
};

// Element counts of a text, estimated from evenly spaced samples (an OBJ text is mostly long
// runs of one statement). Only used to reserve memory; small texts get no estimate.
struct Counts {
    size_t v = 0, vt = 0, vn = 0, f = 0, corners = 0;
};
// Texts under 1 MiB (64 * 4096 * 4 bytes) get all zeros. Each sample begins after the first line
// end at or after one of 64 evenly spaced positions and reads about 4096 bytes of whole lines. A
// 100 MiB text with 256 KiB sampled scales counts by 1.25 * 400 = 500, so 1000 sampled "v" lines
// reserve 501024 positions.
Counts EstimateCounts(std::string_view text) {
    constexpr size_t kSamples = 64, kSampleBytes = 4096;
    Counts c;
    if (text.size() < kSamples * kSampleBytes * 4) return c;
    size_t sampled = 0;
    for (size_t i = 0; i < kSamples; ++i) {
        size_t pos = text.find('\n', i * (text.size() / kSamples));
        if (pos == std::string_view::npos) break;
        const size_t stop = std::min(text.size(), pos + kSampleBytes);
        for (++pos; pos < stop;) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string_view::npos) eol = text.size();
            const std::string_view line = text.substr(pos, eol - pos);
            sampled += line.size() + 1;
            pos = eol + 1;
            if (line.size() < 3) continue;
            if (line[0] == 'v') {
                if (IsBlank(line[1]))
                    ++c.v;
                else if (IsBlank(line[2]))
                    ++(line[1] == 't' ? c.vt : c.vn);
            } else if (line[0] == 'f' && IsBlank(line[1])) {
                ++c.f;
                // Each blank followed by a non-blank starts a token: "f 1 2 3" counts 3 corners.
                for (size_t k = 1; k + 1 < line.size(); ++k)
                    c.corners += IsBlank(line[k]) && !IsBlank(line[k + 1]);
            }
        }
    }
    if (sampled == 0) return c;
    // Generous: reserving more than is used costs address space only.
    const double scale = 1.25 * static_cast<double>(text.size()) / static_cast<double>(sampled);
    auto grow = [&](size_t& n) { n = static_cast<size_t>(static_cast<double>(n) * scale) + 1024; };
    grow(c.v);
    grow(c.vt);
    grow(c.vn);
    grow(c.f);
    grow(c.corners);
    return c;
}

// Asks for huge pages over the whole 2 MiB pages inside a vector's reserved room: filling a large
// reservation then takes a fault per 2 MiB instead of per 4 KiB. Only a hint.
template <typename T>
void AdviseHugePages(const std::vector<T>& v) {
    // Only the unused reserved range, rounded inward to 2 MiB boundaries: room from 3 MiB to 9 MiB
    // advises 4 MiB to 8 MiB, and room inside a single 2 MiB page advises nothing.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<uintptr_t>(v.data() + v.size());
    const auto end = reinterpret_cast<uintptr_t>(v.data() + v.capacity());
    const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1), last = end & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

class PieceParser {
public:
    // An unnamed first object owns whatever comes before any "o" or "g"; the merge drops it when
    // it stays empty.
    PieceParser(Piece& piece, bool baseKnown) : piece_(piece), mesh_(piece.mesh), baseKnown_(baseKnown) {
        mesh_.objects.push_back(MeshObject{});
    }

    void Reserve(const Counts& c) {
        mesh_.positions.reserve(c.v);
        mesh_.texcoords.reserve(c.vt);
        mesh_.normals.reserve(c.vn);
        mesh_.faceStart.reserve(c.f + 1);
        mesh_.corners.reserve(c.corners);
        AdviseHugePages(mesh_.positions);
        AdviseHugePages(mesh_.texcoords);
        AdviseHugePages(mesh_.normals);
        AdviseHugePages(mesh_.faceStart);
        AdviseHugePages(mesh_.corners);
    }

    // Parses [p, end); end[-1] must be '\n'. Returns false at the first error.
    bool Run(const char* p, const char* end) {
        end_ = end;
        while (p < end) {
            ++piece_.lines;
            p = SkipBlanks(p);
            const char* const kw = p;
            while (!IsBlank(*p) && *p != '\n') ++p;
            const size_t len = static_cast<size_t>(p - kw);
            if (len == 1) {
                switch (kw[0]) {
                    case 'v':
                        p = Vertex(p);
                        break;
                    case 'f':
                        p = Face(p);
                        break;
                    case 'o':
                    case 'g':
                        p = Object(p);
                        break;
                    case '#':
                    case 's':
                    case 'l':
                    case 'p':
                        p = LineEnd(p, end) + 1;
                        break;
                    default:
                        p = FailStatement(kw);
                }
            } else if (len == 2 && kw[0] == 'v' && kw[1] == 't') {
                p = TexCoord(p);
            } else if (len == 2 && kw[0] == 'v' && kw[1] == 'n') {
                p = Normal(p);
            } else if (len == 0) {
                // Steps over the '\n' of a line that held only blanks.
                ++p;  // blank line
            } else if (kw[0] == '#' || IsSkippedStatement(std::string_view(kw, len))) {
                p = LineEnd(p, end) + 1;
            } else {
                p = FailStatement(kw);
            }
            if (!p) return false;
        }
        return true;
    }

    // Sets the last object's counts; it has to run after the last Feed and before the mesh is
    // read, which the merge does.
    void Finish() { CloseObject(); }

private:
    [[gnu::cold, gnu::noinline]] const char* Fail(std::string message) {
        // lines was raised at the start of the current line, so this is that line, 1-based within
        // the piece.
        piece_.errorLine = piece_.lines;
        piece_.error = std::move(message);
        return nullptr;
    }
    [[gnu::cold, gnu::noinline]] const char* FailStatement(const char* kw) {
        return Fail("unknown statement '" + Excerpt(kw, end_) + "'");
    }
    [[gnu::cold, gnu::noinline]] const char* FailCorner(const char* what, const char* corner) {
        return Fail(std::string(what) + " in face corner '" + Excerpt(corner, end_) + "'");
    }
    [[gnu::cold, gnu::noinline]] const char* FailNumbers(const char* p, const char* what, int count) {
        // A line that ends early is reported as too few numbers; anything else as a bad number.
        if (*p == '\n' || *p == '#')
            return Fail(std::string("'") + what + "' needs " + std::to_string(count) +
                        (count == 1 ? " number" : " numbers"));
        return Fail(std::string("bad number '") + Excerpt(p, end_) + "' in '" + what + "' statement");
    }
    [[gnu::cold, gnu::noinline]] const char* FailUnexpected(const char* p, const char* what) {
        return Fail(std::string("unexpected '") + Excerpt(p, end_) + "' in '" + what + "' statement");
    }
    [[gnu::cold, gnu::noinline]] const char* FailCornerCount(size_t n) {
        return Fail("a face needs at least 3 corners, this one has " + std::to_string(n));
    }

    // After the statement's values: blanks, an optional comment, the line end.
    const char* EndStatement(const char* p, const char* what) {
        p = SkipBlanks(p);
        if (*p == '\n') return p + 1;
        if (*p == '#') return LineEnd(p, end_) + 1;
        return FailUnexpected(p, what);
    }

    // Reads `count` required and up to `optional` further numbers; the first three go to v.
    const char* Numbers(const char* p, float* v, int count, int optional, const char* what) {
        for (int i = 0; i < count; ++i) {
            p = SkipBlanks(p);
            const char* q = ParseFloat(p, v[i]);
            if (!q || !EndsToken(*q)) return FailNumbers(p, what, count);
            p = q;
        }
        for (int i = 0; i < optional; ++i) {
            p = SkipBlanks(p);
            if (*p == '\n' || *p == '#') break;
            float x;
            const char* q = ParseFloat(p, x);
            if (!q || !EndsToken(*q)) return FailNumbers(p, what, count);
            if (count + i < 3) v[count + i] = x;
            p = q;
        }
        return EndStatement(p, what);
    }

    const char* Vertex(const char* p) {
        float v[3];
        p = Numbers(p, v, 3, 4, "v");
        if (p) mesh_.positions.push_back(Vec3{v[0], v[1], v[2]});
        return p;
    }
    const char* TexCoord(const char* p) {
        // Zeros first, so "vt 0.5" gives (0.5, 0).
        float v[3] = {0, 0, 0};
        p = Numbers(p, v, 1, 2, "vt");
        if (p) mesh_.texcoords.push_back(Vec2{v[0], v[1]});
        return p;
    }
    const char* Normal(const char* p) {
        float v[3];
        p = Numbers(p, v, 3, 0, "vn");
        if (p) mesh_.normals.push_back(Vec3{v[0], v[1], v[2]});
        return p;
    }

    // One index of a corner; component 0 = v, 1 = vt, 2 = vn.
    const char* Index(const char* p, int32_t& out, size_t count, int component, const char* corner) {
        int64_t raw;
        const char* q = ParseIndex(p, raw);
        if (!q) [[unlikely]]
            return FailCorner("bad index", corner);
        if (raw > 0) [[likely]] {
            out = static_cast<int32_t>(raw - 1);
            return q;
        }
        if (raw == 0) return FailCorner("index 0 (indices count from 1)", corner);
        // Relative: resolved against the elements read so far. One that reaches before the first
        // element is marked and reported with the other range errors once the text is read.
        const int64_t resolved = static_cast<int64_t>(count) + raw;
        // Without a known base the result stays relative to this piece and may be negative until
        // the merge adds the first piece's counts.
        if (baseKnown_)
            out = resolved < 0 ? kBadIndex : static_cast<int32_t>(resolved);
        else
            out = static_cast<int32_t>(resolved);
        // corners.size() is the index this corner will have, because it is pushed only after all
        // its indices are read; the fixup encodes that index times 3 plus the component.
        if (!baseKnown_) piece_.fixups.push_back(uint64_t(mesh_.corners.size()) * 3 + uint64_t(component));
        return q;
    }

    // Corners take the forms "v", "v/vt", "v//vn" and "v/vt/vn". Only the start of each face is
    // stored; the end entry for the last face is added by the merge.
    const char* Face(const char* p) {
        const size_t first = mesh_.corners.size();
        for (;;) {
            p = SkipBlanks(p);
            if (*p == '\n' || *p == '#') break;
            const char* const corner = p;
            FaceCorner c;
            if (!(p = Index(p, c.v, mesh_.positions.size(), 0, corner))) return nullptr;
            if (*p == '/') {
                ++p;
                // In "1//3" the second slash skips vt, which stays -1.
                if (*p != '/' && !(p = Index(p, c.vt, mesh_.texcoords.size(), 1, corner))) return nullptr;
                if (*p == '/' && !(p = Index(p + 1, c.vn, mesh_.normals.size(), 2, corner))) return nullptr;
            }
            if (!EndsToken(*p)) [[unlikely]]
                return FailCorner("bad text", corner);
            mesh_.corners.push_back(c);
        }
        const size_t n = mesh_.corners.size() - first;
        if (n < 3) [[unlikely]]
            return FailCornerCount(n);
        mesh_.faceStart.push_back(static_cast<uint32_t>(first));
        return EndStatement(p, "f");
    }

    // The rest of the line, trailing blanks removed, is the name, inner blanks included. The
    // object starts at the current vertex and face counts; the one before it is closed first.
    const char* Object(const char* p) {
        p = SkipBlanks(p);
        const char* const lineEnd = LineEnd(p, end_);
        const char* nameEnd = lineEnd;
        while (nameEnd > p && IsBlank(nameEnd[-1])) --nameEnd;
        CloseObject();
        mesh_.objects.push_back(MeshObject{std::string(p, nameEnd),
                                           static_cast<uint32_t>(mesh_.positions.size()), 0,
                                           static_cast<uint32_t>(mesh_.faceStart.size()), 0});
        return lineEnd + 1;
    }

    // Counts are derived from the current sizes, so an object owns everything read since it
    // opened.
    void CloseObject() {
        MeshObject& o = mesh_.objects.back();
        o.vertexCount = static_cast<uint32_t>(mesh_.positions.size() - o.firstVertex);
        o.faceCount = static_cast<uint32_t>(mesh_.faceStart.size() - o.firstFace);
    }

    Piece& piece_;
    MeshData& mesh_;
    const bool baseKnown_;
    const char* end_ = nullptr;
};

// The source line (1-based) of face number `face` and the text of its corner number `corner`.
std::pair<size_t, std::string> LocateCorner(std::string_view text, size_t face, size_t corner) {
    size_t line = 0, faces = 0, pos = 0;
    while (pos < text.size()) {
        ++line;
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view l = text.substr(pos, eol - pos);
        pos = eol + 1;
        const size_t s = l.find_first_not_of(" \t\r\v\f");
        if (s == std::string_view::npos || l[s] != 'f' || (s + 1 < l.size() && !IsBlank(l[s + 1]))) continue;
        if (faces++ != face) continue;
        size_t t = s + 1, k = 0;
        while (t < l.size()) {
            t = l.find_first_not_of(" \t\r\v\f", t);
            if (t == std::string_view::npos) break;
            if (l[t] == '#') break;
            const size_t e = std::min(l.find_first_of(" \t\r\v\f#", t), l.size());
            if (k++ == corner) return {line, std::string(l.substr(t, e - t))};
            t = e;
        }
        return {line, std::string()};
    }
    return {0, std::string()};
}

}  // namespace

// piece is declared before parser, which holds references into it, so it is built first.
struct ObjPiece::State {
    explicit State(bool first) : parser(piece, first) {}
    Piece piece;
    PieceParser parser;
    bool failed = false;
    bool finished = false;
};

ObjPiece::ObjPiece(bool first) : state_(std::make_unique<State>(first)) {}
ObjPiece::~ObjPiece() = default;

void ObjPiece::Reserve(std::string_view text) { state_->parser.Reserve(EstimateCounts(text)); }

// Sizing from the length alone: 24 MB reserves 1 M positions, 1.5 M texture coordinates, 1 M faces
// and 3 M corners, and no normals.
void ObjPiece::ReserveForLength(size_t bytes) {
    // Short lines of a compact OBJ: "v" lines of about 24 bytes, "vt" of 16, corners of 8.
    Counts c;
    c.v = bytes / 24;
    c.vt = bytes / 16;
    c.f = bytes / 24;
    c.corners = bytes / 8;
    state_->parser.Reserve(c);
}

// Each range must end with '\n'. An empty range changes nothing, and after a failure further text
// is ignored.
bool ObjPiece::Feed(const char* begin, const char* end) {
    if (!state_->failed && begin != end) state_->failed = !state_->parser.Run(begin, end);
    return !state_->failed;
}

// The copy gets the '\n' the parser needs at the end.
bool ObjPiece::FeedLastLine(std::string_view line) {
    std::string copy(line);
    copy += '\n';
    return Feed(copy.data(), copy.data() + copy.size());
}

bool ObjPiece::failed() const { return state_->failed; }

bool MergeObjPieces(std::string_view text, ObjPiece& firstPiece, ObjPiece* secondPiece, MeshData& out,
                    std::string* error) {
    out.clear();
    auto fail = [&](size_t line, const std::string& message) {
        out.clear();
        if (error) *error = "line " + std::to_string(line) + ": " + message;
        return false;
    };
    Piece& first = firstPiece.state_->piece;
    if (firstPiece.failed()) return fail(first.errorLine, first.error);
    firstPiece.state_->parser.Finish();
    MeshData& m = first.mesh;

    if (secondPiece) {
        Piece& second = secondPiece->state_->piece;
        if (secondPiece->failed()) return fail(first.lines + second.errorLine, second.error);
        secondPiece->state_->parser.Finish();
        MeshData& b = second.mesh;
        const auto baseV = static_cast<int64_t>(m.positions.size());
        const auto baseT = static_cast<int64_t>(m.texcoords.size());
        const auto baseN = static_cast<int64_t>(m.normals.size());
        const auto baseC = static_cast<uint32_t>(m.corners.size());
        const auto baseF = static_cast<uint32_t>(m.faceStart.size());
        for (const uint64_t f : second.fixups) {
            FaceCorner& c = b.corners[f / 3];
            int32_t& idx = f % 3 == 0 ? c.v : f % 3 == 1 ? c.vt : c.vn;
            // A fixup from "f -1 ..." read with no positions yet in the second piece holds -1;
            // with 500 positions in the first it becomes 499. A result still negative becomes
            // kBadIndex.
            const int64_t resolved = idx + (f % 3 == 0 ? baseV : f % 3 == 1 ? baseT : baseN);
            idx = resolved < 0 ? kBadIndex : static_cast<int32_t>(resolved);
        }
        m.positions.insert(m.positions.end(), b.positions.begin(), b.positions.end());
        m.texcoords.insert(m.texcoords.end(), b.texcoords.begin(), b.texcoords.end());
        m.normals.insert(m.normals.end(), b.normals.begin(), b.normals.end());
        m.corners.insert(m.corners.end(), b.corners.begin(), b.corners.end());
        m.faceStart.reserve(m.faceStart.size() + b.faceStart.size() + 1);
        // Face starts were offsets into the second piece's corners and now point past the first
        // piece's.
        for (const uint32_t s : b.faceStart) m.faceStart.push_back(s + baseC);
        // The second piece's first object continues the first piece's last one.
        m.objects.back().vertexCount += b.objects.front().vertexCount;
        m.objects.back().faceCount += b.objects.front().faceCount;
        // Later objects of the second piece are rebased onto the merged arrays.
        for (size_t i = 1; i < b.objects.size(); ++i) {
            MeshObject& o = b.objects[i];
            o.firstVertex += static_cast<uint32_t>(baseV);
            o.firstFace += baseF;
            m.objects.push_back(std::move(o));
        }
        b = MeshData{};
    }
    // The closing entry that makes faceStart one longer than the face count.
    m.faceStart.push_back(static_cast<uint32_t>(m.corners.size()));

    // Every index must name an existing element.
    const auto nv = static_cast<uint32_t>(m.positions.size());
    const auto nt = static_cast<uint32_t>(m.texcoords.size());
    const auto nn = static_cast<uint32_t>(m.normals.size());
    const FaceCorner* const corners = m.corners.data();
    const size_t cornerCount = m.corners.size();
    size_t bad = cornerCount;
    for (size_t i = 0; i < cornerCount; ++i) {
        const FaceCorner& c = corners[i];
        // Casting to unsigned turns kBadIndex into a huge value that fails. An absent vt or vn
        // (-1) plus 1 gives 0, which always passes, while a present one must satisfy index + 1 <=
        // count.
        const bool ok = static_cast<uint32_t>(c.v) < nv && static_cast<uint32_t>(c.vt + 1) <= nt &&
                        static_cast<uint32_t>(c.vn + 1) <= nn;
        if (!ok) {
            bad = i;
            break;
        }
    }
    if (bad != cornerCount) {
        // The face holding corner bad: with faceStart [0, 3, 7, 10] and bad = 5, upper_bound
        // points at 7, so face 1 and its corner 5 - 3 = 2.
        const auto it = std::upper_bound(m.faceStart.begin(), m.faceStart.end(), static_cast<uint32_t>(bad));
        const size_t fi = static_cast<size_t>(it - m.faceStart.begin()) - 1;
        auto [line, token] = LocateCorner(text, fi, bad - m.faceStart[fi]);
        return fail(line, "index out of range in face corner '" + token + "' (" + std::to_string(nv) +
                              " vertices, " + std::to_string(nt) + " texture coordinates, " +
                              std::to_string(nn) + " normals)");
    }

    // Objects that own neither vertices nor faces are dropped, such as the unnamed first one when
    // the text opens with "o".
    std::erase_if(m.objects, [](const MeshObject& o) { return o.vertexCount == 0 && o.faceCount == 0; });
    out = std::move(m);
    m = MeshData{};
    return true;
}

namespace {
// Whole lines, then a last line without its line end.
void FeedText(ObjPiece& piece, std::string_view text) {
    // Whole lines are parsed in place; text after the last '\n' is copied with a line end added.
    // Text with no '\n' at all makes the first Feed empty and goes entirely through FeedLastLine.
    const size_t lastLf = text.rfind('\n');
    const size_t whole = lastLf == std::string_view::npos ? 0 : lastLf + 1;
    if (piece.Feed(text.data(), text.data() + whole) && whole < text.size())
        piece.FeedLastLine(text.substr(whole));
}
}  // namespace

bool ParseObj(std::string_view text, MeshData& out, std::string* error, const ObjReadOptions& options) {
    // Split in two at a line end when two threads are worth it.
    size_t split = text.size();
    // threads 2 forces two pieces, 0 chooses them for large texts on machines with at least 2
    // hardware threads, and any other value gives one piece. The split is at the first line end at
    // or after the middle; without one, or at the very end, the text stays whole.
    const bool parallel =
        options.threads == 2 || (options.threads == 0 && text.size() >= options.parallelThreshold &&
                                 std::thread::hardware_concurrency() >= 2);
    if (parallel) {
        const size_t lf = text.find('\n', text.size() / 2);
        if (lf != std::string_view::npos && lf + 1 < text.size()) split = lf + 1;
    }

    ObjPiece first(true);
    ObjPiece second(false);
    std::exception_ptr workerFailure;
    std::thread worker;
    if (split < text.size()) {
        try {
            // The worker captures by reference; every path below joins it before those locals are
            // gone. Its exceptions are stored and rethrown on this thread after the join.
            worker = std::thread([&] {
                try {
                    const std::string_view part = text.substr(split);
                    second.Reserve(part);
                    FeedText(second, part);
                } catch (...) {
                    workerFailure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // When no thread can be started, the first piece takes the whole text.
            split = text.size();  // no thread to be had: one piece
        }
    }
    try {
        // The estimate covers the whole text even when split, since the merge appends the second
        // piece into the first piece's arrays.
        first.Reserve(text);
        FeedText(first, text.substr(0, split));
    } catch (...) {
        // Joined before rethrowing, because a std::thread destroyed while still joinable ends the
        // program.
        if (worker.joinable()) worker.join();
        throw;
    }
    if (worker.joinable()) worker.join();
    if (workerFailure) std::rethrow_exception(workerFailure);
    return MergeObjPieces(text, first, split < text.size() ? &second : nullptr, out, error);
}

}  // namespace mirra
