#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (the install rules in CMakeLists.txt): the install
# folder PREFIX/lib/vesk, the links to its programs in PREFIX/bin, the desktop entries and the
# icon. Nothing else: the folders they sat in stay, and so do Vesk's settings and data.
# Usage: scripts/uninstall.sh PREFIX
set -euo pipefail
prefix=${1:?usage: uninstall.sh PREFIX}
folder=$prefix/lib/vesk
programs=(vesk vesk-widgets vesk-hook)
entries=(app.halvendrik.Vesk app.halvendrik.Vesk.url-handler app.halvendrik.Vesk.Widgets)
icon=share/icons/hicolor/scalable/apps/app.halvendrik.Vesk.svg

if [[ -L $folder || ( -e $folder && ! -e $folder/bin/vesk-hook && ! -e $folder/bin/vesk ) ]]; then
  echo "uninstall: $folder does not hold Vesk; nothing removed" >&2
  exit 1
fi

# Claude Code and Codex run the hook from the install folder, and would report it missing on every
# event: Vesk takes itself out of their files when its settings are switched off. There the path
# is quoted for the shell, then escaped for JSON.
as_written() { local q=${1//\'/\'\\\'\'}; q=${q//\\/\\\\}; printf '%s' "${q//\"/\\\"}"; }
if [[ -d $folder ]]; then
  for file in "$HOME/.claude/settings.json" "$HOME/.codex/hooks.json"; do
    for path in "$folder" "$(realpath "$folder")"; do
      if [[ -f $file ]] && grep -qF "$(as_written "$path/bin/vesk-hook")" "$file"; then
        echo "uninstall: $file still runs $path/bin/vesk-hook; switch off \"Track agent sessions\" and" \
             "\"Read Claude limits from Claude Code\" in Vesk's Settings → General first. Nothing removed." >&2
        exit 1
      fi
    done
  done
fi

removed=0
remove() {
  if [[ -e $1 || -L $1 ]]; then
    rm -rf -- "$1"
    echo "uninstall: removed $1"
    removed=$((removed + 1))
  fi
}
# Only the links the install made: a program of the same name put there otherwise stays.
for program in "${programs[@]}"; do
  link=$prefix/bin/$program
  if [[ -L $link && $(readlink "$link") == "../lib/vesk/bin/$program" ]]; then remove "$link"; fi
done
for entry in "${entries[@]}"; do remove "$prefix/share/applications/$entry.desktop"; done
remove "$prefix/$icon"
remove "$folder"
[[ $removed -gt 0 ]] || echo "uninstall: Vesk is not installed under $prefix"
