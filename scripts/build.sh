#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TESSORY_BUILD_DIR).
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TESSORY_BUILD_DIR:-$HERE/build}
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
