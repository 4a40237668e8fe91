#!/usr/bin/env bash
# Sets up what is missing, builds Marvex, starts marvex-sim playing a total
# station that holds the sample files, and starts the desktop program on it
# (MARVEX_PORT points it at the simulator for this run only; the stored port
# is left alone). Without a display it shows the same at work through
# marvex-cli instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# The same settings as the test command, so that neither rebuilds the other's.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVEX_WERROR=ON >/dev/null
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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The window system plugins come apart from the Qt libraries on Debian.
  if ! dpkg-query -W -f='${Status}' qt6-qpa-plugins 2>/dev/null | grep -q "install ok installed"; then
    echo "Installing: qt6-qpa-plugins" >&2
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get install -y -q --no-install-recommends qt6-qpa-plugins
  fi
  echo "Starting marvex: choose Связь > Установить to connect to the simulator."
  MARVEX_PORT="$port" build/src/gui/app/marvex
  exit 0
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): showing the same"
echo "file manager at work through marvex-cli instead of the desktop program."
echo "Internal memory:"
build/src/cli/marvex-cli -p "$port" -b 57600 ls
echo "Memory card:"
build/src/cli/marvex-cli -p "$port" -b 57600 -s card ls
echo "POINTS.TXT, downloaded and shown as the table grid shows it:"
build/src/cli/marvex-cli -p "$port" -b 57600 --stats get POINTS.TXT -o "$work/POINTS.TXT"
build/src/cli/marvex-cli table show "$work/POINTS.TXT" | head -n 6 || true
exit 0
