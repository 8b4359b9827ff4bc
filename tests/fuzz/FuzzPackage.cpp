// libFuzzer target over the item package check (a zip archive listing read with libarchive):
// the input is the archive's bytes, checked for item "x1" with marker "x1.mz" under small limits.

#include "FuzzSupport.h"
#include "online/PackageInstaller.h"

using namespace mirra;
using mirra::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    const QString path = scratch.Put(QStringLiteral("x1.exe"), data, size);
    PackageLimits limits;
    limits.maxEntries = 16;
    limits.maxBytes = 1 << 20;
    limits.maxEntryBytes = 1 << 19;
    const QString name = QStringLiteral("x1");
    const PackageVerdict v = CheckPackage(path, name, {QStringLiteral("x1.mz")}, limits);
    if (!v.ok) {
        Check(!v.error.isEmpty() && !v.error.contains(u'\n'), "a refused package says why in one line");
        return 0;
    }
    Check(v.error.isEmpty(), "an accepted package has no error");
    Check(v.marker.compare(QStringLiteral("x1.mz"), Qt::CaseInsensitive) == 0, "the marker is found");
    Check(v.files.contains(v.marker), "the marker is among the files");
    Check(v.files.size() <= limits.maxEntries, "entries are capped");
    Check(v.bytes <= limits.maxBytes, "unpacked bytes are capped");
    for (const QString& f : v.files) Check(IsItemFileName(f, name), "every entry is a file of the item");
    return 0;
}
