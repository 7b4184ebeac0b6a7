#!/usr/bin/env bash
# Renders the program's icon (ui/qt/icons/tarvel.svg) into the PNG sizes the executable carries,
# and packs them into ui/win32/tarvel.ico for the Windows build.
# Needs ImageMagick; run it after changing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../ui/qt/icons"
for size in 16 24 32 48 64 128 256; do
    convert -background none -density 384 tarvel.svg -resize "${size}x${size}" -strip "tarvel-$size.png"
done
# The same sizes in one icon file for the Windows build.
convert tarvel-{16,24,32,48,64,128,256}.png -depth 8 ../../win32/tarvel.ico
