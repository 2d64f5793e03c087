#!/bin/bash
# Side-by-side figures: each long job run with our code and with the reference pipelines
# (Pillow scripts and libvips' command-line tools, ../shared/anchors) on the same inputs,
# alternated run by run so that the load of a shared machine hits both alike. Prints one
# line per figure: our median wall seconds, the reference's, their ratio, the target ratio,
# PASS/FAIL, and the median peak resident memory of each (GNU time's maximum RSS).
#
# Usage: bench/compare.sh [-n RUNS] [-b BUILD_DIR] [-i INPUT_DIR] [-o SCRATCH_DIR]
#                         [-a ANCHORS_DIR] [FIGURE...]
#   -n RUNS     runs per command, median taken (default 3)
#   -b          build directory holding bench/jobs and the benchmarks (default: ./build)
#   -i          p1..p4.jpg (6000 x 4000) and frame.jpg (default: $TESSORY_BENCH_INPUTS,
#               else ${TMPDIR:-/tmp}/tessory-bench/in; the reference scripts' make_inputs.sh
#               makes them: sh make_inputs.sh ${TMPDIR:-/tmp}/tessory-bench)
#   -o          scratch folder for the outputs (default: /tmp/tessory-compare)
#   -a          the reference scripts (default: ../shared/anchors beside the repository)
#   FIGURE      only these: poster input export calendar mockup preview tray canvas upscale
#               (default: all; calendar runs the 13-page reference twice, about 1 min each
#               on 15 idle cores)
# Needs: /usr/bin/time (GNU), /usr/bin/python3 with PIL and numpy, vips; djpeg and pigz
# for the poster's floor line (skipped when missing).
# The figures hold for the machine they run on: the header prints nproc and the load
# average, before and after; rerun when the load moved much.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=3 BUILD=$ROOT/build IN=${TESSORY_BENCH_INPUTS:-${TMPDIR:-/tmp}/tessory-bench/in} OUT=/tmp/tessory-compare
ANCH=$(cd "$ROOT/.." && pwd)/shared/anchors
while getopts "n:b:i:o:a:h" opt; do
  case $opt in
    n) RUNS=$OPTARG ;; b) BUILD=$(cd "$OPTARG" && pwd) ;; i) IN=$OPTARG ;; o) OUT=$OPTARG ;;
    a) ANCH=$OPTARG ;; *) sed -n '2,23p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ONLY=" ${*:-poster input export calendar mockup preview tray canvas upscale} "
want() { [[ $ONLY == *" $1 "* ]]; }
PY=/usr/bin/python3 JOBS=$BUILD/bench/jobs P=("$IN"/p{1,2,3,4}.jpg)
for f in /usr/bin/time "$JOBS" "${P[@]}" "$IN/frame.jpg" "$ANCH/poster.py"; do
  [ -e "$f" ] || { echo "compare.sh: missing $f" >&2; exit 1; }
done
mkdir -p "$OUT"
export TESSORY_BENCH_INPUTS=$IN

echo "machine: $(uname -n), nproc $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); runs per command: $RUNS (median)"

# run NAME CMD...: one timed run; appends "wall peak_kb" to $OUT/NAME.t
run() {
  local name=$1; shift
  if ! /usr/bin/time -f "%e %M" -o "$OUT/$name.one" "$@" >"$OUT/$name.log" 2>&1; then
    echo "compare.sh: $name failed:" >&2; tail -3 "$OUT/$name.log" >&2; return 1
  fi
  cat "$OUT/$name.one" >>"$OUT/$name.t"
}
median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
wall() { cut -d' ' -f1 "$OUT/$1.t" | median; }
peak_mb() { cut -d' ' -f2 "$OUT/$1.t" | median | awk '{printf "%.0f", $1/1024}'; }
reset() { for n in "$@"; do rm -f "$OUT/$n.t"; done; }

