#!/usr/bin/env bash
# lintian finds no error in the package; its warnings and notes are printed for the record.
# Usage: lintian.sh DEB
set -euo pipefail
. "$(dirname "$0")/lib.sh"
deb=$1
[ -f "$deb" ] || fail "no package $deb"
make_tmp
lintian --fail-on error --display-info "$deb" >"$tmp/out" 2>&1 && status=0 || status=$?
grep -v 'running with root privileges' "$tmp/out" || true
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
! grep -q '^E: ' "$tmp/out" || fail "lintian reports errors"
echo "lintian: no errors, $(grep -c '^W: ' "$tmp/out" || true) warnings, $(grep -c '^I: ' "$tmp/out" || true) notes"
