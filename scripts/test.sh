#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Release build's unit,
# GUI and render tests, the parser-heavy unit tests on the asan build, then a short fuzzing run on
# a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
start=$(date +%s)
bash scripts/build.sh release
(cd build/release && ctest --output-on-failure -j"${MIRRA_JOBS:-$(nproc)}")
# The parser-heavy window-free unit tests again under AddressSanitizer and UBSan (the whole unit
# set would double the build). MIRRA_ASAN=0 skips this stage.
if [ "${MIRRA_ASAN:-1}" != 0 ]; then
  asan_start=$(date +%s)
  asan_tests=(platform_ini_test platform_paths_numbers_test platform_obj_reader_test platform_object_transform_test
              scene_container_test scene_character_scene_test scene_pack_tool_test catalog_files_test
              catalog_wardrobe_test online_address_test online_package_test tryon_cloth_files_test person_store_test)
  bash scripts/build.sh asan "${asan_tests[@]}"
  pattern="^($(IFS='|'; echo "${asan_tests[*]}"))\$"
  (cd build/asan && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
     ctest --output-on-failure -j"${MIRRA_JOBS:-$(nproc)}" -R "$pattern")
  echo "asan stage finished in $(( $(date +%s) - asan_start )) s"
fi
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
echo "test run finished in $(( $(date +%s) - start )) s"
