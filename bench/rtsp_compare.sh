#!/usr/bin/env bash
# RTSP cameras, side by side with ffmpeg, on GStreamer's test camera
# (tests/camstream/rtspserver.py, H.264 with a key frame every second):
#   once   one picture from the stream, start to saved JPEG: reruvudod-fetch
#          --out against `ffmpeg -rtsp_transport tcp -i URL -frames:v 1`;
#          wall and CPU time (user + system) in one hyperfine run, and the
#          ratios ours / ffmpeg;
#   kept   visits of a stream kept open: the kept key frame taken and
#          encoded as a JPEG, mean and longest time per visit.
#
#   bench/rtsp_compare.sh [WIDTHxHEIGHT] [RUNS] [VISITS]
#       (defaults 1280x720, 20, 20; build dir: $RV_BUILD_DIR or build-rel/)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1280x720}
runs=${2:-20}
visits=${3:-20}
build=${RV_BUILD_DIR:-build-rel}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV_TESTS=OFF >/dev/null
cmake --build "$build" --target reruvudod-fetch -j2 >/dev/null
fetch=$PWD/$build/bin/reruvudod-fetch
for program in ffmpeg hyperfine jq; do
  command -v $program >/dev/null || { echo "rtsp_compare: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
coproc camera { exec /usr/bin/python3 tests/camstream/rtspserver.py --width "${size%x*}" --height "${size#*x}"; }
trap 'kill $camera_PID 2>/dev/null; rm -rf "$work"' EXIT
read -r ready port _ <&"${camera[0]}"
[ "$ready" = ready ] || { echo "rtsp_compare: the camera did not start" >&2; exit 1; }
url=rtsp://127.0.0.1:$port/cam

hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/once.json" \
  -n ours "$fetch $url --out $work/ours.jpg" \
  -n ffmpeg "ffmpeg -v error -rtsp_transport tcp -i $url -frames:v 1 -y $work/ffmpeg.jpg" >/dev/null
jq -r '.results[] | "\(.command): \(.mean * 1000 | floor) ms wall, \((.user + .system) * 1000 | floor) ms CPU"' \
  "$work/once.json"
jq -r '.results as $r | "ratio ours / ffmpeg: wall \($r[0].mean / $r[1].mean * 100 | floor / 100)x, CPU \(($r[0].user + $r[0].system) / ($r[1].user + $r[1].system) * 100 | floor / 100)x"' \
  "$work/once.json"

echo "kept open, $visits visits:"
"$fetch" "$url" --keep-open "$visits" | tail -n 1
