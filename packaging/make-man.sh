#!/bin/sh
# Writes one gzipped man page from a program's --help and an include file.
# make-man.sh PROGRAM LOCALE LOCPATH INCLUDE OUTPUT.gz WORKDIR
# For a locale other than C.UTF-8, LOCPATH must hold it: help2man names the
# sections in the page's language only when the locale exists.
set -eu
program=$1 locale=$2 locpath=$3 include=$4 output=$5 work=$6

# A home of the page's own: the settings path --help prints reads "~" then,
# not the builder's home folder.
home=$work/home
mkdir -p "$home" "$(dirname "$output")"
if [ "$locale" != C.UTF-8 ]; then
  LOCPATH=$locpath
  export LOCPATH
fi
env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0 \
    help2man --no-info --locale="$locale" --section=1 --include="$include" \
             --output="$output.tmp" "$program"
# help2man writes the path's hyphens as \-.
home_roff=$(printf '%s' "$home" | sed 's/-/\\\\-/g')
sed -e "s|$home_roff|~|g" -e "s|$home|~|g" "$output.tmp" | gzip -9n > "$output.tmp.gz"
rm -f "$output.tmp"
mv "$output.tmp.gz" "$output"
