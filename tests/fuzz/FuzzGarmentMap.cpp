// libFuzzer target over the garment map reader (".xcal": a container whose every line is
// scrambled). Byte 0 bit 0 set: the rest is the map's text, packed and scrambled here so the line
// parser is reached; clear: the rest is the file's bytes as they are.

#include "FuzzSupport.h"
#include "scene/Container.h"
#include "scene/SlotLoading.h"

#include <cmath>
#include <string>

using namespace mirra;
using mirra::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t lines = size_t(-1);
    if (data[0] & 1) {
        try {
            ScramblePayload(bytes, LineRule::All);
        } catch (const ContainerError&) {
            return 0;
        }
        lines = CountLines(bytes);
        bytes = PackContainerBytes(bytes, 1);
    }
    const QString path = scratch.Put(QStringLiteral("map.xcal"), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::vector<GarmentMapLine> map = ReadGarmentMap(path);
    Check(map.size() <= lines, "no more map lines than text lines");
    return 0;
}
