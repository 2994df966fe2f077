#!/usr/bin/env bash
# Installs the library into a temporary root and builds a tiny application
# against it twice: through find_package(Velmora) and through pkg-config.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")" && pwd)/consumer
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
qt=$(sed -n 's/^QT_MAJOR_VERSION:STRING=//p' "$build/CMakeCache.txt")
installed="$root$prefix"
# The Qt 6 build's names: package Velmora6, velmora6.pc, headers under include/velmora6.
package=Velmora pc=velmora headers="$installed/include/velmora"
if [ "$qt" = 6 ]; then
    package=Velmora6 pc=velmora6 headers="$installed/include/velmora6/velmora"
fi
# A sanitized library needs its consumers built the same way.
flags=()
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    flags=(-fsanitize=address,undefined)
fi
export LD_LIBRARY_PATH="$installed/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "== find_package($package)"
cmake -S "$source" -B "$root/cmake-build" -DCMAKE_PREFIX_PATH="$installed" -DQT_MAJOR_VERSION="$qt" \
    -DCMAKE_CXX_FLAGS="${flags[*]:-}" >/dev/null
cmake --build "$root/cmake-build" >/dev/null
"$root/cmake-build/consumer"

echo "== pkg-config $pc"
export PKG_CONFIG_PATH="$installed/$libdir/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC ${flags[@]+"${flags[@]}"} "$source/main.cpp" -o "$root/pc-consumer" $(pkg-config --cflags --libs "$pc")
"$root/pc-consumer"

echo "== every public header compiles on its own"
for header in "$headers"/*.h; do
    # shellcheck disable=SC2046
    echo "#include <velmora/$(basename "$header")>" | g++ -std=c++17 -fPIC -fsyntax-only -x c++ - $(pkg-config --cflags "$pc")
done
