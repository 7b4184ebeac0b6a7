#!/usr/bin/env bash
# Cross-builds TARVEL for Windows with mingw-w64, linked statically.
# Usage: scripts/build-windows.sh x86_64|i686 BUILD_DIR [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$1
dir=$2
shift 2
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DTARVEL_MINGW_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j2 "${targets[@]}"
