#!/usr/bin/env bash
# Installs a Qt 5 and a Qt 6 build of the library (no plug-ins, tool or tests) into
# one prefix and checks that they install no file twice, and that an application of
# each, with a plug-in and a helper of its own installed beside the other's, finds
# its own two extractors and nothing of the other's, and its own catalogue.
# Usage: side-by-side-test.sh WORKDIR (its builds are kept for the next run, the
# prefix is made afresh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
prefix="$work/prefix"
consumer="$top/autotests/extraction/installed/consumer"
rm -rf "$prefix" "$work/consumer5" "$work/consumer6" "$work"/qt*/install_manifest.txt
mkdir -p "$work"

for qt in 5 6; do
    cmake -S "$top" -B "$work/qt$qt" -DQT_MAJOR_VERSION=$qt -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_PLUGINS=OFF -DVELMORA_BUILD_TOOLS=OFF >"$work/qt$qt.log"
    cmake --build "$work/qt$qt" --parallel "$(nproc)" >>"$work/qt$qt.log"
    cmake --install "$work/qt$qt" >>"$work/qt$qt.log"
done

twice=$(sort "$work/qt5/install_manifest.txt" "$work/qt6/install_manifest.txt" | uniq -d)
if [ -n "$twice" ]; then
    echo "Installed by both builds:" >&2
    echo "$twice" >&2
    exit 1
fi
for mo in velmora5 velmora6; do
    ls "$prefix"/share/locale/de/LC_MESSAGES/$mo.mo >/dev/null
done

# Each application's plug-in and helper go where its own build's library looks.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$work/qt5/CMakeCache.txt")
for qt in 5 6; do
    cmake -S "$consumer" -B "$work/consumer$qt" -DQT_MAJOR_VERSION=$qt -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DVELMORA_PLUGIN_DIR="$libdir/qt$qt/plugins/ox$qt/velmora" \
        -DVELMORA_EXTERNAL_DIR="lib/libexec/ox$qt/velmora/externalextractors" >"$work/consumer$qt.log"
    cmake --build "$work/consumer$qt" >>"$work/consumer$qt.log"
    cmake --install "$work/consumer$qt" >>"$work/consumer$qt.log"
done

# The catalogue is checked where the German locale is generated (scripts/test does it).
language=()
if locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
    language=(LANGUAGE=de LC_ALL=de_DE.UTF-8 VELMORA_EXPECTED_TITLE_LABEL=Titel)
else
    echo "de_DE.UTF-8 is not generated: the catalogues are not checked" >&2
fi
for qt in 5 6; do
    echo "== Qt $qt application"
    env -u QT_PLUGIN_PATH -u LD_LIBRARY_PATH -u QT_LOGGING_RULES ${language[@]+"${language[@]}"} \
        "$work/consumer$qt/installcheck"
done
