#!/usr/bin/env bash
# Measures an idle widget host: the three widgets in each of their families, fed by sample
# snapshot, session and websites files, for SECONDS (default 60) in a throw-away X desktop.
# Prints the host's CPU time and peak resident memory beside the CPU time of `top -b -d 2`
# running over the same period.
# Usage: [SCREENSHOT=file.png] bench/measure-widgets-idle.sh [path/to/vesk-widgets] [SECONDS]
set -euo pipefail
host=$(realpath "${1:-build/release/vesk-widgets}")
secs=${2:-60}
for p in Xvfb xdpyinfo xdotool top python3; do command -v $p >/dev/null || { echo "measure-widgets-idle: missing $p" >&2; exit 1; }; done
[ -x "$host" ] || { echo "measure-widgets-idle: no $host (make build first)" >&2; exit 1; }

. "$(dirname "$0")/../scripts/idle-desktop.sh"  # pids, cleanup, ticks
root=$(mktemp -d /tmp/vesk-widgets-idle.XXXXXX)
trap cleanup EXIT
mkdir -p "$root"/{home,config,data,cache,state,runtime}
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
python3 - <<'PY'
import json, os, time, uuid
now = time.time(); e2001 = 978307200
box = os.path.join(os.environ["XDG_DATA_HOME"], "K4QW8N2R6T.app.halvendrik.vesk")
os.makedirs(os.path.join(box, "Sessions"), mode=0o700)
def window(i, minutes, used, reset): return {"id": i, "minutes": minutes, "usedPercent": used, "resetsAt": now + reset - e2001}
json.dump({"providers": [
  {"provider": "claude", "plan": "max", "resetCredits": 0, "updatedAt": now - e2001,
   "windows": [window("claude-5h", 300, 42, 7200), window("claude-7d", 10080, 68, 259200)]},
  {"provider": "codex", "plan": "pro", "resetCredits": 1, "updatedAt": now - e2001, "credits": {"balance": 120, "unlimited": False},
   "windows": [window("codex-10080", 10080, 55, 345600)]}]}, open(os.path.join(box, "snapshot.json"), "w"))
for i in range(12):
  state = ["running", "waiting", "done"][i % 3]
  json.dump({"provider": "claude", "sessionID": f"s{i}", "project": f"project-{i}", "state": state,
             "updatedAt": now - 60 * i, "turnStartedAt": now - 600 * i},
            open(os.path.join(box, "Sessions", f"claude-s{i}.json"), "w"))
json.dump({"tracksSessions": True}, open(os.path.join(box, "defaults.json"), "w"))
sites = [{"id": str(uuid.uuid4()).upper(), "name": f"site-{i}.example.com", "health": ["up", "down", "slow"][i % 3],
          "latencyMs": 80 + i, "uptimeDay": 0.99, "checkedAt": now - 60 - e2001} for i in range(6)]
json.dump({"date": now - e2001, "isSignedIn": True, "sites": sites}, open(os.path.join(box, "websites.json"), "w"))
# One row per kind, side by side without overlapping, so every widget is wholly visible.
widgets = []
width = {"small": 180, "medium": 360, "large": 360}
for y, kind, families in ((20, "AILimitsWidget", ["small", "medium"]),
                          (220, "AISessionsWidget", ["small", "medium", "large"]),
                          (620, "WebsitesWidget", ["small", "medium", "large"])):
  x = 20
  for family in families:
    widgets.append({"id": f"{kind}-{family}", "kind": kind, "family": family, "x": x, "y": y})
    x += width[family] + 20
os.makedirs(os.path.join(os.environ["XDG_CONFIG_HOME"], "app.halvendrik.Vesk"))
json.dump({"version": 1, "widgets": widgets}, open(os.path.join(os.environ["XDG_CONFIG_HOME"], "app.halvendrik.Vesk", "widgets.json"), "w"))
PY

n=90; while [[ -e /tmp/.X11-unix/X$n ]]; do n=$((n+1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM
run_in_session "$root/host.log" "$host" --autostart
sleep 10  # let it settle: windows placed, first timelines drawn
[ -n "$app" ] && kill -0 "$app" 2>/dev/null || { echo "measure-widgets-idle: the host did not start" >&2; cat "$root/host.log" >&2; exit 1; }
# An idle host that shows nothing proves nothing: every configured widget must be on screen.
shown=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)
configured=$(python3 -c 'import json,os,sys; print(len(json.load(open(sys.argv[1]))["widgets"]))' \
  "$XDG_CONFIG_HOME/app.halvendrik.Vesk/widgets.json")
echo "widgets shown: $shown of $configured"
(( shown >= configured )) || { echo "measure-widgets-idle: not every widget is shown" >&2; exit 1; }
if [ -n "${SCREENSHOT:-}" ]; then import -window root "$SCREENSHOT"; fi

hz=$(getconf CLK_TCK)
app0=$(ticks "$app")
/usr/bin/time -f "%U %S" -o "$root/top.time" top -b -d 2 -n $((secs / 2 + 1)) >/dev/null & toppid=$!
rss_max=0
for _ in $(seq "$secs"); do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status" 2>/dev/null || echo 0)
  if (( rss > rss_max )); then rss_max=$rss; fi
  sleep 1
done
wait "$toppid" || true
app1=$(ticks "$app")
read -r tu ts < "$root/top.time"
awk -v a="$((app1 - app0))" -v hz="$hz" -v tu="$tu" -v ts="$ts" -v rss="$rss_max" -v s="$secs" 'BEGIN {
  printf "vesk-widgets, %d s idle: %.0f ms CPU, peak RSS %.1f MiB\n", s, a * 1000 / hz, rss / 1024
  printf "top -b -d 2, same period: %.0f ms CPU\n", (tu + ts) * 1000 }'
