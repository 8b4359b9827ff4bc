#!/bin/sh
# Serves a content site folder (made by `mirra-content site PROGRAMDIR SITEDIR`) with Debian's
# nginx on 127.0.0.1:8008, in the foreground; temporary files, the log and the pid file go to
# SITEDIR/run/. Stop it with Ctrl-C or `kill $(cat SITEDIR/run/nginx.pid)`.
#   scripts/serve-content.sh SITEDIR [PORT]
set -eu
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
    echo "usage: $0 SITEDIR [PORT]" >&2
    [ $# -ge 1 ] && exit 0 || exit 2
fi
site=$(cd "$1" && pwd)
port=${2:-8008}
nginx=${NGINX:-/usr/sbin/nginx}
[ -f "$site/nginx.conf" ] || { echo "$0: $site/nginx.conf is missing (run mirra-content site first)" >&2; exit 1; }
mkdir -p "$site/run"
conf="$site/nginx.conf"
if [ "$port" != 8008 ]; then
    conf="$site/run/nginx-$port.conf"
    sed "s/listen 127.0.0.1:8008;/listen 127.0.0.1:$port;/" "$site/nginx.conf" > "$conf"
fi
echo "serving $site on http://127.0.0.1:$port/ (pid $$)"
exec "$nginx" -p "$site/run" -c "$conf" -e "$site/run/error.log"
