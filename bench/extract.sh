#!/usr/bin/env bash
# bench/extract.sh DIR: times metadata extraction over the corpus in DIR (see
# bench/corpus.sh), every tool in the same run, alternating round by round:
#   batch:    velmora extract --json -r DIR on one thread (-j 1) and on every
#             core (the default), exiftool -j -r -ext '*' DIR,
#             mediainfo --Output=JSON on all files, and the floor (open every
#             file and read its first 64 KiB, in one process);
#   one process per file, over a fixed sample of 50 files: velmora extract FILE
#             (-j 1 and the default, which for one file is the same),
#             exiftool -j FILE, mediainfo FILE and the floor.
# Prints files per second, milliseconds per file, peak memory and the ratios.
# Batch peak memory is measured twice: /usr/bin/time's largest single process
# (the tool or one helper), and the whole process tree's resident sum, sampled
# every 10 ms in one more untimed run (with several jobs, several helpers run at
# once).
# VELMORA names the tool (default: the staged build/stage/bin/velmora); ROUNDS
# the number of rounds (default 5), of which the median counts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:?usage: bench/extract.sh DIR}" && pwd)
velmora=${VELMORA:-$top/build/stage/bin/velmora}
rounds=${ROUNDS:-5}
sample_size=50
for tool in "$velmora" exiftool mediainfo /usr/bin/time c++ setsid ps; do
    command -v "$tool" > /dev/null || { echo "extract.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
c++ -O2 -o "$work/readfloor" "$top/bench/readfloor.cpp"

find "$dir" -type f | sort > "$work/files"
count=$(wc -l < "$work/files")
# The sample: 50 files spread evenly over the sorted list, so every kind is in it.
awk -v n="$count" -v k="$sample_size" 'BEGIN { for (i = 0; i < k; i++) pick[int(i * n / k) + 1] = 1 } pick[NR]' \
    "$work/files" > "$work/sample"

now() { date +%s%N; }

# batch NAME COMMAND...: one timed run; appends "nanoseconds peak-KiB" to $work/NAME.batch.
batch() {
    local name=$1 start end
    shift
    start=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" > "$work/out.$name" 2> /dev/null || true
    end=$(now)
    echo "$((end - start)) $(tail -n 1 "$work/rss")" >> "$work/$name.batch"
}

# single NAME COMMAND...: the command once per sample file (appended), timed as a
# whole; appends "nanoseconds peak-KiB" (the largest peak of one run) to $work/NAME.single.
single() {
    local name=$1 start end peak=0 rss file
    shift
    start=$(now)
    while IFS= read -r file; do
        "$@" "$file" > /dev/null 2>&1 || true
    done < "$work/sample"
    end=$(now)
    # Peak memory separately, so measuring it does not weigh on the timing.
    while IFS= read -r file; do
        /usr/bin/time -f '%M' -o "$work/rss" "$@" "$file" > /dev/null 2>&1 || true
        rss=$(tail -n 1 "$work/rss")
        ((rss > peak)) && peak=$rss
    done < <(head -n 10 "$work/sample")
    echo "$((end - start)) $peak" >> "$work/$name.single"
}

# treepeak NAME COMMAND...: one untimed run in a session of its own; writes the
# largest sum, in KiB, of the resident sets of its processes to $work/NAME.tree.
treepeak() {
    local name=$1 pid rss peak=0
    shift
    setsid -w "$@" > /dev/null 2>&1 &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
        rss=$({ ps -o rss= -s "$pid" 2> /dev/null || true; } | awk '{ s += $1 } END { print s + 0 }')
        ((rss > peak)) && peak=$rss
        sleep 0.01
    done
    wait "$pid" || true
    echo "$peak" > "$work/$name.tree"
}

# Wrappers, since /usr/bin/time runs programs, not shell functions.
printf '#!/bin/sh\nexec xargs -d "\\n" -a "%s" mediainfo --Output=JSON\n' "$work/files" > "$work/mediainfo_all"
printf '#!/bin/sh\nexec "%s" - < "%s"\n' "$work/readfloor" "$work/files" > "$work/floor_all"
chmod +x "$work/mediainfo_all" "$work/floor_all"
run_batch() {
    case $1 in
    velmora-j1) batch velmora-j1 "$velmora" extract --json -r -j 1 "$dir" ;;
    velmora) batch velmora "$velmora" extract --json -r "$dir" ;;
    exiftool) batch exiftool exiftool -j -r -ext '*' "$dir" ;;
    mediainfo) batch mediainfo "$work/mediainfo_all" ;;
    floor) batch floor "$work/floor_all" ;;
    esac
}
run_single() {
    case $1 in
    velmora-j1) single velmora-j1 "$velmora" extract -j 1 ;;
    velmora) single velmora "$velmora" extract ;;
    exiftool) single exiftool exiftool -j ;;
    mediainfo) single mediainfo mediainfo ;;
    floor) single floor "$work/readfloor" ;;
    esac
}

