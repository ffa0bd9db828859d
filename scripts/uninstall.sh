#!/usr/bin/env bash
# Removes what `make install` put under PREFIX (the install rules in CMakeLists.txt): the install
# folder PREFIX/lib/vesk, the links to its programs in PREFIX/bin, the desktop entries and the
# icon, and the login entries that start a program from that folder. Nothing else: the folders
# they sat in stay, and so do Vesk's settings and data, which it lists at the end.
# Usage: scripts/uninstall.sh PREFIX
set -euo pipefail
prefix=${1:?usage: uninstall.sh PREFIX}
folder=$prefix/lib/vesk
programs=(vesk vesk-widgets vesk-hook)
entries=(app.halvendrik.Vesk app.halvendrik.Vesk.url-handler app.halvendrik.Vesk.Widgets)
icon=share/icons/hicolor/scalable/apps/app.halvendrik.Vesk.svg
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
autostart=$config_home/autostart

if [[ -L $folder || ( -e $folder && ! -e $folder/bin/vesk-hook && ! -e $folder/bin/vesk ) ]]; then
  echo "uninstall: $folder does not hold Vesk; nothing removed" >&2
  exit 1
fi
real=$( [[ -d $folder ]] && realpath -- "$folder" || true)

# Claude Code and Codex run the hook from the install folder, and would report it missing on every
# event: Vesk takes itself out of their files when its settings are switched off. There the path
# is quoted for the shell, then escaped for JSON.
as_written() { local q=${1//\'/\'\\\'\'}; q=${q//\\/\\\\}; printf '%s' "${q//\"/\\\"}"; }
if [[ -n $real ]]; then
  for file in "$HOME/.claude/settings.json" "$HOME/.codex/hooks.json"; do
    for path in "$folder" "$real"; do
      if [[ -f $file ]] && grep -qF "$(as_written "$path/bin/vesk-hook")" "$file"; then
        echo "uninstall: $file still runs $path/bin/vesk-hook; switch off \"Track agent sessions\" and" \
             "\"Read Claude limits from Claude Code\" in Vesk's Settings → General first. Nothing removed." >&2
        exit 1
      fi
    done
  done
fi

# A program still running from the folder would go on from deleted files (and the tray app would
# write its login entry again): it has to end first. Only this user's processes can be told.
if [[ -n $real ]]; then
  running=0
  for exe in /proc/[0-9]*/exe; do
    program=$(readlink -- "$exe" 2>/dev/null) || continue
    program=${program% (deleted)}
    [[ $program == "$real"/* ]] || continue
    pid=${exe#/proc/}; pid=${pid%/exe}
    case ${program##*/} in
      vesk) how="quit it with the \"Quit\" button of Vesk's overview (the sparkle in the tray), or run: kill $pid" ;;
      vesk-widgets) how="end it with: kill $pid (your widgets stay stored)" ;;
      *) how="let it finish, or end it with: kill $pid" ;;
    esac
    echo "uninstall: ${program##*/} (process $pid) is running from $folder; $how." >&2
    running=1
  done
  if [[ $running == 1 ]]; then
    echo "uninstall: nothing removed." >&2
    exit 1
  fi
fi

# The program a desktop entry starts: the first word of its Exec= value, with the value's escapes
# and the word's quoting and doubled "%" undone as the desktop-entry format says. Nothing for anything but a
# regular file, or an entry with no program.
entry_program() {
  [[ -f $1 && ! -L $1 ]] || return 0
  local line value="" word="" c i
  line=$(head -c 65536 -- "$1" | grep -m1 '^Exec=') || return 0
  line=${line#Exec=}
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == '\' ]] && ((i + 1 < ${#line})); then
      i=$((i + 1))
      case ${line:i:1} in
        s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; '\') c='\' ;; *) c="\\${line:i:1}" ;;
      esac
    fi
    value+=$c
  done
  if [[ ${value:0:1} != '"' ]]; then
    word=${value%%[[:space:]]*}
    printf '%s' "${word//%%/%}"
    return 0
  fi
  for ((i = 1; i < ${#value}; i++)); do
    c=${value:i:1}
    [[ $c == '"' ]] && { printf '%s' "${word//%%/%}"; return 0; }
    if [[ $c == '\' ]]; then i=$((i + 1)); c=${value:i:1}; fi
    word+=$c
  done
}
# Whether the entry starts a program inside the install folder: then it is Vesk's own.
starts_from_folder() {
  local program
  [[ -n $real ]] || return 1
  program=$(entry_program "$1")
  [[ $program == /* ]] || return 1
  [[ $(realpath -m -- "$program") == "$real"/* ]]
}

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
# Desktop entries and login entries of Vesk's names, when they start a program from the folder.
for entry in "${entries[@]}"; do
  for file in "$prefix/share/applications/$entry.desktop" "$autostart/$entry.desktop"; do
    if starts_from_folder "$file"; then remove "$file"; fi
  done
done
# The icon, when it is the one the install folder holds.
if [[ -f $prefix/$icon && ! -L $prefix/$icon ]] && cmp -s -- "$prefix/$icon" "$folder/share/icons/app.halvendrik.Vesk.svg"; then
  remove "$prefix/$icon"
fi
remove "$folder"
[[ $removed -gt 0 ]] || echo "uninstall: Vesk is not installed under $prefix"

# What stays: the user's settings and data, and the copies Vesk kept of the agents' files.
left() { if [[ -e $2 || -L $2 ]]; then echo "uninstall: left $1 $2"; fi; }
left "your settings in" "$config_home/app.halvendrik.Vesk"
left "Vesk's shared data in" "$data_home/K4QW8N2R6T.app.halvendrik.vesk"
left "Vesk's data in" "$data_home/Vesk"
# A login entry of Vesk's name that is still there starts no program of this install: it stays,
# and is said to be someone else's so that nobody takes it for Vesk's leftover and deletes it.
for entry in "${entries[@]}"; do
  file=$autostart/$entry.desktop
  [[ -e $file || -L $file ]] || continue
  if [[ -L $file ]]; then
    echo "uninstall: kept the login entry $file: it is not Vesk's (it is a link to $(readlink -- "$file"))"
    continue
  fi
  program=$(entry_program "$file")
  if [[ -z $real && $program == "$folder"/* ]]; then
    echo "uninstall: left the login entry $file: it starts $program, which is not installed"
  elif [[ -n $program ]]; then
    echo "uninstall: kept the login entry $file: it is not Vesk's (it starts $program)"
  else
    echo "uninstall: kept the login entry $file: it is not Vesk's (it starts no program)"
  fi
done
for backup in "$HOME"/.claude/*.vesk-backup "$HOME"/.claude.json.vesk-backup "$HOME"/.codex/*.vesk-backup; do
  left "the backup" "$backup"
done
