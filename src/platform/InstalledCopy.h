#pragma once
// An installed copy: the executables in PREFIX/bin and the packaged content, read-only, in
// PREFIX/share/mirra. Each user works in a program folder of their own, $XDG_DATA_HOME/mirra
// (~/.local/share/mirra by default), seeded from the packaged content on first start.

#include <QString>

namespace mirra {

// The packaged content folder when `exeFolder` is the bin folder of an installed copy: it is named
// "bin", holds no program content of its own (no "model" folder) and ../share/mirra holds the
// content. Empty otherwise (a portable program folder beside the executable).
QString InstalledContentFolder(const QString& exeFolder);

// The user's program folder of an installed copy: $XDG_DATA_HOME/mirra when XDG_DATA_HOME is an
// absolute path, else ~/.local/share/mirra. Without a trailing slash.
QString UserProgramFolder();

// Copies the packaged content into `target` where it is missing; files already there are kept
// (the user's own changes survive an upgrade that brings new content). A fresh folder is built
// beside `target` and renamed into place, so a second process starting at the same time never
// sees half a copy. The marker file ".mirra-seeded" records which content was copied; while it
// matches, nothing is copied again. False, with `error` set, when the copy failed.
bool SeedProgramFolder(const QString& shared, const QString& target, QString* error = nullptr);

// For ProgramFolder(): the user's folder (seeded) when `exeFolder` belongs to an installed copy,
// else `exeFolder` unchanged. A failed seeding is written to stderr; the folder is used anyway.
QString InstalledProgramFolder(const QString& exeFolder);

}  // namespace mirra
