/*
 * Fills HeadModel from the built-in tables and from facename.ini. BuildStandardHeadTables converts
 * raw vertex rows to head units, keeps a base copy, reorders triangle corners and parses the
 * movement units with their displacements. The loaders read the face parameters, throwing on a
 * value that is not a number. They also read the basic expressions and actions, bounding every
 * count by the sections and keys the file really holds.
 */
#include "expression/HeadModel.h"

#include "expression/HeadTables.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mirra {

// These asserts keep the public constants equal to the table sizes, so the loops below that index
// the tables by them stay in range.
static_assert(HeadModel::kVertexCount == head::kVertexCount);
static_assert(HeadModel::kTriangleCount == head::kTriangleCount);
static_assert(HeadModel::kUnitCount == head::kUnitCount);

QString FaceNameIniPath() { return ResolvePath(QStringLiteral("model\\face\\facename.ini")); }

std::array<float, 3> HeadModel::HeadUnits(const float raw[3]) {
    // Raw (0.5, 0.1, 0.25) becomes (7.5, 0.2, 4.0).
    return {16.0f * raw[0] - 0.5f, 16.0f * raw[1] - 1.4f, 16.0f * raw[2]};
}

std::array<float, 3> HeadModel::DisplayPosition(float x, float y, float z) const {
    // The offsets cross over: x takes para3, y takes para1 and z takes para2. With defaults, (10,
    // 0, 0) shows at (4.15, 31.7, 0).
    return {0.4f * x + FaceParams.para3, 0.4f * y + FaceParams.para1, 0.4f * z + FaceParams.para2};
}

void HeadModel::BuildStandardHeadTables() {
    // Records start as defaults, so only the positions below come from the table; texture, colour
    // and normal fields stay zero.
    HeadVertices.assign(kVertexCount, HeadVertex{});
    for (int k = 0; k < kVertexCount; ++k) {
        const auto p = HeadUnits(head::kVertexTable[k]);
        HeadVertices[k].x = p[0];
        HeadVertices[k].y = p[1];
        HeadVertices[k].z = p[2];
    }
    // The base copy is taken before anything can move the working array.
    HeadBaseVertices = HeadVertices;

    HeadFaces.assign(kTriangleCount, HeadTriangle{});
    for (int t = 0; t < kTriangleCount; ++t) {
        const int32_t* abc = head::kTriangleTable[t];
        HeadFaces[t] = {abc[0], abc[2], abc[1]};  // stored (a, b, c) becomes (a, c, b)
    }

    FapList.assign(kUnitCount, tFap{});
    for (int i = 0; i < kUnitCount; ++i) {
        const char* const* row = head::kUnitDescriptorTable[i];
        tFap& f = FapList[i];
        f.index = QString::fromUtf8(row[0]).toInt();
        f.count = QString::fromUtf8(row[1]).toInt();
        f.unit = QString::fromUtf8(row[2]);
        f.name = QString::fromUtf8(row[3]);
        // Entries are sized by the declared count. When the table holds fewer, the rest stay as
        // vertex 0 with zero displacement; extra table rows are ignored.
        f.entries.assign(f.count, tFapEntry{});
        const head::DisplacementTable& table = head::kDisplacementTables[i];
        const int n = std::min<int>(f.count, table.size);
        for (int e = 0; e < n; ++e) {
            const float* d = table.entries[e];
            // The vertex number is stored as a float in the table and rounded here.
            f.entries[e] = {int32_t(Round(d[0])), d[1], d[2], d[3]};
        }
    }
}

void HeadModel::LoadFaceParameters() { LoadFaceParameters(FaceNameIniPath()); }

