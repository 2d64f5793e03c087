#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root (no system install) and
# checks what it installed: the layout, the library path, the resource folder the
# installed programs find, and a first start of the window program seeding the mockups.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=${1:?build dir}
SRC=${2:?source dir}
scratch=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

version=$(tr -d '[:space:]' < "$SRC/resources/VERSION.txt")
id=app.tessory.Tessory

# --- build and unpack -----------------------------------------------------------------
( cd "$BUILD" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ) || {
  cat "$scratch/cpack.log" >&2; echo "FAIL: cpack did not build the package" >&2; exit 1; }
deb=$(ls "$scratch"/pkg/*.deb 2>/dev/null | head -n1)
[ -f "$deb" ] || { echo "FAIL: no .deb in $scratch/pkg" >&2; exit 1; }
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x $deb" >&2; exit 1; }
usr=$root/usr

check "package version is $version" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
check "package depends on Qt Widgets" grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)"
check "package does not depend on a library it bundles" \
  bash -c '! grep -q onnxruntime <<<"$1"' _ "$(dpkg-deb -f "$deb" Depends)"

# --- layout ---------------------------------------------------------------------------
for f in bin/tessory bin/tessory-cli; do check "$f is an executable" [ -x "$usr/$f" ]; done
check "ONNX Runtime in lib/tessory" [ -f "$usr/lib/tessory/libonnxruntime.so.1" ]
if [ -f "$SRC/third_party/onnxruntime/lib/libonnxruntime_providers_shared.so" ]; then
  check "ONNX Runtime providers library in lib/tessory" [ -f "$usr/lib/tessory/libonnxruntime_providers_shared.so" ]
fi
for f in VERSION.txt "Mock Ups/mockups.json"; do check "share/tessory/$f" [ -f "$usr/share/tessory/$f" ]; done
check "launcher" [ -f "$usr/share/applications/$id.desktop" ]
check "AppStream metadata" [ -f "$usr/share/metainfo/$id.metainfo.xml" ]
check "scalable icon" [ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ]
for px in 16 22 24 32 48 64 128 256 512; do
  icon=$usr/share/icons/hicolor/${px}x${px}/apps/$id.png
  check "${px}px icon is a ${px} x ${px} PNG" grep -q "PNG image data, $px x $px," <<<"$(file -b "$icon" 2>&1)"
done
# The launcher names the installed program and the installed icon.
check "launcher starts tessory" grep -qx 'Exec=tessory %F' "$usr/share/applications/$id.desktop"
check "launcher icon is installed" grep -qx "Icon=$id" "$usr/share/applications/$id.desktop"
check "metainfo lists the current release" grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate" desktop-file-validate "$usr/share/applications/$id.desktop"
fi
if command -v appstreamcli >/dev/null; then
  check "appstreamcli validate" appstreamcli validate --no-net --no-color "$usr/share/metainfo/$id.metainfo.xml" >/dev/null
fi

# Every library resolves. ONNX Runtime is loaded by the programs on the first upscale,
# from their run path: lib/tessory, never the source tree.
for exe in tessory tessory-cli; do
  libs=$(ldd "$usr/bin/$exe")
  check "$exe: every library found" bash -c '! grep -q "not found" <<<"$1"' _ "$libs"
  check "$exe starts without loading ONNX Runtime" bash -c '! grep -q libonnxruntime <<<"$1"' _ "$libs"
  check "$exe looks for libraries in lib/tessory only" \
    grep -qF "Library runpath: [\$ORIGIN/../lib/tessory]" <<<"$(readelf -d "$usr/bin/$exe")"
done

# --- what the installed programs find -------------------------------------------------
home=$scratch/home; appdata=$scratch/appdata; tmpdir=$scratch/temp
mkdir -p "$home" "$appdata" "$tmpdir"
run_env=(env -i PATH=/usr/bin:/bin HOME="$home" APPDATA="$appdata" TEMP="$tmpdir" QT_QPA_PLATFORM=offscreen
         LANG=C.UTF-8 XDG_RUNTIME_DIR="$scratch")
about=$("${run_env[@]}" "$usr/bin/tessory-cli" about 2>&1) || fail "tessory-cli about exits with an error"
echo "$about"
check "about prints the version" grep -qxF "Tessory $version" <<<"$about"
check "about uses the installed resource folder" grep -qxF "Resource folder: $usr/share/tessory" <<<"$about"
bundled_count=$(find "$SRC/resources/Mock Ups" -maxdepth 1 -type f | wc -l)
check "about finds the $bundled_count bundled mockup files" \
  grep -qxF "Mockups: found $bundled_count files in $usr/share/tessory/Mock Ups" <<<"$about"
check "--version" [ "$("${run_env[@]}" "$usr/bin/tessory-cli" --version)" = "$version" ]

if [ -f "$SRC/resources/models/realesr-general-x4v3.onnx" ]; then
  check "about finds the installed model" \
    grep -qxF "Model: found $usr/share/tessory/models/realesr-general-x4v3.onnx" <<<"$about"
  # One tile through the installed runtime and model: a 24 x 16 picture becomes 96 x 64.
  python3 -c '
import os, struct, sys
w, h = 24, 16
rows = os.urandom(w * h * 3)  # 72 bytes a row: no padding
sys.stdout.buffer.write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
                        + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0) + rows)
' > "$scratch/small.bmp"
  if "${run_env[@]}" LD_DEBUG=libs "$usr/bin/tessory-cli" upscale "$scratch/small.bmp" --scale 4 \
       "$scratch/big.png" >"$scratch/upscale.log" 2>"$scratch/upscale.libs"; then
    check "installed model enlarges 4x" grep -q "PNG image data, 96 x 64," <<<"$(file -b "$scratch/big.png")"
    check "the upscale loads ONNX Runtime from lib/tessory" \
      grep -qE "calling init: $usr/(bin/\.\./)?lib/tessory/libonnxruntime\.so\.1$" "$scratch/upscale.libs"
  else
    grep -v "^ *[0-9]*:" "$scratch/upscale.libs" >&2; fail "upscale with the installed model"
  fi
  # Without the runtime the program still starts and says why an upscale cannot run.
  mv "$usr/lib/tessory/libonnxruntime.so.1" "$scratch/"
  check "about runs without ONNX Runtime" "${run_env[@]}" "$usr/bin/tessory-cli" about >/dev/null
  missing=$("${run_env[@]}" "$usr/bin/tessory-cli" upscale "$scratch/small.bmp" --scale 4 "$scratch/big2.png" 2>&1)
  check "an upscale without ONNX Runtime names the missing library" \
    grep -q "ONNX Runtime could not be loaded: libonnxruntime.so.1: cannot open shared object file" <<<"$missing"
  mv "$scratch/libonnxruntime.so.1" "$usr/lib/tessory/"
else
  echo "SKIP: the model check; resources/models/realesr-general-x4v3.onnx has not been made (scripts/setup.sh)"
  check "about reports the model missing" grep -q "^Model: missing " <<<"$about"
fi

# --- the window program: first start seeds the mockups from share/tessory -------------
"${run_env[@]}" "$usr/bin/tessory" >"$scratch/app.log" 2>&1 &
app_pid=$!
seeded=$appdata/TessoryV2/Mock\ Ups
for _ in $(seq 1 100); do   # up to 20 s; a start takes well under one here
  [ -f "$seeded/mockups.json" ] && [ -d "$home/Documents/Tessory/posters" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
sleep 1  # let it settle into its event loop, so a crash after start-up shows too
if kill -0 "$app_pid" 2>/dev/null; then
  kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=""
else
  wait "$app_pid"; rc=$?; app_pid=""
  cat "$scratch/app.log" >&2; fail "tessory ended by itself (status $rc)"
fi
while IFS= read -r -d '' f; do
  name=$(basename "$f")
  check "seeded \"$name\" equals the installed file" cmp -s "$f" "$seeded/$name"
done < <(find "$usr/share/tessory/Mock Ups" -maxdepth 1 -type f -print0)
check "seeded exactly the bundled files" \
  [ "$(find "$seeded" -maxdepth 1 -type f 2>/dev/null | wc -l)" = "$bundled_count" ]
check "first start made the output folders" [ -d "$home/Documents/Tessory/mockup_previews" ]

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
echo "package test passed: $(basename "$deb")"
