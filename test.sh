#!/usr/bin/env bash
# Sets up what is missing, builds Marvex, and runs every test: once as built
# for use, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings are errors here, so that none come back.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

# The tests' temporary files go to a folder of this run, removed afterwards
# even when a test crashed; others may pass through it (some tests run
# programs as another user).
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/marvex-run-XXXXXX")
chmod 0755 "$run_tmp"
trap 'rm -rf "$run_tmp"' EXIT
export TMPDIR=$run_tmp

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVEX_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j2

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DMARVEX_SANITIZE=ON -DMARVEX_WERROR=ON
cmake --build build-san -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j2
