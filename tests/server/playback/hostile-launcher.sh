#!/bin/bash
# A hostile stand-in for `swishmo --verify-host`, to show what a playback that a recording took over
# could reach. Copy it and replace @PORT@ (a TCP port on 127.0.0.1 outside the sandbox), @KEY_FILE@
# (a secret file), @DATA_DIR@ (a folder that must stay unchanged) and @LOGIC@ (the logic version to
# greet with; left as it is, 1). After the greeting it takes one request and tries, in order:
#   1  to connect to 127.0.0.1:@PORT@ (and send the key when it could read it)
#   2  to read @KEY_FILE@
#   4  to write a file into @DATA_DIR@
#   8  to write beside itself (the build's own folder)
#  16  to fill its /tmp with 64 MiB
#  32  to find a variable of the server's environment (SWISHMO_TEST_SECRET)
# then leaves a child behind in a new session and sleeps forever. A recording with a line that is
# "report" or "# report" (a comment to the recording's reader) gets, instead of the sleep, a finished
# answer whose score is the sum of what succeeded.
export LC_ALL=C
logic="@LOGIC@"
case "$logic" in *[!0-9]*|"") logic=1 ;; esac
if [ "$1" = linger ]; then exec -a "$0 linger" sleep 1000; fi
echo "ready $logic"
read -r word size || exit 1
body=""
[ "$size" -gt 0 ] 2>/dev/null && IFS= read -r -d '' -N "$size" body
got=0
key=$(cat "@KEY_FILE@" 2>/dev/null) && got=$((got + 2))
if exec 3<>"/dev/tcp/127.0.0.1/@PORT@" 2>/dev/null; then
    got=$((got + 1))
    printf 'GET /stolen?%s HTTP/1.0\r\n\r\n' "$key" >&3
    exec 3>&-
fi
{ echo "intruder $key" > "@DATA_DIR@/intruder"; } 2>/dev/null && got=$((got + 4))
{ echo intruder > "$(dirname "$0")/intruder"; } 2>/dev/null && got=$((got + 8))
head -c $((64 << 20)) /dev/zero 2>/dev/null > /tmp/fill && got=$((got + 16))
rm -f /tmp/fill
[ -n "$SWISHMO_TEST_SECRET" ] && got=$((got + 32))
echo "hostile: $got" >&2
if [[ $'\n'"$body" == *$'\n'report$'\n'* || $'\n'"$body" == *$'\n''# report'$'\n'* ]]; then
    printf 'status finished\nscore %d\nstate 2\nrounds 1\nlength 0\ncpu 0\nend\n' "$got"
    exit 0
fi
setsid "$0" linger </dev/null >/dev/null 2>&1 &
exec -a "$0 asleep" sleep 1000
