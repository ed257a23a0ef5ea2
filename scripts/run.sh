#!/usr/bin/env bash
# Installs what is missing, builds (incrementally, in build/) and runs the
# picture pipeline of the collector on the sample picture: brightness,
# contrast and gamma, a border and a dated caption, saved as JPEG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target reruvudod-picture
out="${1:-$PWD/build/sample-out.jpg}"
rm -f "$out"
build/bin/reruvudod-picture info samples/camera.jpg
build/bin/reruvudod-picture pipeline samples/camera.jpg "$out" \
  --brightness 10 --contrast 1.2 --gamma 0.9 --border --caption "$(date '+%Y-%m-%d %H:%M:%S')" --quality 85
build/bin/reruvudod-picture info "$out"
echo "saved $out"