printf '\n%-38s %9s %9s %7s %8s %5s %9s %9s\n' figure ours_s ref_s ratio target ok ours_MB ref_MB
# line LABEL OURS REF TARGET: ratio ours/ref against "<= TARGET"
line() {
  local o r; o=$(wall "$2"); r=$(wall "$3")
  awk -v l="$1" -v o="$o" -v r="$r" -v t="$4" -v om="$(peak_mb "$2")" -v rm="$(peak_mb "$3")" 'BEGIN {
    q = o / r; printf "%-38s %9.3f %9.3f %7.3f %8s %5s %9s %9s\n", l, o, r, q, "<=" t, (q <= t ? "PASS" : "FAIL"), om, rm }'
}
# value LABEL OURS REF TARGET: a figure not timed here (benchmark output, sizes); the ratio
# OURS/REF (OURS alone without REF) is checked against TARGET: "<=X", ">=X" or "<X"
value() {
  awk -v l="$1" -v o="$2" -v r="$3" -v t="$4" 'BEGIN {
    q = (r == "") ? o : o / r; op = t; sub(/[0-9.]+$/, "", op); x = substr(t, length(op) + 1) + 0
    ok = (op == "<=") ? q <= x : (op == ">=") ? q >= x : (op == "<") ? q < x : 0
    printf "%-38s %9s %9s %7.3f %8s %5s\n", l, o, (r == "" ? "-" : r), q, t, (ok ? "PASS" : "FAIL") }'
}
same_pixels() {  # two PNGs, same decoded pixels?
  $PY -c "import sys; from PIL import Image; a, b = (Image.open(p).convert('RGB') for p in sys.argv[1:]); print('yes' if a.size == b.size and a.tobytes() == b.tobytes() else 'NO')" "$1" "$2"
}

if want poster; then
  reset poster_ours poster_ref floor_djpeg floor_pigz
  for ((k = 0; k < RUNS; k++)); do
    run poster_ours "$JOBS" poster "$OUT/poster_ours.png" "${P[@]}"
    run poster_ref $PY "$ANCH/poster.py" "$OUT/poster_ref.png" "${P[@]}"
  done
  line "poster A3 2x2 vs Pillow" poster_ours poster_ref 0.12
  # The floor: the four photos decoded side by side (djpeg), the cells resampled in
  # parallel (our own stage), the page's Up-filtered rows deflated over every core (pigz -6).
  if command -v djpeg >/dev/null && command -v pigz >/dev/null; then
    $PY -c "import sys; from PIL import Image; open(sys.argv[2],'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())" \
      "$OUT/poster_ours.png" "$OUT/poster.rgb"
    $PY "$ANCH/limits.py" upwrite "$OUT/poster.rgb" 3508 4961 >/dev/null
    rm -f "$OUT/resample.s"
    for ((k = 0; k < RUNS; k++)); do
      run floor_djpeg sh -c "for f in ${P[*]}; do djpeg -outfile /dev/null \$f & done; wait"
      run floor_pigz sh -c "pigz -p $(nproc) -6 -c '$OUT/poster.rgb.up' >/dev/null"
      "$JOBS" poster-stages "${P[@]}" | sed -n 's/^poster-stages .*resample=\([0-9.]*\).*/\1/p' >>"$OUT/resample.s"
    done
    fl=$(awk -v a="$(wall floor_djpeg)" -v b="$(median <"$OUT/resample.s")" -v c="$(wall floor_pigz)" 'BEGIN {print a + b + c}')
    echo "  floor: decode 4 in parallel $(wall floor_djpeg) + resample $(median <"$OUT/resample.s") + pigz -p $(nproc) -6 $(wall floor_pigz) = $fl s"
    value "poster A3 vs the machine's floor" "$(wall poster_ours)" "$fl" "<=1.5"
  fi
  TESSORY_WORKERS=1 "$JOBS" poster "$OUT/poster_seq.png" "${P[@]}" >/dev/null
  echo "  pixels identical to the one-thread path: $(same_pixels "$OUT/poster_ours.png" "$OUT/poster_seq.png")"
  value "poster PNG size vs Pillow default" "$(stat -c %s "$OUT/poster_ours.png")" "$(stat -c %s "$OUT/poster_ref.png")" "<=1.10"
