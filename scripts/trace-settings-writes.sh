#!/usr/bin/env bash
# Checks that the main thread never takes a file lock or syncs a file while settings change:
# runs Vesk under `strace -f -e trace=flock,fsync,fdatasync` in a throw-away X desktop, clicks
# two switches of the settings window four times, then opens the processor detail and, while it
# stays open, has "another computer" change the synced settings eight times through the sync
# folder (the throw-away home; applied on the main thread). Prints the calls per thread; fails when the main thread
# (whose id is the process id) made any.
# Usage: scripts/trace-settings-writes.sh [path/to/vesk]
set -euo pipefail
vesk=$(realpath "${1:-build/release/vesk}")
for p in Xvfb trayer xdpyinfo xdotool strace python3 dbus-run-session; do
  command -v $p >/dev/null || { echo "trace-settings-writes: missing $p (scripts/setup.sh)" >&2; exit 1; }
done
idle_defaults='{"enabledSystemMetrics":["cpu","memory"],"iCloudSettingsSyncEnabled":true,"settingsSyncFolder":"@ROOT@/home"}'
idle_wrapper=(strace -f -tt -e trace=flock,fsync,fdatasync -o @ROOT@/strace.log)
. "$(dirname "$0")/idle-desktop.sh"
start_idle_desktop trace-settings-writes "$vesk"
defaults="$root/config/app.halvendrik.Vesk/defaults.json"

say() { echo "$(date +%T) $*"; }
names() { for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do xdotool getwindowname "$w"; done; }
detailOpen() { names | grep -cx Processor || true; }
stored() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print({k: d.get(k) for k in sys.argv[2:]})' "$defaults" "$@"; }
threads() { for t in /proc/"$app"/task/*; do echo "$(basename "$t") $(cat "$t/comm")"; done >> "$root/threads"; }
threads
# The tray items from the right: the overview's first, then the metrics.
icons=$(for w in $(xdotool search --pid "$app" 2>/dev/null); do
  g=$(xdotool getwindowgeometry --shell "$w")
  grep -qE '^Y=[01]$' <<<"$g" && echo "$(grep '^X=' <<<"$g" | cut -d= -f2) $w"
done | sort -rn | awk '{print $2}')

# The settings window, from the overview's Ctrl+,: "Send an anonymous install count" and "Ask
# Claude Code for detailed usage" of the General tab, each clicked twice.
xdotool mousemove --window "$(head -1 <<<"$icons")" 8 8 click 1; sleep 1.5
xdotool key ctrl+comma; sleep 2
settings=$(xdotool search --onlyvisible --name '^Vesk Settings$' | head -1)
[ -n "$settings" ] || { echo "trace-settings-writes: the settings window did not open" >&2; exit 1; }
for point in "49 204" "49 435" "49 204" "49 435"; do
  xdotool mousemove --window "$settings" $point click 1; sleep 1.5
  say "settings window click: $(stored sendsInstallCount claudeUsageCommand)"
done

# The processor detail, then synced changes while it is open.
for w in $(tail -n +2 <<<"$icons"); do
  xdotool mousemove --window "$w" 8 8 click 1
  for _ in $(seq 40); do sleep 0.25; [ "$(detailOpen)" = 1 ] && break; done
  [ "$(detailOpen)" = 1 ] && break
  xdotool key Escape
done
[ "$(detailOpen)" = 1 ] || { echo "trace-settings-writes: the processor detail did not open" >&2; exit 1; }
threads
for i in $(seq 8); do
  python3 - "$root/home/Vesk" "$i" <<'PY'
import json, os, sys
folder, i = sys.argv[1], int(sys.argv[2])
path = os.path.join(folder, "settings.json")
data = json.load(open(path))
on = i % 2 == 0
data["deviceID"] = "FFFFFFFF-0000-0000-0000-000000000001"
data["updatedAt"] = "2030-01-01T00:00:%02dZ" % i
data["settings"].update(latencyMonitoring=on, connectionAlerts=on, desktopAlerts=on,
                        enabledMetrics=["cpu", "memory"] if on else ["cpu", "disk", "memory"])
with open(os.path.join(folder, ".incoming"), "w") as incoming:
    incoming.write(json.dumps(data, indent=2) + "\n")
os.rename(os.path.join(folder, ".incoming"), path)
PY
  sleep 2
  say "synced change $i, detail open: $(detailOpen): $(stored enabledSystemMetrics latencyMonitoringEnabled connectionAlertsEnabled desktopAlertsEnabled)"
done
threads
kill "$app"
for _ in $(seq 50); do kill -0 "$session" 2>/dev/null || break; sleep 0.1; done

echo "flock, fsync and fdatasync calls by thread (main thread $app):"
grep -E '^[0-9]+ +[0-9:.]+ (flock|fsync|fdatasync)\(' "$root/strace.log" | awk '{sub(/\(.*/, "", $3); print $1, $3}' |
  sort | uniq -c | while read -r count tid call; do
    echo "  $count $call in $tid ($(awk -v t="$tid" '$1 == t {print $2; exit}' "$root/threads"))"
  done
main=$(grep -cE "^$app +[0-9:.]+ (flock|fsync|fdatasync)\(" "$root/strace.log" || true)
[ "$main" = 0 ] || { grep -E "^$app +[0-9:.]+ (flock|fsync|fdatasync)\(" "$root/strace.log" >&2; exit 1; }
echo "the main thread made none"
