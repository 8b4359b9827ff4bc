#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Release build's unit,
# GUI and render tests, then a short fuzzing run on a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
start=$(date +%s)
bash scripts/build.sh release
(cd build/release && ctest --output-on-failure -j"${MIRRA_JOBS:-$(nproc)}")
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
echo "test run finished in $(( $(date +%s) - start )) s"
