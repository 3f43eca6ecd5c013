#!/usr/bin/env bash
# The manual page renders with man's warnings on and says nothing on stderr; its OPTIONS section lists
# exactly the options `swishmo --help` prints; its header carries the launcher's version; its
# ENVIRONMENT names every SWISHMO_ and XDG_ variable the launcher, platform and program read.
# Usage: manpage.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src=$1 build=$2
page=$build/packaging/swishmo.6
[ -f "$page" ] || fail "missing $page"
make_tmp

MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$tmp/page.txt" 2>"$tmp/warnings.txt" ||
  fail "man cannot render $page: $(cat "$tmp/warnings.txt")"
[ ! -s "$tmp/warnings.txt" ] || fail "man warns about $page: $(cat "$tmp/warnings.txt")"
col -b <"$tmp/page.txt" | sed 's/\xe2\x80\x90/-/g' >"$tmp/plain.txt"

# The text of one section: from its heading (a line in capitals at the left margin) to the next.
section() { awk -v want="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == want); next } on' "$tmp/plain.txt"; }
[ -n "$(section OPTIONS)" ] || fail "no OPTIONS section"

# Options as --help lists them (an indented line starting with the option) and as the manual page
# lists them (the tag line after each .TP of its OPTIONS section).
"$build/swishmo" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort >"$tmp/help-options"
awk '/^\.SH/ { on = ($2 == "OPTIONS"); next } on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$page" |
  sed 's/\\-/-/g' | grep -oE '^\.[A-Z]+ +--[a-z-]+' | sed 's/.* //' | sort >"$tmp/page-options"
[ -s "$tmp/help-options" ] || fail "swishmo --help lists no options"
if ! diff -u "$tmp/help-options" "$tmp/page-options" >"$tmp/diff"; then
  fail "--help (-) and the manual page's OPTIONS (+) differ:
$(grep -E '^[-+]--[a-z]' "$tmp/diff")"
fi

version=$("$build/swishmo" --version | sed 's/^swishmo //')
tail -n 1 "$tmp/plain.txt" | grep -q "Swishmo $version" || fail "the page's footer is not for version $version"

section ENVIRONMENT >"$tmp/environment.txt"
vars=$(grep -rhoE '(getenv|NonEmptyEnv)\("(SWISHMO|XDG)_[A-Z_]*"\)' "$src/platform" "$src/app" "$src/game" \
  "$src/sound" "$src/store" | sed 's/.*("\(.*\)")/\1/' | sort -u)
[ -n "$vars" ] || fail "found no environment variables in the sources"
for v in $vars; do
  grep -q "^       $v\$" "$tmp/environment.txt" || fail "ENVIRONMENT does not describe $v"
done
echo "manual page: no warnings, $(wc -l <"$tmp/help-options") options as --help has them, $(wc -w <<<"$vars") variables"
