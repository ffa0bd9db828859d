#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vesk need; only the missing
# ones, and `apt-get update` only when a package cannot be found in the current lists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-wayland libqt6svg6
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libsecret-1-dev libsystemd-dev libicu-dev libplist-dev
  libarchive-dev
  libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  dbus dbus-x11 gnome-keyring libsecret-tools trash-cli libglib2.0-bin gvfs
  xvfb xauth trayer x11-utils imagemagick xdotool lxqt-panel tesseract-ocr tesseract-ocr-eng
  pci.ids time procps
  conky-std btop
)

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
