#!/usr/bin/env bash
# Configures and builds into build/ (or $TESSORY_BUILD_DIR): everything, or only the
# targets named in $TESSORY_BUILD_TARGETS. Arguments go to the configure step.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TESSORY_BUILD_DIR:-$HERE/build}
. "$HERE/scripts/compiler_cache.sh"
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CACHE_LAUNCHER[@]}" "$@" >/dev/null
read -r -a targets <<<"${TESSORY_BUILD_TARGETS:-}"
cmake --build "$BUILD" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
