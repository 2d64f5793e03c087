#!/bin/bash
# Takes a screenshot of the program as built: scripts/screenshot.sh OUT.png [EXECUTABLE] [SECONDS]
# TESSORY_SCREEN=WIDTHxHEIGHT sets the screen and window size (default 1600x1000);
# TESSORY_FILES names photos or a project to open, as "Open with" would (blank-separated).
# Builds nothing. Runs the executable on a private X server with a throw-away home
# and settings folder, waits, grabs the whole screen and ends what it started.
set -u
out=${1:?usage: screenshot.sh OUT.png [EXECUTABLE] [SECONDS]}
here=$(cd "$(dirname "$0")/.." && pwd)
exe=${2:-${TESSORY_BIN:-$here/build/tessory}}
wait_s=${3:-3}
screen=${TESSORY_SCREEN:-1600x1000}
if [ ! -x "$exe" ]; then
    echo "no executable at $exe (build it first, or pass its path)" >&2
    exit 1
fi
case "$out" in /*) ;; *) out=$PWD/$out ;; esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/appdata" "$scratch/temp"

# The inner script runs inside the X session: start the program, wait, grab, stop it.
cat > "$scratch/inner.sh" <<'INNER'
#!/bin/bash
# No window manager runs here to maximise the window: give it the screen.
# shellcheck disable=SC2086
"$EXE" -qwindowgeometry "$SCREEN+0+0" $FILES &
pid=$!
sleep "$WAIT_S"
import -window root "$OUT"
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
INNER
chmod +x "$scratch/inner.sh"

HOME="$scratch/home" APPDATA="$scratch/appdata" TEMP="$scratch/temp" \
EXE="$exe" OUT="$out" WAIT_S="$wait_s" SCREEN="$screen" FILES="${TESSORY_FILES:-}" \
    xvfb-run -a -s "-screen 0 ${screen}x24" "$scratch/inner.sh"
status=$?
[ $status -eq 0 ] && echo "wrote $out"
exit $status
