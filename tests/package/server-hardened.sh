#!/usr/bin/env bash
# The packaged server, confined as its systemd unit confines it, still plays rounds back in its
# bubblewrap sandbox. Both packages are unpacked together; the server runs as a user in no passwd
# file (DynamicUser), with no capabilities and no_new_privs, on a read-only system whose only writable
# places are its state folder and its own /tmp (ProtectSystem=strict, PrivateTmp), with a private
# /dev (PrivateDevices) and a read-only /sys/fs/cgroup (ProtectControlGroups), under the unit's own
# SystemCallFilter= and RestrictAddressFamilies= as a seccomp filter (SYSCALL_FILTER, built from
# SyscallFilter.cpp). A real ticketed round recorded by the packaged launcher is accepted with the
# score it reaches. The server's clock runs 40 times as fast (libfaketime), so the round's real time
# has passed in seconds.
# Usage: server-hardened.sh SERVER_DEB GAME_DEB SYSCALL_FILTER
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1 game_deb=$2 syscall_filter=$3
[ -x "$syscall_filter" ] || fail "no $syscall_filter"
[ -f "$deb" ] || fail "no package $deb"
[ -f "$game_deb" ] || fail "no package $game_deb"
[ "$(id -u)" -eq 0 ] || fail "needs root to confine the server the way systemd does"
# Not under /tmp: the server gets a /tmp of its own (PrivateTmp) that would hide the unpacked tree.
TMPDIR=/var/lib make_tmp
chmod 0755 "$tmp"
root=$tmp/root state=$tmp/state
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$deb" "$root"
uid=61234
mkdir -m 0700 "$state" && chown "$uid:$uid" "$state"
faketime_lib=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/faketime/libfaketimeMT.so.1
[ -f "$faketime_lib" ] || fail "no $faketime_lib"
launcher=$root/usr/games/swishmo res=$root/usr/share/games/swishmo/Res
# Installed, the launcher's libraries are in /usr, which the sandbox shows whole. Unpacked elsewhere,
# the server shows only the launcher and the libraries it finds beside it or in ../lib: links there
# lead it to the package's own copies, bound at their real paths where the launcher's RUNPATH looks.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for lib in libhost.so libSwishmo.so; do
  ln -s "$multiarch/swishmo/$lib" "$root/usr/lib/$lib"
done

# The mounts the unit gets, made in a mount namespace of the server's own, then the server as the
# unit runs it (its ExecStart, with the unpacked tree's paths).
confine='
set -e
mount --make-rprivate /
mkdir -p "$1/dev"
mount -t tmpfs -o mode=0755,nosuid,noexec tmpfs "$1/dev"
for node in null zero full random urandom tty; do
  touch "$1/dev/$node" && mount --bind "/dev/$node" "$1/dev/$node"
