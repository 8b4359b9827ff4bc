/*
 * Reads, writes, packs and unpacks length-prefixed zlib containers and loads OBJ meshes from them.
 * Bytes flow through ReadHeader, then InflatePayload, then per-line substitution with tables built
 * at compile time, then the OBJ reader. Large model payloads take LoadPipelined: this thread
 * inflates into a mapped buffer while a worker unscrambles and parses the whole lines that have
 * arrived, the two sharing progress counters under one mutex. Near the end this thread may parse a
 * tail piece itself, and the pieces are merged. File writes go through a temporary file that is
 * renamed over the target.
 */
#include "scene/Container.h"

#include "platform/ObjReader.h"
#include "scene/ScrambleTables.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <QImage>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace mirra {
namespace {

// Alphabet positions run 1..kAlphabet, so every modular result below is shifted into that range
// rather than 0..kAlphabet-1.
constexpr int kAlphabet = ScrambleAlphabetSize;

// Per key row and column (position mod 6): byte -> byte maps of both directions. Scramble maps
// give 0 for characters outside the alphabet.
struct SubstitutionTables {
    std::array<unsigned char, 256> position{};  // 1..93, 0 = not in the alphabet
    unsigned char unscramble[ScrambleKeyCount][ScrambleKeyWidth][256]{};
    unsigned char scramble[ScrambleKeyCount][ScrambleKeyWidth][256]{};
};

// For alphabet position a and key digit d, unscrambling yields the character at ((a - d) mod n)
// and scrambling the one at ((a + d) mod n), where n is the alphabet size and a result of 0 stands
// for n. The two maps undo each other: if a + d equals n, s is 0 and becomes n, and unscrambling n
// gives n - d = a.
constexpr SubstitutionTables MakeTables() {
    SubstitutionTables t;
    for (int i = 0; i < kAlphabet; ++i)
        t.position[static_cast<unsigned char>(ScrambleAlphabet[static_cast<size_t>(i)])] =
            static_cast<unsigned char>(i + 1);
    for (int k = 0; k < ScrambleKeyCount; ++k) {
        for (int j = 0; j < ScrambleKeyWidth; ++j) {
            const int64_t d = ScrambleKeys[static_cast<size_t>(k)][static_cast<size_t>(j)];
            for (int c = 0; c < 256; ++c) {
                const int64_t a = t.position[static_cast<size_t>(c)];
                // With a = 2 and d = 5, r is -3 here, then n - 3 after the correction below.
                int64_t r = (a - d) % kAlphabet;  // truncating, as the rule is written
                if (r < 0) r += kAlphabet;
                if (r == 0) r = kAlphabet;
                t.unscramble[k][j][c] =
                    static_cast<unsigned char>(ScrambleAlphabet[static_cast<size_t>(r - 1)]);
                // Scrambling leaves bytes outside the alphabet at 0; ScrambleLine and
                // ScramblePayload reject such bytes before they get this far.
                if (a != 0) {
                    int64_t s = (a + d) % kAlphabet;
                    if (s < 0) s += kAlphabet;
                    if (s == 0) s = kAlphabet;
                    t.scramble[k][j][c] =
                        static_cast<unsigned char>(ScrambleAlphabet[static_cast<size_t>(s - 1)]);
                }
            }
        }
    }
    return t;
}

constexpr SubstitutionTables kTables = MakeTables();

// Keys are 1-based; the table row is key - 1.
void CheckKey(int key) {
    if (key < 1 || key > ScrambleKeyCount)
        throw std::out_of_range("scramble key index " + std::to_string(key) + " is not in 1..16");
}

// The column index restarts at 0 on each call, so each line begins at key column 0 and the line
// end, left outside the span, is never substituted.
void Substitute(char* s, size_t n, const unsigned char (&maps)[ScrambleKeyWidth][256]) {
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>(maps[j][static_cast<unsigned char>(s[i])]);
        if (++j == ScrambleKeyWidth) j = 0;
    }
}

// All gives the largest size_t, so CountLines and the line loops have no effective cap.
size_t RuleLimit(LineRule rule) {
    switch (rule) {
        case LineRule::Head501:
        case LineRule::UpTo501:
            return 501;
        case LineRule::AllCapped:
            return 10001;
        case LineRule::All:
            break;
    }
    return static_cast<size_t>(-1);
}

