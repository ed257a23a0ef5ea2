#!/usr/bin/env bash
# Renders data/reruvudod.svg into the fixed-size icons the icon theme looks
# for first (data/icons/SIZExSIZE/reruvudod.png).  Run after changing the
# SVG; the PNGs are kept in the repository so that building needs no SVG
# renderer.  Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "data/icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" data/reruvudod.svg -o "data/icons/${size}x${size}/reruvudod.png"
done
