#pragma once
// The nginx configuration that serves a content site folder on loopback: in the foreground, every
// temporary path and the pid file under "<site>/run/", HEAD and byte ranges as nginx gives them.

#include <QString>

namespace mirra {

// `rateLimit` > 0 caps each connection at that many bytes per second (nginx limit_rate).
QString ContentSiteNginxConfig(const QString& siteFolder, int port, qint64 rateLimit = 0);

}  // namespace mirra
