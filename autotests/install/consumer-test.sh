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
installed="$root$prefix"
# A sanitized library needs its consumers built the same way.
flags=()
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    flags=(-fsanitize=address,undefined)
fi
export LD_LIBRARY_PATH="$installed/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "== find_package(Velmora)"
cmake -S "$source" -B "$root/cmake-build" -DCMAKE_PREFIX_PATH="$installed" -DCMAKE_CXX_FLAGS="${flags[*]:-}" >/dev/null
cmake --build "$root/cmake-build" >/dev/null
"$root/cmake-build/consumer"

echo "== pkg-config velmora"
export PKG_CONFIG_PATH="$installed/$libdir/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC ${flags[@]+"${flags[@]}"} "$source/main.cpp" -o "$root/pc-consumer" $(pkg-config --cflags --libs velmora)
"$root/pc-consumer"

echo "== every public header compiles on its own"
for header in "$installed"/include/velmora/*.h; do
    # shellcheck disable=SC2046
    echo "#include <velmora/$(basename "$header")>" | g++ -std=c++17 -fPIC -fsyntax-only -x c++ - $(pkg-config --cflags velmora)
done
