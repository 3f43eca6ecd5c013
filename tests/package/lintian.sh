#!/usr/bin/env bash
# lintian finds no error in the package; its warnings and notes are printed for the record.
# Usage: lintian.sh DEB
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1
[ -f "$deb" ] || fail "no package $deb"
out=$(lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges') && status=0 || status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
! grep -q '^E: ' <<<"$out" || fail "lintian reports errors"
echo "lintian: no errors"
