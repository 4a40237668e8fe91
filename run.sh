#!/usr/bin/env bash
# Sets up what is missing, builds Marvex, and shows it at work: marvex-sim plays
# a total station holding the sample files; marvex-cli lists them over the
# serial link, downloads one and shows it as a table.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

work=$(mktemp -d)
cp -r samples/mem samples/card "$work"/
build/src/sim/marvex-sim --mem "$work/mem" --card "$work/card" --baud 57600 >"$work/port" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/port")
echo "marvex-sim serves the sample files on $port"

echo "Internal memory:"
build/src/cli/marvex-cli -p "$port" -b 57600 ls
echo "Memory card:"
build/src/cli/marvex-cli -p "$port" -b 57600 -s card ls
echo "POINTS.TXT, downloaded and shown as the table grid shows it:"
build/src/cli/marvex-cli -p "$port" -b 57600 --stats get POINTS.TXT -o "$work/POINTS.TXT"
build/src/cli/marvex-cli table show "$work/POINTS.TXT" | head -n 6 || true
