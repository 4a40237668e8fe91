#!/usr/bin/env bash
# Before a release: the README's two commands on a brand-new Debian 12, as a
# new user would run them, and the built package installed on another one.
#
#   sudo scripts/fresh-machine.sh [FOLDER]
#
# Makes a minimal Debian 12 root with debootstrap (from the Debian archive
# that this machine's apt uses), clones this checkout's HEAD into /root/marvex
# there (a folder only root may enter, as on Debian), runs ./run.sh and
# CI=true ./test.sh in it, then installs the .deb that the tests built into a
# second fresh root and runs the installed programs' --version and --help.
# Prints one line per step with its time. FOLDER (default: a new one under
# /var/tmp) holds both roots and the logs; it is removed afterwards unless
# KEEP=1. Takes most of an hour on two cores.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: must run as root (debootstrap, chroot)" >&2; exit 2; }
for tool in debootstrap git; do
  command -v "$tool" >/dev/null || apt-get install -y -q --no-install-recommends "$tool" >/dev/null
done

work=${1:-$(mktemp -d /var/tmp/marvex-fresh-XXXXXX)}
mkdir -p "$work"
logs=$work/logs
mkdir -p "$logs"
base=$work/base
build=$work/build-root
install=$work/install-root
mounted=()

cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Never remove through a mount that stayed (the machine's own /dev).
  if grep -q " $work/" /proc/mounts; then
    echo "still mounted below $work: left in place" >&2
  elif [ "${KEEP:-0}" != 1 ]; then
    rm -rf --one-file-system "$work"
  else
    echo "kept: $work"
  fi
}
trap cleanup EXIT

failed=0
# step LOG NAME COMMAND...: runs it with its output in logs/LOG.log, and
# prints one line.
step() {
  local log="$logs/$1.log" name=$2
  shift 2
  local start=$SECONDS
  if "$@" >"$log" 2>&1; then
    printf '%-44s ok      %5d s\n' "$name" $((SECONDS - start))
  else
    printf '%-44s FAILED  %5d s  (log: %s)\n' "$name" $((SECONDS - start)) "$log"
    tail -n 30 "$log" | sed 's/^/    /'
    failed=1
    return 1
  fi
}

# The Debian archive this machine's apt uses, for bookworm's main.
mirror() {
  local uri
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' \
                           /etc/apt/sources.list 2>/dev/null || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

make_base() {
  debootstrap --variant=minbase bookworm "$base" "$(mirror)"
  # The same archives and apt settings as this machine (a snapshot or a
  # proxy may need them).
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    rm -f "$base/etc/apt/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
      if grep -q 'debian' "$f"; then cp "$f" "$base/etc/apt/sources.list.d/"; fi
    done
  fi
  for f in /etc/apt/apt.conf.d/*; do
    [ -e "$base/etc/apt/apt.conf.d/${f##*/}" ] && continue
    if grep -q '^Acquire::' "$f" 2>/dev/null; then cp "$f" "$base/etc/apt/apt.conf.d/"; fi
  done
  chroot "$base" apt-get update -q
}

# A copy of the pristine root: a machine nothing was done on yet.
fresh_root() {
  cp -a "$base" "$1"
}

mount_into() {
  local root=$1
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
}

in_root() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    "$@"
}

clone() {
  in_root "$build" apt-get install -y -q --no-install-recommends git ca-certificates
  git clone -q "$src" "$build/root/marvex"
  git -C "$build/root/marvex" checkout -q "$(git -C "$src" rev-parse HEAD)"
  chmod 0700 "$build/root"
}

run_sh() {
  in_root "$build" bash -c 'cd /root/marvex && ./run.sh </dev/null'
}

test_sh() {
  ls -A "$build/tmp" >"$logs/tmp-before"
  in_root "$build" bash -c 'cd /root/marvex && CI=true ./test.sh </dev/null'
}

# Each ctest run's summary, and that nothing was skipped or left in /tmp.
check_results() {
  local log="$logs/test.log"
  grep -E 'tests passed|tests failed' "$log"
  local runs
  runs=$(grep -c '100% tests passed, 0 tests failed' "$log" || true)
  [ "$runs" -eq 2 ] || { echo "expected two clean ctest runs, saw $runs"; return 1; }
  # ctest's own marks, not test names that hold the words.
  if grep -qE '\*\*\*(Skipped|Not Run)|tests did not run' "$log"; then
    grep -E '\*\*\*(Skipped|Not Run)|tests did not run' "$log"
    return 1
  fi
  ls -A "$build/tmp" >"$logs/tmp-after"
  if ! diff "$logs/tmp-before" "$logs/tmp-after"; then
    echo "the tests left this in /tmp"
    return 1
  fi
}

install_deb() {
  local deb
  deb=$(ls "$build"/root/marvex/build/packaging/tests/deb/marvex_*_amd64.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "no .deb in the build folder"; return 1; }
  cp "$deb" "$install/root/"
  in_root "$install" apt-get install -y -q "/root/$(basename "$deb")"
}

installed_programs() {
  # No display on purpose: --help and --version must not need one.
  in_root "$install" bash -c '
    set -e
    for p in marvex marvex-cli marvex-sim; do $p --version; $p --help >/dev/null; done
    if marvex 2>/tmp/no-display; then exit 1; fi
    grep -q "дисплей не найден" /tmp/no-display'
}

echo "fresh-machine: $(git -C "$src" rev-parse --short HEAD) from $src, logs in $logs"
step debootstrap "debootstrap (minbase, bookworm)" make_base
step root-build "fresh root for the build" fresh_root "$build"
step root-install "fresh root for the package" fresh_root "$install"
mount_into "$build"
mount_into "$install"
step clone "git clone into /root/marvex" clone
step run "./run.sh" run_sh || true
step test "CI=true ./test.sh" test_sh || true
step results "both ctest runs clean, /tmp clean" check_results || true
sed -n 's/^\(.*tests passed.*\)$/  ctest: \1/p' "$logs/test.log" 2>/dev/null || true
step install "apt-get install the .deb" install_deb &&
  step programs "installed programs: --version, --help" installed_programs || true
exit "$failed"
