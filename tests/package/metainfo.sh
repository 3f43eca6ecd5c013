#!/usr/bin/env bash
# The AppStream metainfo: appstreamcli validate --no-net finds no error or warning; its id, launchable
# and binary match the desktop entry and the launcher; its release is the launcher's version; every
# screenshot it names is a distinct picture the build rendered, of the size it states.
# Usage: metainfo.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src=$1 build=$2
xml=$build/packaging/io.github.swishmo.Swishmo.metainfo.xml
[ -f "$xml" ] || fail "missing $xml"

out=$(appstreamcli validate --no-net "$xml" 2>&1) || fail "appstreamcli validate failed: $out"
! grep -qE '^[EW]: ' <<<"$out" || fail "appstreamcli validate reports: $out"

value() { sed -n "s:.*<$1[^>]*>\([^<]*\)</$1>.*:\1:p" "$xml" | head -n 1; }
id=$(value id)
entry=$src/platform/launcher/$id.desktop
[ -f "$entry" ] || fail "no desktop entry $id.desktop for the id $id"
[ "$(value launchable)" = "$id.desktop" ] || fail "launchable '$(value launchable)' is not $id.desktop"
[ "$(value binary)" = "$(desktop_value "$entry" Exec | cut -d' ' -f1)" ] || fail "provided binary is not the entry's Exec"

version=$("$build/swishmo" --version | sed 's/^swishmo //')
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$xml" ||
  fail "no release $version with a date in $xml"

# Each <image type="source" width="W" height="H">URL/NAME.png</image> is screenshots/NAME.png.
images=$(grep -o '<image[^>]*>[^<]*</image>' "$xml") || fail "no screenshots in $xml"
captions=$(grep -c '<caption>[^<][^<]*</caption>' "$xml")
[ "$captions" -eq "$(wc -l <<<"$images")" ] || fail "not every screenshot has a caption"
sums=""
while read -r image; do
  w=$(sed -n 's/.*width="\([0-9]*\)".*/\1/p' <<<"$image")
  h=$(sed -n 's/.*height="\([0-9]*\)".*/\1/p' <<<"$image")
  file=$build/screenshots/$(sed 's:.*/\([^/<]*\)</image>:\1:' <<<"$image")
  [ -f "$file" ] || fail "the screenshot $file named in the metainfo was not rendered"
  [ "$(png_size "$file")" = "${w}x${h}" ] || fail "$file is $(png_size "$file"), the metainfo says ${w}x${h}"
  sums+="$(md5sum <"$file")"$'\n'
done <<<"$images"
dups=$(sort <<<"$sums" | uniq -d)
[ -z "$dups" ] || fail "two screenshots are the same picture"
echo "metainfo: valid, $id, release $version, screenshots rendered"
