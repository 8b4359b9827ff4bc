#pragma once
// Review renders of the hairstyles and accessories on the standard figures.

#include <QString>

namespace mirra::accessorygen {

QString RenderWardrobePreviews(const QString& programDir, const QString& outDir);

}  // namespace mirra::accessorygen
