#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` with the default layout: bin/, lib/, share/swishmo/Res and the
# desktop files under share/, and the installed swishmo runs from any folder with nothing pointing at
# its tree. Usage: default-install.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1
make_tmp
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || fail "cmake --install failed: $(cat "$tmp/install.log")"
for path in bin/swishmo lib/libhost.so lib/libSwishmo.so share/swishmo/Res/ball.png \
  share/applications/io.github.swishmo.Swishmo.desktop share/icons/hicolor/256x256/apps/swishmo.png \
  share/icons/hicolor/48x48/apps/swishmo.png share/icons/hicolor/scalable/apps/swishmo.svg \
  share/metainfo/io.github.swishmo.Swishmo.metainfo.xml share/man/man6/swishmo.6.gz \
  share/doc/swishmo/copyright share/swishmo/screenshots/results.png; do
  [ -e "$prefix/$path" ] || fail "cmake --install put no $path under the prefix"
done
mkdir "$tmp/run"
cd "$tmp/run"
env -u LD_LIBRARY_PATH -u SWISHMO_RES_DIR HOME="$tmp/home" SWISHMO_HOME_DIR="$tmp/home" SDL_AUDIODRIVER=dummy \
  "$prefix/bin/swishmo" --frames 3 --screenshot shot.png >"$tmp/out" 2>&1 || fail "the installed swishmo failed: $(cat "$tmp/out")"
[ "$(png_size shot.png)" = 800x480 ] || fail "the installed swishmo drew no frame"
echo "default install: the tree is complete and swishmo runs from it"
