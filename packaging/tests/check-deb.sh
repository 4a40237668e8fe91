#!/usr/bin/env bash
# The package's name, metadata and contents: the three programs, the GDAL
# module, help pages, desktop entry, every icon, six man pages and the
# AppStream file, all under /usr, with dependencies found by dpkg-shlibdeps;
# GDAL is the module's alone.
# check-deb.sh DEB-DIR VERSION
set -euo pipefail
dir=$1 version=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

arch=$(dpkg --print-architecture)
deb=$dir/marvex_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; there is: $(ls "$dir")" >&2; exit 1; }

# Contents.
paths=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
expected=(./usr/bin/marvex ./usr/bin/marvex-cli ./usr/bin/marvex-sim
          ./usr/share/marvex/help/index.html
          ./usr/share/applications/marvex.desktop
          ./usr/share/icons/hicolor/scalable/apps/marvex.svg
          ./usr/share/metainfo/io.github.marvex.Marvex.metainfo.xml
          ./usr/share/doc/marvex/copyright ./usr/share/doc/marvex/changelog.gz)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/marvex.png")
done
for program in marvex marvex-cli marvex-sim; do
  expected+=("./usr/share/man/man1/$program.1.gz" "./usr/share/man/ru/man1/$program.1.gz")
done
for path in "${expected[@]}"; do
  grep -qxF -- "$path" <<<"$paths" || fail "not in the package: $path"
done
while read -r path; do
  case $path in
    ./ | ./usr/ | ./usr/*) ;;
    *) fail "outside /usr: $path" ;;
  esac
  case $path in
    */local/*) fail "a /usr/local path: $path" ;;
  esac
done <<<"$paths"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = marvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
depends=$(field Depends)
echo "Depends: $depends"
# From dpkg-shlibdeps: versioned library packages, Qt 6 and the C library among them.
grep -qE '(^|, )libqt6(widgets|gui|core)6[^,]*\(>= ' <<<"$depends" || fail "no versioned Qt 6 library in Depends"
grep -qE '(^|, )libc6 \(>= ' <<<"$depends" || fail "no versioned libc6 in Depends"
grep -qE '(^|, )libstdc\+\+6 \(>= ' <<<"$depends" || fail "no versioned libstdc++6 in Depends"
# GDAL comes in through the module, which the programs load when a format
# needs it: the module links it, the programs do not.
grep -qE '(^|, )libgdal[0-9]+ \(>= ' <<<"$depends" || fail "no versioned libgdal in Depends"
module=$(grep -E '^\./usr/lib/(.*/)?marvex/modules/marvex-gdal\.so$' <<<"$paths" || true)
[ -n "$module" ] || fail "not in the package: the GDAL module (/usr/lib/marvex/modules/marvex-gdal.so)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for program in marvex marvex-cli marvex-sim; do
  libs=$(needed "$work/usr/bin/$program")
  [ -n "$libs" ] || fail "$program: readelf shows no NEEDED entry"
  if grep -q '^libgdal' <<<"$libs"; then fail "$program links GDAL: $(tr '\n' ' ' <<<"$libs")"; fi
done
if [ -n "$module" ]; then
  needed "$work/$module" | grep -q '^libgdal' || fail "$module does not link GDAL"
fi

description=$(field Description)
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no long description"

[ "$failures" -eq 0 ]
