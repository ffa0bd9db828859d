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
  dbus-run-session -- ${wrapper[@]+"${wrapper[@]}"} "$vesk" >"$root/vesk.log" 2>&1 & session=$!; pids+=($session)
  app=""
  for _ in $(seq 100); do app=$(pgrep -n -f "^$vesk" || true); [ -n "$app" ] && break; sleep 0.1; done
  [ -n "$app" ] || { echo "$name: vesk did not start" >&2; cat "$root/vesk.log" >&2; exit 1; }
  sleep 5  # let it settle: first samples, tray icons embedded
}
