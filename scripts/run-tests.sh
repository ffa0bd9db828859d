#!/usr/bin/env bash
# Runs the test suite in a sealed environment: a temporary HOME and XDG folders, a private
# session bus, pinned locale and time zone, offscreen Qt.
set -euo pipefail
build_dir=${1:-build/test}
# Further arguments go to ctest, for example -R to run a subset.
shift $(( $# > 0 ? 1 : 0 ))
# The agent command-line tools, when this machine has them, let tests check against the real readers.
agent_clis=${VESK_AGENT_CLIS:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-agent-clis}
if [ -d "$agent_clis/node_modules/.bin" ]; then
  export PATH="$agent_clis/node_modules/.bin:$PATH"
fi
root=$(mktemp -d /tmp/vesk-tests.XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,data,config,cache,state,runtime}
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
       XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
       LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0"
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300 "$@"
