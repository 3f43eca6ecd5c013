#!/usr/bin/env bash
# The package unpacked with dpkg-deb -x into a temporary root runs from there with nothing pointing
# at it (no LD_LIBRARY_PATH, no SWISHMO_RES_DIR, started from another folder): a short headless script
# draws the field, with its libraries loaded from the unpacked tree; the recorded round replays to its
# expected outcome; in a window under Xvfb it shows the installed 64 px icon and the class its desktop
# entry names. Usage: run-unpacked.sh DEB SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1 src=$2
[ -f "$deb" ] || fail "no package $deb"
. "$src/tests/e2e/lib.sh"
# Nothing the caller exported (SDL_VIDEODRIVER=dummy, say) decides where the window opens.
use_own_display_env
make_tmp
root=$tmp/root
dpkg-deb -x "$deb" "$root"
launcher=$root/usr/games/swishmo
libs=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/swishmo
mkdir "$tmp/run"
cd "$tmp/run"
clean_env=(env -u LD_LIBRARY_PATH -u SWISHMO_RES_DIR -u SWISHMO_HOME_DIR -u XDG_DATA_HOME HOME="$tmp/home")

# Headless: the aiming screenshot's script; the dynamic loader says where each library came from.
"${clean_env[@]}" LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld" "$launcher" --seed 7 \
  --script "$src/packaging/screenshots/aim.script" --screenshot shot.png >"$tmp/out" 2>&1 ||
  fail "the unpacked swishmo failed: $(cat "$tmp/out")"
loaded=$(sed -n 's/.*calling init: //p' "$tmp"/ld.* | xargs -r realpath -m)
for lib in libhost.so libSwishmo.so; do
  grep -qx "$(realpath "$libs/$lib")" <<<"$loaded" || fail "$lib was not loaded from $libs: $loaded"
done
[ -f "$tmp/home/.local/share/swishmo/Swishmo.Db" ] || fail "no save file in the default data folder"
[ "$(png_size shot.png)" = 800x480 ] || fail "the screenshot is $(png_size shot.png)"
# The gym court's wooden floor, its red wall band and the white backboard, each within a margin.
check() {
  local what=$1 geometry=$2 test=$3 r g b
  read -r r g b < <(mean_rgb shot.png "$geometry")
  awk -v r="$r" -v g="$g" -v b="$b" "BEGIN { exit !($test) }" || fail "$what at $geometry is $r $g $b"
}
check "floor" 300x20+250+445 'r > 150 && r > g + 25 && g > b + 25'
check "wall band" 300x30+250+345 'r > 80 && r > g + 50 && r > b + 50'
check "backboard" 12x40+70+120 'r > 200 && g > 200 && b > 200'

# The package is built with Debian's flags, not the build tree's: the recorded round still ends exactly
# as recorded.
"${clean_env[@]}" SWISHMO_DUMP_STATE="$tmp/state.txt" "$launcher" --seed 7 \
  --script "$src/tests/app/replay/round.script" >"$tmp/out" 2>&1 || fail "the replay failed: $(cat "$tmp/out")"
diff -u "$src/tests/app/replay/round.expected" "$tmp/state.txt" >&2 || fail "the packaged game replays the round differently"

# A window under Xvfb carries the icon from the unpacked icon theme.
game=""
trap 'kill $game 2>/dev/null || true; stop_xvfbs || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
start_xvfb 1024x768 "$tmp/xvfb.log" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
display=${XVFB_DISPLAY#:}
"${clean_env[@]}" DISPLAY=":$display" "$launcher" --silent >"$tmp/window.log" 2>&1 &
game=$!
window=""
for _ in $(seq 100); do
  window=$(DISPLAY=":$display" xdotool search --name '^Swishmo$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no Swishmo window appeared: $(cat "$tmp/window.log")"
icon=$(DISPLAY=":$display" xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (64 x 64):' <<<"$icon" || fail "the window has no 64x64 icon: ${icon:0:200}"
# Docks match the window to the desktop entry by its class.
class=$(desktop_value "$root/usr/share/applications/io.github.swishmo.Swishmo.desktop" StartupWMClass)
wm_class=$(DISPLAY=":$display" xprop -id "$window" WM_CLASS)
[ -n "$class" ] && grep -q "\"$class\"" <<<"$wm_class" ||
  fail "the window's class is not the entry's StartupWMClass '$class': $wm_class"
echo "unpacked package: runs headless from its own tree and shows its icon in a window"
