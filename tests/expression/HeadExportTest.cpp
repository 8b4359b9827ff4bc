// `mirra-content head-export HEAD.obj UNITS.txt`: the form content makers and other checks rely on.

#include "expression/HeadTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace mirra::head;

namespace {

// Runs the content tool through the shell with its error output dropped. Returns the exit code, or
// -1 when the process did not end by exiting.
int runTool(const QString& args) {
    const std::string cmd = std::string(MIRRA_CONTENT_TOOL) + " " + args.toStdString() + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps trimmed lines that are not blank and do not start with '#'. A file that will not open
// gives an empty list, so the count checks fail instead of the test crashing.
QList<QByteArray> dataLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty() && !l.startsWith('#')) out << l.trimmed();
    return out;
}

// OBJ faces are one-based, hence the +1. Floats are compared exactly, so the export must print
// values that read back to the same float.
TEST(HeadExport, ObjAndUnitsCarryTheTablesExactly) {
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("head.obj")), units = dir.filePath(QStringLiteral("units.txt"));
    ASSERT_EQ(runTool(QStringLiteral("head-export %1 %2").arg(obj, units)), 0);

    int v = 0, f = 0;
    for (const QByteArray& l : dataLines(obj)) {
        const QList<QByteArray> w = l.split(' ');
        ASSERT_EQ(w.size(), 4) << l.constData();
        if (w[0] == "v") {
            // Checked before indexing, so surplus lines stop the test instead of reading past the
            // table.
            ASSERT_LT(v, kVertexCount);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(w[c + 1].toFloat(), kVertexTable[v][c]) << "v line " << v;
            ++v;
        } else {
            ASSERT_EQ(w[0], "f");
            ASSERT_LT(f, kTriangleCount);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(w[c + 1].toInt(), kTriangleTable[f][c] + 1) << "f line " << f;
            ++f;
        }
    }
    EXPECT_EQ(v, kVertexCount);
    EXPECT_EQ(f, kTriangleCount);

    // One line per displacement entry in unit order, as "unit vertex dx dy dz". row runs across
    // all units.
    const QList<QByteArray> lines = dataLines(units);
    ASSERT_EQ(lines.size(), kUnitEntryCount);
    int row = 0;
    for (int u = 0; u < kUnitCount; ++u) {
        for (int e = 0; e < kDisplacementTables[u].size; ++e, ++row) {
            const QList<QByteArray> w = lines[row].split(' ');
            const float* d = kDisplacementTables[u].entries[e];
            ASSERT_EQ(w.size(), 5) << lines[row].constData();
            EXPECT_EQ(w[0].toInt(), u);
            // The vertex number is stored as a float and compared after truncation.
            EXPECT_EQ(w[1].toInt(), int(d[0]));
            EXPECT_EQ(w[2].toFloat(), d[1]);
            EXPECT_EQ(w[3].toFloat(), d[2]);
            EXPECT_EQ(w[4].toFloat(), d[3]);
        }
    }
}

// A missing second path must exit with 2 and an unknown command with any nonzero code, and neither
// may leave a file.
TEST(HeadExport, WrongUseWritesNothing) {
    QTemporaryDir dir;
    EXPECT_EQ(runTool(QStringLiteral("head-export %1").arg(dir.filePath(QStringLiteral("only.obj")))), 2);
    EXPECT_NE(runTool(QStringLiteral("no-such-command")), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
