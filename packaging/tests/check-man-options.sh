#!/usr/bin/env bash
# Every option a program's --help names (-x, --long) is in both its man
# pages, Russian and English, so that the pages cannot drift from the
# program; and each page is in its language and carries the version.
# check-man-options.sh MAN-DIR VERSION PROGRAM-PATH...
set -euo pipefail
mandir=$1 version=$2
shift 2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A page as plain text: roff's \- as -, font changes and spacing marks gone.
plain() { zcat "$1" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(CW//g' -e 's/\\[&,/]//g'; }

for path in "$@"; do
  program=$(basename "$path")
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen "$path" --help)
  options=$(grep -oE '(^|[][ (,|])--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" | sed 's/^[^-]*//' | sort -u)
  [ "$(wc -l <<<"$options")" -ge 2 ] || fail "$program --help: too few options found: $options"
  for lang in ru en; do
    page=$mandir/$lang/$program.1.gz
    [ -f "$page" ] || { fail "no page $page"; continue; }
    text=$(plain "$page")
    for option in $options; do
      grep -qE -- "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|\$)" <<<"$text" ||
        fail "$program: $option of --help is not in the $lang page"
    done
    grep -qE "^\.TH .*\"$program $version\"" <<<"$text" || fail "$program ($lang): no version $version in .TH"
  done
  grep -qx '.SH ОПИСАНИЕ' <<<"$(plain "$mandir/ru/$program.1.gz")" || fail "$program: the ru page's sections are not in Russian"
  grep -qx '.SH DESCRIPTION' <<<"$(plain "$mandir/en/$program.1.gz")" || fail "$program: the en page has no DESCRIPTION"
  if grep -q 'Использование' <<<"$(plain "$mandir/en/$program.1.gz")"; then
    fail "$program: the en page carries the Russian --help"
  fi
done
[ "$failures" -eq 0 ]
