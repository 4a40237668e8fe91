#!/usr/bin/env bash
# lintian finds no error in the package; its warnings are shown.
# lintian.sh DEB-DIR VERSION
set -euo pipefail
dir=$1 version=$2
command -v lintian >/dev/null || { echo "missing: lintian (scripts/deps.sh installs it)" >&2; exit 1; }
deb=$dir/marvex_${version}_$(dpkg --print-architecture).deb
# lintian leaves its cache behind in the temporary folder: give it one of
# its own, removed afterwards.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
set +e
TMPDIR=$tmp lintian --fail-on error --display-level '>=warning' "$deb"
status=$?
set -e
[ "$status" -eq 0 ] || echo "FAIL: lintian reports errors (E:) in $deb" >&2
exit "$status"
