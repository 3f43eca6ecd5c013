#!/usr/bin/env bash
# The package's control fields and file list: section games, dependencies found by dpkg-shlibdeps,
# every file where Debian puts a game's parts, nothing outside /usr, stripped binaries, and an
# installed tree whose metainfo and desktop entry validate together.
# Usage: contents.sh DEB
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1
[ -f "$deb" ] || fail "no package $deb"
make_tmp
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section is '$(dpkg-deb -f "$deb" Section)', not games"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libcairo2 libsqlite3-0 libc6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
dpkg-deb -f "$deb" Description | head -n 1 | grep -qv '^ *$' || fail "no description synopsis"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's:^\./:/:' >"$tmp/files"
for path in \
  /usr/games/swishmo \
  /usr/lib/$multiarch/swishmo/libhost.so \
  /usr/lib/$multiarch/swishmo/libSwishmo.so \
  /usr/share/games/swishmo/Res/ball.png \
  /usr/share/games/swishmo/Res/background1.png \
  /usr/share/games/swishmo/Res/GoBasket.mp3 \
  /usr/share/applications/io.github.swishmo.Swishmo.desktop \
  /usr/share/icons/hicolor/48x48/apps/swishmo.png \
  /usr/share/icons/hicolor/64x64/apps/swishmo.png \
  /usr/share/icons/hicolor/128x128/apps/swishmo.png \
  /usr/share/icons/hicolor/256x256/apps/swishmo.png \
  /usr/share/icons/hicolor/scalable/apps/swishmo.svg \
  /usr/share/metainfo/io.github.swishmo.Swishmo.metainfo.xml \
  /usr/share/man/man6/swishmo.6.gz \
  /usr/share/doc/swishmo/copyright \
  /usr/share/doc/swishmo/changelog.gz \
  /usr/share/games/swishmo/screenshots/aim.png; do
  grep -qx "$path" "$tmp/files" || fail "the package lacks $path"
done
outside=$(grep -v '^/usr/' "$tmp/files" | grep -vx '/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
! grep -q '^/usr/bin/' "$tmp/files" || fail "a game's executable belongs in /usr/games, not /usr/bin"

dpkg-deb -x "$deb" "$tmp/root"
for bin in usr/games/swishmo usr/lib/$multiarch/swishmo/libhost.so usr/lib/$multiarch/swishmo/libSwishmo.so; do
  file -b "$tmp/root/$bin" | grep -q ', stripped' || fail "$bin is not stripped"
done
# The installed metainfo and desktop entry together, as a software centre reads them.
out=$(appstreamcli validate-tree --no-net "$tmp/root" 2>&1) || fail "appstreamcli validate-tree failed: $out"
! grep -qE '^ *[EW]: ' <<<"$out" || fail "appstreamcli validate-tree reports: $out"
echo "contents: $(wc -l <"$tmp/files") entries, Debian's games layout, Depends: $depends"