// Calls f(begin, length, lineIndex) for the first `count` lines (line ends excluded).
template <typename F>
void ForEachLine(std::string& text, size_t count, F&& f) {
    // Lines are edited in place through text.data(); the callback may change bytes but must not
    // resize the string.
    char* p = text.data();
    char* const end = p + text.size();
    for (size_t i = 0; i < count && p < end; ++i) {
        char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        char* stop = lf ? lf : end;
        // A CR right before the LF, or as the text's last byte, is left out of the line.
        if (stop > p && stop[-1] == '\r') --stop;
        f(p, static_cast<size_t>(stop - p), i);
        p = lf ? lf + 1 : end;
    }
}

// Lines the rule names, after checking the Head501 minimum.
size_t RuleLines(std::string_view text, LineRule rule) {
    // CountLines stops at the limit, so under Head501 a long text counts exactly 501 lines and a
    // shorter one fails the check.
    const size_t limit = RuleLimit(rule);
    const size_t lines = CountLines(text, limit);
    if (rule == LineRule::Head501 && lines < limit)
        throw ContainerError("the text has only " + std::to_string(lines) +
                             (lines == 1 ? " line" : " lines") + "; the head501 rule needs at least 501");
    return lines;
}

// Printable ASCII is shown both quoted and in hex; any other byte only in hex.
std::string Describe(unsigned char c) {
    char buf[32];
    if (c >= 0x20 && c < 0x7f)
        std::snprintf(buf, sizeof buf, "'%c' (0x%02x)", c, c);
    else
        std::snprintf(buf, sizeof buf, "0x%02x", c);
    return buf;
}

struct Header {
    size_t length;  // L
    const uint8_t* stream;
    size_t streamSize;
};

// The length is 4 little-endian bytes read as signed; bytes 10 00 00 00 give 16. Six bytes are
// needed for the length plus the 2-byte zlib header.
Header ReadHeader(std::string_view bytes) {
    if (bytes.size() < 6)
        throw ContainerError("too short to be a container (" + std::to_string(bytes.size()) + " bytes)");
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                             uint32_t(b[3]) << 24);
    if (length < 0) throw ContainerError("negative payload length " + std::to_string(length));
    const size_t streamSize = bytes.size() - 4;
    // deflate expands at most 1032:1; a larger length cannot be honest.
    if (static_cast<uint64_t>(length) > uint64_t(streamSize) * 1032 + 1024)
        throw ContainerError("payload length " + std::to_string(length) + " is more than " +
                             std::to_string(streamSize) + " compressed bytes can hold");
    // ISA-L takes its input size as uint32_t, so a larger stream cannot be handed over in one
    // piece.
    if (streamSize > std::numeric_limits<uint32_t>::max()) throw ContainerError("container too large");
    return Header{static_cast<size_t>(length), b + 4, streamSize};
}

[[noreturn]] void ThrowDamaged() { throw ContainerError("damaged or truncated zlib stream"); }

// Inflates exactly h.length bytes into `out` with ISA-L (the fastest inflate here), at most `chunk`
// bytes per step, calling progress(bytesSoFar) after each step. The stream must yield at least
// h.length bytes; past them it must either go on or end with a correct checksum.
template <typename Progress>
void InflatePayload(const Header& h, char* out, size_t chunk, Progress&& progress) {
    // ISAL_ZLIB makes the inflate read the zlib header and test the Adler-32 checksum, so a bad
    // checksum reaches the caller as a non-OK return.
    const auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    state->next_in = const_cast<uint8_t*>(h.stream);
    state->avail_in = static_cast<uint32_t>(h.streamSize);
    for (size_t done = 0; done < h.length;) {
        state->next_out = reinterpret_cast<uint8_t*>(out) + done;
        // Each step writes at most `chunk` bytes and never past h.length, so `out` needs only
        // h.length bytes.
        state->avail_out = static_cast<uint32_t>(std::min(chunk, h.length - done));
        const uint32_t inBefore = state->avail_in;
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) ThrowDamaged();
        // total_out is the running total, so progress receives bytes inflated so far, not the
        // step's size.
        const size_t now = state->total_out;
        if (now > done) progress(now);
        if (state->block_state == ISAL_BLOCK_FINISH && now < h.length)
            throw ContainerError("the zlib stream ends after " + std::to_string(now) + " bytes, before the " +
                                 std::to_string(h.length) + " bytes the length field gives");
        // No output and no input consumed means the inflate cannot advance, which happens when the
        // compressed bytes run out.
        if (now == done && state->avail_in == inBefore) ThrowDamaged();  // stuck: the input stops short
        done = now;
    }
    // After the payload, output goes to a small scratch area only to learn whether the stream goes
    // on or ends, reaching its checksum.
    uint8_t scratch[256];
    while (state->block_state != ISAL_BLOCK_FINISH) {
        state->next_out = scratch;
        state->avail_out = sizeof scratch;
        const uint32_t inBefore = state->avail_in;
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) ThrowDamaged();
        // Extra output means the payload was a prefix of a longer stream; no checksum is tested
        // then.
        if (state->avail_out < sizeof scratch) return;  // the stream holds more than the payload
        if (state->block_state != ISAL_BLOCK_FINISH && state->avail_in == inBefore) ThrowDamaged();
    }
}

