#!/usr/bin/env bash
# Side by side in one run, on one throw-away X desktop with a tray host:
#   1. an idle Vesk with all six metric items beside two conkys with 2 s updates: Debian's own
#      configuration, and one that shows only the readings the tray items show (processor,
#      memory, disk, network down and up, temperature); all three over the same SECONDS;
#   2. Vesk with the processor detail open beside btop (its 2 s default, in an 80 × 24
#      terminal of its own), both over the next SECONDS.
# Prints the CPU time of each program and Vesk's resident memory in both phases. The programs
# are started directly; their CPU time is read from /proc, so start-up is not counted.
# Usage: bench/compare-with-conky-btop.sh [path/to/vesk] [SECONDS]
set -euo pipefail
vesk=$(realpath "${1:-build/release/vesk}")
secs=${2:-60}
for p in Xvfb trayer xdpyinfo xdotool conky btop script dbus-run-session; do
  command -v $p >/dev/null || { echo "compare-with-conky-btop: missing $p (scripts/setup.sh)" >&2; exit 1; }
done
. "$(dirname "$0")/../scripts/idle-desktop.sh"
start_idle_desktop compare-with-conky-btop "$vesk"
sed 's/update_interval *= *[0-9.]*/update_interval = 2.0/' /etc/conky/conky.conf > "$root/conky-debian.conf"
iface=$(awk '$2 == "00000000" {print $1; exit}' /proc/net/route); iface=${iface:-lo}
cat > "$root/conky-readings.conf" <<CONF
conky.config = { out_to_x = true, own_window = true, own_window_type = 'desktop', update_interval = 2.0,
                 double_buffer = true, use_xft = true, font = 'DejaVu Sans:size=9', alignment = 'top_left' }
conky.text = [[CPU \${cpu}% Memory \${memperc}% Disk \${diskio} Net \${downspeedf $iface} \${upspeedf $iface} Temp \${acpitemp}]]
CONF

hz=$(getconf CLK_TCK)

# Measures the app and the `others` over the same `secs`; prints the app's mean and peak
# resident memory in KiB, then the CPU ticks of the app and of each other program.
measure() {
  local sum=0 peak=0 r p
  local -a before=()
  for p in "$app" "$@"; do before+=("$(ticks "$p")"); done
  for _ in $(seq "$secs"); do
    sleep 1
    r=$(rss "$app"); sum=$((sum + r)); (( r > peak )) && peak=$r
  done
  local -a used=()
  local i=0
  for p in "$app" "$@"; do used+=("$(( $(ticks "$p") - before[i] ))"); i=$((i + 1)); done
  echo "$((sum / secs)) $peak ${used[*]}"
}

# Phase 1: idle beside the two conkys.
conky -c "$root/conky-debian.conf" >/dev/null 2>&1 & debian=$!; pids+=($debian)
conky -c "$root/conky-readings.conf" >/dev/null 2>&1 & readings=$!; pids+=($readings)
sleep 3
read -r idle_rss idle_peak idle_app idle_debian idle_readings < <(measure "$debian" "$readings")
kill "$debian" "$readings"

# Phase 2: the processor detail open beside btop.
open_processor_detail compare-with-conky-btop
start_btop
sleep 3
read -r detail_rss detail_peak detail_app detail_btop < <(measure "$btop")

load=$(cut -d' ' -f1-3 /proc/loadavg)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
cpu() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.2f s", t / hz }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle, $secs s:             vesk CPU $(cpu "$idle_app")"
echo "  conky, Debian's configuration:  $(cpu "$idle_debian")   vesk/conky $(ratio "$idle_app" "$idle_debian")"
echo "  conky, the tray's readings:     $(cpu "$idle_readings")   vesk/conky $(ratio "$idle_app" "$idle_readings")"
echo "processor detail, $secs s: vesk CPU $(cpu "$detail_app")"
echo "  btop, 80 x 24:                  $(cpu "$detail_btop")   vesk/btop $(ratio "$detail_app" "$detail_btop")"
echo "vesk RSS idle:          $(mib "$idle_rss") (peak $(mib "$idle_peak"))"
echo "vesk RSS detail open:   $(mib "$detail_rss") (peak $(mib "$detail_peak"))"
