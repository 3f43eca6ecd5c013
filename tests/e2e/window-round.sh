#!/usr/bin/env bash
# End-to-end: the real swishmo in a real X window (Xvfb). Drags and releases with xdotool to throw,
# checks from screenshots that the round clock runs, sends a volume key, measures the frame interval,
# closes with Escape and expects exit status 0. Then opens it again at --scale 2 on a larger screen and
# checks that the 1600x960 picture is drawn at that resolution: its edges are sharper than those of the
# 1x frame scaled up. Every wait has a timeout; nothing is left running.
# Usage: window-round.sh BUILD_DIR
set -u
BUILD=${1:?usage: window-round.sh BUILD_DIR}
WORK=$(mktemp -d)
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  stop_xvfbs
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "window-round: FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/lib.sh"

for tool in Xvfb xdotool import compare convert python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

start_xvfb 1024x768 "$WORK/xvfb.log" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=$XVFB_DISPLAY

use_own_display_env
PRELOAD=$(sanitizer_preload "$BUILD/swishmo")
LD_PRELOAD="$PRELOAD" SWISHMO_FRAME_LOG="$WORK/frames.log" timeout 120 "$BUILD/swishmo" --home "$WORK/home" \
  >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "the Swishmo window did not appear: $(cat "$WORK/app.log")"
xdotool windowmove --sync "$WID" 0 0 >/dev/null 2>&1 || xdotool windowmove "$WID" 0 0
xdotool windowfocus --sync "$WID" 2>/dev/null || true
wait_for_frames "$WORK/frames.log" 3 || fail "swishmo drew no frames: $(cat "$WORK/app.log")"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WID")"  # X Y WIDTH HEIGHT
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 800x480"

shot() { import -window root -crop "800x480+$X+$Y" +repage "$WORK/$1.png" || fail "screenshot $1 failed"; }
# Pixels that differ between two screenshots inside the clock panel (x 500..636, y 8..54).
clock_diff() {
  for s in "$1" "$2"; do convert "$WORK/$s.png" -crop 136x46+500+8 +repage "$WORK/$s-clock.png"; done
  compare -metric AE "$WORK/$1-clock.png" "$WORK/$2-clock.png" null: 2>&1 | cut -d' ' -f1
}

shot before1
sleep 0.5
shot before2
[ "$(clock_diff before1 before2)" = 0 ] || fail "the clock moved before the first throw"

# Drag to (150, 150), above and to the left of every start spot (the nearest are at x 198 and y 226),
# and let go: a forward throw from wherever the ball waits starts the round clock.
xdotool mousemove $((X + 400)) $((Y + 300)) mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((X + 400 - step * 25)) $((Y + 300 - step * 15)); sleep 0.03
done
xdotool mouseup 1
sleep 0.4
shot after1
sleep 0.6
shot after2
DIFF=$(clock_diff after1 after2)
[ "$DIFF" != 0 ] || fail "the round clock is not running after the throw"
FIELD=$(compare -metric AE "$WORK/before2.png" "$WORK/after1.png" null: 2>&1 | cut -d' ' -f1)
[ "$FIELD" != 0 ] || fail "nothing changed on screen after the throw"

xdotool key Up
sleep 0.2
kill -0 "$APP_PID" 2>/dev/null || fail "swishmo ended after the volume key"

sleep 2  # a few seconds of frames for the pacing figures
xdotool key Escape
wait_for_exit "$APP_PID"
APP_PID=""
[ -n "$STATUS" ] || fail "swishmo did not end on Escape"
[ "$STATUS" = 0 ] || fail "swishmo exited with status $STATUS: $(cat "$WORK/app.log")"

# Frame pacing, measured and reported (not asserted: the machine's load decides it).
python3 - "$WORK/frames.log" <<'PY'
import sys, statistics
lines = [l.strip() for l in open(sys.argv[1]) if l.strip()]
for note in (l for l in lines if l.startswith("#")):
    print("window-round: frame log: %s" % note.lstrip("# "))
