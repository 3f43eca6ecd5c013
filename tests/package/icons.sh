#!/usr/bin/env bash
# The icon theme tree the build writes: a PNG of each fixed size at that size, all of them the one
# drawing (each PNG close to the 256 px one scaled down), the SVG a 256x256 vector picture, and the
# name the desktop entry asks for. Usage: icons.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src=$1 build=$2
icons=$build/icons/hicolor
name=$(desktop_value "$src/platform/launcher/io.github.swishmo.Swishmo.desktop" Icon)
[ -n "$name" ] || fail "the desktop entry names no icon"
make_tmp

big=$icons/256x256/apps/$name.png
for size in 48 64 128 192 256 512; do
  png=$icons/${size}x${size}/apps/$name.png
  [ -f "$png" ] || fail "missing $png"
  [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png"), not ${size}x${size}"
  # The same drawing: the 256 px icon scaled down differs from it by a few percent at most (a
  # different picture differs by about 30%).
  convert "$big" -resize "${size}x${size}" "$tmp/scaled.png"
  rmse=$(compare -metric RMSE "$tmp/scaled.png" "$png" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
  awk -v e="$rmse" 'BEGIN { exit !(e < 0.08) }' || fail "$png is not the 256 px drawing scaled (RMSE $rmse)"
done

svg=$icons/scalable/apps/$name.svg
[ -f "$svg" ] || fail "missing $svg"
grep -q '<svg' "$svg" || fail "$svg is not an SVG document"
grep -q 'viewBox="0 0 256 256"' "$svg" || fail "$svg does not span 256x256"
# Vectors, not one embedded bitmap.
[ "$(grep -c '<path' "$svg")" -gt 10 ] || fail "$svg holds too few paths to be the drawing"
! grep -q '<image' "$svg" || fail "$svg embeds a bitmap"
echo "icons: 6 sizes and the SVG of '$name' are one drawing"
