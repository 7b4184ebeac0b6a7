#!/usr/bin/env bash
# Builds tarvel.exe for 32-bit (i686) and 64-bit (x86_64) Windows and packs each into a portable
# zip in dist/: the program (statically linked, no DLL of its own), tarvel-extcap.exe with the
# Wireshark dissector kline.lua, and a short read-me.
# Usage: scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/windows-packages.txt)

version=$(sed -n 's/^project(tarvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
# kline.lua is written from kline/'s tables by a program of the Linux build.
cmake -S . -B build -G Ninja -DTARVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build --target kline-dissector
for target in i686:x86 x86_64:x64; do
    arch=${target%%:*}
    name=tarvel-$version-windows-${target##*:}
    dir=build-win64
    [ "$arch" = i686 ] && dir=build-win32
    scripts/build-windows.sh "$arch" "$dir" tarvel tarvel-extcap
    stage=$(mktemp -d)
    mkdir "$stage/$name"
    cp "$dir/tarvel.exe" "$dir/tools/tarvel-extcap.exe" build/tools/kline.lua \
       packaging/windows/README.txt "$stage/$name/"
    [ -f LICENSE ] && cp LICENSE "$stage/$name/LICENSE.txt"
    rm -f "dist/$name.zip"
    (cd "$stage" && zip -qr "$OLDPWD/dist/$name.zip" "$name")
    rm -rf "$stage"
    echo "dist/$name.zip"
done
