#!/usr/bin/env bash
# gnome-shell's CPU time over SECONDS with Vesk's status items in its top bar and without them,
# side by side: each round starts two throw-away headless GNOME sessions with the AppIndicator
# extension (../shared/tools/with-wayland --gnome), one running Vesk, one not, in alternating
# order. The shell draws in software there, so every item change the extension redraws shows up
# as the shell's CPU. Also counts the item signals the shell received during the run.
# Usage: bench/compare-gnome-shell-cpu.sh [-r ROUNDS] [-s SECONDS] [path/to/vesk ...]
#   Several builds (say, before and after a change) take turns in every round.
#   WITH_WAYLAND=path/to/with-wayland (default: ../shared/tools/with-wayland beside the checkout)
set -euo pipefail
rounds=3 secs=60
while getopts r:s: opt; do
  case $opt in r) rounds=$OPTARG ;; s) secs=$OPTARG ;; *) exit 2 ;; esac
done
shift $((OPTIND - 1))
here=$(cd "$(dirname "$0")" && pwd)
(( $# )) || set -- build/release/vesk
builds=()
for b in "$@"; do
  [ -x "$b" ] || { echo "compare-gnome-shell-cpu: no $b (make build first)" >&2; exit 1; }
  builds+=("$(realpath "$b")")
done
with_wayland=${WITH_WAYLAND:-$here/../../shared/tools/with-wayland}
[ -x "$with_wayland" ] || { echo "compare-gnome-shell-cpu: no with-wayland at $with_wayland" >&2; exit 1; }

out=$(mktemp -d /tmp/vesk-gnome-cpu.XXXXXX)
chmod 755 "$out"
inner="$out/inner.sh"
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
# Runs inside the session: $1 with|without, $2 vesk, $3 seconds.
set -uo pipefail
mode=$1 vesk=$2 secs=$3
res=$WITH_WAYLAND_OUT/result
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The shell of this session: the gnome-shell whose environment carries this run's mark.
shell=
for p in $(pgrep -x gnome-shell); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WITH_WAYLAND_RUN=$WITH_WAYLAND_RUN"; then shell=$p; fi
done
[ -n "$shell" ] || { echo "error no-shell" >"$res"; exit 1; }
items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null |
    grep -o "'[^']*'" | wc -l
}
app=
if [ "$mode" = with ]; then
  "$vesk" >"$WITH_WAYLAND_OUT/vesk.log" 2>&1 & app=$!
  for _ in $(seq 300); do (( $(items) >= 2 )) && break; sleep 0.1; done
fi
sleep 10  # let the shell settle: items placed, first pictures fetched
shown=$(items)
dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierItem'" >"$WITH_WAYLAND_OUT/signals.txt" 2>/dev/null & mon=$!
hz=$(getconf CLK_TCK)
t0=$(ticks "$shell")
sleep "$secs"
t1=$(ticks "$shell")
kill "$mon" 2>/dev/null
with-wayland-shot "$WITH_WAYLAND_OUT/$mode.png"
count() { grep -c "member=$1\$" "$WITH_WAYLAND_OUT/signals.txt" || true; }
alive=yes
[ -n "$app" ] && { kill -0 "$app" 2>/dev/null || alive=no; kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
echo "$(awk -v t="$((t1 - t0))" -v hz="$hz" 'BEGIN {printf "%.2f", t / hz}') $shown $(count NewIcon) $(count XAyatanaNewLabel) $(count NewToolTip) $alive" >"$res"
INNER
chmod 755 "$inner"

run() {  # $1 0 (no Vesk) or the build's number, $2 round
  local dir="$out/$1-$2" mode=with vesk=
  mkdir -p "$dir"
  if (( $1 == 0 )); then mode=without; else vesk=${builds[$1 - 1]}; fi
  "$with_wayland" --gnome "$dir" $((secs + 45)) "$inner" "$mode" "$vesk" "$secs" >/dev/null 2>&1 || true
  local r
  r=$(cat "$dir/result" 2>/dev/null || echo "error no-result")
  echo "${vesk:-without} $r"
}

echo "round vesk shell-cpu-s items NewIcon NewLabel NewToolTip vesk-alive load"
runs=$(( ${#builds[@]} + 1 ))
for round in $(seq "$rounds"); do
  for i in $(seq 0 $((runs - 1))); do
    # The order rotates from round to round.
    run=$(( (i + round - 1) % runs ))
    echo "$round $(run "$run" "$round") $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
echo "screenshots and logs: $out"
