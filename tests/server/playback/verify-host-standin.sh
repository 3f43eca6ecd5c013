#!/bin/bash
# A stand-in for `swishmo --verify-host`: greets, then answers each play request as the recording's
# first line tells it, so that the server's side can be tried against a host that misbehaves.
#   score N    finished with score N (state 2, one round)
#   id         finished with a number this host drew at its start as the score (tells hosts apart)
#   answer     the recording's remaining lines, verbatim, as the answer
#   hang       never answers
#   exit       exits without answering
#   flood      writes without end
#   errflood   writes to its standard error without end, and never answers
# Large requests are not read: from 1000000 bytes the host is stuck before taking the recording,
# from 2000000 it answers finished at once, from 3000000 it closes its input and sleeps.
export LC_ALL=C
id=$(( (RANDOM << 15) | RANDOM ))
echo "ready 7"
while read -r word size; do
    if [ "$word" != play ]; then
        printf 'status failed\nreason not a request\nend\n'
        exit 1
    fi
    if [ "$size" -ge 3000000 ]; then
        exec 0<&- sleep 1000
    fi
    if [ "$size" -ge 2000000 ]; then
        printf 'status finished\nscore 1\nstate 2\nrounds 1\nlength 1\ncpu 0\nend\n'
        exec sleep 1000
    fi
    if [ "$size" -ge 1000000 ]; then
        exec sleep 1000
    fi
    body=""
    [ "$size" -gt 0 ] && IFS= read -r -d '' -N "$size" body
    command=${body%%$'\n'*}
    case "$command" in
        score\ *) printf 'status finished\nscore %s\nstate 2\nrounds 1\nlength 101100\ncpu 0.05\nend\n' "${command#score }" ;;
        id) printf 'status finished\nscore %s\nstate 2\nrounds 1\nlength 100\ncpu 0\nend\n' "$id" ;;
        answer) printf '%s' "${body#*$'\n'}" ;;
        hang) exec sleep 1000 ;;
        exit) exit 3 ;;
        flood) while :; do echo "score 1"; done ;;
        errflood) while :; do echo "swishmo: something went wrong"; done >&2 ;;
        *) printf 'status mismatch\nreason unknown command\nend\n' ;;
    esac
done
