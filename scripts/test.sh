#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (GUI tests on the
# offscreen platform). --sanitize then builds and runs the suite under ASan + UBSan in
# build-asan/; --tsan builds build-tsan/ and runs the threaded parts (poster, calendar,
# mockup, upscale and update jobs reporting to the UI thread) under ThreadSanitizer.
# Any sanitizer report fails the run. Under the sanitizers the package test and the
# full-size model test are left out: they test the build and the model, not our memory
# use, and cost most of the time. With TESSORY_STAGE_LOG set, each stage appends its
# name and wall seconds to that file (.ci/run prints them).
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
SANITIZE=0
TSAN=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    --tsan) TSAN=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--tsan]" >&2; exit 2 ;;
  esac
done
timed() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  if [ -n "${TESSORY_STAGE_LOG:-}" ]; then echo "$name|$((SECONDS - start))|$rc" >>"$TESSORY_STAGE_LOG"; fi
  return $rc
}
JOBS=$(nproc)
timed "setup" "$HERE/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
BUILD=${TESSORY_BUILD_DIR:-$HERE/build}
timed "plain build" env TESSORY_BUILD_DIR="$BUILD" "$HERE/scripts/build.sh"
timed "plain tests" ctest --test-dir "$BUILD" --output-on-failure --parallel "$JOBS" --timeout 300
SLOW_UNDER_SANITIZERS='^RealEsrganModel\.'
# ONNX Runtime is opened by name through the executables' run path on the first upscale;
# a sanitizer's dlopen interceptor makes that search use the sanitizer library's run path
# instead, so the sanitized runs name the folder.
SANITIZED_LIBS=$HERE/third_party/onnxruntime/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# What the sanitized suites run: the tests, the command-line tool they start, and the
# resources beside them (the program itself and the benchmarks are not run there).
SANITIZED_TARGETS=(tessory_core_tests tessory_gui_tests tessory-cli tessory_resources)
if [ "$SANITIZE" = 1 ]; then
  ASAN_BUILD=$HERE/build-asan
  timed "sanitized build" env TESSORY_BUILD_DIR="$ASAN_BUILD" TESSORY_BUILD_TARGETS="${SANITIZED_TARGETS[*]}" \
    "$HERE/scripts/build.sh" -DTESSORY_SANITIZE=ON -DTESSORY_BUILD_BENCH=OFF
  timed "sanitized tests" env LD_LIBRARY_PATH="$SANITIZED_LIBS" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure --parallel "$JOBS" --timeout 900 \
      -LE package -E "$SLOW_UNDER_SANITIZERS"
fi
if [ "$TSAN" = 1 ]; then
  TSAN_BUILD=$HERE/build-tsan
  timed "tsan build" env TESSORY_BUILD_DIR="$TSAN_BUILD" TESSORY_BUILD_TARGETS="${SANITIZED_TARGETS[*]}" \
    "$HERE/scripts/build.sh" -DTESSORY_TSAN=ON -DTESSORY_BUILD_BENCH=OFF
  # Left out: the two tests that start a child program after threads have run (libvips'
  # workers, the TIFF writer's). Qt starts children with clone(CLONE_VM|CLONE_VFORK); the
  # child runs TSan's fork handling inside our address space and the parent's bookkeeping
  # comes back broken (accesses on either side of a thread join then read as races, or
  # "starting new threads after multi-threaded fork"). The other Topaz tests start
  # children before any thread and still run; these two run in the plain and ASan passes.
  # Qt's own event dispatcher rather than GLib's: GLib wakes a thread's loop through an
  # eventfd it makes and writes in unexported functions, which no suppression can name.
  # GLib's slice allocator hands blocks between libvips' threads in unexported functions
  # too (about one mockup or calendar run in three); plain malloc takes its place.
  timed "tsan tests" env LD_LIBRARY_PATH="$SANITIZED_LIBS" QT_NO_GLIB=1 G_SLICE=always-malloc \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$HERE/scripts/tsan.supp \
    ctest --test-dir "$TSAN_BUILD" --output-on-failure --parallel "$JOBS" --timeout 900 -LE package \
      -R '^(GenerateTest|ExportTest|MockupPreviewTest|UpdateDialogTest|UpdaterServerTest|UpscaleJob[A-Za-z]*|UpscalePanel[A-Za-z]*|RealEsrganUpscale|RealEsrganSession|TrayTest|CalendarTest)\.' \
      -E '^UpscaleJobTopaz\.(PhotoAiArgumentsJpegResavedAtQuality95|TiffAndWebpResultsStayInTheirFormat)$'
fi
