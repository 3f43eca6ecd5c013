#!/usr/bin/env bash
# End-to-end: today's challenge played from the desktop in a real X window (Xvfb) against a real server
# on loopback. The launcher (--daily) fetches a ticket and opens the game; one throw from where today's
# ball waits (learnt from a headless run under a ticket of the same day) starts the round. After its 90
# real seconds the results screen keeps the recording, the launcher posts it and prints the rank; the
# day's table then lists the player with that score. Escape closes the window and the launcher exits 0.
# Every wait has a timeout; nothing is left running.
# Usage: window-daily.sh BUILD_DIR
set -u
BUILD=${1:?usage: window-daily.sh BUILD_DIR}
WORK=$(mktemp -d)
APP_PID=""
SERVER_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  stop_xvfbs
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "window-daily: FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/lib.sh"

for tool in Xvfb xdotool curl python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
export SWISHMO_RES_DIR=${SWISHMO_RES_DIR:-$BUILD/Res}

"$BUILD/swishmo-server" --listen 127.0.0.1:0 --data "$WORK/data" --launcher "$BUILD/swishmo" --res "$BUILD/Res" \
  >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
PORT=""
for _ in $(seq 200); do
  PORT=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9][0-9]*\).*|\1|p' "$WORK/server.log" | head -1)
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "the server ended: $(cat "$WORK/server.log")"
  sleep 0.1
done
[ -n "$PORT" ] || fail "the server did not listen: $(cat "$WORK/server.log")"
SERVER=http://127.0.0.1:$PORT
DAY=$(date -u +%F)

# Where today's ball waits: a ticket of our own plays the same seed headless, and its state says.
TICKET=$(curl -fsS -X POST -H 'content-type: application/json' -d '{"board":"daily"}' "$SERVER/api/v1/tickets") ||
  fail "no ticket: $(cat "$WORK/server.log")"
TOKEN=$(sed -n 's/.*"ticket" *: *"\([^"]*\)".*/\1/p' <<<"$TICKET")
[ -n "$TOKEN" ] || fail "no ticket in $TICKET"
printf '300 quit\n' >"$WORK/probe.script"
SDL_AUDIODRIVER=dummy SWISHMO_DUMP_STATE="$WORK/probe.state" timeout 60 "$BUILD/swishmo" --headless --silent \
  --ticket "$TOKEN" --script "$WORK/probe.script" --home "$WORK/probe-home" >"$WORK/probe.log" 2>&1 ||
  fail "the headless probe failed: $(cat "$WORK/probe.log")"
read -r BALL_X BALL_Y _ < <(sed -n 's/^waiting_ball //p' "$WORK/probe.state")
[ -n "${BALL_Y:-}" ] || fail "no waiting_ball in the probe's state: $(cat "$WORK/probe.state")"

start_xvfb 1024x768 "$WORK/xvfb.log" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=$XVFB_DISPLAY
use_own_display_env
PRELOAD=$(sanitizer_preload "$BUILD/swishmo")
LD_PRELOAD="$PRELOAD" SWISHMO_FRAME_LOG="$WORK/frames.log" timeout 240 "$BUILD/swishmo" --server "$SERVER" \
  --name Tester --daily --home "$WORK/home" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID=$(timeout 20 xdotool search --sync --name '^Swishmo$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "the Swishmo window did not appear: $(cat "$WORK/app.log")"
xdotool windowmove --sync "$WID" 0 0 >/dev/null 2>&1 || xdotool windowmove "$WID" 0 0
xdotool windowfocus --sync "$WID" 2>/dev/null || true
wait_for_frames "$WORK/frames.log" 3 || fail "swishmo drew no frames: $(cat "$WORK/app.log")"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WID")"  # X Y WIDTH HEIGHT

# Form point (800x480) to screen point, through the picture's scale and letterbox bars.
to_screen() {
  python3 - "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import sys
fx, fy, x, y, w, h = map(float, sys.argv[1:])
s = min(w / 800, h / 480)
print(round(x + (w - 800 * s) / 2 + fx * s), round(y + (h - 480 * s) / 2 + fy * s))
PY
}

# One throw: press on the waiting ball, drag about 100 px up and left, let go.
read -r PX PY < <(to_screen "$BALL_X" "$BALL_Y")
xdotool mousemove "$PX" "$PY" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  read -r MX MY < <(to_screen "$(python3 -c "print($BALL_X - $step * 10)")" "$(python3 -c "print($BALL_Y - $step * 10)")")
  xdotool mousemove "$MX" "$MY"; sleep 0.02
done
xdotool mouseup 1

# The round's 90 s, its results screen, and the post that follows.
for _ in $(seq 1800); do
  grep -q '^Posted: ' "$WORK/app.log" && break
  kill -0 "$APP_PID" 2>/dev/null || fail "the launcher ended before posting: $(cat "$WORK/app.log")"
  sleep 0.1
done
POSTED=$(grep '^Posted: ' "$WORK/app.log")
[ -n "$POSTED" ] || fail "no round was posted within 180 s: $(cat "$WORK/app.log"); server: $(tail -n 20 "$WORK/server.log")"
[[ $POSTED =~ ^Posted:\ score\ ([0-9]+),\ rank\ ([0-9]+)\ on\ the\ daily\ table\ of\ $DAY\  ]] ||
  fail "not a rank line for today's table: $POSTED"
SCORE=${BASH_REMATCH[1]}
RANK=${BASH_REMATCH[2]}

curl -fsS "$SERVER/api/v1/boards/daily/$DAY" >"$WORK/board.json" || fail "no table for $DAY"
python3 - "$WORK/board.json" "$SCORE" "$RANK" <<'PY' || fail "the table does not list Tester at $SCORE: $(cat "$WORK/board.json")"
import json, sys
rows = json.load(open(sys.argv[1]))
rows = rows["rows"] if isinstance(rows, dict) else rows
sys.exit(0 if any(r.get("name") == "Tester" and str(r.get("score")) == sys.argv[2]
                  and str(r.get("rank")) == sys.argv[3] for r in rows) else 1)
PY

kill -0 "$APP_PID" 2>/dev/null || fail "the launcher ended before Escape: $(cat "$WORK/app.log")"
# The press alone: the window closes on it, and a release would go to a window that no longer exists.
xdotool keydown --window "$WID" Escape || fail "xdotool could not send Escape to the window"
wait_for_exit "$APP_PID"
APP_PID=""
[ -n "$STATUS" ] || fail "swishmo did not end on Escape"
[ "$STATUS" = 0 ] || fail "swishmo exited with status $STATUS: $(cat "$WORK/app.log")"

kill "$SERVER_PID" 2>/dev/null
wait "$SERVER_PID" 2>/dev/null
SERVER_PID=""
echo "window-daily: PASS ($POSTED)"
