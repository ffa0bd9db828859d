#!/usr/bin/env bash
# `make uninstall` against `make install` of this build: it takes away everything the install
# put under the prefix and the login entries that start a program from there, leaves the files
# of others (of Vesk's names too) as they were, lists what it leaves, and removes nothing while
# an agent still runs the hook from there or a Vesk program runs from the install folder.
# Usage: UninstallTest.sh BUILD_DIR SOURCE_DIR CMAKE
set -euo pipefail
build_dir=$1 uninstall=$2/scripts/uninstall.sh cmake=$3
root=$(mktemp -d /tmp/vesk-uninstall-test.XXXXXX)
fake=
trap '[[ -z $fake ]] || kill "$fake" 2>/dev/null; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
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

# A Vesk program runs from the install folder: nothing is removed, and the refusal says which
# program it is and how to end it.
cp /bin/sleep "$prefix/lib/vesk/bin/vesk"
"$prefix/lib/vesk/bin/vesk" 600 &
fake=$!
until [[ $(readlink "/proc/$fake/exe" 2>/dev/null) == "$prefix/lib/vesk/bin/vesk" ]]; do sleep 0.1; done
installed=$(snapshot "$prefix")
if "$uninstall" "$prefix" 2>"$root/refusal"; then fail "uninstall went ahead while vesk runs from the prefix"; fi
grep -q "vesk (process $fake) is running from $prefix/lib/vesk" "$root/refusal" && grep -q '"Quit"' "$root/refusal" \
  || fail "the refusal does not say which program runs and how to quit it: $(cat "$root/refusal")"
[[ $(snapshot "$prefix") == "$installed" ]] || fail "the refused uninstall changed the prefix"
kill "$fake"
wait "$fake" 2>/dev/null || true
fake=

# The login entries as the app writes them start programs from the folder: they go with it.
mkdir -p "$HOME/.config/autostart"
printf '[Desktop Entry]\nType=Application\nName=Vesk\nExec="%s"\n' "$prefix/lib/vesk/bin/vesk" \
  >"$HOME/.config/autostart/app.halvendrik.Vesk.desktop"
printf '[Desktop Entry]\nType=Application\nName=Vesk Widgets\nExec="%s" "--autostart"\n' \
  "$prefix/lib/vesk/bin/vesk-widgets" >"$HOME/.config/autostart/app.halvendrik.Vesk.Widgets.desktop"
# What Vesk keeps of the user's: settings, data and the backup of an agent's file.
mkdir -p "$HOME/.config/app.halvendrik.Vesk" "$HOME/.local/share/K4QW8N2R6T.app.halvendrik.vesk"
echo '{}' >"$HOME/.claude/settings.json.vesk-backup"
"$uninstall" "$prefix" >"$root/output"
left=$(cd "$prefix" && find . ! -type d)
[[ -z $left ]] || fail "left after uninstall: $left"
[[ ! -e $prefix/lib/vesk ]] || fail "the install folder is still there"
[[ -z $(ls -A "$HOME/.config/autostart") ]] || fail "login entries left: $(ls -A "$HOME/.config/autostart")"
for line in "left your settings in $HOME/.config/app.halvendrik.Vesk" \
            "left Vesk's shared data in $HOME/.local/share/K4QW8N2R6T.app.halvendrik.vesk" \
            "left the backup $HOME/.claude/settings.json.vesk-backup"; do
  grep -qxF "uninstall: $line" "$root/output" || fail "it does not say it $line: $(cat "$root/output")"
done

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
# Files of Vesk's names that are not Vesk's own: a desktop entry and a login entry starting a
# program elsewhere, and another icon.
foreign_entry=$prefix/share/applications/app.halvendrik.Vesk.Widgets.desktop
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/vesk/bin/vesk-widgets\n' >"$foreign_entry"
foreign_icon=$prefix/share/icons/hicolor/scalable/apps/app.halvendrik.Vesk.svg
echo '<svg/>' >"$foreign_icon"
foreign_login=$HOME/.config/autostart/app.halvendrik.Vesk.desktop
printf '[Desktop Entry]\nType=Application\nName=Other\nExec="/opt/vesk/bin/vesk"\n' >"$foreign_login"
"$uninstall" "$prefix" >"$root/output"
for file in "$foreign_entry" "$foreign_icon" "$foreign_login"; do
  [[ -f $file ]] || fail "uninstall removed $file, which is not Vesk's"
done
# Said to be someone else's, with what it starts, so that it is not taken for a leftover of Vesk.
grep -qxF "uninstall: kept the login entry $foreign_login: it is not Vesk's (it starts /opt/vesk/bin/vesk)" \
  "$root/output" || fail "it does not say $foreign_login is not Vesk's: $(cat "$root/output")"
rm "$foreign_entry" "$foreign_icon" "$foreign_login"
diff <(echo "$before") <(snapshot "$prefix") >&2 || fail "uninstall changed other files of the prefix"

# A second run, or one for a prefix without Vesk, removes nothing and says so. A login entry
# left there for that install folder is not called someone else's.
printf '[Desktop Entry]\nType=Application\nName=Vesk\nExec="%s"\n' "$prefix/lib/vesk/bin/vesk" >"$foreign_login"
# Into a file: grep -q would stop reading at its match and end the script's later lines with SIGPIPE.
"$uninstall" "$prefix" >"$root/output"
grep -q "Vesk is not installed" "$root/output" || fail "a second uninstall does not say Vesk is not installed"
grep -qxF "uninstall: left the login entry $foreign_login: it starts $prefix/lib/vesk/bin/vesk, which is not installed" \
  "$root/output" || fail "it does not say $foreign_login starts a program that is not installed: $(cat "$root/output")"
[[ -f $foreign_login ]] || fail "a second uninstall removed $foreign_login"
exit $status
