#pragma once
// Review pictures of the scenery and faces of a program folder: the backgrounds, each 3D set seen
// from the default camera with the standard female standing in it, the face pictures on the head,
// the face outline over face "0", and a sheet of every system expression.

#include <QString>
#include <QStringList>

namespace mirra::scenery {

// Writes the pictures into `outFolder` and returns their paths.
QStringList RenderSceneryPreviews(const QString& programFolder, const QString& outFolder);

}  // namespace mirra::scenery
