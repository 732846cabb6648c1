#!/usr/bin/env bash
# Sets up the machine, builds the game (Release) and starts it at its menu (--offline: straight
# into an offline room).
# Extra arguments go to the game program (see: --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target game
exec "$build/apps/game/game" "$@"
