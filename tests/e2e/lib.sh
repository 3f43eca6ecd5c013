# Shared by the window tests (sourced): a private Xvfb server and an environment that keeps the game
# on it, the sanitizer build's preload, and the waits for the first frames and for the game to end.
# Needs Xvfb and xdpyinfo; callers define fail().

# use_own_display_env: drops what the caller's environment would otherwise hand to SDL: a video, render
# or audio driver (SDL_VIDEODRIVER=dummy would open the window where no X server sees it), any SDL hint
# given as a variable, a Wayland compositor's socket. Sound goes to SDL's dummy output.
use_own_display_env() {
  local name
  for name in $(compgen -e); do
    case $name in
      SDL_* | WAYLAND_DISPLAY | WAYLAND_SOCKET) unset "$name" ;;
    esac
  done
  export SDL_AUDIODRIVER=dummy
}

# start_xvfb WIDTHxHEIGHT LOGFILE: starts an X server with one screen of that size, sets XVFB_DISPLAY
# (":N") and adds its process to XVFB_PIDS (stop_xvfbs ends them all). Xvfb picks a free display itself
# (-displayfd), so window tests running at the same time never share or steal one. False when it does
# not come up within 5 s.
XVFB_PIDS=()
start_xvfb() {
  local size=$1 log=$2 numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$numfile" >"$log" 2>&1 &
  local pid=$!
  XVFB_PIDS+=("$pid")
  XVFB_DISPLAY=""
  for _ in $(seq 100); do
    if grep -q '^[0-9]' "$numfile" 2>/dev/null; then
      XVFB_DISPLAY=":$(head -n 1 "$numfile")"
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$numfile"
  [ -n "$XVFB_DISPLAY" ] && DISPLAY="$XVFB_DISPLAY" xdpyinfo >/dev/null 2>&1
}

stop_xvfbs() {
  [ ${#XVFB_PIDS[@]} -eq 0 ] || kill "${XVFB_PIDS[@]}" 2>/dev/null
}

# sanitizer_preload LAUNCHER: what LD_PRELOAD needs in the sanitizer build, empty otherwise. Mesa's
# software GL driver would be unloaded before the leak check runs at exit, leaving its memory with no
# library name to suppress; preloading it keeps it loaded.
sanitizer_preload() {
  local dri
  if ldd "$1" 2>/dev/null | grep -q libasan; then
    dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1)
    [ -n "$dri" ] && echo "$(gcc -print-file-name=libasan.so) $dri"
  fi
}

# wait_for_frames LOG N: waits up to 20 s until the frame log LOG ($SWISHMO_FRAME_LOG) holds N drawn
# frames, so that a screenshot shows the game and not a window that has not been drawn yet (a sanitizer
# build under load can take seconds for its first frame). False when they do not come.
wait_for_frames() {
  for _ in $(seq 200); do
    [ "$(grep -cv '^#' "$1" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_exit PID: waits up to 10 s for the process (a child of this shell) to end and sets STATUS to
# its exit status; STATUS is empty, and the process killed, when it is still running then.
wait_for_exit() {
  STATUS=""
  for _ in $(seq 100); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null
  return 0
}
