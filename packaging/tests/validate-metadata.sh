#!/usr/bin/env bash
# The desktop entry and the AppStream file pass their validators, and the
# metadata names the project's version.
# validate-metadata.sh DESKTOP-FILE METAINFO-FILE VERSION
set -euo pipefail
desktop=$1 metainfo=$2 version=$3
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || { echo "$out"; }
# Marvex is not the handler of text files.
if grep -q '^MimeType=' "$desktop"; then fail "the desktop entry claims a MIME type"; fi

appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate --no-net"
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version in $metainfo"
grep -q '<launchable type="desktop-id">'"$(basename "$desktop")"'</launchable>' "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"
[ "$failures" -eq 0 ]
