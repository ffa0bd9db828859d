#!/usr/bin/env bash
# Side by side for 60 seconds: the CPU time of 30 menu-bar samples with all six metrics
# enabled, and of `top -b -d 2` refreshing over the same minute.
# Usage: bench/compare-with-top.sh [build/release]
set -euo pipefail
build=${1:-build/release}
top_log=$(mktemp)
trap 'rm -f "$top_log"' EXIT
/usr/bin/time -f "%U %S" -o "$top_log" top -b -d 2 -n 31 >/dev/null &
"$build/bench/bench_bench_system_sampler" --benchmark_filter=MenuBarMinute \
  --benchmark_format=console 2>/dev/null | grep MenuBarMinute
wait
read -r user system < "$top_log"
awk -v u="$user" -v s="$system" 'BEGIN { printf "top -b -d 2, 60 s: %.0f ms CPU\n", (u + s) * 1000 }'