// Unscrambles the rule's lines among the whole lines [p, end) (or the text's last line when
// `last`), counting lines in `lineIndex`; stops counting once past `limit`.
void UnscrambleLines(char* p, char* const end, bool last, size_t& lineIndex, size_t limit) {
    // lineIndex persists across calls, so each line keeps its key (LineKey of its index) across
    // the worker's successive chunks.
    while (p < end && lineIndex < limit) {
        char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        char* stop = lf ? lf : end;
        // A CR with no LF after it is stripped only on the text's final line, as ForEachLine does.
        if (stop > p && stop[-1] == '\r' && (lf || last)) --stop;
        Substitute(p, static_cast<size_t>(stop - p), kTables.unscramble[LineKey(lineIndex) - 1]);
        ++lineIndex;
        p = lf ? lf + 1 : end;
    }
}

}  // namespace

// Inverse of LineRuleName; an unknown name gives nullopt rather than a default rule.
std::optional<LineRule> LineRuleFromName(std::string_view name) {
    if (name == "head501") return LineRule::Head501;
    if (name == "upto501") return LineRule::UpTo501;
    if (name == "capped") return LineRule::AllCapped;
    if (name == "all") return LineRule::All;
    return std::nullopt;
}

// All and any value outside the enum both give "all".
std::string_view LineRuleName(LineRule rule) {
    switch (rule) {
        case LineRule::Head501:
            return "head501";
        case LineRule::UpTo501:
            return "upto501";
        case LineRule::AllCapped:
            return "capped";
        case LineRule::All:
            break;
    }
    return "all";
}

void UnscrambleLineInPlace(char* line, size_t size, int key) {
    CheckKey(key);
    Substitute(line, size, kTables.unscramble[key - 1]);
}

std::string UnscrambleLine(std::string_view line, int key) {
    std::string s(line);
    UnscrambleLineInPlace(s.data(), s.size(), key);
    return s;
}

// Position 0 marks a byte outside the alphabet, bytes above 127 included.
size_t FindNonAlphabetChar(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (kTables.position[static_cast<unsigned char>(line[i])] == 0) return i;
    return std::string_view::npos;
}

// The whole line is checked before any byte changes; the column in the message is 1-based.
std::string ScrambleLine(std::string_view line, int key) {
    CheckKey(key);
    const size_t bad = FindNonAlphabetChar(line);
    if (bad != std::string_view::npos)
        throw ContainerError("column " + std::to_string(bad + 1) + ": character " +
                             Describe(static_cast<unsigned char>(line[bad])) +
                             " is not in the scramble alphabet");
    std::string s(line);
    Substitute(s.data(), s.size(), kTables.scramble[key - 1]);
    return s;
}

// Each memchr step counts one line, so "a\nb" gives 2, "a\n" gives 1 and empty text 0.
size_t CountLines(std::string_view text, size_t cap) {
    size_t lines = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && lines < cap) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        ++lines;
        p = lf ? static_cast<const char*>(lf) + 1 : end;
    }
    return lines;
}

void UnscramblePayload(std::string& text, LineRule rule) {
    // RuleLines throws before anything is written, which keeps the text unchanged on a Head501
    // failure.
    const size_t lines = RuleLines(text, rule);
    ForEachLine(text, lines,
                [](char* s, size_t n, size_t i) { Substitute(s, n, kTables.unscramble[LineKey(i) - 1]); });
}

