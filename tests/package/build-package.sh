#!/usr/bin/env bash
# `make package` builds the Debian package in its own build folder (kept between runs, so a second
# run only rebuilds what changed) and names it as Debian does: swishmo_<version>_<arch>.deb.
# Usage: build-package.sh SOURCE_DIR BUILD_DIR PACKAGE_BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src=$1 build=$2 pkg=$3
version=$("$build/swishmo" --version | sed 's/^swishmo //')
deb=$pkg/swishmo_${version}_$(dpkg --print-architecture).deb
rm -f "$pkg"/*.deb
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
make -C "$src" --no-print-directory package PACKAGE_BUILD="$pkg" JOBS="$jobs" >"$pkg.log" 2>&1 ||
  fail "make package failed; the end of $pkg.log:
$(tail -n 30 "$pkg.log")"
[ -f "$deb" ] || fail "make package wrote no $deb: $(ls "$pkg"/*.deb 2>/dev/null)"
# Built with Debian's flags, a format string that is not a literal among them an error.
for lang in C CXX; do
  grep -q "^CMAKE_${lang}_FLAGS:.*-Werror=format-security" "$pkg/CMakeCache.txt" ||
    fail "the package's $lang flags lack -Werror=format-security: $(grep "^CMAKE_${lang}_FLAGS:" "$pkg/CMakeCache.txt")"
done
echo "package: $deb"
