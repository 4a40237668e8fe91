#!/usr/bin/env bash
# The packaged programs run from an unpacked copy of the package (nothing is
# installed): each names the project's version, and the desktop program
# prints its help with no display at all.
# run-extracted.sh DEB-DIR VERSION
set -euo pipefail
dir=$1 version=$2
deb=$dir/marvex_${version}_$(dpkg --print-architecture).deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/home"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A bare environment: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
run() { env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 "$@"; }

for program in marvex marvex-cli marvex-sim; do
  out=$(run "$work/root/usr/bin/$program" --version) || fail "$program --version exits $?"
  [ "$out" = "$program $version" ] || fail "$program --version says '$out'"
done

status=0
help=$(run "$work/root/usr/bin/marvex" --help 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "marvex --help exits $status: $(cat "$work/err")"
grep -q '^Использование: marvex' <<<"$help" || fail "marvex --help prints no usage: $help"
grep -qF -- "--version" <<<"$help" || fail "marvex --help does not name --version"
grep -qF "$work/home/.config/Marvex/Marvex.conf" <<<"$help" || fail "marvex --help does not say where the settings are: $help"

# Points go to and from a GDAL format through the module in the package's
# library folder, found from the program's own place; a table's conversion
# needs none of it.
table=$(dirname "$0")/../../samples/mem/POINTS.TXT
status=0
run "$work/root/usr/bin/marvex-cli" table export "$table" "$work/points.gpkg" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "marvex-cli table export to GeoPackage exits $status: $(cat "$work/err")"
status=0
run "$work/root/usr/bin/marvex-cli" table import "$work/points.gpkg" "$work/BACK.TXT" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "marvex-cli table import from GeoPackage exits $status: $(cat "$work/err")"
status=0
run "$work/root/usr/bin/marvex-cli" table convert "$table" "$work/points.csv" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "marvex-cli table convert exits $status: $(cat "$work/err")"

[ "$failures" -eq 0 ]
