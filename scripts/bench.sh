#!/usr/bin/env bash
# Builds every benchmark program (Release) and runs them all. Never part of CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target benchmarks
for b in "$build"/bench/*/bench_*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  # The front end's benchmark draws into a window: a virtual display when there is none.
  if [[ "$(basename "$b")" == bench_frontend && -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x720x24" "$b" "$@"
  else
    "$b" "$@"
  fi
done
