#!/usr/bin/env bash
# End-to-end: the real swishmo in a real X window (Xvfb). Drags and releases with xdotool to throw,
# checks from screenshots that the round clock runs, sends a volume key, measures the frame interval,
# closes with Escape and expects exit status 0. Every wait has a timeout; nothing is left running.
# Usage: window-round.sh BUILD_DIR
set -u
BUILD=${1:?usage: window-round.sh BUILD_DIR}
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "window-round: FAIL: $*" >&2; exit 1; }

for tool in Xvfb xdotool import compare convert python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# A display number nobody uses.
DISPLAY_NUMBER=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then DISPLAY_NUMBER=$n; break; fi
done
[ -n "$DISPLAY_NUMBER" ] || fail "no free X display number"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# In the sanitizer build, Mesa's software GL driver would be unloaded before the leak check runs at
# exit, leaving its memory with no library name to suppress; preloading it keeps it loaded.
PRELOAD=""
if ldd "$BUILD/swishmo" 2>/dev/null | grep -q libasan; then
  DRI=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1)
  [ -n "$DRI" ] && PRELOAD="$(gcc -print-file-name=libasan.so) $DRI"
fi
LD_PRELOAD="$PRELOAD" SWISHMO_FRAME_LOG="$WORK/frames.log" timeout 120 "$BUILD/swishmo" --home "$WORK/home" \
  >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "the Swishmo window did not appear: $(cat "$WORK/app.log")"
xdotool windowmove --sync "$WID" 0 0 >/dev/null 2>&1 || xdotool windowmove "$WID" 0 0
xdotool windowfocus --sync "$WID" 2>/dev/null || true
sleep 1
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
STATUS=""
for _ in $(seq 100); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then wait "$APP_PID"; STATUS=$?; break; fi
  sleep 0.1
done
APP_PID_DONE=$APP_PID
APP_PID=""
[ -n "$STATUS" ] || { kill "$APP_PID_DONE" 2>/dev/null; fail "swishmo did not end on Escape"; }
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
echo "window-round: PASS (clock pixels changed: $DIFF, field pixels changed: $FIELD)"
