# Sourced by the scripts that run test programs: `seal_environment NAME` gives the rest of the
# script a throw-away HOME and XDG folders under /tmp/NAME.XXXXXX (removed on exit), pinned
# locale and time zone, offscreen Qt and the sanitizers' settings. Run the programs under
# dbus-run-session for a session bus of their own.
seal_environment() {
  root=$(mktemp -d "/tmp/$1.XXXXXX")
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root"/{home,data,config,cache,state,runtime}
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
         XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
         LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0"
  unset DISPLAY WAYLAND_DISPLAY
}
