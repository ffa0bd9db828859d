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
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }

start_idle_desktop() {
  local name=$1 vesk=$2 n word
  [ -x "$vesk" ] || { echo "$name: no $vesk (make build first)" >&2; exit 1; }
  root=$(mktemp -d "/tmp/$name.XXXXXX")
  trap cleanup EXIT
  mkdir -p "$root"/{home,config/app.halvendrik.Vesk,data,cache,state,runtime}
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
         XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
  local defaults='{"enabledSystemMetrics":["cpu","gpu","memory","disk","network","temperature"]}'
  defaults=${idle_defaults:-$defaults}
  printf '%s' "${defaults//@ROOT@/$root}" > "$root/config/app.halvendrik.Vesk/defaults.json"
  local -a wrapper=()
  for word in ${idle_wrapper[@]+"${idle_wrapper[@]}"}; do wrapper+=("${word//@ROOT@/$root}"); done

  n=90; while [[ -e /tmp/.X11-unix/X$n ]]; do n=$((n+1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  trayer --edge top --align right --widthtype request --height 28 --transparent false \
         --tint 0x303030 --SetDockType true >/dev/null 2>&1 & pids+=($!)
  sleep 1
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
# `script`, whose output is dropped, and sets `btop` to btop's pid (the child of the one started).
start_btop() {
  script -q -c "stty cols 80 rows 24; exec btop" /dev/null </dev/null >/dev/null 2>&1 & pids+=($!)
  local runner=$!
  btop=""
  for _ in $(seq 50); do btop=$(pgrep -P "$runner" -x btop || true); [ -n "$btop" ] && break; sleep 0.1; done
  [ -n "$btop" ] || { echo "btop did not start" >&2; exit 1; }
  pids+=($btop)
}
