#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (GUI tests on the
# offscreen platform). --sanitize builds and runs the suite under ASan + UBSan in
# build-asan/ as well.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
SANITIZE=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
"$HERE/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
BUILD=${TESSORY_BUILD_DIR:-$HERE/build}
TESSORY_BUILD_DIR=$BUILD "$HERE/scripts/build.sh"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 300
if [ "$SANITIZE" = 1 ]; then
  ASAN_BUILD=$HERE/build-asan
  TESSORY_BUILD_DIR=$ASAN_BUILD "$HERE/scripts/build.sh" -DTESSORY_SANITIZE=ON -DTESSORY_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure --parallel "$(nproc)" --timeout 600
fi
