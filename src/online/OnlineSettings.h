#pragma once
// Where the content site is: `[Online]` in mirra.ini (ContentServer, HomePage, SupportUrl), the
// server overridden by MIRRA_CONTENT_SERVER. Every address of the site is formed here.

#include "platform/Settings.h"

#include <QString>

namespace mirra {

// ContentServer() (scheme, host and port) is in platform/Settings.h.
// The home page and the support page for the link buttons (the site's own pages by default).
QString HomePageUrl();
QString SupportPageUrl();

// server + "/data/files/mirra/": the prefix of every item address.
QString ContentFolderUrl();
// server + "/sucai/": packages of items handed over by path.
QString HandOverPackagesUrl();

// Catalog pages, opened with a double slash after the host.
QString GarmentPageUrl(bool male);
QString HairstylePageUrl(bool male);
// Background pages: `threeD` false for "Scene/2D", true for "Scene/3D".
QString BackgroundPageUrl(bool threeD);
QString HeadPageUrl();
// Shop addresses written into hairstyle and accessory descriptors.
QString HairShopUrl();
QString AccessoryShopUrl();

}  // namespace mirra
