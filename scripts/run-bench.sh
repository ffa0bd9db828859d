#!/usr/bin/env bash
# Runs every benchmark program of a release build.
set -euo pipefail
build_dir=${1:-build/release}
shopt -s nullglob
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] && "$bench" --benchmark_min_time=0.2
done
