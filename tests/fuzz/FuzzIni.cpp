// libFuzzer target over the INI reader (the catalogs, stores and settings files are all INI).
//
// Every section and key listed must be found again by name (in either ASCII letter case), a value
// written must read back, and a rewrite must keep what the other sections hold.

#include "FuzzSupport.h"
#include "platform/Ini.h"

#include <optional>

using namespace mirra;
using mirra::fuzz::Check;

namespace {
bool IsAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    const QString path = scratch.Put(QStringLiteral("t.ini"), data, size);
    IniFile ini(path);
    std::optional<IniReadBatch> batch(ini);  // one look at the file for all the reads
    const QStringList sections = ini.sections();
    for (const QString& s : sections) {
        const bool ascii = IsAscii(s);
        Check(ini.sectionExists(s) && (!ascii || ini.sectionExists(s.toUpper())), "a listed section is found");
        for (const QString& k : ini.keys(s)) {
            Check(ini.valueExists(s, k) && (!ascii || !IsAscii(k) || ini.valueExists(s.toLower(), k.toUpper())),
                  "a listed key is found");
            (void)ini.readString(s, k);
            (void)ini.readInteger(s, k, -7);
            (void)ini.readFloat(s, k, -7.5);
            (void)ini.readBool(s, k);
            (void)ini.readUtf8(s, k);
        }
    }
    // A plain value round-trips through a rewrite of the whole file; other sections keep theirs.
    const QString first = sections.isEmpty() ? QString() : sections.front();
    QStringList before;
    if (!first.isEmpty())
        for (const QString& k : ini.keys(first)) before << ini.readString(first, k);
    batch.reset();
    ini.writeString(QStringLiteral("fuzz"), QStringLiteral("key"), QStringLiteral("value 1"));
    IniFile again(path);
    const IniReadBatch againBatch(again);
    Check(again.readString(QStringLiteral("FUZZ"), QStringLiteral("KEY")) == QStringLiteral("value 1"), "a written value reads back");
    if (!first.isEmpty() && first.compare(QStringLiteral("fuzz"), Qt::CaseInsensitive) != 0 && !first.contains(u']') &&
        first == first.trimmed()) {
        QStringList after;
        for (const QString& k : again.keys(first)) after << again.readString(first, k);
        Check(after == before, "a rewrite keeps the other sections' values");
    }
    return 0;
}
