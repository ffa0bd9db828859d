#!/usr/bin/env bash
# `make uninstall` against `make install` of this build: it takes away everything the install
# put under the prefix, leaves the files of others there as they were, and removes nothing while
# an agent still runs the hook from there.
# Usage: UninstallTest.sh BUILD_DIR SOURCE_DIR CMAKE
set -euo pipefail
build_dir=$1 uninstall=$2/scripts/uninstall.sh cmake=$3
root=$(mktemp -d /tmp/vesk-uninstall-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home
mkdir -p "$HOME"
status=0
fail() { echo "FAILED: $*" >&2; status=1; }
# Every entry with its type, mode and link target, and every file's content.
snapshot() { (cd "$1" && find . -printf '%y %m %p -> %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }
install_into() { "$cmake" --install "$build_dir" --prefix "$1" >/dev/null; }

# A prefix of its own: only the folders the install made are left, empty.
prefix="$root/it's a prefix"
install_into "$prefix"
for path in lib/vesk/bin/vesk lib/vesk/bin/vesk-widgets lib/vesk/bin/vesk-hook bin/vesk bin/vesk-hook \
            share/applications/app.halvendrik.Vesk.desktop share/icons/hicolor/scalable/apps/app.halvendrik.Vesk.svg; do
  [[ -e $prefix/$path ]] || fail "the install put no $path"
done
# An agent still runs the hook: nothing is removed. The command as Vesk writes it: the path in
# single quotes for the shell (its quote written '\''), and that escaped for JSON.
mkdir -p "$HOME/.claude"
cat >"$HOME/.claude/settings.json" <<JSON
{"hooks":{"Stop":[{"hooks":[{"type":"command","command":"'$root/it'\\\\''s a prefix/lib/vesk/bin/vesk-hook' claude"}]}]}}
JSON
installed=$(snapshot "$prefix")
if "$uninstall" "$prefix" 2>"$root/refusal"; then fail "uninstall went ahead while Claude Code runs the hook"; fi
grep -q "Track agent sessions" "$root/refusal" || fail "the refusal does not say what to switch off: $(cat "$root/refusal")"
[[ $(snapshot "$prefix") == "$installed" ]] || fail "the refused uninstall changed the prefix"
echo '{"hooks":{}}' >"$HOME/.claude/settings.json"
"$uninstall" "$prefix" >/dev/null
left=$(cd "$prefix" && find . ! -type d)
[[ -z $left ]] || fail "left after uninstall: $left"
[[ ! -e $prefix/lib/vesk ]] || fail "the install folder is still there"

# A prefix shared with other programs: afterwards it is exactly as it was before the install.
prefix=$root/shared
mkdir -p "$prefix"/{bin,lib/other,share/applications,share/icons/hicolor/scalable/apps}
echo other >"$prefix/bin/other"
ln -s other "$prefix/bin/vesk-tools"
echo other >"$prefix/lib/vesk-notes"
echo other >"$prefix/lib/other/data"
echo other >"$prefix/share/applications/other.desktop"
echo other >"$prefix/share/icons/hicolor/scalable/apps/other.svg"
before=$(snapshot "$prefix")
install_into "$prefix"
"$uninstall" "$prefix" >/dev/null
diff <(echo "$before") <(snapshot "$prefix") >&2 || fail "uninstall changed other files of the prefix"

# A second run, or one for a prefix without Vesk, removes nothing and says so.
"$uninstall" "$prefix" | grep -q "not installed" || fail "a second uninstall does not say Vesk is not installed"
exit $status
