#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan + UBSan, libFuzzer) and runs each fuzzer for a bounded time
# from its seed corpus: container/OBJ, command port message, INI, garment map (.xcal), scan
# measurement file, face shape file, Export.ini, facename.ini, item address and item path, item
# package (zip listing) and solver package (.zpac). The total time is shared between them. Fails
# on any crash, leak, timeout or sanitizer report.
#   FUZZ_SECONDS  total run time in seconds (default 120)
#   FUZZ_ONLY     run only the fuzzers whose names contain this text
#   FUZZ_JOBS     build jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-120}"
# name:seed corpus:longest input, in the order they run (the port's inputs pass its 64 KiB cap)
fuzzers=(mirra_fuzz_load:tests/fuzz/corpus:65536 mirra_fuzz_port:tests/fuzz/corpus_port:131072
         mirra_fuzz_ini:tests/fuzz/corpus_ini:16384 mirra_fuzz_xcal:tests/fuzz/corpus_xcal:16384
         mirra_fuzz_scan:tests/fuzz/corpus_scan:8192 mirra_fuzz_shape:tests/fuzz/corpus_shape:8192
         mirra_fuzz_outfits:tests/fuzz/corpus_outfits:16384 mirra_fuzz_facename:tests/fuzz/corpus_facename:16384
         mirra_fuzz_address:tests/fuzz/corpus_address:4096 mirra_fuzz_package:tests/fuzz/corpus_package:65536
         mirra_fuzz_zpac:tests/fuzz/corpus_zpac:8192)
if [ -n "${FUZZ_ONLY:-}" ]; then
    only=()
    for entry in "${fuzzers[@]}"; do [[ "${entry%%:*}" == *"$FUZZ_ONLY"* ]] && only+=("$entry"); done
    fuzzers=("${only[@]}")
fi
each=$(( seconds / ${#fuzzers[@]} ))
(( each >= 1 )) || each=1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${fuzzers[@]%%:*}" -j "${FUZZ_JOBS:-2}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
for entry in "${fuzzers[@]}"; do
    name="${entry%%:*}"
    rest="${entry#*:}"
    seeds="${rest%%:*}"
    max_len="${rest#*:}"
    # New inputs go to a scratch folder; the committed seeds stay as they are.
    mkdir -p "$work/$name"
    "build/fuzz/fuzz/$name" -max_total_time="$each" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" "$work/$name" "$seeds"
    echo "fuzz: $name: no findings in ${each} s"
done
echo "fuzz: no findings in ${seconds} s"
