#!/usr/bin/env bash
# Vesk beside conky and btop, like with like, in rounds. Every measurement runs on a throw-away X
# desktop of its own (an X server with a trayer panel), so the X server's work is that of the one
# program on it, and counts as that program's:
#   1. idle Vesk with all six metric items, Debian's conky with its own /etc/conky/conky.conf
#      unchanged (1-second updates), and a conky that shows only the tray items' readings
#      (processor, memory, disk, network down and up, temperature) every 2 seconds as the items
#      do; each over SECONDS;
#   2. Vesk with the processor detail open, and btop (its 2 s default) in an 80 × 24 terminal of
#      its own, whose terminal process stands for btop's X server; each over SECONDS.
# A program's CPU time is its own and that of every process below it (with the children they
# waited for) plus its X server's (or terminal's), read from /proc over the same SECONDS after
# 3 s to settle; start-up is not counted. The sides of each phase run one after the other in an
# order that turns every round, so that on a shared machine each meets the same load; every line
# gives the load average. Vesk's resident memory is its mean and peak over each minute.
# Usage: bench/compare-with-conky-btop.sh [-r ROUNDS] [-s SECONDS] [path/to/vesk]
set -euo pipefail
. "$(dirname "$0")/../scripts/idle-desktop.sh"
round_options "$@" || { echo "usage: $0 [-r ROUNDS] [-s SECONDS] [path/to/vesk]" >&2; exit 2; }
shift "$options"
vesk=$(realpath "${1:-build/release/vesk}")
for p in Xvfb trayer xdpyinfo xdotool conky btop script dbus-run-session; do
  command -v $p >/dev/null || { echo "compare-with-conky-btop: missing $p (scripts/setup.sh)" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)
here=$(dirname "$0")
iface=$(awk '$2 == "00000000" {print $1; exit}' /proc/net/route); iface=${iface:-lo}

pss() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null; }

# `measure PROGRAM DISPLAY` prints the CPU ticks of the program's tree, of its display (X server
# or terminal), and the program's mean and peak resident KiB and its mean proportional set size
# (shared pages divided among their users), over the same `secs`.
measure() {
  local program=$1 display=$2 sum=0 peak=0 shared=0 r p0 d0
  p0=$(tree_ticks "$program") d0=$(tree_ticks "$display")
  for _ in $(seq "$secs"); do
    sleep 1
    r=$(rss "$program"); r=${r:-0}; sum=$((sum + r)); (( r > peak )) && peak=$r
    r=$(pss "$program"); shared=$((shared + ${r:-0}))
  done
  echo "$(( $(tree_ticks "$program") - p0 )) $(( $(tree_ticks "$display") - d0 )) $((sum / secs)) $peak $((shared / secs))"
}

# One side in a subshell of its own, so its desktop is gone when it returns.
side() (
  . "$here/../scripts/idle-desktop.sh"
  case $1 in
    vesk-idle|vesk-detail)
      start_idle_desktop compare-with-conky-btop "$vesk"
      [ "$1" = vesk-detail ] && open_processor_detail compare-with-conky-btop
      sleep 3
      measure "$app" "$xserver" ;;
    conky-debian|conky-readings)
      start_x_desktop compare-with-conky-btop
      local config=/etc/conky/conky.conf
      if [ "$1" = conky-readings ]; then
        config=$root/conky-readings.conf
        cat > "$config" <<CONF
conky.config = { out_to_x = true, own_window = true, own_window_type = 'desktop', update_interval = 2.0,
                 double_buffer = true, use_xft = true, font = 'DejaVu Sans:size=9', alignment = 'top_left' }
conky.text = [[CPU \${cpu}% Memory \${memperc}% Disk \${diskio} Net \${downspeedf $iface} \${upspeedf $iface} Temp \${acpitemp}]]
CONF
      fi
      conky -c "$config" >/dev/null 2>&1 & local conky=$!; pids+=($conky)
      sleep 3
      measure "$conky" "$xserver" ;;
    btop)
      root=$(mktemp -d /tmp/compare-with-conky-btop.XXXXXX); trap cleanup EXIT
      start_btop
      sleep 3
      measure "$btop" "$terminal" ;;
  esac
)

seconds() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU seconds over $secs s: the program's processes + its X server (or terminal) = total"
declare -A total
ratios_debian=() ratios_readings=() ratios_btop=() rss_idle=() rss_detail=() pss_idle=() pss_detail=()
for round in $(seq "$rounds"); do
  idle=(vesk-idle conky-debian conky-readings) detail=(vesk-detail btop)
  order=("${idle[@]:$(( (round - 1) % 3 ))}" "${idle[@]:0:$(( (round - 1) % 3 ))}" \
         "${detail[@]:$(( (round - 1) % 2 ))}" "${detail[@]:0:$(( (round - 1) % 2 ))}")
  for which in "${order[@]}"; do
    read -r own display mean peak proportional < <(side "$which") || true
    [ -n "${peak:-}" ] || { echo "compare-with-conky-btop: no measurement of $which" >&2; exit 1; }
    total[$which]=$((own + display))
    mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
    printf 'round %s  %-15s %6s + %6s = %6s s   RSS mean %5s MiB, peak %5s, PSS mean %5s   load %s\n' "$round" \
      "$which" "$(seconds "$own")" "$(seconds "$display")" "$(seconds "${total[$which]}")" \
      "$(mib "$mean")" "$(mib "$peak")" "$(mib "$proportional")" "$(cut -d' ' -f1-3 /proc/loadavg)"
    case $which in
      vesk-idle) rss_idle+=("$mean"); pss_idle+=("$proportional") ;;
      vesk-detail) rss_detail+=("$mean"); pss_detail+=("$proportional") ;;
    esac
  done
  ratios_debian+=("$(ratio "${total[vesk-idle]}" "${total[conky-debian]}")")
  ratios_readings+=("$(ratio "${total[vesk-idle]}" "${total[conky-readings]}")")
  ratios_btop+=("$(ratio "${total[vesk-detail]}" "${total[btop]}")")
  echo "round $round  idle vesk/conky (Debian's) ${ratios_debian[-1]}, vesk/conky (the tray's readings) ${ratios_readings[-1]};" \
       "detail vesk/btop ${ratios_btop[-1]}"
done
echo "medians of $rounds rounds: idle vesk/conky (Debian's) $(printf '%s\n' "${ratios_debian[@]}" | median)," \
     "vesk/conky (the tray's readings) $(printf '%s\n' "${ratios_readings[@]}" | median);" \
     "detail vesk/btop $(printf '%s\n' "${ratios_btop[@]}" | median)"
in_mib() { median | awk '{ printf "%.1f", $1 / 1024 }'; }
echo "vesk idle: RSS $(printf '%s\n' "${rss_idle[@]}" | in_mib) MiB, PSS $(printf '%s\n' "${pss_idle[@]}" | in_mib) MiB;" \
     "detail open: RSS $(printf '%s\n' "${rss_detail[@]}" | in_mib) MiB, PSS $(printf '%s\n' "${pss_detail[@]}" | in_mib) MiB (medians)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
