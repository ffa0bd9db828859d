#!/usr/bin/env bash
# Measures an idle Vesk: all six metric items enabled, no popover, for SECONDS (default 60) in
# a throw-away X desktop with a tray host. Prints the app's CPU time and resident memory beside
# the CPU time of `top -b -d 2` running over the same period.
# Usage: scripts/measure-idle.sh [path/to/vesk] [SECONDS]
set -euo pipefail
vesk=$(realpath "${1:-build/release/vesk}")
secs=${2:-60}
for p in Xvfb trayer xdpyinfo top; do command -v $p >/dev/null || { echo "measure-idle: missing $p" >&2; exit 1; }; done
. "$(dirname "$0")/idle-desktop.sh"
start_idle_desktop measure-idle "$vesk"

hz=$(getconf CLK_TCK)
app0=$(ticks "$app")
top -b -d 2 -n $((secs / 2 + 1)) >/dev/null & toppid=$!
top_last=0 rss_max=0
for _ in $(seq "$secs"); do
  sleep 1
  t=$(ticks "$toppid" || true); [ -n "$t" ] && top_last=$t
  r=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  (( r > rss_max )) && rss_max=$r
done
app1=$(ticks "$app")
wait "$toppid" 2>/dev/null || true
rss_now=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
awk -v a=$((app1 - app0)) -v t="$top_last" -v hz="$hz" -v s="$secs" -v r="$rss_now" -v m="$rss_max" 'BEGIN {
  printf "over %d s:\n", s
  printf "  vesk          CPU %.2f s (%.2f %%)  RSS %.1f MiB (max %.1f MiB)\n", a / hz, 100 * a / hz / s, r / 1024, m / 1024
  printf "  top -b -d 2   CPU %.2f s (%.2f %%)\n", t / hz, 100 * t / hz / s
}'