void ScramblePayload(std::string& text, LineRule rule) {
    const size_t lines = RuleLines(text, rule);
    // A first pass checks every line to be scrambled, so a bad character throws before the second
    // pass alters any line.
    ForEachLine(text, lines, [](char* s, size_t n, size_t i) {
        const size_t bad = FindNonAlphabetChar(std::string_view(s, n));
        if (bad != std::string_view::npos)
            throw ContainerError("line " + std::to_string(i + 1) + ", column " + std::to_string(bad + 1) +
                                 ": character " + Describe(static_cast<unsigned char>(s[bad])) +
                                 " is not in the scramble alphabet");
    });
    ForEachLine(text, lines,
                [](char* s, size_t n, size_t i) { Substitute(s, n, kTables.scramble[LineKey(i) - 1]); });
}

std::string InflateContainerBytes(std::string_view bytes) {
    const Header h = ReadHeader(bytes);
    // The buffer is sized from the length field, which ReadHeader has already bounded by the
    // stream size.
    std::string out(h.length, '\0');
    // A chunk of h.length inflates in as few steps as ISA-L needs; progress is not wanted here.
    InflatePayload(h, out.data(), h.length, [](size_t) {});
    return out;
}

std::string PackContainerBytes(std::string_view payload, int level) {
    // The length field is read back as signed 32-bit, so larger payloads could not be described.
    if (payload.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ContainerError("payload too large for a container");
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> c(libdeflate_alloc_compressor(level));
    // libdeflate returns no compressor for a level it does not accept.
    if (!c) throw ContainerError("bad compression level " + std::to_string(level));
    const size_t bound = libdeflate_zlib_compress_bound(c.get(), payload.size());
    // The zlib stream is written after 4 bytes left for the length, which are filled once
    // compression has succeeded.
    std::string out(4 + bound, '\0');
    const size_t n = libdeflate_zlib_compress(c.get(), payload.data(), payload.size(), out.data() + 4, bound);
    if (n == 0) throw ContainerError("compression failed");
    out.resize(4 + n);
    const auto len = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((len >> (8 * i)) & 0xff);
    return out;
}

// The reported size only pre-sizes the buffer; the content actually read decides the result.
std::string ReadFileBytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw ContainerError("cannot open '" + path.string() + "': " + std::strerror(errno));
    std::string data;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) data.resize(static_cast<size_t>(size));
    size_t got = std::fread(data.data(), 1, data.size(), f.get());
    data.resize(got);
    // Files that grow or report no size are read to their end.
    char buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, f.get())) data.append(buf, n);
    // End of file stops the loop above silently, so a read error is told apart here.
    if (std::ferror(f.get())) throw ContainerError("cannot read '" + path.string() + "'");
    return data;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path tmp = path;
    // The temporary file sits beside the target, so the rename replaces the target in one step and
    // readers never see a partly written file.
    tmp += ".tmp" + std::to_string(std::random_device{}() % 1000000);
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(tmp.c_str(), "wb"), &std::fclose);
        if (!f) throw ContainerError("cannot write '" + path.string() + "': " + std::strerror(errno));
        const bool ok =
            std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() && std::fflush(f.get()) == 0;
        if (!ok) {
            // The file is closed before it is removed.
            f.reset();
            std::filesystem::remove(tmp);
            throw ContainerError("cannot write '" + path.string() + "'");
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The error_code overload keeps a failed removal from throwing over the rename error.
        std::filesystem::remove(tmp, ec);
        throw ContainerError("cannot write '" + path.string() + "'");
    }
}

// Inflate errors get the file name prefixed; read errors already name the path.
std::string UnpackContainerToMemory(const std::filesystem::path& container) {
    const std::string bytes = ReadFileBytes(container);
    try {
        return InflateContainerBytes(bytes);
    } catch (const ContainerError& e) {
        throw ContainerError("'" + container.string() + "': " + e.what());
    }
}

void UnpackContainer(const std::filesystem::path& container, const std::filesystem::path& target) {
    WriteFileBytes(target, UnpackContainerToMemory(container));
}

