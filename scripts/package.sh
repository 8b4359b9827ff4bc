#!/usr/bin/env bash
# Installs what is missing, builds Mirra (Release) and makes the Debian package
# build/release/mirra_VERSION_amd64.deb with cpack. Install it with
#   sudo apt install ./build/release/mirra_VERSION_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh release
cd build/release
cpack -G DEB -B "$PWD"
deb=$(ls -t mirra_*_amd64.deb | head -n 1)
echo "package: $PWD/$deb ($(du -k "$deb" | cut -f1) KiB)"
