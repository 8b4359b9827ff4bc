// head-export: the built-in head tables as files for content makers.

#include "Commands.h"

#include "expression/HeadTables.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>
#include <cstdio>

namespace mirra::content {

namespace {

// Shortest text that reads back as the same float.
QByteArray number(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    QByteArray s(buf, int(r.ptr - buf));
    // to_chars without a format or precision gives the shortest text that reads back as the same
    // float; negative zero would come out as "-0" and is written as "0".
    return s == "-0" ? QByteArray("0") : s;
}

bool save(const QString& path, const QByteArray& text) {
    QSaveFile f(path);
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves any existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        std::fprintf(stderr, "mirra-content head-export: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int HeadExport(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mirra-content head-export HEAD.obj UNITS.txt\n");
        return 2;
    }
    QByteArray obj;
    obj += "# Mirra built-in head: raw vertex rows 0..2925, stored triangles (a, b, c) as f a+1 b+1 c+1\n";
    for (const auto& row : head::kVertexTable)
        obj += "v " + number(row[0]) + ' ' + number(row[1]) + ' ' + number(row[2]) + '\n';
    // OBJ indices start at 1, so each stored index is written plus one; a stored triangle (0, 5,
    // 7) becomes "f 1 6 8".
    for (const auto& t : head::kTriangleTable)
        obj += "f " + QByteArray::number(t[0] + 1) + ' ' + QByteArray::number(t[1] + 1) + ' ' +
               QByteArray::number(t[2] + 1) + '\n';

    QByteArray units;
    for (int i = 0; i < head::kUnitCount; ++i) {
        const head::DisplacementTable& table = head::kDisplacementTables[i];
        for (int e = 0; e < table.size; ++e) {
            const float* d = table.entries[e];
            // One line per entry: unit index, vertex index rounded from the entry's first float,
            // then its three displacement components.
            units += QByteArray::number(i) + ' ' + QByteArray::number(qRound(d[0])) + ' ' + number(d[1]) + ' ' +
                     number(d[2]) + ' ' + number(d[3]) + '\n';
        }
    }
    // The units file is written only after the head file succeeds; either failure gives exit code
    // 1.
    return save(args[0], obj) && save(args[1], units) ? 0 : 1;
}

}  // namespace mirra::content
