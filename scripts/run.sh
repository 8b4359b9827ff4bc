#!/usr/bin/env bash
# Installs what is missing, builds Mirra (Release) with its demo content and starts it.
# Without a display it runs on a virtual one and saves a screenshot once start-up is done.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh release
app="$PWD/build/release/mirra/mirra"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
shot="${MIRRA_SCREENSHOT:-$PWD/build/release/screenshot.png}"
echo "No display: starting Mirra on a virtual display; the screenshot goes to $shot"
export MIRRA_SCREENSHOT="$shot"
exec bash scripts/with-display.sh "$app" "$@"
