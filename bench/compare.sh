#!/usr/bin/env bash
# Side-by-side timings of our picture tool against its peers on the same work:
#   pipeline  the collector's per-picture work (decode JPEG, brightness/contrast/
#             gamma, 4-pixel border, caption band, encode at quality 60)
#             against ImageMagick doing the same and against the floor, a bare
#             djpeg | cjpeg re-encode with libjpeg's own tools;
#   gif       decoding a 640x480 256-colour GIF into raw RGB, against giflib's
#             gif2rgb.
# Every case runs RUNS times (hyperfine when installed, else a timing loop);
# median wall times, mean CPU times and the ratios ours / theirs are printed.  "ours xN" is the same command with --repeat N,
# per picture, which leaves out process start-up.
#
#   bench/compare.sh [RUNS]          (default 15; build dir: $RV_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
repeat=10
build=${RV_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target reruvudod-picture -j2 >/dev/null
tool=$PWD/$build/bin/reruvudod-picture
# The ImageMagick binary itself, not a wrapper script that may stand before it.
magick=$(command -v convert-im6.q16 || command -v magick || command -v convert)
for program in djpeg cjpeg gif2rgb; do
  command -v $program >/dev/null || { echo "compare: $program is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

# In memory when possible: the tool saves through a synced temporary file, and
# on a busy disk that sync, not the picture work, would dominate its times.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
caption="Camera 2024-05-01 12:00:00"
colour=102030
text_height=16  # about what the tool measures for 13-pixel DejaVu Sans

for size in 640x480 1920x1080; do
  "$magick" -size $size -seed 42 plasma:fractal -blur 0x1 -quality 90 "$work/in-$size.jpg"
done
"$magick" -size 640x480 -seed 42 plasma:fractal -blur 0x1 -colors 256 "$work/in.gif"

# timing COMMAND: "WALL CPU" in milliseconds: the median wall time of RUNS runs
# and, with hyperfine, the mean user + system time ("-" without).  CPU time
# stays meaningful on a machine busy with other work, wall time does not.
timing() {
  if command -v hyperfine >/dev/null; then
    hyperfine --runs "$runs" --warmup 2 --style none --export-csv "$work/h.csv" -- "$1" >/dev/null 2>&1
    # Fields counted from the end: the quoted command may itself hold commas.
    awk -F, 'NR == 2 { printf "%.2f %.2f\n", $(NF - 4) * 1000, ($(NF - 3) + $(NF - 2)) * 1000 }' "$work/h.csv"
  else
    bash -c "$1" >/dev/null 2>&1
    local times=() start end
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      bash -c "$1" >/dev/null 2>&1
      end=$(date +%s%N)
      times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.2f -\n", t[int((NR + 1) / 2)] / 1000 }'
  fi
}

declare -A wall cpu
measure() {  # KEY PICTURES COMMAND: times per picture
  local w c
  read -r w c < <(timing "$3")
  wall[$1]=$(awk -v t="$w" -v n="$2" 'BEGIN { printf "%.2f", t / n }')
  cpu[$1]=$([ "$c" = - ] && echo - || awk -v t="$c" -v n="$2" 'BEGIN { printf "%.2f", t / n }')
}

ratio() { [ "$1" = - ] || [ "$2" = - ] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# row LABEL KEY [BASE_KEY BASE_NAME]...: times and ratios (KEY / BASE) against each base.
row() {
  local label=$1 key=$2 text=""
  shift 2
  while [ $# -ge 2 ]; do
    text+="  $(ratio "${wall[$key]}" "${wall[$1]}")x $2 (cpu $(ratio "${cpu[$key]}" "${cpu[$1]}")x)"
    shift 2
  done
  printf '  %-28s %9s ms wall %9s ms cpu%s\n' "$label" "${wall[$key]}" "${cpu[$key]}" "$text"
}

echo "runs per case: $runs, $(command -v hyperfine >/dev/null && echo hyperfine || echo timing loop), files in $work"
for size in 640x480 1920x1080; do
  in="$work/in-$size.jpg"
  pipeline="$tool pipeline $in $work/ours.jpg --brightness 10 --contrast 1.2 --gamma 0.9 --border --caption '$caption' --colour $colour --quality 60"
  measure ours 1 "$pipeline"
  measure repeat $repeat "$pipeline --repeat $repeat"
  # Our gamma g is x^g, ImageMagick's -gamma is x^(1/g); contrast 1.2 about the
  # middle plus 10 % brightness is x * 1.2, which -level 0,83.33% gives.
  magick_work="$in -gamma 1.1111 -level 0%,83.333% -bordercolor '#$colour' -border 4 \
    -background '#$colour' -gravity south -splice 0x$text_height -font DejaVu-Sans -pointsize 13 -fill white \
    -gravity southwest -annotate +2+2 '$caption' -quality 60 $work/magick.jpg"
  measure magick 1 "'$magick' $magick_work"
  # ImageMagick spreads work over all cores; everything else here uses one.
  measure magick1 1 "MAGICK_THREAD_LIMIT=1 '$magick' $magick_work"
  measure floor 1 "djpeg $in | cjpeg -quality 60 > $work/floor.jpg"
  echo "pipeline $size"
  row "ours" ours floor floor magick ImageMagick magick1 "ImageMagick 1 thread"
  row "ours x$repeat, per picture" repeat floor floor magick ImageMagick magick1 "ImageMagick 1 thread"
  row "ImageMagick convert" magick
  row "ImageMagick, 1 thread" magick1
  row "djpeg | cjpeg (floor)" floor
done

measure ours 1 "$tool convert $work/in.gif $work/ours.ppm"
measure repeat $repeat "$tool convert $work/in.gif $work/ours.ppm --repeat $repeat"
measure giflib 1 "gif2rgb -1 -o $work/giflib.rgb $work/in.gif"
echo "gif decode 640x480, 256 colours, to raw RGB (ours: convert to ppm)"
row "ours" ours giflib giflib
row "ours x$repeat, per picture" repeat giflib giflib
row "giflib gif2rgb" giflib
echo "targets, as ours / theirs: pipeline <= 1.3 against the floor and <= 0.33 against ImageMagick; gif <= 1.5"
