/*
 * Builds the text of an nginx configuration for one content site folder, with every path quoted as
 * one nginx word and every runtime file placed under the site's run folder. The template's
 * numbered placeholders are filled by a chain of arg calls, each of which takes the lowest numbers
 * still left.
 */
#include "online/NginxConfig.h"

#include <pwd.h>
#include <unistd.h>

namespace mirra {

namespace {
// A path as one nginx word: quoted, so folders with spaces keep working.
QString Quoted(QString path) {
    // Backslashes are doubled before quotes are escaped, so the backslash added in front of a
    // quote is not doubled again: a"b\c becomes "a\"b\\c".
    path.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + path + u'"';
}
}  // namespace

QString ContentSiteNginxConfig(const QString& siteFolder, int port, qint64 rateLimit) {
    const QString run = siteFolder + QStringLiteral("/run");
    // Empty unless the effective user is root; then it names the account of uid 0, so the workers
    // keep root's rights.
    QString user;
    // A master started as root would hand the workers to "nobody", who may not read the site.
    if (geteuid() == 0)
        if (const passwd* pw = getpwuid(0))
            user = QStringLiteral("user %1;\n").arg(QString::fromLocal8Bit(pw->pw_name));
    // Placeholders: %1 user, %2 pid file, %3 port, %4 root, %5 rate line, %6 error log, %7 to %11
    // temporary folders. A rateLimit of 65536 gives "limit_rate 65536;" inside the server block;
    // zero or less leaves %5 empty and sets no cap.
    QString text =
        QStringLiteral(
            "# The content site of Mirra; started by scripts/serve-content.sh (nginx -p SITE -c "
            "SITE/nginx.conf).\n"
            "%1daemon off;\n"
            "worker_processes 1;\n"
            "pid %2;\n"
            "error_log %6 warn;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "    access_log off;\n"
            "    client_body_temp_path %7;\n"
            "    proxy_temp_path %8;\n"
            "    fastcgi_temp_path %9;\n"
            "    uwsgi_temp_path %10;\n"
            "    scgi_temp_path %11;\n"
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
            .arg(user, Quoted(run + QStringLiteral("/nginx.pid")))
            .arg(port)
            .arg(Quoted(siteFolder), rateLimit > 0 ? QStringLiteral("        limit_rate %1;\n").arg(rateLimit) : QString(),
                 Quoted(run + QStringLiteral("/error.log")), Quoted(run + QStringLiteral("/body")),
                 Quoted(run + QStringLiteral("/proxy")), Quoted(run + QStringLiteral("/fastcgi")))
            .arg(Quoted(run + QStringLiteral("/uwsgi")), Quoted(run + QStringLiteral("/scgi")));
    return text;
}

}  // namespace mirra