fi

if want input; then
  # The poster from photos as phones store them (Display P3 profile, turned, EXIF 6)
  # against the same pictures upright and untagged, both re-encoded alike (jobs
  # photo-variant): what the turn and the colour conversion add.
  mkdir -p "$OUT/input"; V=() U=()
  for ((k = 1; k <= 4; k++)); do
    for how in plain turned; do
      f=$OUT/input/$how$k.jpg
      [ -f "$f" ] || "$JOBS" photo-variant "${P[$((k - 1))]}" "$f" $how >/dev/null || exit 1
    done
    U+=("$OUT/input/plain$k.jpg"); V+=("$OUT/input/turned$k.jpg")
  done
  reset input_plain input_turned
  for ((k = 0; k < RUNS; k++)); do
    run input_plain "$JOBS" poster "$OUT/input_plain.png" "${U[@]}"
    run input_turned "$JOBS" poster "$OUT/input_turned.png" "${V[@]}"
  done
  line "poster, photos turned + P3 vs upright" input_turned input_plain 1.10
fi

if want export; then
  # The print formats against our own PNG path on the same A3 page (the same pixels, no
  # bleed), alternated run by run; then 3 mm of bleed with crop marks for the record.
  reset exp_png exp_pdf exp_tif exp_jpg exp_pdf_bleed
  for ((k = 0; k < RUNS; k++)); do
    run exp_png "$JOBS" poster "$OUT/exp.png" "${P[@]}"
    run exp_pdf "$JOBS" export "$OUT/exp.pdf" 0 0 "${P[@]}"
    run exp_tif "$JOBS" export "$OUT/exp.tif" 0 0 "${P[@]}"
    run exp_jpg "$JOBS" export "$OUT/exp.jpg" 0 0 "${P[@]}"
    run exp_pdf_bleed "$JOBS" export "$OUT/exp_bleed.pdf" 3 1 "${P[@]}"
  done
  line "export A3 PDF vs our PNG path" exp_pdf exp_png 1.2
  line "export A3 TIFF vs our PNG path" exp_tif exp_png 1.0
  line "export A3 JPEG Q95 vs our PNG path" exp_jpg exp_png 1.0
  line "export A3 PDF 3 mm bleed + marks vs PNG" exp_pdf_bleed exp_png 1.3
  # The largest paper size, 24 x 36 in (7200 x 10800, 222 MB of RGB), from the four
  # 24-megapixel photos: beyond the photos decoded at full size (4 x 69 MB) the peak must
  # stay within about twice the page.
  reset exp_big_pdf exp_big_tif
  run exp_big_pdf "$JOBS" export-size "Portrait 24 × 36 in" "$OUT/big.pdf" "${P[@]}"
  run exp_big_tif "$JOBS" export-size "Portrait 24 × 36 in" "$OUT/big.tif" "${P[@]}"
  for n in exp_big_pdf exp_big_tif; do
    awk -v n="${n#exp_big_}" -v p="$(peak_mb $n)" 'BEGIN { photos = 4 * 6000 * 4000 * 3 / 1048576; page = 7200 * 10800 * 3 / 1048576
      q = (p - photos) / page; printf "%-38s %9s %9s %7.3f %8s %5s\n", "24x36 in " n ": (peak - photos) / page", p " MB", "-", q, "<=2", (q <= 2 ? "PASS" : "FAIL") }'
  done
  rm -f "$OUT/big.pdf" "$OUT/big.tif"
  echo "  sizes: PNG $(stat -c %s "$OUT/exp.png"), PDF $(stat -c %s "$OUT/exp.pdf"), TIFF $(stat -c %s "$OUT/exp.tif"), JPEG $(stat -c %s "$OUT/exp.jpg") bytes"
