#!/usr/bin/env bash
# Measures an idle Vesk: all six metric items enabled, no popover, for SECONDS (default 60) in
# a throw-away X desktop with a tray host. Prints the app's CPU time and resident memory beside
# the CPU time of `top -b -d 2` running over the same period.
# Usage: scripts/measure-idle.sh [path/to/vesk] [SECONDS]
set -euo pipefail
vesk=$(realpath "${1:-build/release/vesk}")
secs=${2:-60}
for p in Xvfb trayer xdpyinfo top; do command -v $p >/dev/null || { echo "measure-idle: missing $p" >&2; exit 1; }; done
[ -x "$vesk" ] || { echo "measure-idle: no $vesk (make build first)" >&2; exit 1; }

root=$(mktemp -d /tmp/vesk-idle.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT
mkdir -p "$root"/{home,config/app.halvendrik.Vesk,data,cache,state,runtime}
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
printf '{"enabledSystemMetrics":["cpu","gpu","memory","disk","network","temperature"]}' \
  > "$root/config/app.halvendrik.Vesk/defaults.json"

n=90; while [[ -e /tmp/.X11-unix/X$n ]]; do n=$((n+1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 28 --transparent false \
       --tint 0x303030 --SetDockType true >/dev/null 2>&1 & pids+=($!)
sleep 1
unset QT_QPA_PLATFORM
dbus-run-session -- "$vesk" >"$root/vesk.log" 2>&1 & pids+=($!)
sleep 5  # let it settle: first samples, tray icons embedded
app=$(pgrep -n -f "^$vesk" || true)
[ -n "$app" ] || { echo "measure-idle: vesk did not start" >&2; cat "$root/vesk.log" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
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
