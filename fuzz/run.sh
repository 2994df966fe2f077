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
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DVELMORA_BUILD_FUZZERS=ON \
        -DVELMORA_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 4 --target "$target" >/dev/null

binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
corpus="$build/corpus/$target"
findings="$top/fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
# Seeds: the fixture directories named in the target's .corpus file. A typed target
# takes a type byte in front of the file: each fixture is seeded once per type.
list=$(dirname "$binary")/$target.corpus
types=0
if grep -qx '#typed' "$list"; then
    types=$(VELMORA_FUZZ_LIST_TYPES=1 "$binary" 2>/dev/null | tail -n 1)
fi
seed() {
    local file=$1 name type
    name=$(basename "$file")
    if [ "$types" -eq 0 ]; then
        cp -n "$file" "$corpus/"
        return
    fi
    for ((type = 0; type < types; type++)); do
        [ -e "$corpus/$type-$name" ] || { printf "\\$(printf '%03o' "$type")"; cat "$file"; } > "$corpus/$type-$name"
    done
}
# An entry is a fixture directory or a single fixture file.
while IFS= read -r entry; do
    case $entry in '' | '#'*) continue ;; esac
    if [ -f "$top/$entry" ]; then
        seed "$top/$entry"
        continue
    fi
    [ -d "$top/$entry" ] || continue
    while IFS= read -r file; do
        seed "$file"
    done < <(find "$top/$entry" -maxdepth 1 -type f ! -name '*.sh' ! -name '*.cpp' ! -name '*.py')
done < "$list"

# A dictionary named in the list ("#dictionary FILE") gives the mutator its tokens.
dictionary=()
entry=$(sed -n 's/^#dictionary //p' "$list")
[ -z "$entry" ] || dictionary=(-dict="$top/$entry")

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
# Undefined behaviour stops the run and leaves the input behind, like a crash.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# 1 GiB and 10 s per input: an amplification or a quadratic path is a finding, not a slow run.
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=1024 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${dictionary[@]}" "$corpus" > "$build/$target.log" 2>&1 || true
grep -E 'stat::number_of_executed_units|==[0-9]+==ERROR|^SUMMARY|crash-|timeout-|oom-' "$build/$target.log" || true
