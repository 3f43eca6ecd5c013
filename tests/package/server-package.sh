#!/usr/bin/env bash
# The swishmo-server package: its control fields (the game of the same version and bubblewrap among
# its dependencies), its files and none of the game's, a stripped server, a systemd unit that
# verifies against the two packages unpacked together and whose programs are theirs, maintainer
# scripts that neither enable nor start it, and a manual page listing exactly the options of --help.
# Usage: server-package.sh SERVER_DEB GAME_DEB
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1 game_deb=$2
[ -f "$deb" ] || fail "no package $deb"
[ -f "$game_deb" ] || fail "no package $game_deb"
make_tmp
field() { dpkg-deb -f "$1" "$2"; }

[ "$(field "$deb" Package)" = swishmo-server ] || fail "Package is '$(field "$deb" Package)'"
version=$(field "$game_deb" Version)
[ "$(field "$deb" Version)" = "$version" ] || fail "version $(field "$deb" Version), the game's $version"
depends=$(field "$deb" Depends)
for dep in "swishmo (= $version)" bubblewrap libpq5 libc6; do
  grep -qE "(^|, )${dep//[()]/.}( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[ "$(field "$game_deb" Section)" = games ] || fail "the game's Section became $(field "$game_deb" Section)"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's:^\./:/:' | sort >"$tmp/files"
dpkg-deb -c "$game_deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's:^\./:/:' | sort >"$tmp/game-files"
cat >"$tmp/expected" <<EOF
/lib/systemd/system/swishmo-server.service
/usr/bin/swishmo-server
/usr/share/doc/swishmo-server/changelog.gz
/usr/share/doc/swishmo-server/copyright
/usr/share/doc/swishmo-server/server.md
/usr/share/man/man1/swishmo-server.1.gz
EOF
diff -u "$tmp/expected" "$tmp/files" >"$tmp/diff" || fail "the server package's files differ (+ found, - wanted):
$(tail -n +3 "$tmp/diff")"
shared=$(comm -12 "$tmp/files" "$tmp/game-files")
[ -z "$shared" ] || fail "files in both packages: $shared"

# Both packages unpacked together, as installed.
root=$tmp/root
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$deb" "$root"
file -b "$root/usr/bin/swishmo-server" | grep -q ', stripped' || fail "swishmo-server is not stripped"
"$root/usr/bin/swishmo-server" --version | grep -qE "^swishmo-server $version( |$)" ||
  fail "--version says '$("$root/usr/bin/swishmo-server" --version)', not swishmo-server $version"

unit=$root/lib/systemd/system/swishmo-server.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a words <<<"$exec_start"
[ -x "$root${words[0]}" ] || fail "ExecStart's ${words[0]} is not in the packages"
for i in "${!words[@]}"; do
  case ${words[$i]} in
    --launcher) [ -x "$root${words[$((i + 1))]}" ] || fail "the unit's launcher ${words[$((i + 1))]} is not the game's" ;;
    --res) [ -f "$root${words[$((i + 1))]}/ball.png" ] || fail "the unit's resources ${words[$((i + 1))]} are not the game's" ;;
  esac
done
for setting in DynamicUser=yes StateDirectory=swishmo-server ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
  PrivateDevices=yes NoNewPrivileges=yes; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
# The targets it is ordered against come from this machine's systemd.
cp -n /lib/systemd/system/*.target "$root/lib/systemd/system/"
out=$(systemd-analyze verify --root="$root" /lib/systemd/system/swishmo-server.service 2>&1) ||
  fail "systemd-analyze verify: $out"

# Installed, not enabled, not started: no maintainer script enables or starts anything.
dpkg-deb -e "$deb" "$tmp/control"
! cat "$tmp"/control/{postinst,prerm,postrm} | grep -vE '^\s*#' |
  grep -E 'systemctl +(.* )?(enable|start|restart)|deb-systemd-(helper +enable|invoke +(start|restart))' ||
  fail "a maintainer script enables or starts the server"

# The manual page's OPTIONS against --help, as for the game's page.
gunzip -c "$root/usr/share/man/man1/swishmo-server.1.gz" >"$tmp/page"
MANWIDTH=80 man --warnings -E UTF-8 -l "$tmp/page" >/dev/null 2>"$tmp/warnings" || fail "man cannot render the page"
[ ! -s "$tmp/warnings" ] || fail "man warns about swishmo-server.1: $(cat "$tmp/warnings")"
# An option line of --help starts with the option, or several ("--help, --version").
"$root/usr/bin/swishmo-server" --help | sed -n 's/^  *\(--[a-z-]*\(, --[a-z-]*\)*\).*/\1/p' | tr ',' '\n' |
  tr -d ' ' | sort -u >"$tmp/help-options"
awk '/^\.SH/ { on = ($2 == "OPTIONS"); next } on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$tmp/page" |
  sed 's/\\-/-/g' | grep -oE '^\.[A-Z]+ +--[a-z-]+' | sed 's/.* //' | sort -u >"$tmp/page-options"
[ -s "$tmp/help-options" ] || fail "swishmo-server --help lists no options"
diff -u "$tmp/help-options" "$tmp/page-options" >"$tmp/diff" || fail "--help (-) and the manual page's OPTIONS (+) differ:
$(grep -E '^[-+]--[a-z]' "$tmp/diff")"
echo "server package: $(wc -l <"$tmp/files") files, Depends: $depends"
