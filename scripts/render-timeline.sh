#!/usr/bin/env bash
# Draws the README's timeline of a capture log: the SVG by kline-decode, and a PNG of it with
# rsvg-convert (installed when missing).
# Usage: scripts/render-timeline.sh LOG FROM_MS TO_MS OUT_STEM
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 4 ] || { echo "usage: $0 LOG FROM_MS TO_MS OUT_STEM" >&2; exit 2; }
scripts/install-deps.sh librsvg2-bin
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build --target kline-decode
build/tools/kline-decode --summary --svg "$4.svg" --from "$2" --to "$3" "$1" >/dev/null
rsvg-convert --background-color=white -o "$4.png" "$4.svg"
echo "wrote $4.svg and $4.png"
