#!/usr/bin/env bash
# scripts/agent-tools.sh with a fake npm on PATH, in a folder of its own (never the user's cache):
# an install counts only once npm and the version check succeeded, and a folder without that
# mark, or with one naming other versions, is installed again.
# Usage: AgentToolsTest.sh AGENT_TOOLS_SCRIPT
set -euo pipefail
tools=$1
root=$(mktemp -d /tmp/vesk-agent-tools-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CACHE_HOME=$root/home/.cache
mkdir -p "$HOME" "$root/fake"
status=0
fail() { echo "FAILED: $*" >&2; status=1; }

# npm as far as the script uses it: `npm install … PACKAGE@VERSION …` in the folder puts
# programs that answer --version as the real ones do into node_modules/.bin. With FAKE_NPM_FAIL
# it fails after that, as an install killed while it replaced the packages. With
# FAKE_NPM_OTHER=claude or codex it succeeds but puts another version of that one in place, as
# npm does when a registry or an override resolves the pin elsewhere.
cat >"$root/fake/npm" <<'NPM'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_NPM_CALLS"
mkdir -p node_modules/.bin
version() { if [[ ${FAKE_NPM_OTHER:-} == "$1" ]]; then echo 0.0.1; else echo "${2##*@}"; fi; }
for argument in "$@"; do
  case $argument in
    @anthropic-ai/claude-code@*) printf '#!/bin/sh\necho "%s (Claude Code)"\n' "$(version claude "$argument")" >node_modules/.bin/claude ;;
    @openai/codex@*) printf '#!/bin/sh\necho "codex-cli %s"\n' "$(version codex "$argument")" >node_modules/.bin/codex ;;
  esac
done
chmod +x node_modules/.bin/*
[[ -z ${FAKE_NPM_FAIL:-} ]]
NPM
chmod +x "$root/fake/npm"
export PATH="$root/fake:$PATH" FAKE_NPM_CALLS=$root/npm-calls
: >"$FAKE_NPM_CALLS"

dir=$root/clis
stamp=$dir/installed
calls() { wc -l <"$FAKE_NPM_CALLS"; }
# Runs the script; "ok" or "refused" and the number of npm runs so far.
run() {
  local answer outcome
  if answer=$("$tools" "$dir" 2>/dev/null); then
    outcome=ok
    [[ $answer == "$dir/node_modules/.bin" ]] || fail "printed '$answer' instead of the programs' folder"
  else
    outcome=refused
  fi
  echo "$outcome $(calls)"
}

# npm fails (after it put programs that answer --version in place): no stamp, refused.
[[ $(FAKE_NPM_FAIL=1 run) == "refused 1" ]] || fail "a failed npm run was not refused"
[[ ! -e $stamp ]] || fail "a failed npm run left the stamp"
[[ -x $dir/node_modules/.bin/claude ]] || fail "the fake npm put no programs in place"
# Those programs answer the pinned versions, but without the stamp npm runs again.
[[ $(run) == "ok 2" ]] || fail "the programs of an unfinished install were used without running npm"
[[ -f $stamp ]] || fail "a finished install wrote no stamp"
grep -q "@anthropic-ai/claude-code@.* @openai/codex@" "$stamp" || fail "the stamp does not name both packages: $(cat "$stamp")"
finished=$(cat "$stamp" 2>/dev/null || true)
# With the stamp of these versions nothing is installed.
[[ $(run) == "ok 2" ]] || fail "npm ran although the stamp names the pinned versions"
# A stamp naming other versions: installed again, and stamped with the pinned ones.
sed -i 's/@[0-9][0-9.]*$/@0.0.1/' "$stamp"
[[ $(cat "$stamp") != "$finished" ]] || fail "the test could not change the stamp"
[[ $(run) == "ok 3" ]] || fail "a stamp naming other versions did not make npm run"
[[ $(cat "$stamp") == "$finished" ]] || fail "the reinstall stamped $(cat "$stamp")"
# That reinstall failing takes the stamp away.
sed -i 's/@[0-9][0-9.]*$/@0.0.1/' "$stamp"
[[ $(FAKE_NPM_FAIL=1 run) == "refused 4" ]] || fail "a failed reinstall was not refused"
[[ ! -e $stamp ]] || fail "a failed reinstall left a stamp"
# npm succeeds but installs another version of one of them: not done, no stamp, refused.
for other in claude codex; do
  before=$(calls)
  [[ $(FAKE_NPM_OTHER=$other run) == "refused $((before + 1))" ]] \
    || fail "an install that put another $other version in place counted as done"
  [[ ! -e $stamp ]] || fail "an install of another $other version left the stamp: $(cat "$stamp")"
done
# The next run installs again and stamps the pinned versions.
before=$(calls)
[[ $(run) == "ok $((before + 1))" ]] || fail "after an install of other versions npm did not run again"
[[ $(cat "$stamp" 2>/dev/null) == "$finished" ]] || fail "the install after other versions stamped $(cat "$stamp")"
exit $status
