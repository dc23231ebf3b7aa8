#!/usr/bin/env bash
# Builds and runs every test: the normal build, the AddressSanitizer and
# UndefinedBehaviorSanitizer build, and the fuzzers for a bounded time.
# Tests that need a display run under one Xvfb server started here.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
# The number-format tests skip without the decimal-comma locale; here it is
# required, so that a machine without it fails instead of passing silently.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "The de_DE.UTF-8 locale is missing; scripts/install-deps.sh could not generate it." >&2
  exit 1
fi
jobs=$(nproc)
build=${KESP_BUILD_DIR:-$here/build}

run_ctest() {
  local dir=$1; shift
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 100 -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

echo "== build and test"
"$here/scripts/build.sh" "$build"
run_ctest "$build"

echo "== sanitizer build and test"
"$here/scripts/build.sh" "$build-asan" -DKESP_SANITIZE=ON -DKESP_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest "$build-asan" -LE gui

echo "== fuzzers"
CC=clang CXX=clang++ cmake -S "$here" -B "$build-fuzz" -G Ninja -DKESP_FUZZ=ON -DKESP_BENCH=OFF >/dev/null
cmake --build "$build-fuzz" -j "$jobs" --target kesp_fuzzers
if ctest --test-dir "$build-fuzz" -N -L fuzz | grep -q 'Total Tests: [1-9]'; then
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$build-fuzz" --output-on-failure -j "$jobs" -L fuzz
fi
echo "== all tests passed"
