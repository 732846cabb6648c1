#!/usr/bin/env bash
# Builds every fuzz target (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a number of inputs, a million by default; the suite runs short fixed runs of the
# same targets. Never part of CI.
#
#   bash scripts/fuzz.sh                  # every target, 1,000,000 inputs each
#   bash scripts/fuzz.sh 50000 relay      # 50,000 inputs, targets whose name has "relay"
#
# Each target keeps its corpus in build/fuzz-corpus/<target> (FUZZ_CORPUS moves it), so a
# later run starts from what earlier ones found; a crash leaves its input in
# build/fuzz-crashes/<target> and the script ends with a failure. FUZZ_JOBS runs that many
# targets at once (default 1).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-1000000}"
filter="${2:-}"
if ! [[ "$runs" =~ ^[0-9]+$ ]] || (( runs < 1 )); then
  echo "fuzz.sh: the number of inputs must be a positive whole number (got '$runs')" >&2
  exit 2
fi
bash "$root/scripts/setup.sh"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENG_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u |
                       grep -F -- "$filter" || true)
if (( ${#targets[@]} == 0 )); then
  echo "fuzz.sh: no fuzz target matches '$filter'" >&2
  exit 2
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

corpus="${FUZZ_CORPUS:-$root/build/fuzz-corpus}"
crashes="$root/build/fuzz-crashes"
jobs="${FUZZ_JOBS:-1}"
# Inputs longer than these gain nothing (a datagram, a message, a content or settings file).
max_len() {
  case "$1" in
    fuzz_device_*) echo 65536 ;;
    fuzz_content_*) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local name="$1" binary
  binary="$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n 1)"
  mkdir -p "$corpus/$name" "$crashes/$name"
  local log="$crashes/$name/last.log"
  local start=$SECONDS
  if FUZZ_SEED_DIR="$corpus/$name" ASAN_OPTIONS="abort_on_error=1:${ASAN_OPTIONS:-}" \
     "$binary" -runs="$runs" -max_len="$(max_len "$name")" -artifact_prefix="$crashes/$name/" \
     -print_final_stats=1 "$corpus/$name" >"$log" 2>&1; then
    echo "ok    $name: $runs inputs in $((SECONDS - start)) s ($(grep -c . < <(ls "$corpus/$name")) in the corpus)"
  else
    echo "FAIL  $name: see $log and the crash input in $crashes/$name/"
    return 1
  fi
}

status=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if (( ${#pids[@]} >= jobs )); then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
