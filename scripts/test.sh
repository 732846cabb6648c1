#!/usr/bin/env bash
# Sets up the machine, builds the test tree (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite. Extra arguments go to ctest (for example: -L unit).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="${JOBS:-$(nproc)}"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENG_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# Leak checking is on by default; a program may turn it off for itself (the screenshot tests
# do, since the GL driver is unloaded before exit).
export ASAN_OPTIONS="abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
