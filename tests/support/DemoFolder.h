#pragma once
// Copies the demo program folder the build lays down (programs left out), for tests that start
// the main window on a fresh copy of it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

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
