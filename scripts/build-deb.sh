#!/usr/bin/env bash
# Builds the Debian package of TARVEL (Release, installed under /usr) into dist/ and prints its
# path on standard output (the build's own messages go to standard error).
# Usage: scripts/build-deb.sh [BUILD_DIR]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/deb-packages.txt) >&2
dir=${1:-build-deb}
# Debian's hardening flags (stack protector, fortified calls, read-only relocations), as Debian's
# own packages are built; CMake takes the preprocessor's flags from CXXFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j2 >&2
(cd "$dir" && cpack -G DEB >&2)
mkdir -p dist
deb=$(ls "$dir"/dist/tarvel_*.deb)
cp "$deb" dist/
echo "dist/$(basename "$deb")"