t = [float(l) for l in lines if not l.startswith("#")]
d = [(b - a) / 1000.0 for a, b in zip(t, t[1:])]
if d:
    print("window-round: %d frames, interval median %.2f ms, max %.2f ms" % (len(t), statistics.median(d), max(d)))
PY
# --scale 2 on a 1920x1080 screen, where a 1600x960 window fits.
start_xvfb 1920x1080 "$WORK/xvfb2.log" || fail "the second Xvfb did not start: $(cat "$WORK/xvfb2.log")"
export DISPLAY=$XVFB_DISPLAY
LD_PRELOAD="$PRELOAD" SWISHMO_FRAME_LOG="$WORK/frames2.log" timeout 120 "$BUILD/swishmo" --home "$WORK/home" \
  --scale 2 >"$WORK/app2.log" 2>&1 &
APP_PID=$!
WID=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "the --scale 2 window did not appear: $(cat "$WORK/app2.log")"
xdotool windowmove --sync "$WID" 0 0 >/dev/null 2>&1 || xdotool windowmove "$WID" 0 0
wait_for_frames "$WORK/frames2.log" 3 || fail "swishmo at --scale 2 drew no frames: $(cat "$WORK/app2.log")"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 960 ] || fail "--scale 2 window is ${WIDTH}x${HEIGHT}, expected 1600x960"
import -window root -crop "1600x960+$X+$Y" +repage "$WORK/scale2.png" || fail "screenshot at scale 2 failed"
grep -q "^# output scale 2.000" "$WORK/frames2.log" || fail "no output scale 2 in the frame log: $(grep '^#' "$WORK/frames2.log")"

# Edge energy (mean squared step between neighbouring pixels' grey levels) over the clock's digits and
# the rim: the frame drawn at 1600x960 against the 1x frame scaled up with bilinear filtering, as a
# window showed it before. Fine detail that the 1x frame cannot hold raises it well above 1.
for area in "116x32+510+16" "56x56+88+176"; do
  IFS='x+' read -r w h x y <<<"$area"
  convert "$WORK/scale2.png" -crop "$((w * 2))x$((h * 2))+$((x * 2))+$((y * 2))" +repage -colorspace Gray -depth 8 \
    "gray:$WORK/native.raw"
  convert "$WORK/before2.png" -crop "$area" +repage -filter Triangle -resize 200% -colorspace Gray -depth 8 \
    "gray:$WORK/scaled.raw"
  RATIO=$(python3 - "$WORK/native.raw" "$WORK/scaled.raw" "$((w * 2))" <<'PY'
import sys
def energy(path, width):
    g = open(path, "rb").read()
    height = len(g) // width
    total = n = 0
    for y in range(height - 1):
        for x in range(width - 1):
            p = g[y * width + x]
            total += (g[y * width + x + 1] - p) ** 2 + (g[(y + 1) * width + x] - p) ** 2
            n += 1
    return total / max(n, 1)
width = int(sys.argv[3])
print("%.2f" % (energy(sys.argv[1], width) / max(energy(sys.argv[2], width), 1e-9)))
PY
)
  echo "window-round: scale 2 edge energy over $area: ${RATIO}x the 1x frame scaled up"
  python3 -c "import sys; sys.exit(0 if float('$RATIO') >= 1.5 else 1)" || fail "the scale 2 picture is not sharper ($RATIO)"
done
# The press alone: the game closes its window on it, and a release sent after it would go to a window
# that no longer exists (an X error that ends xdotool).
xdotool keydown --window "$WID" Escape || fail "xdotool could not send Escape to the window"
wait_for_exit "$APP_PID"
APP_PID=""
[ -n "$STATUS" ] || fail "swishmo at --scale 2 did not end on Escape"
[ "$STATUS" = 0 ] || fail "swishmo at --scale 2 exited with status $STATUS: $(cat "$WORK/app2.log")"

echo "window-round: PASS (clock pixels changed: $DIFF, field pixels changed: $FIELD)"
