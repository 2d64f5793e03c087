#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into build-fuzz/ and runs each one
# for a bounded time, seeded from fuzz/corpus/<target>/. New inputs the fuzzer keeps go
# to a scratch corpus, so the committed seeds stay small.
#   scripts/fuzz.sh [seconds per target, default 25] [target ...]
#   scripts/fuzz.sh --runs N [target ...]
# With 0 seconds each target only replays its committed seeds. --runs explores a fixed
# number of inputs from a fixed random seed after the replay: bounded by work rather than
# by the clock, as CI needs.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
RUNS=""
if [ "${1:-}" = "--runs" ]; then
  RUNS=${2:?--runs needs a number}
  shift 2
  SECONDS_PER_TARGET=0
else
  SECONDS_PER_TARGET=${1:-25}
  shift || true
fi
BUILD=${TESSORY_FUZZ_BUILD_DIR:-$HERE/build-fuzz}
WORK=${TESSORY_FUZZ_WORK:-$BUILD/work}
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(fuzz_project fuzz_templates fuzz_settings fuzz_mockups fuzz_update fuzz_decode)
fi

. "$HERE/scripts/compiler_cache.sh"
CC=clang CXX=clang++ cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CACHE_LAUNCHER[@]}" \
  -DTESSORY_FUZZ=ON -DTESSORY_SANITIZE=ON -DTESSORY_BUILD_TESTS=OFF -DTESSORY_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target "${TARGETS[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${TARGETS[@]}"; do
  seeds="$HERE/fuzz/corpus/$t"
  scratch="$WORK/$t"
  mkdir -p "$scratch" "$WORK/crashes"
  log="$WORK/$t.log"
  set +e
  if [ -n "$RUNS" ]; then
    # A scratch copy of the seeds, so every run starts from the same corpus.
    rm -rf "$scratch"; mkdir -p "$scratch"; cp "$seeds"/* "$scratch"/
    "$BUILD/fuzz/$t" -runs="$RUNS" -seed=1 -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$WORK/crashes/$t-" "$scratch" >"$log" 2>&1
  elif [ "$SECONDS_PER_TARGET" = 0 ]; then
    "$BUILD/fuzz/$t" -runs=0 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$WORK/crashes/$t-" "$seeds" >"$log" 2>&1
  else
    "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=20 -rss_limit_mb=4096 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$WORK/crashes/$t-" \
      "$scratch" "$seeds" >"$log" 2>&1
  fi
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ $rc -ne 0 ]; then
    failed=1
    echo "fuzz: $t FAILED after $runs runs (see $log)"
    grep -m1 -E 'ERROR: |runtime error|property violated' "$log" || tail -n 5 "$log"
  else
    if [ -n "$RUNS" ]; then echo "fuzz: $t ok, $runs runs (seed 1)"
    else echo "fuzz: $t ok, $runs runs in ${SECONDS_PER_TARGET}s"; fi
  fi
done
exit $failed
