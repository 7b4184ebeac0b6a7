#!/usr/bin/env bash
# Renders the program's icon (ui/qt/icons/tarvel.svg) into the PNG sizes the executable carries.
# Needs ImageMagick; run it after changing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../ui/qt/icons"
for size in 16 24 32 48 64 128 256; do
    convert -background none -density 384 tarvel.svg -resize "${size}x${size}" -strip "tarvel-$size.png"
done
