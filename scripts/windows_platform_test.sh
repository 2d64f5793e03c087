#!/usr/bin/env bash
# Cross-builds the Windows side of platform/ with MinGW-w64 (posix threads, linked
# statically) and runs its test under wine in a scratch prefix that is removed again.
# Installs the cross compiler and wine when missing (about 170 MB to download, 1.1 GB
# on disk), which is why scripts/setup.sh leaves them out.
#   scripts/windows_platform_test.sh [--no-install]
# Exit status: 0 passed, 1 failed, 77 skipped (toolchain missing and --no-install).
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TESSORY_WIN_BUILD_DIR:-$HERE/build-win}
INSTALL=1
for arg in "$@"; do
  case "$arg" in
    --no-install) INSTALL=0 ;;
    *) echo "usage: scripts/windows_platform_test.sh [--no-install]" >&2; exit 2 ;;
  esac
done

CXX=x86_64-w64-mingw32-g++-posix
have_tools() { command -v "$CXX" >/dev/null 2>&1 && command -v wine >/dev/null 2>&1; }
if ! have_tools; then
  if [ "$INSTALL" = 0 ]; then
    echo "windows test: skipped (no $CXX or wine; run scripts/windows_platform_test.sh to install them)"
    exit 77
  fi
  SUDO=""; [ "$(id -u)" != 0 ] && SUDO=sudo
  echo "windows test: installing the MinGW-w64 cross compiler and wine"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64-posix wine wine64 >/dev/null
fi

start=$(date +%s)
mkdir -p "$BUILD"
exe=$BUILD/platform_win_test.exe
# The whole platform layer builds for Windows; only the toolkit-free files are needed.
rm -f "$exe"
"$CXX" -std=c++20 -O1 -Wall -Wextra -Wpedantic -DUNICODE -D_UNICODE -I"$HERE" \
  -static -static-libgcc -static-libstdc++ \
  "$HERE"/platform/*.cpp "$HERE/tests/windows/platform_win_test.cpp" \
  -o "$exe" -ladvapi32 -lole32 -loleaut32 -luuid -lshell32 ||
  { echo "windows test: build failed" >&2; exit 1; }

prefix=$(mktemp -d /tmp/tessory-wine.XXXXXX)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true   # only this prefix's server and its programs
  rm -rf "$prefix"
}
trap cleanup EXIT
# The first start of a prefix sets it up (a few seconds); limits keep a hung wine from
# holding up CI.
timeout 300 wineboot --init >/dev/null 2>&1 || true
status=0
timeout 300 wine "$exe" || status=$?
echo "windows test: $([ $status = 0 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
exit $status
