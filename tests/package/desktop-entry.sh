#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate with nothing to say, starts the launcher by the name
# it is installed under, and asks for the icon the build writes. Usage: desktop-entry.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src=$1 build=$2
entry=$src/platform/launcher/io.github.swishmo.Swishmo.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed: $out"
[ -z "$out" ] || fail "desktop-file-validate reports: $out"
[ "$(desktop_value "$entry" Exec | cut -d' ' -f1)" = swishmo ] || fail "Exec does not start swishmo"
icon=$(desktop_value "$entry" Icon)
[ -f "$build/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon '$icon' in the build's icon tree"
echo "desktop entry: valid, runs swishmo, icon '$icon'"
