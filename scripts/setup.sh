#!/usr/bin/env bash
# Installs the Debian packages Vesk needs; only the missing ones, and `apt-get update` only when
# a package cannot be found in the current lists.
# Usage: scripts/setup.sh run   what building and running it need (make run, make install)
#        scripts/setup.sh       those and what the tests and benchmarks need as well
set -euo pipefail

# Building and running.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-wayland libqt6svg6
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libsecret-1-dev libsystemd-dev libicu-dev libplist-dev
  libarchive-dev
  libxcb1-dev
  pci.ids
)

case ${1:-all} in
  run) ;;
  all)
    # The tests and benchmarks: their libraries, a private bus and keyring, the Trash's own
    # tools to check against, throw-away X desktops with tray hosts, pictures read back by OCR,
    # and the programs measured beside Vesk.
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
      dbus dbus-x11 gnome-keyring libsecret-tools trash-cli libglib2.0-bin gvfs
      xvfb xauth trayer x11-utils imagemagick xdotool lxqt-panel tesseract-ocr tesseract-ocr-eng
      time procps
      conky-std btop
    )
    # npm installs the Claude Code and Codex the tests run against. Node.js from elsewhere
    # (NodeSource) brings its own npm and conflicts with Debian's package of it.
    command -v npm >/dev/null || packages+=(nodejs npm)
    ;;
  *) echo "usage: setup.sh [run]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
