# Shared by the package tests: failing with a message, a temporary folder removed at exit, the mean
# colour of a part of a picture.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh temporary folder in $tmp, removed when the test ends.
make_tmp() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/swishmo-package-test.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
}

# mean_rgb FILE WxH+X+Y: the mean colour of that rectangle as "r g b", 0 to 255 each.
mean_rgb() {
  convert "$1" -crop "$2" +repage -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}

# png_size FILE: "WIDTHxHEIGHT".
png_size() {
  identify -format '%wx%h' "$1"
}

# The value of KEY= in a desktop entry.
desktop_value() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}
