// libFuzzer target over the command port's message path: framing and field parsing.
//
// Byte 0 picks the read size the bytes arrive in (1 to 256); the rest is what a client sends. The
// messages must not depend on how the bytes were cut, every parsed field must be in its range,
// and no framer may hold more than one message's cap.

#include "person/CommandPort.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mirra;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> Frame(std::string_view bytes, size_t step) {
    MessageFramer f;
    std::vector<std::string> out;
    while (!bytes.empty()) {
        const size_t n = std::min(step, bytes.size());
        for (auto& m : f.feed(bytes.substr(0, n))) out.push_back(std::move(m));
        Check(f.buffered() <= kMaxPortMessageBytes, "a framer holds at most one message's cap");
        bytes.remove_prefix(n);
    }
    if (auto rest = f.finish()) out.push_back(std::move(*rest));
    Check(f.buffered() == 0, "the close empties the framer");
    return out;
}

void CheckMessage(std::string_view bytes) {
    const PortMessage m = ParsePortMessage(bytes);
    const tSocketInfo& i = m.info;
    Check(i.sex == -1 || i.sex == 1 || i.sex == 2, "sex in range");
    Check(i.bodyType == -1 || (i.bodyType >= 1 && i.bodyType <= 3), "body type in range");
    Check(i.measures.size() <= size_t(kMaxPortMeasures), "measure count capped");
    for (float v : i.measures) Check(v == -1 || (v > 0 && v <= 1000), "measures in range");
    for (const QString* s : {&i.name, &i.headPicture})
        for (QChar c : *s) Check(c.category() != QChar::Other_Control, "no control characters in text fields");
    Check(i.name == i.name.trimmed(), "the name is trimmed");
    Check(!m.text.contains(QChar(0)), "the shown text has no NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t step = size_t(data[0]) + 1;
    const std::vector<std::string> whole = Frame(rest, rest.size() + 1);
    Check(Frame(rest, step) == whole, "messages do not depend on the read size");
    for (const std::string& m : whole) {
        Check(m.find('\n') == std::string::npos, "messages hold no LF");
        CheckMessage(m);
    }
    CheckMessage(rest);
    return 0;
}
