#!/usr/bin/env bash
# Runs the test suite in a sealed environment: a temporary HOME and XDG folders, a private
# session bus, pinned locale and time zone, offscreen Qt.
set -euo pipefail
build_dir=${1:-build/test}
# Further arguments go to ctest, for example -R to run a subset.
shift $(( $# > 0 ? 1 : 0 ))
# The tests against the real Claude Code and Codex run the pinned versions, installed (npm) into
# VESK_AGENT_CLIS, by default a folder in the user's own cache, when missing. This is the one
# thing taken from the real home, on purpose and before the tests get their throw-away one: the
# programs' folder goes on PATH, and nothing else of the real home is read or written by a test.
# Without the tools those tests skip, or fail under CI=true.
agent_clis=${VESK_AGENT_CLIS:-${XDG_CACHE_HOME:-$HOME/.cache}/vesk-agent-clis}
if agent_bin=$("$(dirname "$0")/agent-tools.sh" "$agent_clis"); then
  export PATH="$agent_bin:$PATH"
else
  [ "${CI:-}" = true ] && outcome=fail || outcome=skip
  echo "run-tests: the tests against the real Claude Code and Codex $outcome: $agent_bin" >&2
fi
unset agent_clis agent_bin outcome
. "$(dirname "$0")/sealed-environment.sh"
seal_environment vesk-tests
# Not exec: the throw-away folders go once ctest ends.
dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300 "$@"
