#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan + UBSan, libFuzzer) and runs the container/OBJ fuzzer for a
# bounded time from the seed corpus. Fails on any crash, leak, timeout or sanitizer report.
#   FUZZ_SECONDS  run time in seconds (default 60)
#   FUZZ_JOBS     build jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target mirra_fuzz_load -j "${FUZZ_JOBS:-2}"

fuzzer=build/fuzz/fuzz/mirra_fuzz_load
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
# New inputs go to the scratch folder; the committed seeds stay as they are.
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ "$work" tests/fuzz/corpus
echo "fuzz: no findings in ${seconds} s"
