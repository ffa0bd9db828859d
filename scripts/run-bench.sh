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
# The idle widget host is measured in a throw-away X desktop beside top over the same minute.
echo "== measure-widgets-idle.sh"
if ! "$(dirname "$0")/../bench/measure-widgets-idle.sh" "$build_dir/vesk-widgets"; then
  echo "run-bench: measure-widgets-idle.sh failed" >&2
  status=1
fi
exit $status
