#pragma once
// The one-item descriptors of an installed item, in the program folder: "Clothtmp.ini"
// (section "cloth-1"), "Hairtmp.ini" ("hair-1") and "Peishitmp.ini" ("Peishi-1"), in the key set of
// the matching catalog, read back into one catalog record and deleted by the installer's caller.
// Counts copied from the item's own description are bounded by what that description holds.

#include "online/ItemAddress.h"

#include <QString>

namespace mirra {

// Each returns the descriptor's real path, or an empty string (and `why`) when the item cannot be
// described: a garment whose type is neither the name's first digit nor a valid "ClothType", an
// accessory outside the twelve categories.
QString WriteGarmentDescriptor(const QString& Folder, const QString& Name, QString* why = nullptr);
QString WriteHairDescriptor(const QString& Folder, const QString& Name, QString* why = nullptr);
QString WriteAccessoryDescriptor(const QString& Folder, const QString& Name, QString* why = nullptr);

// The descriptor an installed item of `kind` needs before its tile is made: garments, hairstyles
// and accessories; backgrounds and head pictures have none (an empty path and no `why`).
QString WriteDescriptorFor(ItemKind kind, const QString& Folder, const QString& Name, QString* why = nullptr);

}  // namespace mirra
