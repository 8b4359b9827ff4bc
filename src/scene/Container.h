#pragma once
// ".mz" model containers and ".mmz" picture containers.
//
// Layout: a signed 32-bit little-endian length L, then one zlib stream (RFC 1950). The payload is
// the first L inflated bytes. A ".mz" payload is text whose first lines (as many as the line rule
// names) are scrambled line by line; a ".mmz" payload is a PNG file.
//
// Inflating: the stream must yield at least L bytes. Bytes it yields beyond L are not part of
// the payload, and bytes after the end of the stream are ignored. When the stream holds exactly
// L bytes it must end there with a correct Adler-32 checksum.
//
// Lines: a payload is split at LF; a CR right before the LF (or as the payload's last byte) ends
// the line too and is not part of it. A last line without LF counts; a final LF does not start
// another line. Scrambling and unscrambling leave the line ends untouched.

#include "platform/Mesh.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class QImage;

namespace mirra {

class ContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which leading lines of a payload are scrambled.
enum class LineRule {
    Head501,    // exactly lines 0..500; the payload must have at least 501 lines
    UpTo501,    // lines 0..min(count, 501) - 1
    AllCapped,  // lines 0..min(count, 10001) - 1
    All,        // every line
};

// "head501", "upto501", "capped", "all" (the names mirra-pack takes).
std::optional<LineRule> LineRuleFromName(std::string_view name);
std::string_view LineRuleName(LineRule rule);

// Key index (1..16) of the line with 0-based index i.
inline int LineKey(size_t lineIndex) { return static_cast<int>(lineIndex % 16) + 1; }

// The substitution of one line (no line end in it) with key index 1..16 (std::out_of_range
// otherwise). Characters outside the alphabet (bytes above 127 included) read as position 0.
std::string UnscrambleLine(std::string_view line, int key);
void UnscrambleLineInPlace(char* line, size_t size, int key);

// The inverse, for producing containers. Throws ContainerError for a character outside the
// alphabet, which could not come back unchanged.
std::string ScrambleLine(std::string_view line, int key);
// Index of the first character outside the alphabet, or npos.
size_t FindNonAlphabetChar(std::string_view line);

// Number of lines by the rule above, counting no further than `cap`.
size_t CountLines(std::string_view text, size_t cap = static_cast<size_t>(-1));

// Unscrambles, in place, the lines the rule names, each with its line key. A Head501 payload of
// fewer than 501 lines throws ContainerError and leaves the text as it was.
void UnscramblePayload(std::string& text, LineRule rule);
// The inverse. Also throws, leaving the text as it was, when a line to be scrambled holds a
// character outside the alphabet (the message names line, column and character).
void ScramblePayload(std::string& text, LineRule rule);

// Payload of the container bytes; ContainerError when they are too short, the length is negative
// or more than the stream could hold, the stream is damaged or ends before L bytes.
std::string InflateContainerBytes(std::string_view bytes);
// Container bytes holding `payload` (zlib stream at the given libdeflate level, 1..12).
std::string PackContainerBytes(std::string_view payload, int level = 9);

// Whole file contents; ContainerError when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes the file through a temporary file in the same folder; ContainerError on failure.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

std::string UnpackContainerToMemory(const std::filesystem::path& container);
// Inflates the container and writes the payload to `target`, replacing any file there.
void UnpackContainer(const std::filesystem::path& container, const std::filesystem::path& target);

struct ContainerLoadOptions {
    // Payloads of at least this size are inflated and parsed at the same time, on two threads
    // (not under the All rule, whose every line must be unscrambled first).
    size_t pipelineThreshold = size_t(4) << 20;
    // Bytes inflated per step while the parser follows.
    size_t stepBytes = size_t(1) << 20;
};

// Unpack, unscramble by the rule, parse the OBJ text. On any failure returns false with the reason
// in `error` and leaves `target` as it was; on success `target` holds the new geometry.
bool LoadMeshFromContainer(const std::filesystem::path& container, MeshData& target, LineRule rule,
                           std::string* error = nullptr, const ContainerLoadOptions& options = {});
// The same from the container's bytes.
bool LoadMeshFromContainerBytes(std::string_view bytes, MeshData& target, LineRule rule,
                                std::string* error = nullptr, const ContainerLoadOptions& options = {});

// ".mmz": writes the PNG payload to `pngTarget`. False, with no message, when the container is
// missing or damaged or does not hold a PNG picture.
bool UnpackPicture(const std::filesystem::path& mmz, const std::filesystem::path& pngTarget);
// The picture of an ".mmz"; a null image on any failure.
QImage LoadPictureFromContainer(const std::filesystem::path& mmz);

bool IsPng(std::string_view bytes);

}  // namespace mirra