void HeadModel::LoadFaceParameters(const QString& iniPath) {
    const IniFile ini(iniPath);
    auto read = [&](const char* key, const char* def, float& into) {
        // A missing key falls back to the default text. For example, a bad para3 leaves para1 and
        // para2 updated and scale unread.
        const QString text = ini.readString(QStringLiteral("para"), QString::fromLatin1(key), QString::fromLatin1(def));
        bool ok = false;
        const double v = ParseReal(text, &ok);
        if (!ok) throw std::runtime_error("facename.ini: '" + text.toStdString() + "' is not a valid floating point value");
        into = float(v);
    };
    read("para1", "31.7", FaceParams.para1);
    read("para2", "0", FaceParams.para2);
    read("para3", "0.15", FaceParams.para3);
    read("scale", "0.55", FaceParams.scale);
}

void HeadModel::LoadExpressionLists() { LoadExpressionLists(FaceNameIniPath()); }

namespace {

// A list count bounded by the sections "<prefix>0", "<prefix>1", … present: at most one past the
// highest numbered one and never above the number of sections, so a damaged count or section
// number cannot make the reader build entries the file lacks.
int boundedListCount(const IniFile& ini, const QString& prefix, int count) {
    int end = 0;
    for (const QString& name : ini.sections()) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int n = QStringView(name).mid(prefix.size()).toInt(&ok);
        // Keeping n below count makes the result never exceed count. With count 10 and sections
        // fac0, fac1, fac5, faclist and ex0, fac5 gives 6. "faclist" fails toInt, and the five
        // sections cap the result at 5. Gaps such as fac2 are still read, with defaults.
        if (ok && n >= 0 && n < count) end = std::max(end, n + 1);
    }
    return std::min(end, int(ini.sections().size()));
}

// An item count bounded by the keys the section holds.
int boundedItemCount(const IniFile& ini, const QString& section, int count) {
    // A negative count becomes 0. The cap counts every key of the section, including index, name
    // and count, so it is only an upper bound.
    return std::clamp(count, 0, int(ini.keys(section).size()));
}

}  // namespace

void HeadModel::LoadExpressionLists(const QString& iniPath) {
    const IniFile ini(iniPath);
    const IniReadBatch batch(ini);
    // Both lists are emptied first, so a missing file or count leaves them empty.
    FacList.clear();
    ExList.clear();
    const int facCount =
        boundedListCount(ini, QStringLiteral("fac"), ini.readInteger(QStringLiteral("faclist"), QStringLiteral("count"), 0));
    for (int i = 0; i < facCount; ++i) {
        const QString sec = QStringLiteral("fac%1").arg(i);
        tFac f;
        // The stored index defaults to i but may differ; the entry still sits at position i.
        f.index = ini.readInteger(sec, QStringLiteral("index"), i);
        f.name = ini.readString(sec, QStringLiteral("name"));
        f.count = boundedItemCount(ini, sec, ini.readInteger(sec, QStringLiteral("count"), 0));
        f.systype = ini.readInteger(sec, QStringLiteral("systype"), 0);
        // A missing fapN key reads as 0.
        for (int j = 0; j < f.count; ++j) f.faps.push_back(ini.readInteger(sec, QStringLiteral("fap%1").arg(j), 0));
        FacList.push_back(std::move(f));
    }
    const int exCount =
        boundedListCount(ini, QStringLiteral("ex"), ini.readInteger(QStringLiteral("exlist"), QStringLiteral("count"), 0));
    for (int i = 0; i < exCount; ++i) {
        const QString sec = QStringLiteral("ex%1").arg(i);
        tFacListItem x;
        x.index = ini.readInteger(sec, QStringLiteral("index"), i);
        x.name = ini.readString(sec, QStringLiteral("name"));
        x.count = boundedItemCount(ini, sec, ini.readInteger(sec, QStringLiteral("count"), 0));
        // Only the exact value 1 turns looping on.
        x.cur = ini.readInteger(sec, QStringLiteral("cur"), 0) == 1;
        for (int j = 0; j < x.count; ++j)
            x.items.push_back({ini.readInteger(sec, QStringLiteral("fac%1").arg(j), 0),
                               ini.readInteger(sec, QStringLiteral("ter%1").arg(j), 0)});
        ExList.push_back(std::move(x));
    }
}

}  // namespace mirra
