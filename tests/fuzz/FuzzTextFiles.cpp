// libFuzzer targets over the program's text files read from outside: a scan measurement file,
// a face shape file and face calibration table, Export.ini (the saved outfits) and facename.ini
// (the expressions and face parameters). Built once per file kind (MIRRA_FUZZ_KIND).

#include "FuzzSupport.h"

#include "body/Measurements.h"
#include "expression/HeadModel.h"
#include "face/FaceShape.h"
#include "stage/Outfits.h"

#include <QByteArray>
#include <cmath>
#include <stdexcept>

using namespace mirra;
using mirra::fuzz::Check;

namespace {

// Rejects a result that has both an error and measures. Every value must be finite. Line numbers
// must strictly rise: starting from 0, the first measure needs a line of 1 or more, and no two
// measures may share a line.
[[maybe_unused]] void FuzzScan(const QByteArray& bytes) {
    const ScanParseResult r = ParseScanMeasurements(bytes);
    Check(r.error.isEmpty() || r.measures.empty(), "an error gives no measures");
    int line = 0;
    for (const ScanMeasure& m : r.measures) {
        Check(std::isfinite(m.value), "values are finite");
        Check(m.line > line, "measures in line order");
        line = m.line;
    }
}

// The low three bits of byte 0 give a vertex count from 1 to 8. For example, 0x0B gives 1 + 3 = 4.
// Empty input gives a count of 1 with empty text.
[[maybe_unused]] void FuzzShape(const QByteArray& bytes) {
    // A small vertex count lets the fuzzer reach the end-of-table paths.
    const int count = bytes.isEmpty() ? 1 : 1 + (uchar(bytes[0]) & 7);
    const QByteArray text = bytes.mid(1);
    QString why;
    if (const auto rows = ParseFaceShape(text, count, &why)) {
        Check(int(rows->size()) == count, "a shape has one row per vertex");
        // What is written from the rows reads back as the same rows.
        std::vector<HeadVertex> head(rows->size());
        for (size_t k = 0; k < rows->size(); ++k) {
            // Only the first three values of each row are carried into the head vertices written
            // back.
            head[k].x = (*rows)[k][0];
            head[k].y = (*rows)[k][1];
            head[k].z = (*rows)[k][2];
        }
        bool finite = true;
        for (const auto& r : *rows)
            for (float v : r) finite = finite && std::isfinite(v);
        // The round trip is skipped when any value is NaN or infinite, since a NaN never compares
        // equal to itself and the row comparison would fail.
        if (finite) {
            const auto back = ParseFaceShape(FaceShapeText(head), count);
            Check(back && *back == *rows, "a shape round-trips");
        }
    } else {
        Check(!why.isEmpty(), "a refused shape says why");
    }
    // The same text and count also go through the calibration table parser. Only the row count of
    // an accepted table is checked, and the reason string is not looked at here.
    if (const auto table = ParseFaceCalibrationTable(text, count, &why)) Check(int(table->size()) == count, "a table has one row per vertex");
}

[[maybe_unused]] void FuzzOutfits(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    // The scratch folder lives for the whole process, so each run overwrites Export.ini and the
    // store reads only the current input.
    scratch.Put(QStringLiteral("Export.ini"), data, size);
    const OutfitStore store(scratch.folder());
    for (const TExport& e : store.ReadOutfits()) {
        const QString picture = store.picturePath(e);
        Check(picture.isEmpty() || picture.startsWith(scratch.folder() + u'/'), "a picture stays inside the folder");
    }
}

[[maybe_unused]] void FuzzFaceName(const uint8_t* data, size_t size) {
    static fuzz::Scratch scratch;
    const QString path = scratch.Put(QStringLiteral("facename.ini"), data, size);
    HeadModel model;
    model.LoadExpressionLists(path);
    for (const tFac& f : model.FacList) Check(f.count >= 0 && size_t(f.count) <= f.faps.size(), "a basic expression's count fits");
    for (const tFacListItem& x : model.ExList) Check(x.count >= 0 && size_t(x.count) <= x.items.size(), "an action's count fits");
    // Only std::runtime_error is swallowed. Any other exception leaves the target, and the fuzzer
    // reports it.
    try {
        model.LoadFaceParameters(path);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

// MIRRA_FUZZ_KIND picks one of four helpers at build time. With any other value the target does
// nothing, which is why each helper is marked [[maybe_unused]].
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if MIRRA_FUZZ_KIND == 1
    FuzzScan(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
#elif MIRRA_FUZZ_KIND == 2
    FuzzShape(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
#elif MIRRA_FUZZ_KIND == 3
    FuzzOutfits(data, size);
#elif MIRRA_FUZZ_KIND == 4
    FuzzFaceName(data, size);
#endif
    return 0;
}
