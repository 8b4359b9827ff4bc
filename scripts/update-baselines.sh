#!/usr/bin/env bash
# Rewrites the committed baseline pictures of the render tests from the current build, on purpose.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
cd build/release
MIRRA_UPDATE_BASELINES=1 ctest -L render --output-on-failure
echo "baselines updated under tests/data/baselines; review them before committing"