fi

if want calendar; then
  reset cal_ours cal_ref1 cal_ref13
  for ((k = 0; k < RUNS; k++)); do
    rm -rf "$OUT/cal_ours"; run cal_ours "$JOBS" calendar "$OUT/cal_ours" "${P[@]}"
    run cal_ref1 $PY "$ANCH/calendar.py" "$OUT/cal_ref1" "${P[@]}"
    run cal_ref13 $PY "$ANCH/calendar.py" "$OUT/cal_ref13" "${P[@]}" -j 13
  done
  line "calendar 13 A4 vs Pillow sequential" cal_ours cal_ref1 0.10
  line "calendar 13 A4 vs Pillow 13 processes" cal_ours cal_ref13 1.0
  # decoded photos (4 x 6000 x 4000 x 3) plus four A4 pages, beyond a page-less start
  echo "  memory bound: 4 photos $((4 * 6000 * 4000 * 3 / 1048576)) MB + 4 pages $((4 * 2480 * 3508 * 3 / 1048576)) MB = $(((4 * 6000 * 4000 * 3 + 4 * 2480 * 3508 * 3) / 1048576)) MB beyond start-up; peak $(peak_mb cal_ours) MB"
fi

if want mockup; then
  reset mock_ours mock_ref
  for ((k = 0; k < RUNS; k++)); do
    run mock_ours "$JOBS" mockup "$IN/frame.jpg" "$OUT/mockup_ours.png" "${P[@]}"
    run mock_ref $PY "$ANCH/mockup.py" "$IN/frame.jpg" "$OUT/mockup_ref.png" "${P[@]}"
  done
  line "mockup A3 into frame vs Pillow" mock_ours mock_ref 0.15
  # The warp's accuracy: our insert without shading against Pillow's warp of our own
  # poster (its own compose differs from ours by text and resampling, ~23 dB), in dB.
  "$JOBS" mockup "$IN/frame.jpg" "$OUT/mockup_plain.png" "${P[@]}" --shading off >/dev/null
  "$JOBS" poster "$OUT/mockup_poster.png" "${P[@]}" >/dev/null
  $PY "$ANCH/mockup.py" "$IN/frame.jpg" "$OUT/mockup_refwarp.png" "${P[@]}" --poster-png "$OUT/mockup_poster.png" >/dev/null
  db=$($PY -c "
import sys, numpy as np
from PIL import Image, ImageDraw
a, b = (np.asarray(Image.open(p).convert('RGB'), np.float64) for p in sys.argv[1:3])
H, W = a.shape[:2]
m = Image.new('L', (W, H), 0)
ImageDraw.Draw(m).polygon([(0.2*W, 0.15*H), (0.8*W, 0.12*H), (0.82*W, 0.88*H), (0.18*W, 0.85*H)], fill=255)
k = np.asarray(m) == 255
mse = ((a[k] - b[k]) ** 2).mean()
print('%.2f' % (99 if mse == 0 else 10 * np.log10(255 ** 2 / mse)))" "$OUT/mockup_plain.png" "$OUT/mockup_refwarp.png")
  value "mockup insert, shading off, dB" "$db" "" ">=28"
fi

if want preview; then
  X=${P[1]}
  reset prev_ours prev_draft prev_vips prev_full
  for ((k = 0; k < RUNS + 2; k++)); do
    run prev_ours "$JOBS" preview "$X"
    run prev_draft $PY "$ANCH/preview.py" "$X" 1200 1200 --draft
    run prev_vips vips thumbnail "$X" "$OUT/th.v" 1200
    run prev_full $PY "$ANCH/preview.py" "$X" 1200 1200
  done
  line "preview 1200 vs Pillow draft" prev_ours prev_draft 1.0
  line "preview 1200 vs vips thumbnail" prev_ours prev_vips 1.0
  line "preview 1200 vs Pillow full decode" prev_ours prev_full 0.30
fi

if want tray; then
  mkdir -p "$OUT/tray"; T=()
  for ((k = 0; k < 24; k++)); do
    f=$OUT/tray/photo$((k + 1)).jpg; [ -f "$f" ] || cp "${P[$((k % 4))]}" "$f"; T+=("$f")
  done
  reset tray_par tray_seq; rm -f "$OUT/tray_par.s" "$OUT/tray_seq.s"
  for ((k = 0; k < RUNS; k++)); do
    run tray_par "$JOBS" tray par "${T[@]}" && sed -n 's/^tray-par seconds=\([0-9.]*\).*/\1/p' "$OUT/tray_par.log" >>"$OUT/tray_par.s"
    run tray_seq "$JOBS" tray seq "${T[@]}" && sed -n 's/^tray-seq seconds=\([0-9.]*\).*/\1/p' "$OUT/tray_seq.log" >>"$OUT/tray_seq.s"
  done
  line "tray 24 photos vs one after another" tray_par tray_seq 0.30
  value "  the same, loading alone (in-process)" "$(median <"$OUT/tray_par.s")" "$(median <"$OUT/tray_seq.s")" "<=0.30"
fi

# Google Benchmark figures: the median of RUNS repetitions, in ms.
gbench() {  # BINARY FILTER COLUMN -> value of the median row
  "$BUILD/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep "_median\"" | head -1 | cut -d, -f"$3"
}
if want canvas && [ -x "$BUILD/bench/canvas_bench" ]; then
  value "canvas repaint 2x2 cached, ms" "$(gbench canvas_bench BM_FullRepaintCached 3)" "" "<5"
  value "canvas pan step one cell, ms" "$(gbench canvas_bench BM_PanRepaint 3)" "" "<16"
fi
if want upscale && [ -x "$BUILD/bench/realesrgan_bench" ]; then
  # 10 tiles of a 1120 x 448 photo, twice (about a minute on 15 cores): the automatic
  # tuning against one session with every core (the runtime's default thread count), and
  # our tiling work against the total. BM_TiledAgainstBareRuntime runs 900 x 800 (20 tiles).
  # Separate runs: the CSV header names only the first benchmark's counters.
  csv=$("$BUILD/bench/realesrgan_bench" --benchmark_filter='BM_TileThroughput/' --benchmark_format=csv 2>/dev/null)
  alone=$("$BUILD/bench/realesrgan_bench" --benchmark_filter='BM_TilingWorkAlone' --benchmark_format=csv 2>/dev/null)
  auto=$(echo "$csv" | grep 'BM_TileThroughput' | head -1)
  one=$(echo "$csv" | grep "BM_TileThroughput/1/$(nproc)/1120/448" | head -1)
  echo "$csv" | grep BM_TileThroughput | cut -d, -f1 | sed 's/^/  ran: /'
  col() { echo "$1" | head -1 | tr ',' '\n' | grep -nx "\"\?$2\"\?" | cut -d: -f1; }
  tpt=$(echo "$auto" | cut -d, -f"$(col "$csv" tiled_ms_per_tile)"); tp1=$(echo "$one" | cut -d, -f"$(col "$csv" tiled_ms_per_tile)")
  # tiles/s of the automatic choice over one session's
  value "upscale tiles/s auto vs 1 session" "$(awk -v a="$tpt" 'BEGIN {printf "%.3f", 1000 / a}')" \
        "$(awk -v a="$tp1" 'BEGIN {printf "%.3f", 1000 / a}')" ">=1.2"
  wa=$(echo "$alone" | grep BM_TilingWorkAlone | head -1 | cut -d, -f"$(col "$alone" ms_per_tile)")
  value "upscale tiling+conversion+paste share" "$wa" "$tpt" "<=0.05"
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
