# Sourced by the build scripts: compile through ccache when it is installed, with the cache
# kept outside the tree (beside scripts/setup.sh's downloads) and paths taken relative to the
# tree, so that a fresh clone in another folder reuses what the last build compiled.
# Sets CACHE_LAUNCHER to the CMake options that turn it on (empty without ccache).
CACHE_LAUNCHER=()
if command -v ccache >/dev/null 2>&1 && [ "${TESSORY_CCACHE:-1}" != 0 ]; then
  export CCACHE_DIR=${CCACHE_DIR:-${TESSORY_CACHE:-$HOME/.cache/tessory}/ccache}
  export CCACHE_BASEDIR=$HERE
  # The compile folder would otherwise be hashed for the debug information's sake.
  export CCACHE_NOHASHDIR=1
  # Precompiled headers need the first two; a fresh clone's new file times must not
  # count against the contents, which are hashed anyway.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_COMPRESS=1
  # Four trees (plain, ASan, TSan, fuzz) of about 1 GB each, compressed, with room for a
  # few generations; kept in the cache's own settings so that every build honours it.
  mkdir -p "$CCACHE_DIR"
  ccache --max-size "${TESSORY_CCACHE_SIZE:-12G}" >/dev/null
  CACHE_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
