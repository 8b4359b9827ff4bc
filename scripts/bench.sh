#!/usr/bin/env bash
# Builds and runs the benchmarks (Release); the last lines are "ratio NAME VALUE".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release container_load_bench
build/release/bench/container_load_bench --benchmark_min_time="${BENCH_MIN_TIME:-0.5}" "$@"
