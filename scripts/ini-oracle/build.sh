#!/bin/bash
# Builds the two dumps the comparison runs: profile_dump.exe (the Windows profile functions, run
# under Wine) and our_dump (this program's INI reader, linked against the support library of a
# build folder). Output goes to OUT (default: the build folder's ini-oracle folder).
#   scripts/ini-oracle/build.sh [BUILD_DIR] [OUT]
# Needs: wine, gcc-mingw-w64-x86-64 (Debian 12: apt-get install -y wine64 gcc-mingw-w64-x86-64).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-oracle}
out=${2:-$build/ini-oracle}
mkdir -p "$out"

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQX_BUILD_BENCH=OFF
fi
cmake --build "$build" --target vqx_support

x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$out/profile_dump.exe" "$here/profile_dump.c"

# shellcheck disable=SC2046
g++ -std=c++20 -O1 -g -Wall -Wextra -fPIC -I"$root" -I"$build/generated" \
  $(pkg-config --cflags Qt6Core) -o "$out/our_dump" "$here/our_dump.cpp" \
  "$build/lib/libvqx_support.a" $(pkg-config --libs Qt6Core)
echo "$out"
