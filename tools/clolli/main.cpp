// clolli: drapes a garment over a body with the cloth solver and writes the fitted garment.

#include "platform/Paths.h"
#include "tryon/cloth/ClothMesh.h"
#include "tryon/cloth/ClothPackage.h"
#include "tryon/cloth/ClothSolver.h"

#include "../common/ToolMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Printed on its own for --help, and after the reason on every usage error, since Run receives it
// as well.
constexpr const char* kUsage = R"(usage:
  clolli --package P.zpac --body BODY.obj --out OUT.obj [--root DIR] [--threads N]
  clolli --help

Drapes the garment model the package names over the body and writes the garment with its new
vertex positions to OUT (same vertices in the same order, texture coordinates and faces copied),
through a temporary file and a rename. The package is an INI file: [garment] model, [fabric]
stretch, bend, density, thickness, friction, strain_limit, damping, [solve] gravity, substeps,
iterations, time_limit, duration, settle (see the README for units and defaults).

  --root DIR   folder the package's relative model path starts from (default: $MIRRA_HOME,
               else the folder above this program's own)
  --threads N  threads for the body's distance field (default: all cores)

Lengths in the meshes are body-mesh units (z up, -y to the person's front). While it works it
prints "progress N" lines (N = 0 .. 100) on stdout. SIGTERM or SIGINT stop it without output.
Exit status: 0 done, 1 failed (reason on stderr), 2 bad command line.
)";

using mirra::tool::Failure;
using mirra::tool::UsageError;

// Set only by the signal handler and passed to solve as its cancel flag; atomic so the store made
// in the handler is seen by the solving code.
std::atomic_bool gCancel{false};

// Only sets the flag; the solve then ends as Cancelled, and main writes nothing.
void onSignal(int) { gCancel.store(true); }

struct Args {
    QString package, body, out, root;
    int threads = 0;
};

// Each value flag takes the next argument through value, which advances i so that the value is
// never read as a flag; a repeated flag keeps its last value. Every error throws UsageError, which
// Run turns into exit status 2.
Args ParseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> QString {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == "--package") a.package = value();
        else if (arg == "--body") a.body = value();
        else if (arg == "--out") a.out = value();
        else if (arg == "--root") a.root = value();
        else if (arg == "--threads") {
            bool ok = false;
            // toInt with ok rejects text such as "4x"; without --threads the count stays 0 and
            // goes to the distance field unchanged.
            a.threads = value().toInt(&ok);
            if (!ok || a.threads < 1 || a.threads > 64) throw UsageError{"--threads needs a number 1 .. 64"};
        } else {
            throw UsageError{"unknown argument '" + std::string(arg) + "'"};
        }
    }
    // --root and --threads are optional; the other three are required.
    if (a.package.isEmpty() || a.body.isEmpty() || a.out.isEmpty())
        throw UsageError{"--package, --body and --out are needed"};
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (mirra::tool::PrintHelpIfAsked(argc, argv, kUsage)) return 0;
    // Parsing runs inside Run so that its UsageError prints the usage and returns 2.
    return mirra::tool::Run("clolli", kUsage, [&] {
        const Args a = ParseArgs(argc, argv);
        // Created after parsing; it must exist before applicationDirPath is read for the default
        // root.
        QCoreApplication app(argc, argv);
        // Installed before the long solve so that SIGTERM or SIGINT during it ends without an
        // output file.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        using namespace mirra::cloth;
        auto failIf = [](bool bad, const QString& why) {
            if (bad) throw Failure{why.toStdString()};
        };
        QString why;
        ClothPackage package;
        failIf(!ReadClothPackage(a.package, package, &why), why);
        // Root order: --root, then MIRRA_HOME, then the parent of the program's folder, so a
        // program in X/bin uses X.
        QString root = a.root;
        if (root.isEmpty()) root = qEnvironmentVariable("MIRRA_HOME");
        if (root.isEmpty()) root = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
        const QString model = QFileInfo(package.model).isAbsolute() ? package.model : mirra::ResolvePathIn(root, package.model);
        ClothMesh garment, body;
        failIf(!ReadMeshFile(model, garment, &why), why);
        failIf(!ReadMeshFile(a.body, body, &why), why);
        // Triangles are taken once and reused for setBody; a body without faces fails before any
        // solving.
        const auto bodyTriangles = body.triangles();
        failIf(bodyTriangles.empty(), a.body + QStringLiteral(": no faces"));

        ClothSolver solver(package, MeshUnitsPerMetre());
        SdfOptions field;
        field.threads = a.threads;
        solver.setBody(body.mesh.positions, bodyTriangles, field);
        solver.setGarment(garment.mesh.positions, garment.triangles());
        const SolveReport report = solver.solve(
            [](int p) {
                // Each line is flushed at once, so a process reading stdout sees progress while
                // the solve runs.
                std::printf("progress %d\n", p);
                std::fflush(stdout);
            },
            &gCancel);
        // A cancelled solve is a failure with exit status 1, and nothing is written.
        failIf(report.end == SolveReport::End::Cancelled, QStringLiteral("stopped before the garment settled; nothing written"));
        // ReplacePositions puts the solved positions into the garment and keeps its texture
        // coordinates and faces; the atomic write leaves no partial OUT.
        failIf(!WriteFileAtomically(a.out, ReplacePositions(garment, solver.positions()), &why), why);
        // Only ends other than Cancelled reach this point; the report's end selects the word
        // printed.
        static const char* const kEnds[] = {"settled", "duration", "time limit"};
        std::printf("done %s after %.2f s simulated, rms speed %.4f m/s, %d vertices pushed out\n",
                    kEnds[int(report.end)], report.simulatedSeconds, report.rmsSpeed, report.pushedOut);
        return 0;
    });
}
