/*
 * Forms the content site's addresses from ContentServer(). Only the home and support pages are
 * read from the Online section, with a page of the site passed as their fallback.
 */
#include "online/OnlineSettings.h"

#include "platform/Settings.h"

namespace mirra {

namespace {

const QString kSection = QStringLiteral("Online");

}  // namespace

QString HomePageUrl() {
    return SettingValue(kSection, QStringLiteral("HomePage"),
                        ContentServer() + QStringLiteral("/index.html"));
}

QString SupportPageUrl() {
    return SettingValue(kSection, QStringLiteral("SupportUrl"),
                        ContentServer() + QStringLiteral("/support.html"));
}

// Ends in "/" so item paths append directly: BackgroundPageUrl(true) gives server +
// "/data/files/mirra/Scene/3D/Scene.html".
QString ContentFolderUrl() { return ContentServer() + QStringLiteral("/data/files/mirra/"); }
QString HandOverPackagesUrl() { return ContentServer() + QStringLiteral("/sucai/"); }

QString GarmentPageUrl(bool male) {
    // The catalog pages keep a double slash after the server, unlike the addresses built on
    // ContentFolderUrl.
    return ContentServer() + (male ? QStringLiteral("//data/files/mirra/nan-cloth.html")
                                   : QStringLiteral("//data/files/mirra/nv-cloth.html"));
}

QString HairstylePageUrl(bool male) {
    return ContentServer() + (male ? QStringLiteral("//data/files/mirra/nan-faxing.html")
                                   : QStringLiteral("//data/files/mirra/nv-faxing.html"));
}

QString BackgroundPageUrl(bool threeD) {
    return ContentFolderUrl() +
           (threeD ? QStringLiteral("Scene/3D/Scene.html") : QStringLiteral("Scene/2D/Scene.html"));
}

QString HeadPageUrl() { return ContentFolderUrl() + QStringLiteral("head/female/nv-head.html"); }
QString HairShopUrl() { return ContentServer() + QStringLiteral("//a/faxing/"); }
QString AccessoryShopUrl() { return ContentServer() + QStringLiteral("//a/peishi/"); }

}  // namespace mirra
