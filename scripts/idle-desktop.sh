# Sourced by the scripts that measure a running Vesk or widget host (these set `session` to their
# dbus-run-session and `app` to the program in it). `start_idle_desktop NAME VESK` checks that
# VESK is built, makes a throw-away home with all six metric items enabled, starts an X server
# with a trayer panel and Vesk in it (under a session bus of its own), and sets:
#   root  the throw-away folder, removed on exit with everything in `pids`
#   app   Vesk's process id
#   ticks PID / rss PID: CPU ticks (user + system) and resident KiB of a process
# NAME prefixes the error messages. Optional, set before the call (@ROOT@ in them is `root`):
#   idle_defaults  the app's defaults.json instead of the six metric items
#   idle_wrapper   an array of words that run VESK (a tracer and its options)

pids=()

# `round_options "$@"` reads a bench's -r ROUNDS and -s SECONDS into `rounds` and `secs` (3 and
# 60 unless given) and sets `options` to how many words they took, for the caller's `shift`.
round_options() {
  rounds=3 secs=60
  local option OPTIND=1
  while getopts r:s: option; do
    case $option in
      r) rounds=$OPTARG ;;
      s) secs=$OPTARG ;;
      *) return 2 ;;
    esac
  done
  options=$((OPTIND - 1))
}
# The app goes first: dbus-run-session ends its bus daemon (and the keyring the bus started) only
# when its program ends, not when it is killed itself.
cleanup() {
  if [ -n "${app:-}" ] && [ -n "${session:-}" ]; then
    kill "$app" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$session" 2>/dev/null || break; sleep 0.1; done
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}

# `run_in_session LOG PROGRAM ARGS...` starts PROGRAM under a session bus of its own and sets
# `session` to the dbus-run-session and `app` to the program's own pid: the shell that starts it
# writes its pid and then becomes the program, so no other user's instance and no program of a
# similar name can be taken for it.
run_in_session() {
  local log=$1 pidfile; shift
  pidfile=$(mktemp "$root/pid.XXXXXX")
  dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" >"$log" 2>&1 & session=$!; pids+=($session)
  app=""
  for _ in $(seq 100); do app=$(cat "$pidfile"); [ -n "$app" ] && break; sleep 0.1; done
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
# `tree_ticks PID` CPU ticks of PID and every process below it, with the children they have
# already waited for (a program's helpers count as its own work). The process's name is in
# parentheses and may hold spaces, so the fields are counted from its end.
tree_ticks() {
  { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v root="$1" '
    { pid = $1; line = $0; sub(/^.*\) /, "", line); split(line, f, " ")
      parent[pid] = f[2]; own[pid] = f[12] + f[13]; waited[pid] = f[14] + f[15] }
    END { total = 0
          for (pid in parent) {
            p = pid; guard = 0
            while (p != root && p in parent && guard++ < 64) p = parent[p]
            if (p == root) total += own[pid] + waited[pid]
          }
          print total }'
}
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }

# `start_x_desktop NAME` makes the throw-away folder and home and starts an X server with a
# trayer panel; sets `root`, `xserver` (the X server's pid) and `tray` (trayer's).
start_x_desktop() {
  local name=$1 n
  root=$(mktemp -d "/tmp/$name.XXXXXX")
  trap cleanup EXIT
  mkdir -p "$root"/{home,config/app.halvendrik.Vesk,data,cache,state,runtime}
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
         XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
  n=90; while [[ -e /tmp/.X11-unix/X$n ]]; do n=$((n+1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xserver=$!; pids+=($xserver)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  trayer --edge top --align right --widthtype request --height 28 --transparent false \
         --tint 0x303030 --SetDockType true >/dev/null 2>&1 & tray=$!; pids+=($tray)
  sleep 1
}

start_idle_desktop() {
  local name=$1 vesk=$2 word
  [ -x "$vesk" ] || { echo "$name: no $vesk (make build first)" >&2; exit 1; }
  start_x_desktop "$name"
  local defaults='{"enabledSystemMetrics":["cpu","gpu","memory","disk","network","temperature"]}'
  defaults=${idle_defaults:-$defaults}
  printf '%s' "${defaults//@ROOT@/$root}" > "$root/config/app.halvendrik.Vesk/defaults.json"
  local -a wrapper=()
  for word in ${idle_wrapper[@]+"${idle_wrapper[@]}"}; do wrapper+=("${word//@ROOT@/$root}"); done
  unset QT_QPA_PLATFORM
  run_in_session "$root/vesk.log" ${wrapper[@]+"${wrapper[@]}"} "$vesk"
  # Behind a wrapper (a tracer) the program is the wrapper's child.
  if [ ${#wrapper[@]} -gt 0 ] && [ -n "$app" ]; then
    local wrapped=""
    for _ in $(seq 100); do wrapped=$(pgrep -P "$app" | head -n1 || true); [ -n "$wrapped" ] && break; sleep 0.1; done
    app=$wrapped
  fi
  [ -n "$app" ] && kill -0 "$app" 2>/dev/null || { echo "$name: vesk did not start" >&2; cat "$root/vesk.log" >&2; exit 1; }
  sleep 5  # let it settle: first samples, tray icons embedded
}

# `open_processor_detail NAME` clicks the app's tray icon windows in turn until the processor's
# popover shows; exits naming NAME when none does.
open_processor_detail() {
  local name=$1 window geometry opened=""
  for window in $(xdotool search --pid "$app" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)
    grep -qE '^Y=[01]$' <<<"$geometry" || continue
    xdotool mousemove --window "$window" 8 8 click 1
    for _ in $(seq 20); do
      sleep 0.25
      opened=$(xdotool search --onlyvisible --name '^Processor$' 2>/dev/null | head -1 || true)
      [ -n "$opened" ] && break
    done
    [ -n "$opened" ] && break
    xdotool key Escape
  done
  [ -n "$opened" ] || { echo "$name: the processor detail did not open" >&2; exit 1; }
}

# `start_btop` runs btop (its 2 s default) in an 80 × 24 pseudo-terminal of util-linux's
# `script`, whose output is dropped, and sets `btop` to btop's pid (the child of the one started)
# and `terminal` to the `script` that carries its output (btop's counterpart of an X server).
start_btop() {
  script -q -c "stty cols 80 rows 24; exec btop" /dev/null </dev/null >/dev/null 2>&1 & pids+=($!)
  local runner=$!
  terminal=$runner
  btop=""
  for _ in $(seq 50); do btop=$(pgrep -P "$runner" -x btop || true); [ -n "$btop" ] && break; sleep 0.1; done
  [ -n "$btop" ] || { echo "btop did not start" >&2; exit 1; }
  pids+=($btop)
}
