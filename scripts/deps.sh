#!/usr/bin/env bash
# Installs the Debian 12 packages Mirra needs to build, run and test. Idempotent and quiet:
# only missing packages are fetched.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  clang libclang-rt-14-dev
  qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins
  libopenscenegraph-dev openscenegraph
  libdeflate-dev libisal-dev zlib1g-dev libtinyobjloader-dev libtinygltf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libgl1-mesa-dri mesa-utils
  xvfb xauth fonts-wqy-microhei glslang-tools
  help2man dpkg-dev desktop-file-utils
  libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  libespeak-ng-dev espeak-ng-data qt6-multimedia-dev unicode-data
  libcurl4-openssl-dev libarchive-dev nginx-light qt6-webengine-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
