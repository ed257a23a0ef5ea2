#!/usr/bin/env bash
# Time-lapse videos, side by side with ffmpeg:
#   time    one video from the same JPEG files (1920x1080), ours through
#           reruvudod-collect timelapse, ffmpeg's with the same encoder
#           settings (libx264, X264_PARAMS below, yuv420p, +faststart,
#           25 fps); wall and CPU times in one run, the ratio ours / ffmpeg
#           and the file sizes, with ffmpeg on x264's defaults beside them
#           for what the memory settings cost;
#   memory  peak resident memory of ours for SMALL and LARGE pictures of
#           1920x1080, to show that it stays under 200 MB and does not grow
#           with the count; ffmpeg's on both settings.
#
#   bench/timelapse_compare.sh [FRAMES] [SMALL] [LARGE]
#       (defaults 250, 500, 2000; build dir: $RV_BUILD_DIR or build-rel/)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-250}
small=${2:-500}
large=${3:-2000}
build=${RV_BUILD_DIR:-build-rel}
# The encoder's memory settings, as src/timelapse/video/maketimelapse.cpp has them.
x264_params=rc-lookahead=5:sliced-threads=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target reruvudod-collect -j2 >/dev/null
collect=$PWD/$build/bin/reruvudod-collect
for program in ffmpeg hyperfine; do
  command -v $program >/dev/null || { echo "timelapse_compare: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cam"
# Moving, detailed pictures, as a camera's JPEG files of about 300 kB.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$large" -q:v 3 \
  "$work/cam/%05d.jpg"
# Saving order is modification time; give the files a strictly rising one.
python3 - "$work/cam" <<'PY'
import os, sys
d = sys.argv[1]
for i, name in enumerate(sorted(os.listdir(d))):
    t = 1780000000 + i
    os.utime(os.path.join(d, name), (t, t))
PY
export RERUVUDOD_STORE=$work/store.sqlite
printf '[Cam]\r\nSiteTitle_Text=Cam\r\nFileSaveDir_Text=%s\r\n' "$work/cam" >"$work/site.ini"
"$collect" import "$work/site.ini" >/dev/null
"$collect" set-pref AutoDir_ItemIndex 1
until_time() { date -u -d "@$((1780000000 + $1 - 1))" +%Y-%m-%dT%H:%M:%SZ; }

# The first FRAMES pictures for ffmpeg, by name (the same order).
mkdir "$work/first"
ls "$work/cam" | head -n "$frames" | while read -r f; do ln -s "$work/cam/$f" "$work/first/$f"; done

ours="rm -f $work/ours.mp4; $collect timelapse Cam $work/ours.mp4 --until $(until_time "$frames")"
theirs="rm -f $work/theirs.mp4; ffmpeg -v error -framerate 25 -pattern_type glob -i '$work/first/*.jpg' \
-c:v libx264 -x264-params $x264_params -pix_fmt yuv420p -movflags +faststart $work/theirs.mp4"
defaults="rm -f $work/defaults.mp4; ffmpeg -v error -framerate 25 -pattern_type glob -i '$work/first/*.jpg' \
-c:v libx264 -pix_fmt yuv420p -movflags +faststart $work/defaults.mp4"
hyperfine --runs 3 --style none --export-csv "$work/h.csv" -n ours "$ours" -n ffmpeg "$theirs" \
  -n ffmpeg-x264-defaults "$defaults" >/dev/null
echo "time: $frames pictures of 1920x1080 into H.264 (median of 3 runs, ms)"
awk -F, 'NR > 1 { wall[NR] = $(NF - 4) * 1000; cpu[NR] = ($(NF - 3) + $(NF - 2)) * 1000;
  printf "  %-20s wall %9.0f  cpu %9.0f\n", $1, wall[NR], cpu[NR] }
  END { printf "  ratio                wall %9.2fx cpu %9.2fx (ours / ffmpeg, same settings)\n", wall[2] / wall[3], cpu[2] / cpu[3]
        printf "  memory settings      wall %9.2fx cpu %9.2fx (ffmpeg / ffmpeg-x264-defaults)\n", wall[3] / wall[4], cpu[3] / cpu[4] }' \
  "$work/h.csv"
for f in ours theirs defaults; do
  echo "  $f: $(stat -c %s "$work/$f.mp4") bytes; $(ffprobe -v error -count_frames \
    -show_entries stream=nb_read_frames,pix_fmt,width,height -of csv=p=0 "$work/$f.mp4")"
done

echo "memory: peak resident set, pictures of 1920x1080"
peak() { /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null; awk '{ printf "%6.1f MB", $1 / 1024 }' "$work/rss"; }
for count in "$small" "$large"; do
  rm -f "$work/m.mp4"
  echo "  ours   $(printf %5d "$count") pictures: $(peak "$collect" timelapse Cam "$work/m.mp4" --until "$(until_time "$count")")"
done
rm -f "$work/m.mp4"
echo "  ffmpeg $(printf %5d "$frames") pictures: $(peak ffmpeg -v error -framerate 25 -pattern_type glob \
  -i "$work/first/*.jpg" -c:v libx264 -x264-params $x264_params -pix_fmt yuv420p -movflags +faststart \
  "$work/m.mp4")"
rm -f "$work/m.mp4"
echo "  ffmpeg $(printf %5d "$frames") pictures, x264 defaults: $(peak ffmpeg -v error -framerate 25 \
  -pattern_type glob -i "$work/first/*.jpg" -c:v libx264 -pix_fmt yuv420p -movflags +faststart "$work/m.mp4")"
