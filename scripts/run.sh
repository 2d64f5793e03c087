#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessory.
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
"$HERE/scripts/setup.sh"
"$HERE/scripts/build.sh"
exec "${TESSORY_BUILD_DIR:-$HERE/build}/tessory" "$@"
