#pragma once
// Copies the demo program folder the build lays down (programs left out), for tests that start
// the main window on a fresh copy of it, and the main() of such tests.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "shell/Application.h"
#include "SceneFrames.h"

inline bool CopyDemoFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        if (QFileInfo(src).isExecutable() && !rel.contains(u'/')) continue;  // the programs themselves
        const QString dst = to + u'/' + rel;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst)) return false;
    }
    return true;
}

// With MIRRA_SHOTS set to a folder, saves the window there as NAME.png once its view has drawn.
inline void SaveWindowShot(QWidget& window, mirra::SceneView* view, const QString& name) {
    if (qEnvironmentVariableIsEmpty("MIRRA_SHOTS")) return;
    WaitForIdleView(view);
    window.grab().save(qEnvironmentVariable("MIRRA_SHOTS") + u'/' + name + QStringLiteral(".png"));
}

// Runs the tests with the program folder on a fresh copy of the demo folder named by
// MIRRA_PROGRAM_DIR; 1 when there is none.
inline int RunOnDemoCopy(int argc, char** argv) {
    UseTestSurfaceFormat();
    mirra::Application app(argc, argv);
    QTemporaryDir home;
    const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
    if (demo.isEmpty() || !CopyDemoFolder(demo, home.path())) {
        std::fprintf(stderr, "no demo program folder at %s\n", qPrintable(demo));
        return 1;
    }
    mirra::SetProgramFolder(home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