namespace {

// Room for a large payload, in huge pages where the system grants them (a fault per 2 MiB instead
// of per 4 KiB while the inflate fills it).
class PayloadBuffer {
public:
    // Anonymous private mappings come zero-filled; a size of 0 maps nothing and data() is null.
    // The huge page advice is a hint whose result is ignored.
    explicit PayloadBuffer(size_t size) : size_(size) {
        void* p = size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : nullptr;
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        if (data_) madvise(data_, size, MADV_HUGEPAGE);
    }
    ~PayloadBuffer() {
        if (data_) munmap(data_, size_);
    }
    // Copies are deleted so one mapping is never unmapped twice.
    PayloadBuffer(const PayloadBuffer&) = delete;
    PayloadBuffer& operator=(const PayloadBuffer&) = delete;
    char* data() const { return data_; }

private:
    char* data_ = nullptr;
    size_t size_;
};

// Parsing goes into a local mesh so `target` is changed only on success.
bool LoadPlain(const Header& h, MeshData& target, LineRule rule, std::string* error) {
    std::string text(h.length, '\0');
    InflatePayload(h, text.data(), h.length, [](size_t) {});
    UnscramblePayload(text, rule);
    MeshData mesh;
    if (!ParseObj(text, mesh, error)) return false;
    target = std::move(mesh);
    return true;
}

// Inflating and parsing at once: this thread inflates the payload step by step while a worker
// unscrambles and parses the lines that have arrived (the first piece). Once the payload is whole
// this thread takes the second half of what is left (the second piece). The outcome is the one of
// the plain sequence: unpack errors first, then the head501 line count, then the OBJ reader's.
bool LoadPipelined(const Header& h, MeshData& target, LineRule rule, std::string* error,
                   const ContainerLoadOptions& options) {
    // Shared state below is guarded by `mutex`. The worker owns text up to `claimed`, never reads
    // beyond `split`, and this thread may parse from `split` to the end only after fixing it under
    // the lock.
    const size_t length = h.length;
    const PayloadBuffer buffer(length);  // written by the inflate before read
    char* const text = buffer.data();
    const size_t limit = RuleLimit(rule);

    std::mutex mutex;
    std::condition_variable arrived;
    size_t available = 0;                 // bytes inflated so far
    bool inflated = false, stop = false;  // payload whole; give up
    size_t split = length;                // the first piece ends here
    size_t claimed = 0;                   // the first piece has taken the text up to here
    bool prefixDone = false;              // the rule's lines all lie before `claimed`
    bool firstFailed = false;             // the first piece met an error

    ObjPiece first(true);
    std::exception_ptr workerFailure;
    auto work = [&] {
        try {
            // The whole worker body runs inside try so an exception is carried to the joining
            // thread instead of ending the process.
            first.ReserveForLength(length);
            size_t pos = 0, lineIndex = 0;
            size_t want = options.stepBytes;  // wait for this many bytes
            for (;;) {
                size_t end = 0;
                bool last = false;
                {
                    std::unique_lock lock(mutex);
                    // Waking on `want` rather than on each progress call lets the worker take
                    // about stepBytes of new text at a time.
                    arrived.wait(lock, [&] { return stop || inflated || available >= want; });
                    if (stop) return;
                    const size_t reach = std::min(available, split);
                    // Only whole lines are taken: the chunk ends after the last LF inside the
                    // reachable text, so a line cut by an unfinished inflate is left for later.
                    const void* lf = reach > pos ? memrchr(text + pos, '\n', reach - pos) : nullptr;
                    if (lf) {
                        end = static_cast<size_t>(static_cast<const char*>(lf) - text) + 1;
                    } else if (inflated && split == length && pos < length) {
                        end = length;  // the last line, without line end
                        last = true;
                    } else if (inflated) {
                        return;  // done: the piece ends at `split` or with the text
                    } else {
                        want = reach + options.stepBytes;  // no whole line yet
                        continue;
                    }
                    // Publishing `claimed` under the lock lets this thread see how far the worker
                    // has taken text when it chooses the split.
                    claimed = end;
                    want = std::min(available, split) + options.stepBytes;
                }
                // The bytes [pos, end) are fully inflated and no other thread touches them, so
                // they are edited outside the lock.
                UnscrambleLines(text + pos, text + end, last, lineIndex, limit);
                const bool ok = last ? first.FeedLastLine(std::string_view(text + pos, end - pos))
                                     : first.Feed(text + pos, text + end);
                pos = end;
                {
                    std::lock_guard lock(mutex);
                    // Once lineIndex passes the rule's limit, all scrambled lines lie before
                    // `claimed`, so text after it needs no unscrambling and can be parsed by
                    // another thread.
                    prefixDone = lineIndex >= limit;
                    firstFailed = !ok;
                }
                if (!ok) return;  // the outcome waits for the inflate to finish
            }
        } catch (...) {
            workerFailure = std::current_exception();
        }
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        // Without a second thread the plain path gives the same outcome.
        return LoadPlain(h, target, rule, error);  // no thread to be had
    }
    // The worker must be stopped and joined before leaving: the buffer it reads is unmapped on
    // return, and a joinable std::thread being destroyed ends the process.
    auto finishWorker = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        arrived.notify_all();
        worker.join();
    };

