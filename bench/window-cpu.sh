#!/usr/bin/env bash
# The window's processor use while a round's clock runs: swishmo in a private Xvfb (the framebuffer
# path, as there is no accelerated OpenGL there), one throw to start the clock, then the process's CPU
# time over a stretch of seconds, as a share of one core. Each output scale is measured with damage
# tracking and with every frame drawn in full (SWISHMO_FULL_REDRAW=1), one after the other.
# Usage: bench/window-cpu.sh BUILD_DIR [SECONDS] [SCALES...]   (defaults: 20 s; scales 1 2)
set -u
BUILD=$(cd "${1:?usage: bench/window-cpu.sh BUILD_DIR [SECONDS] [SCALES...]}" && pwd)
SECONDS_MEASURED=${2:-20}
shift $(( $# >= 2 ? 2 : $# ))
SCALES=("$@")
[ ${#SCALES[@]} -gt 0 ] || SCALES=(1 2)
HERE=$(cd "$(dirname "$0")" && pwd)
fail() { echo "window-cpu: $*" >&2; exit 1; }
source "$HERE/../tests/e2e/lib.sh"
for tool in Xvfb xdotool xdpyinfo; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
WORK=$(mktemp -d)
trap 'stop_xvfbs; rm -rf "$WORK"' EXIT
start_xvfb 1920x1080 "$WORK/xvfb.log" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=$XVFB_DISPLAY
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
TICKS=$(getconf CLK_TCK)

# The process's user + system time, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure SCALE FULL_REDRAW: prints the share of a core, in percent.
measure() {
  local scale=$1 full=$2
  rm -rf "$WORK/home"
  SWISHMO_FULL_REDRAW=$full "$BUILD/swishmo" --home "$WORK/home" --scale "$scale" >"$WORK/app.log" 2>&1 &
  local pid=$!
  local wid
  wid=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
  [ -n "$wid" ] || fail "the window did not appear: $(cat "$WORK/app.log")"
  xdotool windowmove --sync "$wid" 0 0 >/dev/null 2>&1 || xdotool windowmove "$wid" 0 0
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
  # A forward throw from wherever the ball waits: press low on the field, drag up and left, let go.
  xdotool mousemove $((X + 400 * scale)) $((Y + 300 * scale)) mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((X + (400 - step * 25) * scale)) $((Y + (300 - step * 15) * scale)); sleep 0.03
  done
  xdotool mouseup 1
  sleep 3  # the ball leaves; the clock runs on
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$SECONDS_MEASURED"
  after=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  awk -v t=$((after - before)) -v hz="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

printf '%-8s %-14s %-14s\n' scale "full redraw" "damage tracked"
for scale in "${SCALES[@]}"; do
  full=$(measure "$scale" 1)
  tracked=$(measure "$scale" 0)
  printf '%-8s %-14s %-14s\n' "$scale" "$full%" "$tracked%"
done
