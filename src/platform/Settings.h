#pragma once
// The settings file `mirra.ini` in the program folder, for what the data leaves open (addresses,
// ports, tables). Each value may be overridden by an environment variable, for tests and
// automation. INI semantics as everywhere: a missing file or key gives the caller's default.

#include <QString>

namespace mirra {

// The settings file's real path.
QString SettingsPath();

// The value of `key` in `section` of the settings file; a non-empty environment variable `env`
// (when given) wins over the file. Blanks around the value are trimmed; an empty value gives `def`.
QString SettingValue(const QString& section, const QString& key, const QString& def, const char* env = nullptr);

// The content server: `[Online]` ContentServer, overridden by MIRRA_CONTENT_SERVER; scheme, host
// and port without a trailing slash. The default is written here only.
inline constexpr const char* kDefaultContentServer = "http://127.0.0.1:8008";
QString ContentServer();

}  // namespace mirra
