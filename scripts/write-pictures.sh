#!/usr/bin/env bash
# Writes pictures of the settings tabs (signed out and signed in) and of the websites views into
# FOLDER, for a person to look at: the views drawn offscreen over the tests' fakes, in a
# throw-away home on a session bus of their own. The program is the build's vesk-pictures.
#   scripts/write-pictures.sh FOLDER [BUILD_DIR]
set -euo pipefail
folder=$(realpath -m "${1:?usage: write-pictures.sh FOLDER [BUILD_DIR]}")
program="${2:-build/test}/tests/vesk-pictures"
[ -x "$program" ] || { echo "write-pictures: no $program (build the target vesk-pictures)" >&2; exit 1; }
program=$(realpath "$program")
mkdir -p "$folder"
. "$(dirname "$0")/sealed-environment.sh"
seal_environment vesk-pictures
export VESK_PICTURES="$folder"
dbus-run-session -- "$program"
echo "write-pictures: the pictures are in $folder"