    try {
        // Progress only publishes the inflated byte count; text below `available` is never
        // rewritten afterwards.
        InflatePayload(h, text, options.stepBytes, [&](size_t now) {
            {
                std::lock_guard lock(mutex);
                available = now;
            }
            arrived.notify_one();
        });
    } catch (...) {
        finishWorker();
        throw;
    }

    // The payload is whole: split what the worker has not taken yet.
    ObjPiece second(false);
    {
        std::lock_guard lock(mutex);
        inflated = true;
        // A split needs the scrambled prefix already handled, no parse failure yet, and at least
        // stepBytes left. For 10 MiB unclaimed, the search starts 5 MiB into the remainder and the
        // split falls just after the first LF found there.
        if (prefixDone && !firstFailed && length - claimed >= options.stepBytes) {
            const void* lf = std::memchr(text + claimed + (length - claimed) / 2, '\n',
                                         (length - claimed) - (length - claimed) / 2);
            // The split must leave at least one byte, so an LF as the text's last byte does not
            // split.
            if (lf && static_cast<const char*>(lf) + 1 < text + length)
                split = static_cast<size_t>(static_cast<const char*>(lf) - text) + 1;
        }
    }
    // The worker wakes to see `inflated` and takes the rest up to `split`.
    arrived.notify_all();
    if (split < length) {
        try {
            const std::string_view part(text + split, length - split);
            second.Reserve(part);
            const size_t lastLf = part.rfind('\n');
            // Text after the last LF is a final line without line end and is fed separately.
            const size_t whole = lastLf == std::string_view::npos ? 0 : lastLf + 1;
            if (second.Feed(part.data(), part.data() + whole) && whole < part.size())
                second.FeedLastLine(part.substr(whole));
        } catch (...) {
            finishWorker();
            throw;
        }
    }
    worker.join();
    // Worker errors are raised only after the inflate has succeeded, so unpack errors take
    // precedence.
    if (workerFailure) std::rethrow_exception(workerFailure);

    const std::string_view whole(text, length);
    // The count is made after inflating so that a short Head501 payload reports after any unpack
    // error, as the plain path does.
    RuleLines(whole, rule);  // throws for a head501 payload under 501 lines
    MeshData mesh;
    // The second piece exists only when a split was made.
    if (!MergeObjPieces(whole, first, split < length ? &second : nullptr, mesh, error)) return false;
    target = std::move(mesh);
    return true;
}

}  // namespace

bool LoadMeshFromContainerBytes(std::string_view bytes, MeshData& target, LineRule rule, std::string* error,
                                const ContainerLoadOptions& options) {
    try {
        const Header h = ReadHeader(bytes);
        // Pipelining needs a rule with a bounded prefix, a large enough payload, a nonzero step (a
        // zero step would give the inflate no room to write) and at least two hardware threads;
        // hardware_concurrency gives 0 when unknown, which picks the plain path.
        if (rule != LineRule::All && h.length >= options.pipelineThreshold && options.stepBytes > 0 &&
            std::thread::hardware_concurrency() >= 2)
            return LoadPipelined(h, target, rule, error, options);
        return LoadPlain(h, target, rule, error);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool LoadMeshFromContainer(const std::filesystem::path& container, MeshData& target, LineRule rule,
                           std::string* error, const ContainerLoadOptions& options) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(container);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    std::string why;
    if (LoadMeshFromContainerBytes(bytes, target, rule, &why, options)) return true;
    // Load errors get the container's path in front.
    if (error) *error = std::string("'").append(container.string()).append("': ").append(why);
    return false;
}

bool IsPng(std::string_view bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // A shorter input gives a shorter view here, which never equals the 8-byte signature.
    return bytes.substr(0, 8) == std::string_view(kSignature, 8);
}

// Every failure, including a failed write, is reported only as false.
bool UnpackPicture(const std::filesystem::path& mmz, const std::filesystem::path& pngTarget) {
    try {
        const std::string png = UnpackContainerToMemory(mmz);
        if (!IsPng(png)) return false;
        WriteFileBytes(pngTarget, png);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QImage LoadPictureFromContainer(const std::filesystem::path& mmz) {
    try {
        const std::string png = UnpackContainerToMemory(mmz);
        if (!IsPng(png)) return QImage();
        // Qt is asked to decode as PNG only after the signature matched.
        return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                                "PNG");
    } catch (const std::exception&) {
        return QImage();
    }
}

}  // namespace mirra
