#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TESSORY_BUILD_DIR); further arguments
# go to the configure step.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TESSORY_BUILD_DIR:-$HERE/build}
. "$HERE/scripts/compiler_cache.sh"
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CACHE_LAUNCHER[@]}" "$@" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
