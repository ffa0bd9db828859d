#!/usr/bin/env bash
# The processor detail open beside btop, repeatable: every round starts, for each Vesk given in
# turn, a throw-away X desktop with a trayer panel, opens the processor detail by clicking its
# tray item, starts btop (2 s updates, 80 × 24) beside it and reads the CPU time of both over the
# same SECONDS: Vesk's with every process below it and its X server's (the desktop is Vesk's
# alone), btop's with the terminal process that carries its output. Several programs (an old and
# a new build) alternate within each round, so every pair sees the same load. Prints one line per
# measurement and the load average.
# Usage: bench/compare-detail-with-btop.sh [-r ROUNDS] [-s SECONDS] [path/to/vesk ...]
set -euo pipefail
. "$(dirname "$0")/../scripts/idle-desktop.sh"
round_options "$@" || { echo "usage: $0 [-r ROUNDS] [-s SECONDS] [path/to/vesk ...]" >&2; exit 2; }
shift "$options"
[ $# -gt 0 ] || set -- build/release/vesk
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
for p in Xvfb trayer xdpyinfo xdotool btop script dbus-run-session; do
  command -v $p >/dev/null || { echo "compare-detail-with-btop: missing $p (scripts/setup.sh)" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)
here=$(dirname "$0")

# One measurement in a subshell of its own, so its desktop is gone when it returns.
measure_once() (
  . "$here/../scripts/idle-desktop.sh"
  start_idle_desktop compare-detail-with-btop "$1"
  open_processor_detail compare-detail-with-btop
  start_btop
  sleep 3
  local app_before btop_before
  app_before=$(( $(tree_ticks "$app") + $(tree_ticks "$xserver") ))
  btop_before=$(( $(tree_ticks "$btop") + $(tree_ticks "$terminal") ))
  sleep "$secs"
  echo "$(( $(tree_ticks "$app") + $(tree_ticks "$xserver") - app_before ))" \
       "$(( $(tree_ticks "$btop") + $(tree_ticks "$terminal") - btop_before ))"
)

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-50s %10s %10s %8s %s\n' round program "vesk CPU" "btop CPU" vesk/btop "load average"
for round in $(seq "$rounds"); do
  for program in "${programs[@]}"; do
    read -r vesk_ticks btop_ticks < <(measure_once "$program") || true
    [ -n "${btop_ticks:-}" ] || { echo "compare-detail-with-btop: no measurement of $program" >&2; exit 1; }
    awk -v r="$round" -v p="$program" -v a="$vesk_ticks" -v b="$btop_ticks" -v hz="$hz" \
        -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
        'BEGIN { printf "%-6s %-50s %8.2f s %8.2f s %8s %s\n", r, p, a / hz, b / hz,
                 (b > 0 ? sprintf("%.2f", a / b) : "-"), load }'
  done
done
