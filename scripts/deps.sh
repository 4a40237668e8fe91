#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail

# locales: the sources localedef builds the tests' comma locale from.
# gdal-bin, proj-bin and python3-ezdxf: the independent readers the export
# tests check their files with.
# xvfb, openbox, wmctrl and qt6-qpa-plugins: the desktop tests that need a
# real window manager run on a virtual display.
# help2man: the man pages; dpkg-dev (dpkg-shlibdeps), lintian, appstream and
# desktop-file-utils: the Debian package and the checks of it.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-translations-l10n fonts-dejavu-core locales
          libgdal-dev gdal-bin proj-bin python3-ezdxf
          xvfb openbox wmctrl qt6-qpa-plugins
          help2man dpkg-dev lintian appstream desktop-file-utils)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
