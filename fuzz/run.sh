#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS: builds the fuzz targets with clang if needed and
# runs TARGET for SECONDS on a corpus seeded from the test fixtures. Crashes
# and hangs land in fuzz/findings/TARGET/; keep each as a fixture and a test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:-60}
build="$top/build-fuzz"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DVELMORA_BUILD_FUZZERS=ON -DVELMORA_BUILD_TESTS=OFF \
        -DVELMORA_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 4 --target "$target" >/dev/null

binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
corpus="$build/corpus/$target"
findings="$top/fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
# Seeds: the fixture directories named in the target's .corpus file.
while IFS= read -r dir; do
    [ -n "$dir" ] && [ -d "$top/$dir" ] && find "$top/$dir" -maxdepth 1 -type f ! -name '*.sh' -exec cp -n {} "$corpus/" \;
done < "$(dirname "$binary")/$target.corpus"

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" \
    -print_final_stats=1 "$corpus" > "$build/$target.log" 2>&1 || true
grep -E 'stat::number_of_executed_units|==[0-9]+==ERROR|^SUMMARY|crash-|timeout-|oom-' "$build/$target.log" || true
