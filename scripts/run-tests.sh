#!/usr/bin/env bash
# Runs the test suite in a sealed environment: a temporary HOME and XDG folders, a private
# session bus, pinned locale and time zone, offscreen Qt.
set -euo pipefail
build_dir=${1:-build/test}
# Further arguments go to ctest, for example -R to run a subset.
shift $(( $# > 0 ? 1 : 0 ))
# The agent command-line tools (Claude Code, Codex), when this machine has them, let tests check
# against the real readers: VESK_AGENT_CLIS names their npm folder, by default the one in the
# user's own cache folder. This is the one thing taken from the real home, on purpose and before
# the tests get their throw-away one: the programs' folder goes on PATH, and nothing else of the
# real home is read or written by a test.
real_cache=${XDG_CACHE_HOME:-$HOME/.cache}
agent_clis=${VESK_AGENT_CLIS:-$real_cache/vesk-agent-clis}
if [ -d "$agent_clis/node_modules/.bin" ]; then
  export PATH="$agent_clis/node_modules/.bin:$PATH"
  echo "run-tests: the agent tools in $agent_clis/node_modules/.bin are on PATH" >&2
fi
unset real_cache agent_clis
. "$(dirname "$0")/sealed-environment.sh"
seal_environment vesk-tests
# Not exec: the throw-away folders go once ctest ends.
dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300 "$@"
