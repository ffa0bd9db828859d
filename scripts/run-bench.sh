#!/usr/bin/env bash
# Runs every benchmark program of a release build and prints its figures; a benchmark that fails
# is reported and the others still run.
set -uo pipefail
build_dir=${1:-build/release}
shopt -s nullglob
status=0
for bench in "$build_dir"/bench/bench_*; do
  # The build leaves folders beside the programs (bench_*_autogen): only run programs.
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  if ! "$bench" --benchmark_min_time=0.2; then
    echo "run-bench: $(basename "$bench") failed" >&2
    status=1
  fi
done
# Programs measured in a throw-away X desktop over a minute, beside the tools a user would run
# instead: the idle widget host beside top, the app beside conky and btop.
measure() {
  echo "== $1"
  if ! "$(dirname "$0")/../bench/$1" "$2"; then
    echo "run-bench: $1 failed" >&2
    status=1
  fi
}
measure measure-widgets-idle.sh "$build_dir/vesk-widgets"
measure compare-with-conky-btop.sh "$build_dir/vesk"
exit $status