tools=(velmora-j1 velmora exiftool mediainfo floor)
# One untimed run of each warms the page cache and the tools' own files.
for tool in "${tools[@]}"; do run_batch "$tool"; done
rm -f "$work"/*.batch
for ((round = 0; round < rounds; round++)); do
    # Rotate the order each round, so no tool always runs right after another.
    for ((t = 0; t < ${#tools[@]}; t++)); do
        tool=${tools[(t + round) % ${#tools[@]}]}
        run_batch "$tool"
        run_single "$tool"
    done
done

treepeak velmora-j1 "$velmora" extract --json -r -j 1 "$dir"
treepeak velmora "$velmora" extract --json -r "$dir"
treepeak exiftool exiftool -j -r -ext '*' "$dir"
treepeak mediainfo "$work/mediainfo_all"
treepeak floor "$work/floor_all"

# median FILE COLUMN: the median of a column of numbers.
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'Corpus: %s, %d files (%s); %d rounds, medians; sample of %d files one process each; %d cores\n' \
    "$dir" "$count" "$(du -sh "$dir" | cut -f1)" "$rounds" "$(wc -l < "$work/sample")" "$(nproc)"
printf 'velmora: %s; %s; %s\n\n' "$velmora" "$(exiftool -ver | sed 's/^/ExifTool /')" "$(mediainfo --Version | tail -n 1)"
printf '%-10s %12s %10s %12s %12s   %12s %12s\n' tool "batch f/s" "ms/file" "peak MiB" "tree MiB" "single ms" "peak MiB"
declare -A fps ms single_ms peak tree
for tool in "${tools[@]}"; do
    ns=$(median "$work/$tool.batch" 1)
    peak[$tool]=$(median "$work/$tool.batch" 2)
    sns=$(median "$work/$tool.single" 1)
    speak=$(median "$work/$tool.single" 2)
    fps[$tool]=$(awk -v n="$count" -v ns="$ns" 'BEGIN { printf "%.1f", n / (ns / 1e9) }')
    ms[$tool]=$(awk -v n="$count" -v ns="$ns" 'BEGIN { printf "%.3f", ns / 1e6 / n }')
    single_ms[$tool]=$(awk -v k="$(wc -l < "$work/sample")" -v ns="$sns" 'BEGIN { printf "%.2f", ns / 1e6 / k }')
    tree[$tool]=$(cat "$work/$tool.tree")
    printf '%-10s %12s %10s %12.1f %12.1f   %12s %12.1f\n' "$tool" "${fps[$tool]}" "${ms[$tool]}" \
        "$(awk -v k="${peak[$tool]}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${tree[$tool]}" 'BEGIN { print k / 1024 }')" \
        "${single_ms[$tool]}" \
        "$(awk -v k="$speak" 'BEGIN { print k / 1024 }')"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }
echo
echo "Ratios (velmora against each; goals in brackets):"
printf '  batch throughput, -j 1: %s ExifTool [>= 10x], %s MediaInfo [>= 5x], %s of the floor\n' \
    "$(ratio "${fps[velmora-j1]}" "${fps[exiftool]}")" "$(ratio "${fps[velmora-j1]}" "${fps[mediainfo]}")" \
    "$(awk -v a="${fps[velmora-j1]}" -v b="${fps[floor]}" 'BEGIN { printf "%.1f%%", 100 * a / b }')"
printf '  batch throughput, all %d cores: %s the -j 1 figure [>= 4x on 8 cores], %s ExifTool, %s MediaInfo\n' \
    "$(nproc)" "$(ratio "${fps[velmora]}" "${fps[velmora-j1]}")" "$(ratio "${fps[velmora]}" "${fps[exiftool]}")" \
    "$(ratio "${fps[velmora]}" "${fps[mediainfo]}")"
printf '  one process per file: %s faster than ExifTool [>= 10x], %s faster than MediaInfo [>= 2x], %s the floor'"'"'s time\n' \
    "$(ratio "${single_ms[exiftool]}" "${single_ms[velmora]}")" "$(ratio "${single_ms[mediainfo]}" "${single_ms[velmora]}")" \
    "$(ratio "${single_ms[velmora]}" "${single_ms[floor]}")"
printf '  batch peak memory, largest process: -j 1 %s, all cores %s of MediaInfo'"'"'s [< 1x]\n' \
    "$(ratio "${peak[velmora-j1]}" "${peak[mediainfo]}")" "$(ratio "${peak[velmora]}" "${peak[mediainfo]}")"
printf '  batch peak memory, whole process tree: -j 1 %s, all cores %s of MediaInfo'"'"'s [< 1x]\n' \
    "$(ratio "${tree[velmora-j1]}" "${tree[mediainfo]}")" "$(ratio "${tree[velmora]}" "${tree[mediainfo]}")"
printf '\nvelmora reported %s files in its last batch run\n' "$(grep -c '^{' "$work/out.velmora" || true)"

# Where velmora's batch time goes: one run per top-level directory of the corpus
# (a process each, so each row includes one start-up of a few milliseconds).
echo
echo "velmora batch by directory (one run each, -j 1):"
for sub in "$dir"/*/; do
    files=$(find "$sub" -type f | wc -l)
    start=$(now)
    "$velmora" extract --json -r -j 1 "$sub" > /dev/null 2>&1 || true
    end=$(now)
    awk -v name="$(basename "$sub")" -v n="$files" -v ns="$((end - start))" \
        'BEGIN { printf "  %-12s %4d files %8.1f ms %7.2f ms/file\n", name, n, ns / 1e6, ns / 1e6 / n }'
done
