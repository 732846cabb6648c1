#!/usr/bin/env bash
# Builds everything (Release, tests included) with Debian's default compiler, GCC, to check
# that the project still builds clean with it under -Werror; CI builds with clang. The fuzz
# targets need clang and are left out. BUILD_TYPE=Debug checks the unoptimised build (in
# build/gcc-debug). Extra arguments go to the build (for example a target).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
type="${BUILD_TYPE:-Release}"
build="$root/build/gcc"
if [[ "$type" != Release ]]; then build="$root/build/gcc-${type,,}"; fi
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" "$@"
echo "gcc-build: $(g++ --version | head -1), $type: built clean"
