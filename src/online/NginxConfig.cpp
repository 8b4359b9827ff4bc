#include "online/NginxConfig.h"

#include <pwd.h>
#include <unistd.h>

namespace mirra {

QString ContentSiteNginxConfig(const QString& siteFolder, int port, qint64 rateLimit) {
    const QString run = siteFolder + QStringLiteral("/run");
    QString user;
    // A master started as root would hand the workers to "nobody", who may not read the site.
    if (geteuid() == 0)
        if (const passwd* pw = getpwuid(0))
            user = QStringLiteral("user %1;\n").arg(QString::fromLocal8Bit(pw->pw_name));
    QString text =
        QStringLiteral(
            "# The content site of Mirra; started by scripts/serve-content.sh (nginx -p SITE -c "
            "SITE/nginx.conf).\n"
            "%1daemon off;\n"
            "worker_processes 1;\n"
            "pid %2/nginx.pid;\n"
            "error_log %2/error.log warn;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "    access_log off;\n"
            "    client_body_temp_path %2/body;\n"
            "    proxy_temp_path %2/proxy;\n"
            "    fastcgi_temp_path %2/fastcgi;\n"
            "    uwsgi_temp_path %2/uwsgi;\n"
            "    scgi_temp_path %2/scgi;\n"
            "    types {\n"
            "        text/html html htm;\n"
            "        text/plain sha256 txt;\n"
            "        image/png png;\n"
            "        image/jpeg jpg;\n"
            "        image/bmp bmp;\n"
            "        application/octet-stream exe zip;\n"
            "    }\n"
            "    default_type application/octet-stream;\n"
            "    charset utf-8;\n"
            "    sendfile on;\n"
            "    server {\n"
            "        listen 127.0.0.1:%3;\n"
            "        root %4;\n"
            "%5"
            "        location / { }\n"
            "    }\n"
            "}\n")
            .arg(user, run)
            .arg(port)
            .arg(siteFolder,
                 rateLimit > 0 ? QStringLiteral("        limit_rate %1;\n").arg(rateLimit) : QString());
    return text;
}

}  // namespace mirra
