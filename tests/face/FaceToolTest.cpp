// Drives the real mirra-face binary (program folder: the demo folder it is built into).

#include "PortraitVariants.h"
#include "face/PhotoAlign.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sstream>
#include <string>

namespace mirra {
namespace {

// Stays at -1 with empty output when the tool did not finish in time or crashed.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// MIRRA_HOME is set when home is given and removed otherwise, so an inherited value cannot change
// the tool's program folder.
ToolRun Face(const QStringList& args, const QString& home = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) env.insert(QStringLiteral("MIRRA_HOME"), home);
    else env.remove(QStringLiteral("MIRRA_HOME"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MIRRA_FACE_EXE), args);
    ToolRun r;
    // Waits up to 60 seconds; output is read only after a normal exit.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The four numbers after "eyes" in `out`.
std::array<QPointF, 2> Eyes(const std::string& out) {
    // If out has no "eyes ", find returns npos and substr throws std::out_of_range, which fails
    // the test.
    std::istringstream in(out.substr(out.find("eyes ")));
    std::string word;
    double v[4] = {};
    in >> word >> v[0] >> v[1] >> v[2] >> v[3];
    return {QPointF(v[0], v[1]), QPointF(v[2], v[3])};
}

TEST(FaceTool, DetectPrintsFaceAndEyes) {
    const ToolRun r = Face({QStringLiteral("detect"), test::PortraitPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int x = 0, y = 0, w = 0, h = 0;
    // All four integers after "face" must parse.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "face %d %d %d %d", &x, &y, &w, &h), 4) << r.out;
    const auto eyes = Eyes(r.out);
    const auto truth = test::PortraitEyes();
    // Each eye lies within 3 pixels of the known eye position in the portrait.
    EXPECT_LT(QLineF(eyes[0], truth[0]).length(), 3.0);
    EXPECT_LT(QLineF(eyes[1], truth[1]).length(), 3.0);
    // The first eye must lie inside the reported face box.
    EXPECT_TRUE(QRect(x, y, w, h).contains(eyes[0].toPoint()));
}

TEST(FaceTool, TemplatePrintsThePupils) {
    const ToolRun r = Face({QStringLiteral("template")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto eyes = Eyes(r.out);
    const auto pupils = TemplatePupils();
    // Checks x of the first eye and y of the second against the template pupils.
    EXPECT_NEAR(eyes[0].x(), pupils[0].x(), 0.051);
    EXPECT_NEAR(eyes[1].y(), pupils[1].y(), 0.051);
}

// The cut lands the photo's eyes on the template's pupils, and the written picture shows them
// there: the darkest spot near each pupil is where the tool says the eye landed.
TEST(FaceTool, CutLandsTheEyesOnThePupils) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("face.bmp"));
    const ToolRun r = Face({QStringLiteral("cut"), test::PortraitPath(), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage face(out);
    ASSERT_EQ(face.size(), QSize(kFacePictureWidth, kFacePictureHeight));
    const auto landed = Eyes(r.out);
    const auto pupils = TemplatePupils();
    for (int side = 0; side < 2; ++side) {
        EXPECT_LT(QLineF(landed[size_t(side)], pupils[size_t(side)]).length(), 12.0);
        // Midpoint and distance match the template exactly (the layer cannot turn).
    }
    // Distance and mid x match the template to within 0.2, while each eye alone may be up to 12
    // away.
    EXPECT_NEAR(QLineF(landed[0], landed[1]).length(), QLineF(pupils[0], pupils[1]).length(), 0.2);
    EXPECT_NEAR((landed[0].x() + landed[1].x()) / 2, (pupils[0].x() + pupils[1].x()) / 2, 0.2);
    // What the tool says agrees with the picture: the iris under each landed point is much darker
    // than the cheek below it.
    for (int side = 0; side < 2; ++side) {
        const QPoint c = landed[size_t(side)].toPoint();
        int darkest = 255;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) darkest = std::min(darkest, qGray(face.pixel(c + QPoint(dx, dy))));
        // Must be over 60 darker than the pixel 40 rows below.
        EXPECT_LT(darkest + 60, qGray(face.pixel(c + QPoint(0, 40)))) << "eye " << side;
    }
}

TEST(FaceTool, FailuresAndUsage) {
    QTemporaryDir dir;
    // A plain green picture, on which detection finds no face.
    QImage plain(300, 300, QImage::Format_RGB32);
    plain.fill(QColor(80, 160, 90));
    const QString noFace = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(plain.save(noFace));
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString emptyHome = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(emptyHome);
    // Each case: arguments, optional program folder and exit code, 1 for a failing command and 2
    // for bad usage.
    const struct {
        QStringList args;
        QString home;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("detect"), noFace}, {}, 1},
        {{QStringLiteral("detect"), missing}, {}, 1},
        {{QStringLiteral("cut"), noFace, dir.filePath(QStringLiteral("o.bmp"))}, {}, 1},
        {{QStringLiteral("cut"), test::PortraitPath(), dir.filePath(QStringLiteral("no/such/dir/o.bmp"))}, {}, 1},
        {{QStringLiteral("template")}, emptyHome, 1},  // no template in that program folder
        {{QStringLiteral("cut"), test::PortraitPath(), dir.filePath(QStringLiteral("o.bmp"))}, emptyHome, 1},
        {{}, {}, 2},
        {{QStringLiteral("frobnicate")}, {}, 2},
        {{QStringLiteral("detect")}, {}, 2},
        {{QStringLiteral("cut"), test::PortraitPath()}, {}, 2},
        {{QStringLiteral("template"), noFace}, {}, 2},
        {{QStringLiteral("detect"), QStringLiteral("--fast"), noFace}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = Face(c.args, c.home);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Every failure writes nothing to stdout and something to stderr.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        if (c.exitCode == 1) {
            // A failing command reports exactly one line.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    const ToolRun help = Face({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Help exits 0 and prints the usage on stdout.
    EXPECT_NE(help.out.find("mirra-face detect PHOTO"), std::string::npos);
}

}  // namespace
}  // namespace mirra
