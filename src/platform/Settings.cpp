/*
 * Resolves settings from mirra.ini through ResolvePath: a non-empty environment variable wins,
 * then the trimmed file value, then the caller's default.
 */
#include "platform/Settings.h"

#include "platform/Ini.h"
#include "platform/Paths.h"

namespace mirra {

QString SettingsPath() { return ResolvePath(QStringLiteral("mirra.ini")); }

QString SettingValue(const QString& section, const QString& key, const QString& def, const char* env) {
    if (env) {
        const QString fromEnv = qEnvironmentVariable(env).trimmed();
        if (!fromEnv.isEmpty()) return fromEnv;
    }
    // A new IniFile is made on every call; nothing is cached here.
    const QString value = IniFile(SettingsPath()).readString(section, key).trimmed();
    return value.isEmpty() ? def : value;
}

QString ContentServer() {
    QString server = SettingValue(QStringLiteral("Online"), QStringLiteral("ContentServer"), QString::fromLatin1(kDefaultContentServer),
                                  "MIRRA_CONTENT_SERVER");
    while (server.endsWith(u'/')) server.chop(1);
    return server;
}

}  // namespace mirra