done
mount --bind "$1/state" "$1/state"
mount --move "$1/dev" /dev
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /tmp
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /var/tmp
awk "{ print \$5 }" /proc/self/mountinfo | sort -u | while read -r m; do
  case $m in /proc|/proc/*|/dev|/dev/*|/tmp|/var/tmp|"$1/state") continue ;; esac
  mount -o remount,bind,ro "$m" 2>/dev/null || true
done
[ -d /sys/fs/cgroup ] && mount -o remount,bind,ro /sys/fs/cgroup 2>/dev/null || true
shift
exec setpriv --reuid '"$uid"' --regid '"$uid"' --clear-groups --no-new-privs --inh-caps -all --bounding-set -all "$@"
'
# The unit's system call groups with their nested groups, as numbers, and its address families.
unit=$root/lib/systemd/system/swishmo-server.service
read -r -a groups <<<"$(sed -n 's/^SystemCallFilter=//p' "$unit")"
[ "${#groups[@]}" -gt 0 ] || fail "the unit has no SystemCallFilter="
syscall_names() {
  local seen=" " group word
  local queue=("$@")
  while [ "${#queue[@]}" -gt 0 ]; do
    group=${queue[0]} queue=("${queue[@]:1}")
    [[ $seen == *" $group "* ]] && continue
    seen+="$group "
    while read -r word; do
      case $word in '#'* | '') ;; @*) queue+=("$word") ;; *) echo "$word" ;; esac
    done < <(systemd-analyze syscall-filter "$group" | tail -n +2)
  done
}
syscall_names "${groups[@]}" | sort -u >"$tmp/syscalls"
awk '/^#define __NR_/ { sub("^__NR_", "", $2); print $2, $3 }' /usr/include/x86_64-linux-gnu/asm/unistd_64.h |
  sort >"$tmp/numbers"
allowed=$(join "$tmp/syscalls" "$tmp/numbers" | awk '{ print $2 }' | paste -sd,)
[ -n "$allowed" ] || fail "no system call numbers for ${groups[*]}"
declare -A family_numbers=([AF_UNIX]=1 [AF_INET]=2 [AF_INET6]=10 [AF_NETLINK]=16)
families=""
for family in $(sed -n 's/^RestrictAddressFamilies=//p' "$unit"); do
  [ -n "${family_numbers[$family]:-}" ] || fail "no number known for $family"
  families+=${families:+,}${family_numbers[$family]}
done
[ -n "$families" ] || fail "the unit has no RestrictAddressFamilies="

fake_start=$(date -u '+%Y-%m-%d 00:05:00')
unshare -m bash -c "$confine" confine "$tmp" \
  env -i PATH=/usr/bin:/bin STATE_DIRECTORY="$state" LD_PRELOAD="$faketime_lib" FAKETIME="@$fake_start x40" \
  FAKETIME_DONT_FAKE_MONOTONIC=1 "$syscall_filter" "$allowed" "$families" -- \
  "$root/usr/bin/swishmo-server" --listen 127.0.0.1:0 --launcher "$launcher" --res "$res" >"$tmp/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 300); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$tmp/server.log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || fail "the confined server ended: $(cat "$tmp/server.log")"
  sleep 0.1
done
[ -n "$port" ] || fail "the confined server did not listen: $(cat "$tmp/server.log")"
base=http://127.0.0.1:$port/api/v1

# A ticket, the packaged launcher's recording of a round played under it, and its post.
ticket=$(curl -fsS -X POST -H 'content-type: application/json' -d '{"board":"daily"}' "$base/tickets") ||
  fail "no ticket: $(cat "$tmp/server.log")"
token=$(sed -n 's/.*"ticket" *: *"\([^"]*\)".*/\1/p' <<<"$ticket")
[ -n "$token" ] || fail "no ticket in $ticket"
play() {
  SDL_AUDIODRIVER=dummy SWISHMO_DUMP_STATE=$tmp/$1.state "$launcher" --headless --silent --res "$res" \
    --ticket "$token" --script "$tmp/$1.script" --home "$tmp/$1-home" >"$tmp/$1.log" 2>&1 ||
    fail "the packaged launcher failed: $(cat "$tmp/$1.log")"
}
printf '300 quit\n' >"$tmp/probe.script"
play probe
read -r x y _ < <(sed -n 's/^waiting_ball //p' "$tmp/probe.state")
printf '500 press %s %s\n534 move %s %s\n568 release %s %s\n130000 quit\n' "$x" "$y" \
  "$((${x%.*} - 100))" "$((${y%.*} - 100))" "$((${x%.*} - 100))" "$((${y%.*} - 100))" >"$tmp/round.script"
play round
grep -qx 'state 2' "$tmp/round.state" || fail "the round did not reach the results screen: $(cat "$tmp/round.state")"
score=$(sed -n 's/^score //p' "$tmp/round.state")
sleep 3
status=$(curl -sS -o "$tmp/answer" -w '%{http_code}' -X POST -H 'content-type: application/x-swishmo-replay' \
  -H "X-Player-Key: hardened-test-player-0001" -H 'X-Player-Name: hardened' \
  --data-binary "@$tmp/round-home/last-round.replay" "$base/rounds")
[ "$status" = 201 ] || fail "the round got $status $(cat "$tmp/answer"); the server's log: $(tail -n 20 "$tmp/server.log")"
grep -q "\"score\": *$score[,}]" "$tmp/answer" || fail "the answer $(cat "$tmp/answer") is not for score $score"
[ -z "$(find "$state" -maxdepth 0 -empty)" ] || fail "nothing was written to the state folder"
echo "hardened: the confined server filed a round of score $score after its sandboxed playback"
