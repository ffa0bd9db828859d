#!/usr/bin/env bash
# Makes sure FOLDER holds the Claude Code and Codex command-line tools the tests run against, at
# the pinned versions, installing them from the npm registry when they are missing or another
# version; prints the folder holding their programs. When they cannot be had it prints why (one
# line) and exits 1. npm's own output goes to FOLDER/npm-install.log.
# An install counts as finished only once npm and the version check have both succeeded: the
# stamp FOLDER/installed, written last, names the packages and versions installed. Programs
# without it (an install killed while npm replaced a package answers --version and is broken)
# or with a stamp naming other versions are installed again.
# Usage: scripts/agent-tools.sh FOLDER   (the first install takes a minute or two)
set -euo pipefail
dir=${1:?usage: agent-tools.sh FOLDER}
claude_version=2.1.328
codex_version=0.169.0
bin=$dir/node_modules/.bin
stamp=$dir/installed
packages=("@anthropic-ai/claude-code@$claude_version" "@openai/codex@$codex_version")

# The versions as the programs report them, run with a throw-away home: even `--version` makes
# Codex set up its folder in the home.
scratch=$(mktemp -d /tmp/vesk-agent-tools.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
run() { env -u CLAUDE_CONFIG_DIR -u CODEX_HOME HOME="$scratch" timeout 60 "$@" 2>/dev/null; }
pinned() {
  [[ -x $bin/claude && -x $bin/codex ]] || return 1
  local claude codex
  claude=$(run "$bin/claude" --version) || return 1
  codex=$(run "$bin/codex" --version) || return 1
  [[ $claude == "$claude_version "* && $codex == *" $codex_version" ]]
}
finished() { [[ -f $stamp && $(<"$stamp") == "${packages[*]}" ]] && pinned; }

if finished; then echo "$bin"; exit 0; fi
command -v npm >/dev/null || { echo "npm is not installed (Debian package npm)"; exit 1; }
mkdir -p "$dir" 2>/dev/null && [[ -w $dir ]] || { echo "cannot write to $dir"; exit 1; }
# One install at a time: test runs of several work trees share the folder.
exec {lock}>"$dir/.install.lock"
flock -w 1200 "$lock" || { echo "another install into $dir did not finish within 20 minutes"; exit 1; }
if finished; then echo "$bin"; exit 0; fi
# Whatever is there now is unfinished until the stamp is written again.
rm -f "$stamp"
log=$dir/npm-install.log
echo "agent-tools: installing Claude Code $claude_version and Codex $codex_version into $dir" >&2
# The user's npm settings (registry, proxy) apply; its download cache is thrown away. A registry
# out of reach is given up on within a minute rather than npm's several.
if ! (cd "$dir" && npm install --no-audit --no-fund --save-exact --cache "$scratch/npm-cache" \
        --fetch-timeout=120000 --fetch-retries=1 --fetch-retry-mintimeout=2000 \
        --fetch-retry-maxtimeout=10000 \
        "${packages[@]}") >"$log" 2>&1; then
  echo "npm could not install them (see $log)"
  exit 1
fi
if ! pinned; then
  echo "Claude Code $claude_version or Codex $codex_version does not start after npm installed it (see $log)"
  exit 1
fi
# Written whole or not at all: a rename over the old name.
echo "${packages[*]}" >"$stamp.new" && mv -f "$stamp.new" "$stamp"
echo "$bin"
