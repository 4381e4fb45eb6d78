#!/usr/bin/env bash
# Renders the PNG sizes of the icon from data/icons/velmora.svg. The PNGs are kept in
# the repository, so a build needs no SVG renderer; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" velmora.svg -o "velmora-$size.png"
done
