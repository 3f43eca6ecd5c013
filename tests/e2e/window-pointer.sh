#!/usr/bin/env bash
# End-to-end: the keyboard's virtual pointer and the pause screen in a real X window (Xvfb). W/A/S/D
# move the pointer (its ring appears, and goes when the mouse moves), Space held is the finger: a drag up
# and left throws and starts the round clock. Focusing another window (xmessage) shows the pause screen, which stays still; focusing
# the game again takes it away, and the round's clock has not counted the time away. A resize while
# paused draws the pause screen again.
# Usage: window-pointer.sh BUILD_DIR [SHOT_DIR]   (SHOT_DIR keeps the screenshots)
set -u
BUILD=${1:?usage: window-pointer.sh BUILD_DIR [SHOT_DIR]}
KEEP=${2:-}
WORK=$(mktemp -d)
APP_PID=""
OTHER_PID=""

cleanup() {
  [ -n "$OTHER_PID" ] && kill "$OTHER_PID" 2>/dev/null
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  stop_xvfbs
  wait 2>/dev/null
  if [ -n "$KEEP" ]; then mkdir -p "$KEEP" && cp "$WORK"/*.png "$KEEP"/ 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "window-pointer: FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/lib.sh"

for tool in Xvfb xdotool xmessage import compare convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

start_xvfb 1024x768 "$WORK/xvfb.log" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=$XVFB_DISPLAY
# The mouse stays outside the game's window: only the keyboard plays.
xdotool mousemove 1010 760

use_own_display_env
PRELOAD=$(sanitizer_preload "$BUILD/swishmo")
LD_PRELOAD="$PRELOAD" SWISHMO_DUMP_STATE="$WORK/state.txt" SWISHMO_FRAME_LOG="$WORK/frames.log" timeout 120 "$BUILD/swishmo" --home "$WORK/home" \
  >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "the Swishmo window did not appear: $(cat "$WORK/app.log")"
xdotool windowmove --sync "$WID" 0 0 >/dev/null 2>&1 || xdotool windowmove "$WID" 0 0
xdotool windowfocus --sync "$WID" 2>/dev/null || true
wait_for_frames "$WORK/frames.log" 3 || fail "swishmo drew no frames: $(cat "$WORK/app.log")"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WID")"  # X Y WIDTH HEIGHT

shot() { import -window root -crop "800x480+$X+$Y" +repage "$WORK/$1.png" || fail "screenshot $1 failed"; }
# Pixels that differ between two screenshots, in the whole frame or in WxH+L+T.
diff_pixels() {
  local region=${3:-800x480+0+0}
  for s in "$1" "$2"; do convert "$WORK/$s.png" -crop "$region" +repage "$WORK/$s-part.png"; done
  compare -metric AE "$WORK/$1-part.png" "$WORK/$2-part.png" null: 2>&1 | cut -d' ' -f1
}
mean() { convert "$WORK/$1.png" -colorspace Gray -format '%[fx:mean]' info:; }
# Fraction of near-white pixels in the middle of the frame, where the pause screen writes "Paused".
white_in_middle() { convert "$WORK/$1.png" -crop 240x55+280+195 +repage -colorspace Gray -threshold 90% -format '%[fx:mean]' info:; }
ms() { date +%s%3N; }

shot start
# A short press of D: the pointer appears a little right of the middle.
xdotool keydown d; sleep 0.15; xdotool keyup d
sleep 0.3
shot ring
RING=$(diff_pixels start ring 200x80+380+200)
[ "$RING" -gt 60 ] || fail "no pointer ring appeared after D (changed pixels: $RING)"
OUTSIDE=$(diff_pixels start ring 300x150+0+330)
[ "$OUTSIDE" = 0 ] || fail "pixels changed away from the pointer before any throw: $OUTSIDE"

# The mouse moves in the window: the ring goes (and the pointer will go on from the mouse's place).
xdotool mousemove $((X + 600)) $((Y + 400))
sleep 0.3
shot mouse
GONE=$(diff_pixels start mouse 200x80+380+200)
[ "$GONE" = 0 ] || fail "the pointer ring stayed after the mouse moved ($GONE pixels)"

# Space down (at the mouse's place), then W and A held drag the pointer into the top-left corner, above
# and left of every start spot: letting go of Space throws forward.
xdotool keydown space
sleep 0.1
xdotool keydown w keydown a
sleep 0.4
shot aiming
sleep 0.9
xdotool keyup a keyup w
sleep 0.1
xdotool keyup space
THROWN=$(ms)
sleep 0.4
shot after1
sleep 0.6
shot after2
CLOCK=$(diff_pixels after1 after2 136x46+500+8)
[ "$CLOCK" != 0 ] || fail "the round clock is not running after the keyboard throw"

# Another window takes the focus: the pause screen, dimmed, with "Paused", and standing still.
xmessage -geometry +850+660 "another window" >/dev/null 2>&1 &
OTHER_PID=$!
OTHER=$(timeout 10 xdotool search --sync --name '^xmessage$' 2>/dev/null | head -1)
[ -n "$OTHER" ] || fail "the other window did not appear"
xdotool windowfocus --sync "$OTHER" 2>/dev/null || xdotool windowfocus "$OTHER"
AWAY=$(ms)
sleep 0.5
shot paused1
sleep 2
shot paused2
# Resized while paused (no frame comes from the game): the pause screen is drawn again at the new size.
xdotool windowsize --sync "$WID" 1000 600 2>/dev/null || xdotool windowsize "$WID" 1000 600
sleep 0.5
import -window root -crop "1000x600+$X+$Y" +repage "$WORK/paused-big.png" || fail "screenshot paused-big failed"
convert "$WORK/paused-big.png" -resize 800x480 "$WORK/paused-big-small.png"
M_BIG=$(mean paused-big-small)
W_BIG=$(white_in_middle paused-big-small)
xdotool windowsize --sync "$WID" 800 480 2>/dev/null || xdotool windowsize "$WID" 800 480
sleep 0.3
xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
BACK=$(ms)
sleep 0.5
shot resumed

M_PLAY=$(mean after2); M_PAUSED=$(mean paused1); M_BACK=$(mean resumed)
awk -v a="$M_PAUSED" -v b="$M_PLAY" 'BEGIN { exit !(a < 0.65 * b) }' || fail "not dimmed while paused ($M_PAUSED vs $M_PLAY)"
W_PAUSED=$(white_in_middle paused1); W_PLAY=$(white_in_middle after2)
awk -v a="$W_PAUSED" -v b="$W_PLAY" 'BEGIN { exit !(a > 0.08 && a > b + 0.05) }' || fail "no 'Paused' text ($W_PAUSED vs $W_PLAY)"
awk -v a="$M_BIG" -v b="$M_PAUSED" -v w="$W_BIG" 'BEGIN { exit !(a > 0.85 * b && a < 1.15 * b && w > 0.08) }' ||
  fail "the pause screen was not drawn again after a resize (brightness $M_BIG vs $M_PAUSED, text $W_BIG)"
STILL=$(diff_pixels paused1 paused2)
[ "$STILL" = 0 ] || fail "the pause screen changed while paused ($STILL pixels)"
awk -v a="$M_BACK" -v b="$M_PLAY" 'BEGIN { exit !(a > 0.85 * b) }' || fail "the pause screen stayed after the focus came back ($M_BACK vs $M_PLAY)"
RUNNING=$(diff_pixels resumed after2 136x46+500+8)
[ "$RUNNING" != 0 ] || fail "the clock does not run after the focus came back"

sleep 0.5
xdotool key Escape
ENDED=$(ms)
wait_for_exit "$APP_PID"
APP_PID=""
[ -n "$STATUS" ] || fail "swishmo did not end on Escape"
[ "$STATUS" = 0 ] || fail "swishmo exited with status $STATUS: $(cat "$WORK/app.log")"

# The game's own record: one shot, the clock running, and no more time counted than the round was in
# the foreground (with half a second for the script's own delays).
[ -f "$WORK/state.txt" ] || fail "no state file was written"
SHOTS=$(awk '$1 == "shots" { print $2 }' "$WORK/state.txt")
ELAPSED=$(awk '$1 == "elapsed" { print $2 }' "$WORK/state.txt")
[ "$SHOTS" = 1 ] || fail "expected 1 shot, the game counted $SHOTS"
grep -qx 'clock_running 1' "$WORK/state.txt" || fail "the round clock is not running: $(cat "$WORK/state.txt")"
FOREGROUND=$(( ENDED - THROWN - (BACK - AWAY) ))
[ "$ELAPSED" -le $(( FOREGROUND + 500 )) ] || fail "the clock counted ${ELAPSED} ms in ${FOREGROUND} ms of play: it ran while paused"
[ "$ELAPSED" -ge $(( FOREGROUND - 1500 )) ] || fail "the clock counted only ${ELAPSED} ms in ${FOREGROUND} ms of play"
echo "window-pointer: PASS (ring pixels $RING, brightness paused/playing $M_PAUSED/$M_PLAY, clock ${ELAPSED} ms in ${FOREGROUND} ms of play)"
